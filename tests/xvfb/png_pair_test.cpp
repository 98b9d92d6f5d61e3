// The real program under Xvfb with PNG files: a pair opened through the file dialogs finds its
// hit, the viewer shows the composite, and "保存" to a name ending in .png writes it as PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"
#include "xvfb/xvfb_session.h"

namespace {

using twinseam_test::Crop;
using twinseam_test::TempDir;
using namespace twinseam_xvfb;

class PngPair : public ::testing::TestWithParam<Desktop> {};

TEST_P(PngPair, LoadsFindsTheHitAndSavesAPng) {
    std::string binDir;
    ASSERT_NO_FATAL_FAILURE(RequireSession(binDir, GetParam()));
    const std::string program = binDir + "/twinseam";

    // Two pictures of 80 x 40 from a scene of 120 x 40: the one hit is (40, 0), whose composite
    // is the scene.
    const Picture scene = twinseam_test::DistinctPicture(120, 40);
    TempDir dir;
    // The scene's halves as PNG files, without alpha, as screenshot tools write them.
    auto writePng = [&](const Picture& picture, const std::string& path) {
        std::FILE* fp = std::fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr) << path;
        const bool written = WritePng(fp, picture.width, picture.height, picture.pixels.data());
        ASSERT_EQ(std::fclose(fp), 0) << path;
        ASSERT_TRUE(written) << path;
    };
    const std::string one = dir.File("one.png");
    const std::string two = dir.File("two.png");
    const std::string saved = dir.File("joined.png");
    const std::string shot = dir.File("viewer.xwd");
    ASSERT_NO_FATAL_FAILURE(writePng(Crop(scene, 0, 0, 80, 40), one));
    ASSERT_NO_FATAL_FAILURE(writePng(Crop(scene, 40, 0, 80, 40), two));
    const std::string session = SessionPrologue(program) + "open_picture '" + one +
                                "'\n"
                                "xdotool key Tab\n"
                                "open_picture '" +
                                two +
                                "'\n"
                                "xdotool key Tab Tab Tab space\n"
                                "view=$(find_window '^VIEW$')\n"
                                "sleep 1\n"
                                "xwd -root -silent > '" +
                                shot +
                                "'\n"
                                // From the viewer's first focus, past "設定" to "保存".
                                "xdotool windowfocus --sync \"$view\"\n"
                                "sleep 1\n"
                                "xdotool key Tab Tab space\n"
                                "dlg=$(find_window 'Open Bitmap File')\n"
                                "xdotool windowfocus --sync \"$dlg\"\n"
                                "sleep 1\n"
                                "xdotool type --delay 10 '" +
                                saved +
                                "'\n"
                                "xdotool key Return\n"
                                "for _ in $(seq 100); do [ -s '" +
                                saved +
                                "' ] && break; sleep 0.1; done\n"
                                "sleep 1\n";
    const SessionResult run = RunSession(dir, session, GetParam());
    ASSERT_EQ(run.status, 0) << "the session under Xvfb failed:\n" << run.log;

    Screen screen;
    std::string why;
    ASSERT_TRUE(ReadXwd(shot, screen, why)) << why;
    EXPECT_GE(FindPicture(screen, scene).x, 0) << "the viewer does not show the composite";

    const std::string written = ReadText(saved);
    ASSERT_GE(written.size(), 8u) << "nothing saved";
    EXPECT_EQ(written.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "not a PNG file";
    Image back;
    const ImageError read = ReadImageFile(saved, back);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(back.width, scene.width);
    EXPECT_EQ(back.height, scene.height);
    EXPECT_EQ(back.pixels, scene.pixels) << "the saved PNG is not the composite";
    EXPECT_TRUE(back.cover.empty()) << "the saved PNG has transparent pixels";
}

INSTANTIATE_TEST_SUITE_P(Desktops, PngPair, ::testing::ValuesIn(kDesktops),
                         ::testing::PrintToStringParamName());

}  // namespace
