// The real program under Xvfb, bare and under openbox, with the settings it starts with: real
// screenshots cut as a user captures them join step by step through "再処理", each step's viewer
// opening on the true offset, and the saved picture is the original. Also where the viewer
// opens, and the command line's --help and --version without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "helpers/image_fixtures.h"
#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"
#include "xvfb/xvfb_session.h"

namespace {

using twinseam_test::CropImage;
using twinseam_test::Cut;
using twinseam_test::TempDir;
using twinseam_test::WriteImageFile;
using namespace twinseam_xvfb;

// The session, run by sh under xvfb-run: $1 program, $2 output folder, $3 where a screenshot of
// a failure goes, then the pieces in the order they are joined. After each START the composite
// on display is saved as step-K.png; "再処理" makes it picture 1 for the next piece. The steps
// shared with the other sessions come between kStart and kSession; the large screen's windows
// are given a minute to appear.
constexpr const char* kStart = R"SH(set -eu
program="$1"; out="$2"; shot="$3"; shift 3
QT_QPA_PLATFORM=xcb "$program" & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
window_tries=600
)SH";
constexpr const char* kSession = R"SH(
# From the viewer's first focus (the hit list), past "設定" to "保存".
save_composite() {
    view=$(wait_window '^VIEW$')
    focus "$view"
    xwininfo -id "$win" > "$out/main-$2.txt"
    xwininfo -id "$view" > "$out/view-$2.txt"
    xdotool key Tab Tab space
    answer_file_dialog "$1"
    wait_file "$1"
}

win=$(wait_window '^Twinseam$')
focus "$win"
xdotool key space
answer_file_dialog "$1"
shift
focus "$win"
xdotool key Tab space
answer_file_dialog "$1"
shift
focus "$win"
xdotool key Tab Tab Tab space
step=1
save_composite "$out/step-$step.png" "$step"
for piece in "$@"; do
    # "再処理", three tab stops after "保存"; then picture 2 from the menu and START, which
    # keeps the focus.
    focus "$view"
    xdotool key Tab Tab Tab space
    wait_gone '^VIEW$'
    focus "$win"
    file_menu 2
    answer_file_dialog "$piece"
    focus "$win"
    xdotool key space
    step=$((step + 1))
    save_composite "$out/step-$step.png" "$step"
done
)SH";

struct JoinCase {
    const char* name;
    const char* file;
    std::vector<Cut> cuts;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

const JoinCase kCases[] = {
    {"ThreeScrolls",
     "settings-page-2.png",
     {{0, 0, 1628, 400}, {0, 330, 1628, 400}, {0, 562, 1628, 400}}},
    {"TwoByTwoGrid",
     "datasheet-table.png",
     {{0, 0, 900, 400}, {702, 0, 900, 400}, {0, 282, 900, 400}, {702, 282, 900, 400}}},
};

// What the pieces up to `last` make when each lies at its true place: the original where they
// cover it, the background elsewhere.
Image Expected(const Image& original, const std::vector<Cut>& cuts, std::size_t last) {
    int w = 0;
    int h = 0;
    for (std::size_t k = 0; k <= last; ++k) {
        w = std::max(w, cuts[k].x + cuts[k].w);
        h = std::max(h, cuts[k].y + cuts[k].h);
    }
    Image out;
    out.width = w;
    out.height = h;
    out.pixels.assign(static_cast<std::size_t>(w) * h, PackColor(255, 255, 255));
    for (std::size_t k = 0; k <= last; ++k) {
        for (int v = cuts[k].y; v < cuts[k].y + cuts[k].h; ++v) {
            for (int u = cuts[k].x; u < cuts[k].x + cuts[k].w; ++u) {
                out.pixels[static_cast<std::size_t>(v) * w + u] =
                    original.pixels[static_cast<std::size_t>(v) * original.width + u];
            }
        }
    }
    return out;
}

class RankedJoin : public ::testing::TestWithParam<std::tuple<JoinCase, Desktop>> {};

TEST_P(RankedJoin, EveryStepOpensOnTheTrueOffsetAndTheSavedPictureIsTheOriginal) {
    const JoinCase& c = std::get<0>(GetParam());
    const Desktop desktop = std::get<1>(GetParam());
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, desktop));
    Image original;
    const std::string source = std::string(TWINSEAM_SOURCE_DIR) + "/tests/data/screens/" + c.file;
    ASSERT_TRUE(ReadImageFile(source, original).ok()) << source;

    TempDir dir;
    std::vector<std::string> arguments = {binDir + "/twinseam", dir.path().string(),
                                          dir.File("failure.xwd")};
    for (std::size_t k = 0; k < c.cuts.size(); ++k) {
        arguments.push_back(dir.File("piece-" + std::to_string(k) + ".png"));
        ASSERT_TRUE(WriteImageFile(arguments.back(), CropImage(original, c.cuts[k])));
    }
    const std::string script = dir.File("session.sh");
    std::ofstream(script) << kStart << kSessionSteps << kSession;
    const SessionResult run =
        RunUnderXvfb("1920x1080x24", script, dir.File("session.log"), desktop, arguments);
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    for (std::size_t k = 1; k < c.cuts.size(); ++k) {
        const std::string path = dir.File("step-" + std::to_string(k) + ".png");
        Image saved;
        ASSERT_TRUE(ReadImageFile(path, saved).ok()) << path;
        const Image expected = Expected(original, c.cuts, k);
        EXPECT_EQ(saved.width, expected.width) << "step " << k;
        EXPECT_EQ(saved.height, expected.height) << "step " << k;
        EXPECT_TRUE(saved.pixels == expected.pixels)
            << "step " << k << " does not open on the true offset";

        // On this screen there is room for the viewer right of the main window.
        const std::string main = ReadText(dir.File("main-" + std::to_string(k) + ".txt"));
        const std::string view = ReadText(dir.File("view-" + std::to_string(k) + ".txt"));
        const int mainRight = InfoValue(main, "Absolute upper-left X") + InfoValue(main, "Width");
        EXPECT_GE(InfoValue(view, "Absolute upper-left X"), mainRight) << main << view;
        EXPECT_LE(InfoValue(view, "Absolute upper-left X") + InfoValue(view, "Width"), 1920);
        EXPECT_NEAR(InfoValue(view, "Absolute upper-left Y"),
                    InfoValue(main, "Absolute upper-left Y"), 40)
            << main << view;
    }
    Image final;
    ASSERT_TRUE(
        ReadImageFile(dir.File("step-" + std::to_string(c.cuts.size() - 1) + ".png"), final).ok());
    EXPECT_TRUE(final.pixels == original.pixels) << "the joined picture is not the original";
}

