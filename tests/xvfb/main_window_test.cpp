// The real program under Xvfb: a sample loaded through the file dialog shows in pane 1.
#include <gtest/gtest.h>

#include <string>

#include "core/bmp_reader.h"
#include "helpers/picture_fixtures.h"
#include "xvfb/xvfb_session.h"

namespace {

using twinseam_test::TempDir;
using namespace twinseam_xvfb;

class MainWindow : public ::testing::TestWithParam<Desktop> {};

TEST_P(MainWindow, SampleOpenedByFileDialogShowsInPane1AtNaturalSize) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, GetParam()));
    const std::string program = binDir + "/twinseam";
    const std::string sample = std::string(TWINSEAM_SOURCE_DIR) + "/samples/scene-part1.bmp";

    Picture expected;
    ASSERT_EQ(ReadBmp24(sample, expected), BmpReadError::None) << sample;

    TempDir dir;
    const std::string shot = dir.File("screen.xwd");
    // The first tab stop of the main window is picture 1's open button, so Space opens the
    // file dialog, whose name field takes the typed path.
    const std::string session = SessionPrologue(program) + "open_picture '" + sample +
                                "'\n"
                                "sleep 1\n"
                                "xwd -root -silent > '" +
                                shot + "'\n";
    const SessionResult run = RunSession(dir, session, GetParam());
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    Screen screen;
    std::string why;
    ASSERT_TRUE(ReadXwd(shot, screen, why)) << why << "\n" << run.log;

    const Where at = FindPicture(screen, expected);
    ASSERT_GE(at.x, 0) << "picture 1 does not appear unscaled on the screen";
    // The left pane: the rest of its row to the right of the picture is grey.
    EXPECT_EQ(screen.At(at.x + expected.width, at.y), COLORREF{0x808080});
    EXPECT_EQ(screen.At(at.x, at.y + expected.height), COLORREF{0x808080});
}

INSTANTIATE_TEST_SUITE_P(Desktops, MainWindow, ::testing::ValuesIn(kDesktops),
                         ::testing::PrintToStringParamName());

}  // namespace
