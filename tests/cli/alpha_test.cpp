// Joining pictures with alpha: alpha 0 is covered by nothing, every other alpha is compared with
// the colour and kept in the output, which is RGBA whenever an input is not opaque.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "imageio/image_file.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::DistinctPicture;

// A picture and each pixel's alpha.
struct Rgba {
    std::int32_t width = 0, height = 0;
    std::vector<COLORREF> colour;
    std::vector<std::uint8_t> alpha;

    std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * width + x;
    }
};

// A scene of distinct colours, opaque but for a window shadow: the right 6 columns fade from
// alpha 60 to alpha 2, all of them black.
Rgba ShadowedScene() {
    const Picture page = DistinctPicture(30, 60);
    Rgba s{page.width,
           page.height,
           {page.pixels.begin(), page.pixels.end()},
           std::vector<std::uint8_t>(page.pixels.size(), 255)};
    for (std::int32_t y = 0; y < s.height; ++y) {
        for (std::int32_t x = 24; x < 30; ++x) {
            s.colour[s.At(x, y)] = 0;
            s.alpha[s.At(x, y)] = static_cast<std::uint8_t>(60 - (x - 24) * 11 - (y % 3));
        }
    }
    return s;
}

Rgba Cut(const Rgba& s, std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h) {
    Rgba c{w, h, {}, {}};
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            c.colour.push_back(s.colour[s.At(left + x, top + y)]);
            c.alpha.push_back(s.alpha[s.At(left + x, top + y)]);
        }
    }
    return c;
}

// Written as RGBA: a pixel's bits 24-31 give the writer 255 less its alpha.
void WriteRgba(const std::string& path, const Rgba& p) {
    std::vector<COLORREF> folded(p.colour.size());
    for (std::size_t i = 0; i < folded.size(); ++i) {
        folded[i] = p.colour[i] | static_cast<COLORREF>(255 - p.alpha[i]) << 24;
    }
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    const bool ok = WritePng(fp, p.width, p.height, folded.data(), p.alpha.data(), true);
    ASSERT_TRUE(std::fclose(fp) == 0 && ok) << path;
}

// The colour type in a PNG's header: 2 RGB, 6 RGBA.
int PngColourType(const std::string& path) {
    const std::string bytes = ReadText(path);
    return bytes.size() > 25 ? static_cast<unsigned char>(bytes[25]) : -1;
}

// Two pieces of the scene, the second changed by the case before it is written.
struct AlphaCase {
    const char* name;
    void (*change)(Rgba& second);  // what the second piece's overlap holds instead
    bool withAlpha;                // --alpha
    bool joins;
    bool opaqueScene;  // the shadow left out: every pixel opaque
};

void PrintTo(const AlphaCase& c, std::ostream* os) {
    *os << c.name;
}

// The second piece is the scene's rows 20-59; rows 20-34 overlap the first piece (rows 0-34).
void Unchanged(Rgba&) {}
void ShadowOneStepLighter(Rgba& p) {
    for (std::int32_t y = 0; y < 15; ++y) {
        for (std::int32_t x = 24; x < 30; ++x) {
            p.alpha[p.At(x, y)] = static_cast<std::uint8_t>(p.alpha[p.At(x, y)] + 1);
        }
    }
}
void ClearWithOtherColours(Rgba& p) {
    for (std::int32_t y = 0; y < 10; ++y) {
        for (std::int32_t x = 0; x < 30; ++x) {
            p.colour[p.At(x, y)] = 0x00FF00;
            p.alpha[p.At(x, y)] = 0;
        }
    }
}

class AlphaJoinTest : public CliTest, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(AlphaJoinTest, ComparesAndKeepsEachPixelsAlpha) {
    const AlphaCase& c = GetParam();
    Rgba scene = ShadowedScene();
    if (c.opaqueScene) {
        scene.alpha.assign(scene.alpha.size(), 255);
    }
    Rgba second = Cut(scene, 0, 20, 30, 40);
    c.change(second);
    const std::string a = dir_.File("first.png"), b = dir_.File("second.png");
    WriteRgba(a, Cut(scene, 0, 0, 30, 35));
    WriteRgba(b, second);
    const std::string out = dir_.File("out.png");
    std::vector<std::string> args = {b, a, "-o", out};
    if (c.withAlpha) {
        args.push_back("--alpha");
    }
    const RunResult run = RunJoin(args);
    if (!c.joins) {
        EXPECT_EQ(run.exitCode, 1) << run;
        EXPECT_NE(run.err.find("fits nowhere"), std::string::npos) << run;
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(PngColourType(out), c.opaqueScene && !c.withAlpha ? 2 : 6);
    Image image;
    ASSERT_TRUE(ReadImageFile(out, image).ok());
    ASSERT_EQ(image.width, scene.width);
    ASSERT_EQ(image.height, scene.height);
    for (std::size_t i = 0; i < scene.colour.size(); ++i) {
        const std::uint8_t alpha = image.cover.empty() ? 255 : image.cover[i];
        ASSERT_EQ(alpha, scene.alpha[i]) << "pixel " << i % 30 << "," << i / 30;
        ASSERT_EQ(image.pixels[i], scene.colour[i]) << "pixel " << i % 30 << "," << i / 30;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlphaJoinTest,
    ::testing::Values(AlphaCase{"shadow kept", Unchanged, false, true, false},
                      AlphaCase{"shadow kept with --alpha", Unchanged, true, true, false},
                      AlphaCase{"opaque stays RGB", Unchanged, false, true, true},
                      AlphaCase{"opaque with --alpha", Unchanged, true, true, true},
                      AlphaCase{"alpha alone differs", ShadowOneStepLighter, false, false, false},
                      AlphaCase{"alpha 0 agrees with any colour", ClearWithOtherColours, false,
                                true, false}));

// Pixels that no picture covers: transparent with --alpha, the background without, and the
// output RGBA either way once a picture has a shadow.
TEST_F(CliTest, UncoveredPixelsAreTransparentWithAlphaAndBackgroundWithout) {
    const Rgba scene = ShadowedScene();
    const std::string a = dir_.File("left.png"), b = dir_.File("right.png");
    WriteRgba(a, Cut(scene, 0, 0, 20, 40));
    WriteRgba(b, Cut(scene, 10, 20, 20, 40));
    for (const bool withAlpha : {false, true}) {
        const std::string out = dir_.File(withAlpha ? "alpha.png" : "plain.png");
        std::vector<std::string> args = {a, b, "-o", out, "--background", "0,0,255"};
        if (withAlpha) {
            args.push_back("--alpha");
        }
        const RunResult run = RunJoin(args);
        ASSERT_EQ(run.exitCode, 0) << run;
        EXPECT_EQ(PngColourType(out), 6);
        Image image;
        ASSERT_TRUE(ReadImageFile(out, image).ok());
        ASSERT_EQ(image.cover.size(), 30u * 60u);
        const std::size_t corner = 50 * 30 + 5;  // below the left piece, beside the right one
        const std::size_t shadow = 30 + 28;      // in the right piece's shadow
        EXPECT_EQ(image.cover[corner], withAlpha ? 0 : 255);
        if (!withAlpha) {
            EXPECT_EQ(image.pixels[corner], PackColor(0, 0, 255));
        }
        EXPECT_EQ(image.cover[20 * 30 + 28], scene.alpha[20 * 30 + 28]);
        EXPECT_EQ(image.cover[shadow], withAlpha ? 0 : 255) << "above the right piece";
    }
}

}  // namespace
}  // namespace twinseam_cli_test
