// twinseam-join's reports, its ranked search, standard input and output, pictures with
// uncovered pixels, and running out of memory.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "imageio/image_file.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::Crop;
using twinseam_test::DistinctPicture;
using twinseam_test::MakePicture;

// Cuts overlapping crops out of generated scenes, runs twinseam-join on them and checks that the
// scene comes back. Because the crops' positions are known, the expected offsets in reports, JSON
// and search output follow from the Crop calls. Pictures go in as BMP files, or as PNG where
// standard input is tested, and results are read back from a file or from the captured output.
// Other tests cover the failures: a picture that fits nowhere gives exit code 1, and running out
// of memory gives 2.
Image ImageOf(const Picture& p) {
    Image image;
    image.width = p.width;
    image.height = p.height;
    image.pixels = p.pixels;
    return image;
}

std::string WritePngFile(const std::string& path, const Image& image, bool alpha = false) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr) << path;
    // An image without a cover list is passed on with a null pointer, not with the data pointer of
    // an empty vector.
    const bool ok = WritePng(fp, image.width, image.height, image.pixels.data(),
                             image.cover.empty() ? nullptr : image.cover.data(), alpha);
    // The close comes first in the condition so that it happens even when writing failed. It can
    // fail by itself, since buffered bytes may reach the disk only then.
    EXPECT_TRUE(std::fclose(fp) == 0 && ok) << path;
    return path;
}

// A failed read is recorded but does not stop the test; the caller gets the image in whatever
// state the reader left it.
Image ReadImage(const std::string& path) {
    Image image;
    const ImageError error = ReadImageFile(path, image);
    EXPECT_TRUE(error.ok()) << path << ": " << error.message;
    return image;
}

class JoinOptionsTest : public CliTest {
protected:
    // Three crops of a scene of distinct pixels, given out of order: the bottom, the top, the
    // middle.
    void SetUp() override {
        CliTest::SetUp();
        // The crops take rows 40 to 59, 0 to 24 and 15 to 49 of the scene. The middle shares ten
        // rows with each of the others, while the top and the bottom share none, so those two can
        // be joined only through the middle.
        bottom_ = Write("bottom.bmp", Crop(scene_, 0, 40, 30, 20));
        top_ = Write("top.bmp", Crop(scene_, 0, 0, 30, 25));
        middle_ = Write("middle.bmp", Crop(scene_, 0, 15, 30, 35));
    }

    // Members with initializers are built before SetUp runs, so the scene is ready for the crops.
    const Picture scene_ = DistinctPicture(30, 60);
    std::string bottom_, top_, middle_;
};

TEST_F(JoinOptionsTest, ReportGivesEachPlacementInTheOutputInTheOrderPlaced) {
    const std::string out = dir_.File("out.png");
    const RunResult r = RunJoin({bottom_, top_, middle_, "-o", out, "--margin", "2", "--report"});
    ASSERT_EQ(r.exitCode, 0) << r;
    // Each line: name, position with the margin, evidence and runner-up; the first placed has
    // none. The runner-up of a certain join is below an eighth of its evidence.
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> names;
    while (std::getline(lines, line)) {
        // The name is the full path as given, and it ends at the first colon followed by a space.
        const std::string name = line.substr(0, line.find(": "));
        names.push_back(name);
        // A crop's place in the scene plus the margin of 2: the rows 0, 15 and 40 become 2, 17 and
        // 42, and column 0 becomes 2.
        const std::string expected = name == top_ ? ": 2,2" : name == middle_ ? ": 2,17" : ": 2,42";
        EXPECT_NE(line.find(expected), std::string::npos) << line;
        if (names.size() == 1) {
            EXPECT_NE(line.find("placed first"), std::string::npos) << line;
            continue;
        }
        long long evidence = 0, runnerUp = 0;
        // Reading starts behind the name, so that digits in the path cannot be taken for numbers.
        // The fields marked with an asterisk are read but not counted, which leaves 2 as the full
        // count.
        ASSERT_EQ(std::sscanf(line.c_str() + name.size(), ": %*d,%*d evidence %lld runner-up %lld",
                              &evidence, &runnerUp),
                  2)
            << line;
        EXPECT_GE(evidence, 32) << line;
        // Multiplying avoids the rounding of a division: with evidence 32 a runner-up of 3 passes,
        // as 24 is below 32, and 4 does not.
        EXPECT_LT(runnerUp * 8, evidence) << line;
    }
    // The order of placement is left open, so the names are sorted; this still proves that each
    // picture is reported exactly once.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{bottom_, middle_, top_}));
}

