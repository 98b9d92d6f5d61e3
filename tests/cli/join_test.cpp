// Joining pictures: each is placed where it certainly fits, or the run stops and names it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::Crop;
using twinseam_test::DistinctPicture;
using twinseam_test::MakePicture;

class JoinTest : public CliTest {};

TEST_F(JoinTest, ThreeSamplesJoinIntoTheWholeScene) {
    const std::string out = dir_.File("joined.bmp");
    const RunResult r = RunJoin({SamplePath("scene-part1.bmp"), SamplePath("scene-part2.bmp"),
                                 SamplePath("scene-part3.bmp"), "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.err, "") << "each join of the samples is unique";

    const Picture joined = ReadPicture(out);
    const Picture scene = ReadPicture(SamplePath("scene.bmp"));
    EXPECT_EQ(joined.width, scene.width);
    EXPECT_EQ(joined.height, scene.height);
    EXPECT_TRUE(joined.pixels == scene.pixels) << "the joined samples differ from scene.bmp";
}

// Joined in another order, a composite's uncovered corner is background; leaving that colour
// out of the comparison and drawing it transparent lets the next picture fill it.
TEST_F(JoinTest, SamplesJoinInAnyOrderWithTheBackgroundLeftOut) {
    const Picture scene = ReadPicture(SamplePath("scene.bmp"));
    for (const auto& order : {std::vector{1, 3, 2}, std::vector{3, 2, 1}, std::vector{2, 3, 1}}) {
        const std::string out = dir_.File("joined.bmp");
        std::vector<std::string> args;
        for (int part : order) {
            args.push_back(SamplePath("scene-part" + std::to_string(part) + ".bmp"));
        }
        args.insert(args.end(), {"--exclude-color", "255,255,255", "--transparent", "-o", out});
        const RunResult r = RunJoin(args);
        ASSERT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(ReadPicture(out).pixels == scene.pixels)
            << "order " << order[0] << order[1] << order[2];
    }
}

// Four crops that join left, below and inside; the margin frames only the finished picture.
TEST_F(JoinTest, FourCropsRebuildTheirSceneInsideOneMargin) {
    const Picture scene = DistinctPicture(50, 40);
    const std::vector<std::string> parts = {
        Write("right.bmp", Crop(scene, 20, 0, 30, 25)),
        Write("left.bmp", Crop(scene, 0, 0, 30, 25)),
        Write("bottom.bmp", Crop(scene, 0, 15, 50, 25)),
        Write("inside.bmp", Crop(scene, 5, 5, 10, 10)),
    };
    const std::string out = dir_.File("joined.bmp");

    std::vector<std::string> args = parts;
    args.insert(args.end(), {"-o", out, "--margin", "2", "--background", "1,2,3"});
    const RunResult r = RunJoin(args);
    ASSERT_EQ(r.exitCode, 0) << r;

    Picture framed = MakePicture(54, 44, PackColor(1, 2, 3));
    for (std::int32_t y = 0; y < scene.height; ++y) {
        for (std::int32_t x = 0; x < scene.width; ++x) {
            twinseam_test::SetPixel(framed, x + 2, y + 2, twinseam_test::PixelAt(scene, x, y));
        }
    }
    const Picture joined = ReadPicture(out);
    EXPECT_EQ(joined.width, framed.width);
    EXPECT_EQ(joined.height, framed.height);
    EXPECT_TRUE(joined.pixels == framed.pixels);
}

// A picture that fits nowhere stops the run, whatever its place on the command line, and the
// message names it; nothing is written.
TEST_F(JoinTest, APictureThatFitsNowhereIsNamedAndNothingIsWritten) {
    const Picture scene = DistinctPicture(40, 30);
    const std::string a = Write("a.bmp", Crop(scene, 0, 0, 25, 30));
    const std::string b = Write("b.bmp", Crop(scene, 10, 0, 30, 30));
    const std::string stranger = Write("stranger.bmp", MakePicture(5, 5, PackColor(7, 7, 7)));
    const std::string out = dir_.File("joined.bmp");

    for (const auto& args :
         {std::vector<std::string>{a, b, stranger}, std::vector<std::string>{stranger, a, b},
          std::vector<std::string>{a, stranger, b, "--in-order"}}) {
        std::vector<std::string> withOutput = args;
        withOutput.insert(withOutput.end(), {"-o", out});
        const RunResult r = RunJoin(withOutput);
        EXPECT_EQ(r.exitCode, 1) << r;
        EXPECT_NE(r.err.find(stranger + " fits nowhere"), std::string::npos) << r;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Two flat pictures agree at every offset and prove nothing: refused, saying why and what to try.
TEST_F(JoinTest, AJoinOfFlatPicturesIsRefusedForItsOverlapWithoutDetail) {
    const std::string a = Write("a.bmp", MakePicture(30, 20, PackColor(255, 255, 255)));
    const std::string b = Write("b.bmp", MakePicture(30, 20, PackColor(255, 255, 255)));
    const std::string out = dir_.File("joined.bmp");

    const RunResult r = RunJoin({a, b, "-o", out});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_NE(r.err.find(b + ": overlap holds no detail onto " + a), std::string::npos) << r;
    for (const char* hint : {"--min-pixels", "--range1", "--exclude-color"}) {
        EXPECT_NE(r.err.find(hint), std::string::npos) << hint << "\n" << r;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace twinseam_cli_test
