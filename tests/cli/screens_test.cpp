// Real screenshots cut the way users capture them, shuffled and joined: the result must be the
// original, pixel for pixel, as PNG and as BMP. Pictures that prove nothing are refused.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "helpers/image_fixtures.h"
#include "imageio/image_file.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::CropImage;
using twinseam_test::Cut;
using twinseam_test::ReadImageOrFail;
using twinseam_test::WriteImageFile;

struct ScreenCase {
    const char* name;
    const char* file;
    std::vector<Cut> cuts;
    unsigned shuffle;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name << " (" << c.file << ")";
}

std::string ScreenPath(const std::string& name) {
    return std::string(TWINSEAM_SOURCE_DIR) + "/tests/data/screens/" + name;
}

// A long page scrolled by uneven amounts, a map taken as a grid of tiles, captures of
// different heights, a wide window scrolled sideways.
const ScreenCase kScreenCases[] = {
    {"a page scrolled twice",
     "settings-page-1.png",
     {{0, 0, 2026, 400}, {0, 230, 2026, 400}, {0, 434, 2026, 400}},
     1},
    {"a table taken as a 2 x 2 grid",
     "datasheet-table.png",
     {{0, 0, 1000, 420}, {602, 0, 1000, 420}, {0, 262, 1000, 420}, {602, 262, 1000, 420}},
     2},
    {"captures of different heights",
     "disassembly-1.png",
     {{0, 0, 1300, 350}, {0, 250, 1300, 300}, {0, 480, 1300, 420}},
     3},
    {"a page scrolled with small overlaps",
     "settings-page-2.png",
     {{0, 0, 1628, 400}, {0, 330, 1628, 400}, {0, 562, 1628, 400}},
     4},
    {"a window scrolled sideways",
     "disassembly-2.png",
     {{0, 0, 700, 900}, {300, 0, 700, 900}, {600, 0, 700, 900}},
     5},
    // Its frame's rules agree with themselves slid sideways by hundreds of pixels.
    {"a framed window scrolled down",
     "disassembly-2.png",
     {{0, 0, 1300, 380}, {0, 260, 1300, 380}, {0, 520, 1300, 380}},
     6},
};

class ScreensTest : public CliTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreensTest, ShuffledCapturesJoinBackIntoTheOriginal) {
    const ScreenCase& c = GetParam();
    const Image original = ReadImageOrFail(ScreenPath(c.file));
    std::vector<std::size_t> order(c.cuts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::mt19937 rng(c.shuffle);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::string> args;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Mostly PNG, as screenshot tools write; one BMP among them.
        const std::string path =
            dir_.File("piece" + std::to_string(k) + (k == 1 ? ".bmp" : ".png"));
        ASSERT_TRUE(WriteImageFile(path, CropImage(original, c.cuts[order[k]])));
        args.push_back(path);
    }
    for (const char* name : {"joined.png", "JOINED.BMP"}) {
        std::vector<std::string> withOutput = args;
        withOutput.insert(withOutput.end(), {"-o", dir_.File(name)});
        const RunResult r = RunJoin(withOutput);
        ASSERT_EQ(r.exitCode, 0) << name << "\n" << r;
        const Image joined = ReadImageOrFail(dir_.File(name));
        EXPECT_EQ(joined.width, original.width) << name;
        EXPECT_EQ(joined.height, original.height) << name;
        EXPECT_TRUE(joined.pixels == original.pixels) << name << " differs from " << c.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, ScreensTest, ::testing::ValuesIn(kScreenCases));

// Flat pictures and a pattern that repeats more often than the overlap is long fit at several
// offsets equally: refused with exit 1, never guessed.
class RefusalTest : public CliTest {};

TEST_F(RefusalTest, PicturesThatProveNothingAreRefused) {
    const Image table = ReadImageOrFail(ScreenPath("datasheet-table.png"));
    // Forty rows of the table, repeated down a tall picture.
    Image pattern;
    pattern.width = table.width;
    pattern.height = 600;
    pattern.pixels.resize(static_cast<std::size_t>(pattern.width) * pattern.height);
    for (std::int32_t y = 0; y < pattern.height; ++y) {
        std::copy_n(table.pixels.begin() + std::ptrdiff_t{200 + y % 40} * table.width, table.width,
                    pattern.pixels.begin() + std::ptrdiff_t{y} * pattern.width);
    }
    Image white;
    white.width = 300;
    white.height = 200;
    white.pixels.assign(300 * 200, PackColor(255, 255, 255));

    const std::string out = dir_.File("out.png");
    struct Refusal {
        const char* name;
        std::vector<Image> pieces;
        const char* reason;
    };
    const Refusal refusals[] = {
        {"two white pictures", {white, white}, ": overlap holds no detail"},
        {"a period of 40 rows in an overlap of 150",
         {CropImage(pattern, {0, 0, pattern.width, 350}),
          CropImage(pattern, {0, 200, pattern.width, 350})},
         " is ambiguous"},
    };
    for (const Refusal& refusal : refusals) {
        std::vector<std::string> args;
        for (std::size_t k = 0; k < refusal.pieces.size(); ++k) {
            args.push_back(dir_.File("piece" + std::to_string(k) + ".png"));
            ASSERT_TRUE(WriteImageFile(args.back(), refusal.pieces[k]));
        }
        args.insert(args.end(), {"-o", out});
        const RunResult r = RunJoin(args);
        EXPECT_EQ(r.exitCode, 1) << refusal.name << "\n" << r;
        EXPECT_NE(r.err.find(refusal.reason), std::string::npos) << refusal.name << "\n" << r;
        EXPECT_FALSE(std::filesystem::exists(out)) << refusal.name;
    }
}

}  // namespace
}  // namespace twinseam_cli_test