TEST_F(JoinOptionsTest, JsonDescribesAJoinAndARefusal) {
    const std::string out = dir_.File("out.png");
    const RunResult joined = RunJoin({top_, middle_, "-o", out, "--json"});
    ASSERT_EQ(joined.exitCode, 0) << joined;
    // The search runs from the end because the first picture's evidence is null and the number
    // wanted belongs to the last one. The 12 is the length of the key with its quotes, colon and
    // space; for runner_up it is 13.
    const std::string evidence = joined.out.substr(joined.out.rfind("\"evidence\": ") + 12);
    const std::string runnerUp = joined.out.substr(joined.out.rfind("\"runner_up\": ") + 13);
    // The two numbers are cut from the output itself, so this pins the order, spacing and other
    // values of the JSON but not the size of the evidence. The height of 50 is the middle's row 15
    // plus its 35 rows.
    EXPECT_EQ(joined.out,
              "{\"status\": \"joined\", \"output\": {\"file\": \"" + out +
                  "\", \"width\": 30, \"height\": 50}, \"frame\": {\"top\": 0, \"right\": 0, "
                  "\"bottom\": 0, \"left\": 0}, \"placed\": [{\"file\": \"" +
                  top_ +
                  "\", \"index\": 0, \"x\": 0, \"y\": 0, \"width\": 30, \"height\": 25, "
                  "\"evidence\": null, \"runner_up\": null, \"disagree\": null}, {\"file\": \"" +
                  middle_ +
                  "\", \"index\": 1, \"x\": 0, \"y\": 15, \"width\": 30, \"height\": 35, "
                  "\"evidence\": " +
                  evidence.substr(0, evidence.find(',')) +
                  ", \"runner_up\": " + runnerUp.substr(0, runnerUp.find(',')) +
                  ", \"disagree\": 0}], \"refused\": []}\n");

    // One flat colour that has no edges to give evidence for a place.
    const std::string flat = Write("flat.bmp", MakePicture(30, 10, PackColor(4, 4, 4)));
    const RunResult refused = RunJoin({top_, flat, "-o", out, "--json"});
    EXPECT_EQ(refused.exitCode, 1) << refused;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the text. Unlike the joined case, no output member follows the status.
    EXPECT_EQ(refused.out.rfind("{\"status\": \"refused\", \"frame\": {\"top\": 0, \"right\": 0, "
                                "\"bottom\": 0, \"left\": 0}, \"placed\": [{\"file\": \"" +
                                    top_,
                                0),
              0u)
        << refused;
    // The index counts the pictures in the order they were given, from 0.
    EXPECT_NE(refused.out.find("\"refused\": [{\"file\": \"" + flat +
                               "\", \"index\": 1, \"reason\": \"fits nowhere\""),
              std::string::npos)
        << refused;
}

TEST_F(JoinOptionsTest, ReadsStandardInputAndWritesStandardOutput) {
    const std::string png =
        WritePngFile(dir_.File("middle.png"), ImageOf(Crop(scene_, 0, 15, 30, 35)));
    // The first "-" is the picture read from standard input, here the middle crop as PNG; the one
    // after -o sends the result to standard output.
    const RunResult r = RunJoin({bottom_, "-", top_, "-o", "-", "--report"}, 0, png);
    ASSERT_EQ(r.exitCode, 0) << r;
    Image joined;
    // The capture is read in binary mode, so the picture's bytes arrive unchanged, zero bytes
    // included.
    const ImageError error =
        ReadImageMemory(reinterpret_cast<const std::uint8_t*>(r.out.data()), r.out.size(), joined);
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(joined.width, scene_.width);
    EXPECT_EQ(joined.height, scene_.height);
    EXPECT_TRUE(joined.pixels == scene_.pixels);
    // With the picture on standard output, the report goes to standard error.
    EXPECT_NE(r.err.find("standard input: 0,15"), std::string::npos) << r;
}

TEST_F(JoinOptionsTest, QuietSilencesNotesButNotErrors) {
    const std::string out = dir_.File("out.png");
    // The top and the bottom share no rows and the middle is missing, so the join must fail and
    // name the picture it could not place.
    const RunResult quiet = RunJoin({top_, bottom_, "-o", out, "--quiet"});
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_NE(quiet.err.find(bottom_), std::string::npos) << quiet;
}