INSTANTIATE_TEST_SUITE_P(Screens, RankedJoin,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kDesktops)),
                         [](const auto& info) {
                             std::ostringstream name;
                             name << std::get<0>(info.param).name;
                             PrintTo(std::get<1>(info.param), &name);
                             return name.str();
                         });

// Where the screen has no room on the right of the main window, the viewer opens below it, as
// far as the screen lets it, and whole on the screen.
class ViewerPlace : public ::testing::TestWithParam<Desktop> {};

TEST_P(ViewerPlace, OpensOnTheScreenWhereTheRightHasNoRoom) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, GetParam()));
    const std::string samples = std::string(TWINSEAM_SOURCE_DIR) + "/samples";
    TempDir dir;
    const std::string session = SessionPrologue(binDir + "/twinseam", Hits::Strongest) +
                                OpenSamplesAndStart(samples) + "xwininfo -id \"$win\" > '" +
                                dir.File("main.txt") + "'\nxwininfo -id \"$view\" > '" +
                                dir.File("view.txt") + "'\n";
    const SessionResult run = RunSession(dir, session, GetParam());  // 1024 x 768
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;
    const std::string main = ReadText(dir.File("main.txt"));
    const std::string view = ReadText(dir.File("view.txt"));
    const int x = InfoValue(view, "Absolute upper-left X");
    const int y = InfoValue(view, "Absolute upper-left Y");
    EXPECT_GE(x, 0) << view;
    EXPECT_GE(y, 0) << view;
    EXPECT_LE(x + InfoValue(view, "Width"), 1024) << view;
    EXPECT_LE(y + InfoValue(view, "Height"), 768) << view;
    EXPECT_NEAR(x, InfoValue(main, "Absolute upper-left X"), 10) << main << view;
    EXPECT_GT(y, InfoValue(main, "Absolute upper-left Y")) << main << view;
}

INSTANTIATE_TEST_SUITE_P(Desktops, ViewerPlace, ::testing::ValuesIn(kDesktops),
                         ::testing::PrintToStringParamName());

// --help and --version answer without any display.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    const char* bin = std::getenv("TWINSEAM_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    TempDir dir;
    for (const char* option : {"--help", "--version"}) {
        const std::string out = dir.File("out.txt");
        const std::string command = std::string(
                                        "env -u DISPLAY -u WAYLAND_DISPLAY -u "
                                        "QT_QPA_PLATFORM '") +
                                    bin + "/twinseam' " + option + " > '" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << option << ": " << ReadText(out);
        const std::string text = ReadText(out);
        EXPECT_EQ(text.rfind(option == std::string("--help") ? "Usage: twinseam" : "twinseam ", 0),
                  0u)
            << option << ": " << text;
    }
}

}  // namespace
