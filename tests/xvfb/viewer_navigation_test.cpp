// The real program under Xvfb: the preview of a 4000 x 6000 join, panned with the middle button
// and scrolled with the wheel to its bottom-right corner, back home with Home, and zoomed out
// with Ctrl+wheel until the whole composite fits the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "core/composite.h"
#include "helpers/picture_fixtures.h"
#include "xvfb/xvfb_session.h"

namespace {

using twinseam_test::Crop;
using twinseam_test::TempDir;
using namespace twinseam_xvfb;

constexpr int kWidth = 4000;
constexpr int kHeight = 6000;
constexpr int kTile = 250;
constexpr COLORREF kGrey = 0x808080;

// The colour of a tile of the scene, with the two low bits of each channel clear; none is grey.
COLORREF TileColour(int x, int y) {
    const int i = x / kTile;
    const int j = y / kTile;
    return PackColor(40 + 12 * i, 32 + 8 * j, 20 + (i * 28 + j * 52) % 200);
}

// Tiles of 250 x 250 pixels, each pixel's two low bits of every channel random: the tiles still
// show when the scene is scaled down, and only the true offset joins the two halves.
Picture Scene() {
    std::mt19937 rng(11);
    Picture scene = twinseam_test::MakePicture(kWidth, kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            scene.pixels[static_cast<size_t>(y) * kWidth + x] =
                TileColour(x, y) | (rng() & 0x030303u);
        }
    }
    return scene;
}

void WriteBmp(const Picture& picture, const std::string& path) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    ASSERT_TRUE(WriteBmp24(fp, picture.width, picture.height, picture.pixels.data()));
    std::fclose(fp);
}

class ViewerNavigation : public ::testing::TestWithParam<Desktop> {};

TEST_P(ViewerNavigation, LargeJoinScrollsToItsCornerAndZoomsToFit) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, GetParam()));
    const std::string program = binDir + "/twinseam";

    // Two halves of 4000 x 3200 that overlap by 400 rows: the one hit is (0, 2800).
    const Picture scene = Scene();
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteBmp(Crop(scene, 0, 0, kWidth, 3200), dir.File("top.bmp")));
    ASSERT_NO_FATAL_FAILURE(WriteBmp(Crop(scene, 0, 2800, kWidth, 3200), dir.File("bottom.bmp")));
    const std::string corner = dir.File("corner.xwd");
    const std::string home = dir.File("home.xwd");
    const std::string fit = dir.File("fit.xwd");
    // The pointer rests on the canvas, which lies right of the 150-pixel hit list. The main
    // window, whose pane shows the top-left corner too, is moved off the screen.
    // settle waits until the program has spent no processor time for a while: every event
    // sent so far has been handled and painted.
    const std::string session =
        SessionPrologue(program) +
        "settle() {\n"
        "  sleep 0.5; last=''\n"
        "  for _ in $(seq 100); do\n"
        "    now=$(awk '{ print $14 + $15 }' /proc/$app/stat)\n"
        "    [ \"$now\" = \"$last\" ] && return 0\n"
        "    last=$now; sleep 0.3\n"
        "  done\n"
        "}\n"
        "open_picture '" +
        dir.File("top.bmp") +
        "'\n"
        "xdotool key Tab\n"
        "open_picture '" +
        dir.File("bottom.bmp") +
        "'\n"
        "xdotool key Tab Tab Tab space\n"
        "view=$(find_window '^VIEW$')\n"
        "settle\n"
        "xdotool windowmove \"$win\" 1100 0\n"
        "settle\n"
        "xdotool mousemove --window \"$view\" 400 300\n"
        "xdotool mousedown 2 mousemove_relative --sync -- -150 -200 mouseup 2\n"
        "xdotool click --repeat 110 --delay 5 5\n"
        "xdotool keydown shift click --repeat 70 --delay 5 5 keyup shift\n"
        "settle\n"
        "xwd -root -silent > '" +
        corner +
        "'\n"
        "xdotool windowfocus --sync \"$view\"\n"
        "xdotool key Home\n"
        "settle\n"
        "xwd -root -silent > '" +
        home +
        "'\n"
        "xdotool mousemove --window \"$view\" 400 300\n"
        "xdotool keydown ctrl click --repeat 30 --delay 5 5 keyup ctrl\n"
        "settle\n"
        "xwd -root -silent > '" +
        fit + "'\n";
    const SessionResult run = RunSession(dir, session, GetParam());
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    Screen screen;
    std::string why;
    constexpr int kPatch = 120;

    // Scrolled to the end both ways, the composite's bottom-right corner shows at 1:1.
    ASSERT_TRUE(ReadXwd(corner, screen, why)) << why;
    const Where end =
        FindPicture(screen, Crop(scene, kWidth - kPatch, kHeight - kPatch, kPatch, kPatch));
    ASSERT_GE(end.x, 0) << "the composite's bottom-right corner is not on the screen";
    EXPECT_LT(FindPicture(screen, Crop(scene, 0, 0, kPatch, kPatch)).x, 0);

    // Home: the top-left corner at the canvas's top-left, which gives the canvas's size.
    ASSERT_TRUE(ReadXwd(home, screen, why)) << why;
    const Where origin = FindPicture(screen, Crop(scene, 0, 0, kPatch, kPatch));
    ASSERT_GE(origin.x, 0) << "Home did not bring the top-left corner back";
    const int cw = end.x + kPatch - origin.x;
    const int ch = end.y + kPatch - origin.y;
    ASSERT_GT(cw, kPatch);
    ASSERT_GT(ch, kPatch);
    EXPECT_EQ(FindPicture(screen, Crop(scene, 0, 0, cw, ch)).x, origin.x)
        << "the canvas does not show the composite at 1:1 from its corner";

    // Zoomed out: the whole composite, as high as the canvas (it is the taller of the two), its
    // tiles in place, and grey to its right.
    ASSERT_TRUE(ReadXwd(fit, screen, why)) << why;
    const double scale = std::min(double(cw) / kWidth, double(ch) / kHeight);
    const int sw = static_cast<int>(kWidth * scale);
    const int sh = static_cast<int>(kHeight * scale);
    ASSERT_EQ(sh, ch);
    for (int j = 0; j < kHeight / kTile; ++j) {
        for (int i = 0; i < kWidth / kTile; ++i) {
            const int u = static_cast<int>((i + 0.5) * kTile * scale);
            const int v = static_cast<int>((j + 0.5) * kTile * scale);
            const COLORREF shown = screen.At(origin.x + u, origin.y + v) & ~0x030303u;
            ASSERT_EQ(shown, TileColour(i * kTile, j * kTile)) << "tile " << i << ", " << j;
        }
    }
    for (int v = 0; v < ch; v += 7) {
        for (int u = sw + 1; u < cw; ++u) {
            ASSERT_EQ(screen.At(origin.x + u, origin.y + v), kGrey) << u << ", " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, ViewerNavigation, ::testing::ValuesIn(kDesktops),
                         ::testing::PrintToStringParamName());

}  // namespace
