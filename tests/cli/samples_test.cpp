// The bundled samples: make_samples draws exactly the committed files.
#include <string>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace twinseam_cli_test {
namespace {

// Checks the committed sample pictures from three sides: the generator redraws them byte for byte,
// a search finds a single offset for two pairs of parts, and joining the parts in the order 1, 3,
// 2 gives back the whole scene.
class SamplesTest : public CliTest {};

TEST_F(SamplesTest, MakeSamplesReproducesTheCommittedFilesByteForByte) {
    const RunResult r = RunProgram(BinDir() + "/make_samples", {dir_.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r;
    for (const char* name :
         {"scene.bmp", "scene-part1.bmp", "scene-part2.bmp", "scene-part3.bmp"}) {
        const auto made = twinseam_test::ReadFileBytes(dir_.File(name));
        const auto committed = twinseam_test::ReadFileBytes(SamplePath(name));
        // Guards the comparison below: two empty results would count as equal.
        EXPECT_FALSE(committed.empty()) << name;
        EXPECT_TRUE(made == committed) << name << " differs from samples/" << name;
    }
}

TEST_F(SamplesTest, EachSampleJoinHasOneOffset) {
    // The whole output is compared, so a second offset listed after "120 0" would fail the test.
    const RunResult top =
        RunJoin({"search", SamplePath("scene-part1.bmp"), SamplePath("scene-part2.bmp")});
    EXPECT_EQ(top.out, "120 0\n") << top;
    const RunResult below =
        RunJoin({"search", SamplePath("scene-part1.bmp"), SamplePath("scene-part3.bmp")});
    EXPECT_EQ(below.out, "0 100\n") << below;
}

// Part 2 joins the composite of parts 1 and 3, whose top right corner no picture covers, as
// samples/README.md says.
TEST_F(SamplesTest, PartTwoJoinsLastWithNothingLeftOut) {
    // The second pass runs without --in-order and writes over the first pass's joined.bmp.
    for (const char* order : {"--in-order", "--quiet"}) {
        const std::string out = dir_.File("joined.bmp");
        const RunResult r = RunJoin({SamplePath("scene-part1.bmp"), SamplePath("scene-part3.bmp"),
                                     SamplePath("scene-part2.bmp"), order, "-o", out});
        ASSERT_EQ(r.exitCode, 0) << order << "\n" << r;
        // Comparing file bytes rather than pixels covers the BMP headers too.
        EXPECT_TRUE(twinseam_test::ReadFileBytes(out) ==
                    twinseam_test::ReadFileBytes(SamplePath("scene.bmp")))
            << order;
    }
}

}  // namespace
}  // namespace twinseam_cli_test