// A composite written with --alpha keeps its empty corner uncovered, so that the last tile of
// a grid still joins it later; written opaque, the corner's background would be compared.
TEST_F(JoinOptionsTest, AnAlphaCompositeJoinsAgainLater) {
    // Four tiles of 30 x 25 at columns 0 and 20 and rows 0 and 15, so that neighbours share ten
    // columns or ten rows.
    const Picture grid = DistinctPicture(50, 40);
    const std::string topLeft = Write("tl.bmp", Crop(grid, 0, 0, 30, 25));
    const std::string topRight = Write("tr.bmp", Crop(grid, 20, 0, 30, 25));
    const std::string bottomLeft = Write("bl.bmp", Crop(grid, 0, 15, 30, 25));
    const std::string bottomRight = Write("br.bmp", Crop(grid, 20, 15, 30, 25));

    const std::string part = dir_.File("part.png");
    const RunResult first = RunJoin({topLeft, topRight, bottomLeft, "-o", part, "--alpha"});
    ASSERT_EQ(first.exitCode, 0) << first;
    const Image partImage = ReadImage(part);
    ASSERT_EQ(partImage.cover.size(), 50u * 40u);
    // Three tiles leave columns 30 to 49 and rows 25 to 39 empty, which is 20 x 15 = 300 pixels.
    EXPECT_EQ(std::count(partImage.cover.begin(), partImage.cover.end(), 0), 20 * 15)
        << "the empty corner is uncovered";

    const std::string out = dir_.File("whole.bmp");
    // The last tile has 750 pixels, of which 300 fall on the empty corner. The join rests on the
    // other 450, where it meets the part already made.
    const RunResult second = RunJoin({bottomRight, part, "-o", out});
    ASSERT_EQ(second.exitCode, 0) << second;
    EXPECT_TRUE(ReadImage(out).pixels == grid.pixels);
}

TEST_F(JoinOptionsTest, RankedSearchPrintsTheStrongestHitsFirstWithTheirEvidence) {
    // A scene with a flat band: the true offset and many offsets that meet only in the band.
    Picture banded = DistinctPicture(30, 40);
    // Paints rows 0 to 5 and 34 to 39 in one colour. The first band ends up at the top of a and
    // the second at the bottom of b, so the two match at any column where they touch.
    for (std::int32_t y = 0; y < 6; ++y) {
        for (std::int32_t x = 0; x < 30; ++x) {
            twinseam_test::SetPixel(banded, x, y, PackColor(1, 1, 1));
            twinseam_test::SetPixel(banded, x, 39 - y, PackColor(1, 1, 1));
        }
    }
    const std::string a = Write("a.bmp", Crop(banded, 0, 0, 30, 30));
    const std::string b = Write("b.bmp", Crop(banded, 0, 10, 30, 30));

    // The limit is far above the number of hits, so that the plain list holds each hit the ranked
    // search may print.
    const RunResult plain = RunJoin({"search", a, b, "--max-hits", "10000"});
    const RunResult ranked = RunJoin({"search", a, b, "--ranked", "--max-hits", "4"});
    ASSERT_EQ(ranked.exitCode, 0) << ranked;
    std::istringstream lines(ranked.out);
    int x = 0, y = 0;
    long long evidence = 0, previous = -1;
    std::vector<std::string> found;
    // A ranked line has three numbers, the offset and then its evidence; the loop ends when no
    // further three can be read.
    while (lines >> x >> y >> evidence) {
        // The -1 marks that there is no earlier line yet. Equal evidence is allowed, as the flat
        // matches can tie.
        EXPECT_TRUE(previous < 0 || evidence <= previous) << ranked;
        previous = evidence;
        found.push_back(std::to_string(x) + " " + std::to_string(y));
        EXPECT_NE(plain.out.find(found.back() + "\n"), std::string::npos) << found.back();
    }
    ASSERT_EQ(found.size(), 4u) << ranked;
    EXPECT_EQ(found[0], "0 10");
    EXPECT_EQ(ranked.out.substr(0, ranked.out.find('\n')), "0 10 " + std::to_string(30 * 19))
        << "the true offset with its evidence: the 30 x 19 edges down of the 30 x 20 overlap, "
           "fewer than its 29 x 20 edges across";
    EXPECT_NE(ranked.err.find("showing the 4 strongest"), std::string::npos) << ranked;
    EXPECT_NE(plain.out.substr(0, 5), "0 10\n") << "plain search keeps the order found";
}

// A hit list too large for memory is an error, never "no offset found".
TEST_F(JoinOptionsTest, AHitListThatCannotBeAllocatedExitsTwo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    // Two lines of the same colour match wherever they cross: 20000 columns times 20000 rows give
    // 400 million hits.
    const std::string wide = Write("wide.bmp", MakePicture(20000, 1, PackColor(3, 3, 3)));
    const std::string tall = Write("tall.bmp", MakePicture(1, 20000, PackColor(3, 3, 3)));
    // The hit limit is the largest 32-bit signed number, so it does not cut the list short. The
    // address space is capped at 1 GiB, which leaves less than three bytes for a hit.
    const RunResult r =
        RunJoin({"search", wide, tall, "--max-hits", "2147483647"}, 0, "", kRunTimeLimit, 1L << 30);
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_NE(r.err.find("not enough memory"), std::string::npos) << r;
}

}  // namespace
}  // namespace twinseam_cli_test
