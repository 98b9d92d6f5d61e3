// The real program under Xvfb: two pictures loaded, START, the viewer's canvas showing the first
// hit's composite, and another hit's composite after the list selection moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/composite.h"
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
    const std::uint32_t colours = field(19);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || field(14) != 0xFF0000 ||
        field(15) != 0xFF00 || field(16) != 0xFF) {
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

Picture Beside(const Picture& a, const Picture& b) {
    Picture out = twinseam_test::MakePicture(a.width + b.width, a.height, 0);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            twinseam_test::SetPixel(out, x, y,
                                    x < a.width ? twinseam_test::PixelAt(a, x, y)
                                                : twinseam_test::PixelAt(b, x - a.width, y));
        }
    }
    return out;
}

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

TEST(Viewer, StartShowsTheFirstHitAndASelectionShowsAnother) {
    for (const char* tool : {"xvfb-run", "xdotool", "xwd"}) {
        ASSERT_TRUE(HasTool(tool)) << tool << " is missing: scripts/setup.sh installs it";
    }
    const char* binDir = std::getenv("TWINSEAM_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "TWINSEAM_BIN_DIR names the folder of the built programs";
    const std::string program = std::string(binDir) + "/twinseam";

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
    const std::string log = dir.File("session.log");
    // Picture 1's open button is the first tab stop; picture 2's is the next; START follows
    // the two path edits. The viewer's hit list takes the focus when it opens.
    const std::string session =
        "set -e\n"
        "QT_QPA_PLATFORM=xcb '" +
        program +
        "' & app=$!\n"
        "trap 'kill $app 2>/dev/null || true' EXIT\n"
        "win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Twinseam$' | head -n 1)\n"
        "xdotool windowfocus --sync \"$win\"\n"
        "sleep 1\n"
        "open_picture() {\n"
        "  xdotool key space\n"
        "  dlg=$(timeout 20 xdotool search --sync --onlyvisible --name 'Open Bitmap File' | "
        "head -n 1)\n"
        "  xdotool windowfocus --sync \"$dlg\"\n"
        "  sleep 1\n"
        "  xdotool type --delay 10 \"$1\"\n"
        "  xdotool key Return\n"
        "  sleep 1\n"
        "  xdotool windowfocus --sync \"$win\"\n"
        "}\n"
        "open_picture '" +
        dir.File("one.bmp") +
        "'\n"
        "xdotool key Tab\n"
        "open_picture '" +
        dir.File("two.bmp") +
        "'\n"
        "xdotool key Tab Tab Tab space\n"
        "view=$(timeout 20 xdotool search --sync --onlyvisible --name '^VIEW$' | head -n 1)\n"
        "sleep 1\n"
        "xwd -root -silent > '" +
        shot1 +
        "'\n"
        "xdotool windowfocus --sync \"$view\"\n"
        "xdotool key Down\n"
        "sleep 1\n"
        "xwd -root -silent > '" +
        shot2 + "'\n";
    const std::string script = dir.File("session.sh");
    std::ofstream(script) << session;
    const std::string command =
        "xvfb-run -a -s '-screen 0 1024x768x24' sh '" + script + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<std::uint8_t> logBytes = twinseam_test::ReadFileBytes(log);
    const std::string logText(logBytes.begin(), logBytes.end());
    ASSERT_EQ(status, 0) << "the session under Xvfb failed:\n" << logText;

    for (const auto& [path, shown, absent] :
         {std::tuple{shot1, first, second}, std::tuple{shot2, second, first}}) {
        Screen screen;
        std::string why;
        ASSERT_TRUE(ReadXwd(path, screen, why)) << why << "\n" << logText;
        const Where at = FindPicture(screen, shown);
        ASSERT_GE(at.x, 0) << path << ": the composite does not appear unscaled on the screen";
        // The canvas is grey to the right of and below the composite.
        EXPECT_EQ(screen.At(at.x + shown.width, at.y), COLORREF{0x808080}) << path;
        EXPECT_EQ(screen.At(at.x, at.y + shown.height), COLORREF{0x808080}) << path;
        EXPECT_LT(FindPicture(screen, absent).x, 0) << path << ": the other composite shows";
    }
}

}  // namespace
