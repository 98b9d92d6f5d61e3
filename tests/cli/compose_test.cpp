// twinseam-join compose and the writing of results: render options, and failures that must
// leave an existing target as it was.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "core/composite.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::DistinctPicture;
using twinseam_test::MakePicture;
using twinseam_test::ReadFileBytes;
using twinseam_test::SetPixel;

// Runs twinseam-join compose on two small pictures and checks the file it writes. ComposeTest
// calls BuildComposite directly with the values a row's options should lead to, then compares that
// result with the program's output, so it tests how options are read and passed on rather than the
// drawing itself. WriteTest looks at the target file and its folder instead: a success replaces
// the old file, a failure leaves its bytes alone, and neither leaves other files behind.
constexpr COLORREF kBlack = 0;
constexpr COLORREF kRust = PackColor(10, 20, 30);

// Two pictures that overlap at (3, 2) and carry black and rust pixels where the other one
// lies, so that stacking and transparency both show.
Picture PictureOne() {
    Picture p = DistinctPicture(6, 4);
    // With picture 2 at (3, 2) this black pixel lies over picture 2's rust pixel (1, 0), so
    // transparent black and opaque black can give different results here.
    SetPixel(p, 4, 2, kBlack);
    // Lies over picture 2's pixel (2, 1), which is rust as well.
    SetPixel(p, 5, 3, kRust);
    // Outside the overlap at (3, 2), so this black pixel has no picture beneath it.
    SetPixel(p, 0, 0, kBlack);
    return p;
}

Picture PictureTwo() {
    Picture p = MakePicture(5, 3, PackColor(250, 240, 0));
    // Falls on (3, 2) of picture 1, where that picture has one of its distinct pixels; this shows
    // which picture is on top.
    SetPixel(p, 0, 0, kBlack);
    SetPixel(p, 1, 0, kRust);
    SetPixel(p, 2, 1, kRust);
    return p;
}

// One set of options twice over: args as the user types them, and the remaining fields as the
// numbers BuildComposite takes. The two must be kept in step by hand.
struct RenderCase {
    const char* name;
    std::vector<std::string> args;
    std::int32_t x;
    std::int32_t y;
    std::int32_t margin;
    COLORREF background;
    int image1OnTop;
    int transparent;
    // Stays black in rows without --exclude-color, which is the default these rows check.
    COLORREF exclColor;
};

void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& arg : c.args) {
        *os << " " << arg;
    }
}

constexpr COLORREF kWhite = PackColor(255, 255, 255);

// A row spells out the defaults for options it does not give, so a changed default fails here. The
// negative offset is joined to its option with an equals sign, so that no separate word starts
// with a hyphen. The last row gives an exclusion colour without --transparent and expects
// transparent to stay 0.
const RenderCase kRenderCases[] = {
    {"defaults", {"--offset", "3,2"}, 3, 2, 0, kWhite, 1, 0, kBlack},
    {"picture 2 up and left", {"--offset=-2,-1"}, -2, -1, 0, kWhite, 1, 0, kBlack},
    {"apart, with a gap", {"--offset", "8,0"}, 8, 0, 0, kWhite, 1, 0, kBlack},
    {"margin and background",
     {"--offset", "3,2", "--margin", "3", "--background", "1,2,3"},
     3,
     2,
     3,
     PackColor(1, 2, 3),
     1,
     0,
     kBlack},
    {"picture 2 on top", {"--offset", "3,2", "--top", "2"}, 3, 2, 0, kWhite, 0, 0, kBlack},
    {"transparent black", {"--offset", "3,2", "--transparent"}, 3, 2, 0, kWhite, 1, 1, kBlack},
    {"transparent exclusion colour",
     {"--offset", "3,2", "--transparent", "--exclude-color", "10,20,30", "--top", "2"},
     3,
     2,
     0,
     kWhite,
     0,
     1,
     kRust},
    {"exclusion colour alone draws it",
     {"--offset", "3,2", "--exclude-color", "10,20,30"},
     3,
     2,
     0,
     kWhite,
     1,
     0,
     kRust},
};

class ComposeTest : public CliTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(ComposeTest, WritesTheCompositeOfTheOptions) {
    const RenderCase& c = GetParam();
    const Picture one = PictureOne();
    const Picture two = PictureTwo();
    // The expected size comes from the layout: at offset 3,2 without a margin the width is 3 + 5 =
    // 8, as picture 2 reaches further right than picture 1's 6 columns.
    const CompositeLayout layout(one.width, one.height, two.width, two.height, c.x, c.y, c.margin);
    Picture expected;
    expected.width = layout.width;
    expected.height = layout.height;
    ASSERT_TRUE(BuildComposite(one.pixels.data(), one.width, one.height, two.pixels.data(),
                               two.width, two.height, layout, c.background, c.image1OnTop,
                               c.transparent, c.exclColor, expected.pixels));

