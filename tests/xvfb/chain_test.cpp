// The real program under Xvfb, driven by keyboard: three samples joined in a chain through
// "保存" and "再処理" give back the scene they were cut from, pixel for pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/bmp_reader.h"
#include "helpers/picture_fixtures.h"
#include "xvfb/xvfb_session.h"

namespace {

using twinseam_test::TempDir;
using namespace twinseam_xvfb;

// The session, run by sh under xvfb-run: $1 program, $2 samples folder, $3 output folder, $4
// where a screenshot of a failure goes. Each step waits for what it causes (a window, a file)
// rather than for a fixed time alone; the steps shared with the other sessions come between
// kStart and kSession.
constexpr const char* kStart = R"SH(set -eu
program="$1"; samples="$2"; out="$3"; shot="$4"
QT_QPA_PLATFORM=xcb "$program" & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
)SH";
constexpr const char* kSession = R"SH(
# Saves the composite on display: from the viewer's first focus, past "設定" to "保存".
save_composite() {
    view=$(wait_window '^VIEW$')
    focus "$view"
    xdotool key Tab Tab space
    answer_file_dialog "$1"
    wait_file "$1"
}

win=$(wait_window '^Twinseam$')
focus "$win"

# 1. Picture 1 and 2 through the open buttons (the first two tab stops), then START, three
#    tab stops further on (past both path edits).
xdotool key space
answer_file_dialog "$samples/scene-part1.bmp"
focus "$win"
xdotool key Tab space
answer_file_dialog "$samples/scene-part2.bmp"
focus "$win"
xdotool key Tab Tab Tab space

# 2. Save the first composite.
save_composite "$out/first.bmp"

# 3. "再処理": three tab stops after "保存" (both offset edits lie between).
focus "$view"
xdotool key Tab Tab Tab space
wait_gone '^VIEW$'

# 4. Picture 2 from the menu (ファイル, its second item), then START, which keeps the focus.
focus "$win"
file_menu 2
answer_file_dialog "$samples/scene-part3.bmp"
focus "$win"
xdotool key space

# 5. Save the final composite, then end the program from its menu.
save_composite "$out/final.bmp"
end_program
)SH";

class Chain : public ::testing::TestWithParam<Desktop> {};

TEST_P(Chain, ThreeSamplesJoinedThroughSaveAndReprocessGiveTheScene) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, GetParam()));
    const std::string program = binDir + "/twinseam";
    const std::string samples = std::string(TWINSEAM_SOURCE_DIR) + "/samples";
    const std::string temp = binDir + "/~temp.bmp";
    const std::string shot = binDir + "/chain-failure.xwd";
    std::filesystem::remove(temp);
    std::filesystem::remove(shot);

    TempDir dir;
    const std::string script = dir.File("session.sh");
    std::ofstream(script) << kStart << kSessionSteps << kSession;
    const SessionResult run =
        RunUnderXvfb("1280x1024x24", script, dir.File("session.log"), GetParam(),
                     {program, samples, dir.path().string(), shot});
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    Picture scene;
    ASSERT_EQ(ReadBmp24(samples + "/scene.bmp", scene), BmpReadError::None);
    Picture first;
    ASSERT_EQ(ReadBmp24(dir.File("first.bmp"), first), BmpReadError::None);
    EXPECT_EQ(first.pixels, twinseam_test::Crop(scene, 0, 0, 300, 140).pixels)
        << "parts 1 and 2 make the scene's top 140 rows";
    Picture final;
    ASSERT_EQ(ReadBmp24(dir.File("final.bmp"), final), BmpReadError::None);
    EXPECT_EQ(final.width, scene.width);
    EXPECT_EQ(final.height, scene.height);
    EXPECT_EQ(final.pixels, scene.pixels) << "the chain gives back the scene";
    EXPECT_FALSE(std::filesystem::exists(temp)) << "the program removes ~temp.bmp when it ends";
}

INSTANTIATE_TEST_SUITE_P(Desktops, Chain, ::testing::ValuesIn(kDesktops),
                         ::testing::PrintToStringParamName());

}  // namespace
