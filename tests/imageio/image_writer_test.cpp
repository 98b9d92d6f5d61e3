// Writing pictures as PNG and BMP: what is written reads back the same, coverage survives as
// transparency where asked for, and a failed write is reported.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/parallel.h"
#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"

namespace twinseam_test {
namespace {

// Writes with write to a fresh file and reads it back.
template <typename Write>
Image RoundTrip(const std::string& path, Write write) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    EXPECT_TRUE(write(fp));
    // Closing flushes what stdio still buffers. It must happen before the file is opened again, or
    // the read could find it incomplete.
    std::fclose(fp);
    Image image;
    const ImageError error = ReadImageFile(path, image);
    EXPECT_TRUE(error.ok()) << error.message;
    return image;
}

// Makes a cover whose nonzero values alternate between 1 and 7 by row plus column, so a test can
// tell whether any nonzero value counts as covered. With w = 6, index 7 is row 1, column 1, an
// even sum, and gets 1. Index 1 and the last one are then cleared, so w * h must be at least 2.
std::vector<std::uint8_t> Checkerboard(std::int32_t w, std::int32_t h) {
    std::vector<std::uint8_t> cover;
    for (std::int32_t i = 0; i < w * h; ++i) {
        cover.push_back(static_cast<std::uint8_t>((i / w + i % w) % 2 == 0 ? 1 : 7));
    }
    cover[1] = 0;
    cover[w * h - 1] = 0;
    return cover;
}

TEST(WritePng, ReadsBackPixelForPixel) {
    TempDir dir;
    const Picture picture = DistinctPicture(37, 11);
    const Image image = RoundTrip(dir.File("p.png"), [&](std::FILE* fp) {
        return WritePng(fp, picture.width, picture.height, picture.pixels.data());
    });
    EXPECT_EQ(image.width, 37);
    EXPECT_EQ(image.height, 11);
    EXPECT_EQ(image.pixels, picture.pixels);
    EXPECT_TRUE(image.cover.empty());
    // 8-bit RGB: colour type 2 in the header.
    EXPECT_EQ(ReadFileBytes(dir.File("p.png")).at(25), 2);
}

TEST(WritePng, AlphaWritesUncoveredPixelsFullyTransparent) {
    TempDir dir;
    const Picture picture = DistinctPicture(6, 5);
    const std::vector<std::uint8_t> cover = Checkerboard(6, 5);
    const Image image = RoundTrip(dir.File("a.png"), [&](std::FILE* fp) {
        return WritePng(fp, 6, 5, picture.pixels.data(), cover.data(), true);
    });
    // The colour type is at offset 25: 8 signature bytes, 8 for the length and type of IHDR, 8 for
    // width and height, and the bit depth at 24.
    EXPECT_EQ(ReadFileBytes(dir.File("a.png")).at(25), 6);  // RGBA
    ASSERT_EQ(image.cover.size(), cover.size());
    for (std::size_t i = 0; i < cover.size(); ++i) {
        // Only zero against nonzero is compared, because the covers 1 and 7 need not come back as
        // the same numbers. Uncovered pixels must lose their colour too and read as 0.
        EXPECT_EQ(image.cover[i] != 0, cover[i] != 0) << i;
        EXPECT_EQ(image.pixels[i], cover[i] != 0 ? picture.pixels[i] : 0u) << i;
    }

    // Without alpha the cover is not written: every pixel keeps its colour.
    const Image opaque = RoundTrip(dir.File("o.png"), [&](std::FILE* fp) {
        return WritePng(fp, 6, 5, picture.pixels.data(), cover.data(), false);
    });
    EXPECT_EQ(opaque.pixels, picture.pixels);
    EXPECT_TRUE(opaque.cover.empty());
}

// A picture large enough that its rows are compressed in several parts, joined into one stream,
// of content that makes the writer filter its bands one way or the other.
struct LargeCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    bool alpha;
    int threads = 0;  // 0: as many as there are
};

// GoogleTest finds this overload by argument type and uses it to show the parameter by name
// instead of as raw bytes.
void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.name;
}

// Puts the thread count back after each case, so that a single-threaded case does not slow or
// change the tests that run after it. The count is saved when the fixture is constructed, which is
// before the test body can alter it.
class WritePngLarge : public ::testing::TestWithParam<LargeCase> {
protected:
    void TearDown() override { SetUsableThreads(threads_); }
    int threads_ = UsableThreads();
};