    const std::string out = dir_.File("out.bmp");
    std::vector<std::string> args = {"compose", Write("one.bmp", one), Write("two.bmp", two), "-o",
                                     out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunJoin(args);
    ASSERT_EQ(r.exitCode, 0) << r;
    // A successful compose keeps standard output empty.
    EXPECT_EQ(r.out, "") << r;
    const Picture written = ReadPicture(out);
    // The sizes are compared as well as the pixels, because a flat list of pixels does not show
    // where a row ends.
    EXPECT_EQ(written.width, expected.width);
    EXPECT_EQ(written.height, expected.height);
    EXPECT_EQ(written.pixels, expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(RenderOptions, ComposeTest, ::testing::ValuesIn(kRenderCases));

class WriteTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        one_ = Write("one.bmp", PictureOne());
        two_ = Write("two.bmp", PictureTwo());
    }

    std::string one_;
    std::string two_;
};

TEST_F(WriteTest, MissingFolderFailsWithoutCreatingAnything) {
    const std::string out = dir_.File("no-such-folder/out.bmp");
    // Taken after the inputs were written, so a difference later can come only from the run.
    const auto before = FolderListing(dir_.path());

    const RunResult r = RunJoin({"compose", one_, two_, "--offset", "3,2", "-o", out});
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_NE(r.err.find(out), std::string::npos) << r;
    EXPECT_EQ(FolderListing(dir_.path()), before);
}

TEST_F(WriteTest, ReplacesAnExistingTargetAndLeavesNoTemporaryFile) {
    const std::string out = dir_.File("out.bmp");
    twinseam_test::WriteFileBytes(out, {'o', 'l', 'd'});

    const RunResult r = RunJoin({"compose", one_, two_, "--offset", "3,2", "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r;
    // The width 3 + 5 = 8 shows that the new composite was read, not the three old bytes.
    EXPECT_EQ(ReadPicture(out).width, 8);
    EXPECT_EQ(FolderListing(dir_.path()),
              (std::vector<std::string>{"one.bmp", "out.bmp", "two.bmp"}));
}

// Every way a run can fail after its arguments were accepted keeps the old file whole.
TEST_F(WriteTest, FailuresLeaveAnExistingTargetUntouched) {
    const std::string out = dir_.File("out.bmp");
    const std::vector<std::uint8_t> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    // A single colour that neither PictureOne's pixels nor an overlap with them can match, for the
    // join that must find no hit.
    const std::string other = Write("other.bmp", MakePicture(4, 4, PackColor(1, 99, 1)));
    struct Failure {
        const char* name;
        std::vector<std::string> args;
        // In bytes; 0 sets no limit.
        long fileSizeLimit;
        int exitCode;
    };
    // Exit code 1 stands for a search without a hit, 2 for an error. The first row would need
    // 32767 + 5 = 32772 columns. In the last, a 24-bit BMP 8 pixels wide and 5 high takes 54 + 5 *
    // 24 = 174 bytes, so the limit of 100 stops the write part way.
    const Failure failures[] = {
        {"composite too large", {"compose", one_, two_, "--offset", "32767,0", "-o", out}, 0, 2},
        {"unreadable picture",
         {"compose", one_, dir_.File("none.bmp"), "--offset", "0,0", "-o", out},
         0,
         2},
        {"no hit", {one_, other, "-o", out}, 0, 1},
        {"disk full while writing", {"compose", one_, two_, "--offset", "3,2", "-o", out}, 100, 2},
    };
    for (const Failure& f : failures) {
        // Written anew for each case, so damage done by one failure is not reported again for the
        // next.
        twinseam_test::WriteFileBytes(out, old);
        const RunResult r = RunJoin(f.args, f.fileSizeLimit);
        EXPECT_EQ(r.exitCode, f.exitCode) << f.name << "\n" << r;
        // The size limit also holds for the captured standard error, so a message may be cut at
        // 100 bytes; the test asks just that there is one.
        EXPECT_NE(r.err, "") << f.name;
        EXPECT_EQ(ReadFileBytes(out), old) << f.name;
        EXPECT_EQ(FolderListing(dir_.path()),
                  (std::vector<std::string>{"one.bmp", "other.bmp", "out.bmp", "two.bmp"}))
            << f.name << ": a temporary file is left behind";
    }
}

}  // namespace
}  // namespace twinseam_cli_test
