// The real program under Xvfb: a sample loaded through the file dialog shows in pane 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/bmp_reader.h"
#include "helpers/picture_fixtures.h"

namespace {

using twinseam_test::TempDir;

// A screenshot read from an XWD file (the format of xwd -root), as COLORREFs.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& b, size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Reads a 24- or 32-bit ZPixmap XWD file; false when it is anything else.
bool ReadXwd(const std::string& path, Screen& screen, std::string& why) {
    const std::vector<std::uint8_t> bytes = twinseam_test::ReadFileBytes(path);
    if (bytes.size() < 100) {
        why = "no screenshot at " + path;
        return false;
    }
    auto field = [&](int index) { return BigEndian32(bytes, static_cast<size_t>(index) * 4); };
    const std::uint32_t headerSize = field(0);
    const std::uint32_t format = field(2);
    const std::uint32_t width = field(4);
    const std::uint32_t height = field(5);
    const std::uint32_t byteOrder = field(7);
    const std::uint32_t bitsPerPixel = field(11);
    const std::uint32_t bytesPerLine = field(12);
    const std::uint32_t redMask = field(14);
    const std::uint32_t greenMask = field(15);
    const std::uint32_t blueMask = field(16);
    const std::uint32_t colours = field(19);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || redMask != 0xFF0000 ||
        greenMask != 0xFF00 || blueMask != 0xFF) {
        why = "unexpected XWD layout";
        return false;
    }
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if (bytes.size() < start + static_cast<size_t>(bytesPerLine) * height) {
        why = "short XWD file";
        return false;
    }
    const size_t step = bitsPerPixel / 8;
    screen.width = static_cast<int>(width);
    screen.height = static_cast<int>(height);
    screen.pixels.resize(static_cast<size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = &bytes[start + y * bytesPerLine + x * step];
            std::uint32_t v = 0;
            for (size_t i = 0; i < step; ++i) {
                const size_t shift = byteOrder == 0 ? i : step - 1 - i;
                v |= std::uint32_t{p[i]} << (8 * shift);
            }
            screen.pixels[y * width + x] = PackColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
    }
    return true;
}

bool HasTool(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Where {
    int x;
    int y;
};

// Where the whole picture appears unscaled in the screenshot; (-1, -1) when nowhere.
Where FindPicture(const Screen& screen, const Picture& picture) {
    for (int y = 0; y + picture.height <= screen.height; ++y) {
        for (int x = 0; x + picture.width <= screen.width; ++x) {
            bool same = true;
            for (int v = 0; v < picture.height && same; ++v) {
                for (int u = 0; u < picture.width && same; ++u) {
                    same = screen.At(x + u, y + v) ==
                           picture.pixels[static_cast<size_t>(v) * picture.width + u];
                }
            }
            if (same) {
                return Where{x, y};
            }
        }
    }
    return Where{-1, -1};
}

TEST(MainWindow, SampleOpenedByFileDialogShowsInPane1AtNaturalSize) {
    for (const char* tool : {"xvfb-run", "xdotool", "xwd"}) {
        ASSERT_TRUE(HasTool(tool)) << tool << " is missing: scripts/setup.sh installs it";
    }
    const char* binDir = std::getenv("TWINSEAM_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "TWINSEAM_BIN_DIR names the folder of the built programs";
    const std::string program = std::string(binDir) + "/twinseam";
    const std::string sample = std::string(TWINSEAM_SOURCE_DIR) + "/samples/scene-part1.bmp";

    Picture expected;
    ASSERT_EQ(ReadBmp24(sample, expected), BmpReadError::None) << sample;

    TempDir dir;
    const std::string shot = dir.File("screen.xwd");
    const std::string log = dir.File("session.log");
    // The first tab stop of the main window is picture 1's open button, so Space opens the
    // file dialog, whose name field takes the typed path.
    const std::string session =
        "set -e\n"
        "QT_QPA_PLATFORM=xcb '" +
        program +
        "' & app=$!\n"
        "trap 'kill $app 2>/dev/null || true' EXIT\n"
        "win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Twinseam$' | head -n 1)\n"
        "xdotool windowfocus --sync \"$win\"\n"
        "sleep 1\n"
        "xdotool key space\n"
        "dlg=$(timeout 20 xdotool search --sync --onlyvisible --name 'Open Bitmap File' | head -n "
        "1)\n"
        "xdotool windowfocus --sync \"$dlg\"\n"
        "sleep 1\n"
        "xdotool type --delay 10 '" +
        sample +
        "'\n"
        "xdotool key Return\n"
        "sleep 2\n"
        "xwd -root -silent > '" +
        shot + "'\n";
    const std::string script = dir.File("session.sh");
    std::ofstream(script) << session;
    const std::string command =
        "xvfb-run -a -s '-screen 0 1024x768x24' sh '" + script + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<std::uint8_t> logBytes = twinseam_test::ReadFileBytes(log);
    const std::string logText(logBytes.begin(), logBytes.end());
    ASSERT_EQ(status, 0) << "the session under Xvfb failed:\n" << logText;

    Screen screen;
    std::string why;
    ASSERT_TRUE(ReadXwd(shot, screen, why)) << why << "\n" << logText;

    const Where at = FindPicture(screen, expected);
    ASSERT_GE(at.x, 0) << "picture 1 does not appear unscaled on the screen";
    // The left pane: the rest of its row to the right of the picture is grey.
    EXPECT_EQ(screen.At(at.x + expected.width, at.y), COLORREF{0x808080});
    EXPECT_EQ(screen.At(at.x, at.y + expected.height), COLORREF{0x808080});
}

}  // namespace
