// The real program under Xvfb: two pictures loaded, START, the viewer's canvas showing the first
// hit's composite, and another hit's composite after the list selection moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "core/composite.h"
#include "helpers/picture_fixtures.h"
#include "xvfb/xvfb_session.h"

namespace {

using twinseam_test::Beside;
using twinseam_test::TempDir;
using namespace twinseam_xvfb;

void WriteBmp(const Picture& picture, const std::string& path) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    ASSERT_TRUE(WriteBmp24(fp, picture.width, picture.height, picture.pixels.data()));
    std::fclose(fp);
}

Picture Composite(const Picture& one, const Picture& two, int x, int y) {
    const CompositeLayout layout(one.width, one.height, two.width, two.height, x, y, 0);
    Picture out;
    out.width = layout.width;
    out.height = layout.height;
    EXPECT_TRUE(BuildComposite(one.pixels.data(), one.width, one.height, two.pixels.data(),
                               two.width, two.height, layout, 0xFFFFFF, 1, 0, 0, out.pixels));
    return out;
}

class Viewer : public ::testing::TestWithParam<Desktop> {};

TEST_P(Viewer, StartShowsTheFirstHitAndASelectionShowsAnother) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, GetParam()));
    const std::string program = binDir + "/twinseam";

    // Blocks A B and B A: the hits are (-60, 0) with the composite B A B, then (60, 0) with
    // A B A; neither composite appears inside the other.
    const Picture scene = twinseam_test::DistinctPicture(120, 40);
    const Picture a = twinseam_test::Crop(scene, 0, 0, 60, 40);
    const Picture b = twinseam_test::Crop(scene, 60, 0, 60, 40);
    const Picture one = Beside(a, b);
    const Picture two = Beside(b, a);
    const Picture first = Composite(one, two, -60, 0);
    const Picture second = Composite(one, two, 60, 0);

    TempDir dir;
    WriteBmp(one, dir.File("one.bmp"));
    WriteBmp(two, dir.File("two.bmp"));
    const std::string shot1 = dir.File("first.xwd");
    const std::string shot2 = dir.File("second.xwd");
    // Picture 1's open button is the first tab stop; picture 2's is the next; START follows
    // the two path edits. The viewer's hit list takes the focus when it opens.
    const std::string session = SessionPrologue(program) + "open_picture '" + dir.File("one.bmp") +
                                "'\n"
                                "xdotool key Tab\n"
                                "open_picture '" +
                                dir.File("two.bmp") +
                                "'\n"
                                "xdotool key Tab Tab Tab space\n"
                                "view=$(find_window '^VIEW$')\n"
                                "sleep 1\n"
                                "xwd -root -silent > '" +
                                shot1 +
                                "'\n"
                                "xdotool windowfocus --sync \"$view\"\n"
                                "xdotool key Down\n"
                                "sleep 1\n"
                                "xwd -root -silent > '" +
                                shot2 + "'\n";
    const SessionResult run = RunSession(dir, session, GetParam());
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    for (const auto& [path, shown, absent] :
         {std::tuple{shot1, first, second}, std::tuple{shot2, second, first}}) {
        Screen screen;
        std::string why;
        ASSERT_TRUE(ReadXwd(path, screen, why)) << why << "\n" << run.log;
        const Where at = FindPicture(screen, shown);
        ASSERT_GE(at.x, 0) << path << ": the composite does not appear unscaled on the screen";
        // The canvas is grey to the right of and below the composite.
        EXPECT_EQ(screen.At(at.x + shown.width, at.y), COLORREF{0x808080}) << path;
        EXPECT_EQ(screen.At(at.x, at.y + shown.height), COLORREF{0x808080}) << path;
        EXPECT_LT(FindPicture(screen, absent).x, 0) << path << ": the other composite shows";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, Viewer, ::testing::ValuesIn(kDesktops),
                         ::testing::PrintToStringParamName());

}  // namespace
