// The batch's work without its window: what each file came to, coverage read from PNG alpha, a
// single picture, and the progress it reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "batch/batch_job.h"
#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"

namespace twinseam_test {
namespace {

// Exercises the batch work directly, on PNG files written to a temporary folder from one random
// scene with a fixed seed. Two tests call RunBatch on the calling thread with their own progress
// object; the last goes through BatchJob, which takes the paths in Start and gives the result back
// in Take. Because the files are crops of a known scene, a correct join must reproduce its pixels
// exactly.
Picture Scene() {
    std::mt19937 rng(5);
    return RandomPicture(160, 120, {0xFFFFFF, 0x000000, 0x2040C0, 0x30A050}, rng);
}

// The cover holds one byte per pixel, row by row, with 0 for a transparent one. An empty cover
// writes a PNG without alpha.
std::string WritePngFile(const std::string& path, const Picture& p,
                         const std::vector<std::uint8_t>& cover = {}) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    EXPECT_TRUE(WritePng(fp, p.width, p.height, p.pixels.data(),
                         cover.empty() ? nullptr : cover.data(), !cover.empty()));
    // Closing flushes the buffered bytes, so the file is complete before the batch opens it.
    std::fclose(fp);
    return path;
}

TEST(BatchJob, ALoneReadablePictureIsTheComposite) {
    TempDir dir;
    const Picture scene = Scene();
    BatchProgress progress;
    const BatchResult r =
        RunBatch({dir.File("missing.png"), WritePngFile(dir.File("one.png"), scene)},
                 BatchPlacementRules(), BatchDrawRules(), progress);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].outcome, BatchEntry::Outcome::Unreadable);
    EXPECT_FALSE(r.entries[0].reason.empty());
    EXPECT_EQ(r.entries[1].outcome, BatchEntry::Outcome::Placed);
    // The step counts placements, not list positions: this file is second in the list but the
    // first to be placed.
    EXPECT_EQ(r.entries[1].step, 1);
    EXPECT_EQ(r.placed, 1);
    EXPECT_EQ(r.composite.pixels, scene.pixels);
    EXPECT_EQ(progress.Permille(), 950) << "read everything, searched nothing, drawn";
}

// Transparent pixels of a PNG belong to no picture: they agree with anything, and the picture
// beneath shows through them.
TEST(BatchJob, TransparentPixelsAreNotCovered) {
    TempDir dir;
    const Picture scene = Scene();
    Picture top = Crop(scene, 0, 0, 160, 80);
    std::vector<std::uint8_t> cover(static_cast<size_t>(160 * 80), 1);
    // The hole covers rows 50 to 79, and the lower picture starts at row 40, so all 60 by 30
    // uncovered pixels have scene pixels beneath them. A magenta pixel in the composite would mean
    // that the alpha was ignored.
    for (int y = 50; y < 80; ++y) {
        for (int x = 100; x < 160; ++x) {
            SetPixel(top, x, y, 0xFF00FF);  // differs from the scene, but is uncovered
            cover[static_cast<size_t>(y * 160 + x)] = 0;
        }
    }
    BatchProgress progress;
    const BatchResult r =
        RunBatch({WritePngFile(dir.File("top.png"), top, cover),
                  WritePngFile(dir.File("bottom.png"), Crop(scene, 0, 40, 160, 80))},
                 BatchPlacementRules(), BatchDrawRules(), progress);
    ASSERT_EQ(r.placed, 2);
    EXPECT_EQ(r.entries[1].y - r.entries[0].y, 40);
    EXPECT_EQ(r.composite.pixels, scene.pixels);
    EXPECT_EQ(progress.Permille(), 950);
}

TEST(BatchJob, RunsOnItsOwnThreadAndHandsOverOnce) {
    TempDir dir;
    const Picture scene = Scene();
    BatchJob job;
    ASSERT_TRUE(job.Start({WritePngFile(dir.File("a.png"), Crop(scene, 0, 0, 100, 120)),
                           WritePngFile(dir.File("b.png"), Crop(scene, 60, 0, 100, 120))}));
    // The first batch may already have finished by now, so the refusal has to last until Take
    // collects the result.
    EXPECT_FALSE(job.Start({dir.File("a.png")})) << "one batch at a time";
    // Nothing waits for the worker before this call, so Take itself has to return the finished
    // result. The crops share columns 60 to 99, which is what joins them.
    const BatchResult r = job.Take();
    EXPECT_FALSE(job.Running());
    EXPECT_EQ(r.placed, 2);
    EXPECT_EQ(r.composite.pixels, scene.pixels);
    EXPECT_EQ(job.Progress().searchesDone.load(), 1u);
}

}  // namespace
}  // namespace twinseam_test