TEST_P(WritePngLarge, ReadsBackPixelForPixel) {
    const LargeCase& c = GetParam();
    if (c.threads > 0) {
        SetUsableThreads(c.threads);
    }
    // The seed depends on the size alone, so runs are repeatable and cases of equal size get the
    // same picture: both 1000 x 2000 cases use 1000 * 7 + 2000 = 9000, whatever their thread
    // count.
    std::mt19937 rng(static_cast<unsigned>(c.width * 7 + c.height));
    Picture picture = MakePicture(c.width, c.height, 0xFFFFFF);
    std::vector<std::uint8_t> cover(picture.pixels.size(), 1);
    for (std::int32_t y = 0; y < c.height; ++y) {
        for (std::int32_t x = 0; x < c.width; ++x) {
            COLORREF& p = picture.pixels[static_cast<std::size_t>(y) * c.width + x];
            // The height is split into thirds by integer division. For a height of 1 both limits
            // are 0, so the single row of OneLongRow falls through to the noise.
            if (y < c.height / 3) {  // a page: white, with lines of dark "text"
                p = (y % 12 < 7 && rng() % 3 == 0) ? PackColor(20, 20, 40) : 0xFFFFFF;
            } else if (y < 2 * c.height / 3) {  // a gradient with a little noise
                p = PackColor(x * 255 / c.width, y % 256,
                              (x + y + static_cast<int>(rng() % 3)) % 256);
            } else {  // noise, which does not compress
                p = rng() & 0xFFFFFF;
            }
            // About one pixel in five is uncovered. Using only 0 and 255 lets the cover be
            // compared exactly after reading back, unlike the one from Checkerboard.
            cover[static_cast<std::size_t>(y) * c.width + x] = rng() % 5 != 0 ? 255 : 0;
        }
    }
    TempDir dir;
    const Image image = RoundTrip(dir.File("large.png"), [&](std::FILE* fp) {
        return WritePng(fp, c.width, c.height, picture.pixels.data(), cover.data(), c.alpha);
    });
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    if (!c.alpha) {
        EXPECT_TRUE(image.pixels == picture.pixels);
        EXPECT_TRUE(image.cover.empty());
        return;
    }
    EXPECT_TRUE(image.cover == cover);
    for (std::size_t i = 0; i < cover.size(); ++i) {
        // ASSERT stops at the first mismatch; a wrong picture could otherwise report up to 999 *
        // 1500 = 1498500 failures.
        ASSERT_EQ(image.pixels[i], cover[i] != 0 ? picture.pixels[i] : 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, WritePngLarge,
                         ::testing::ValuesIn(std::vector<LargeCase>{
                             {"RgbInThreeParts", 1000, 2000, false},
                             {"RgbaInFourParts", 999, 1500, true},
                             {"OneLongRow", 32767, 1, false},
                             // A single thread: one part, and its own choice of levels.
                             {"RgbOnOneThread", 1000, 2000, false, 1},
                             {"RgbaOnOneThread", 999, 1500, true, 1},
                         }),
                         [](const ::testing::TestParamInfo<LargeCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the list and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(WriteBmp, ReadsBackPixelForPixel) {
    TempDir dir;
    const Picture picture = DistinctPicture(7, 3);
    const Image image = RoundTrip(dir.File("p.bmp"), [&](std::FILE* fp) {
        return WriteBmp(fp, 7, 3, picture.pixels.data());
    });
    EXPECT_EQ(image.pixels, picture.pixels);
    // The headers take 14 + 40 = 54 bytes, and each row of 7 * 3 = 21 bytes is padded to 24.
    EXPECT_EQ(ReadFileBytes(dir.File("p.bmp")).size(), 54u + 3 * 24);
}

TEST(Writers, ReportEveryFailedWrite) {
    const Picture picture = DistinctPicture(300, 200);
    const std::vector<std::uint8_t> cover(300 * 200, 1);
    // On Linux this device opens normally but fails each write with "no space left". Because stdio
    // buffers, the failure may surface only when the buffer is flushed.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(WritePng(full, 300, 200, picture.pixels.data()));
    // The error flag of a stream stays set until cleared. Without this the next writer could
    // report failure merely because the previous one failed.
    std::clearerr(full);
    EXPECT_FALSE(WritePng(full, 300, 200, picture.pixels.data(), cover.data(), true));
    std::clearerr(full);
    EXPECT_FALSE(WriteBmp(full, 300, 200, picture.pixels.data()));
    std::fclose(full);

    TempDir dir;
    WriteFileBytes(dir.File("r"), {});
    // A stream opened for reading rejects writes at once, so even a 2 x 2 picture, far smaller
    // than a stdio buffer, must be reported.
    std::FILE* readOnly = std::fopen(dir.File("r").c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(WritePng(readOnly, 2, 2, picture.pixels.data()));
    std::fclose(readOnly);

    std::FILE* fp = std::fopen(dir.File("n.png").c_str(), "wb");
    // Each call has one unusable argument, a zero width, null pixels or a null stream, and must
    // return false rather than crash.
    EXPECT_FALSE(WritePng(fp, 0, 2, picture.pixels.data()));
    EXPECT_FALSE(WritePng(fp, 2, 2, nullptr));
    EXPECT_FALSE(WritePng(nullptr, 2, 2, picture.pixels.data()));
    std::fclose(fp);
}

}  // namespace
}  // namespace twinseam_test
