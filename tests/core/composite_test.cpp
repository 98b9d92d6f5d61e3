// Composite layout, building and the BMP writer: sizes and positions, stacking and transparency,
// the bytes on disk, and the way back through the reader.
#include <cstdio>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "core/composite.h"
#include "helpers/picture_fixtures.h"

namespace twinseam_test {
namespace {

// One row of the layout table: the offset of picture 2 from picture 1 and the margin go in, the
// canvas size and the canvas position of each picture's top-left corner must come out.
struct LayoutCase {
    int x, y, margin;
    int width, height, x1, y1, x2, y2;
};

// GoogleTest picks this overload up by its name and argument type, so a failing row shows its
// offset and margin instead of raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << "offset (" << c.x << ", " << c.y << "), margin " << c.margin;
}

class CompositeLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CompositeLayoutTest, PlacesBothPicturesOnTheirBoundingCanvas) {
    const LayoutCase& c = GetParam();
    // The sizes are fixed at 100 x 80 and 60 x 50, and the expected numbers in the table hold for
    // these alone.
    const CompositeLayout l(100, 80, 60, 50, c.x, c.y, c.margin);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.x1, c.x1);
    EXPECT_EQ(l.y1, c.y1);
    EXPECT_EQ(l.x2, c.x2);
    EXPECT_EQ(l.y2, c.y2);
    // Whatever the shift that brings both pictures onto the canvas, the distance between them must
    // remain the requested offset.
    EXPECT_EQ(l.x2 - l.x1, c.x);
    EXPECT_EQ(l.y2 - l.y1, c.y);
    EXPECT_TRUE(l.Fits());
}

// First row: the pictures span x 0..130 and y -20..80, so margin 5 on both sides gives 140 x 110.
// Picture 1 moves down by 20 + 5 to y1 = 25, and picture 2 starts at y2 = 5. The other rows cover
// an offset negative in x, picture 2 wholly inside picture 1, a gap of 50 columns between them,
// and an offset negative on both axes.
INSTANTIATE_TEST_SUITE_P(Offsets, CompositeLayoutTest,
                         ::testing::ValuesIn(std::vector<LayoutCase>{
                             {70, -20, 5, 140, 110, 5, 25, 75, 5},
                             {-30, 10, 0, 130, 80, 30, 0, 0, 10},
                             {10, 10, 0, 100, 80, 0, 0, 10, 10},
                             {150, 0, 0, 210, 80, 0, 0, 150, 0},
                             {-200, -300, 3, 306, 386, 203, 303, 3, 3},
                         }));

TEST(CompositeLayout, RefusesWhatExceedsTheCapOrThirtyTwoBits) {
    EXPECT_TRUE(CompositeLayout(kMaxCompositeSide, 1, 1, 1, 0, 0, 0).Fits());
    // Picture 2 occupies the column just past the cap, making the canvas one column wider than the
    // side allowed above.
    EXPECT_FALSE(CompositeLayout(kMaxCompositeSide, 1, 1, 1, kMaxCompositeSide, 0, 0).Fits());
    EXPECT_FALSE(CompositeLayout(10, 10, 10, 10, 0, 0, kMaxCompositeSide).Fits());
    // 8192 x 8192 is accepted, while the shift by 8192 below needs 8193 columns for the same 8192
    // rows.
    EXPECT_TRUE(CompositeLayout(8192, 8192, 1, 1, 0, 0, 0).Fits());
    EXPECT_FALSE(CompositeLayout(8192, 8192, 1, 1, 8192, 0, 0).Fits());  // one column too many
    // Values beyond 32 bits: nothing wraps round into a small canvas.
    const CompositeLayout wrapped(10, 10, 10, 10, INT32_MAX, INT32_MIN, INT32_MAX);
    EXPECT_FALSE(wrapped.Fits());
    // The right edge lies at INT32_MAX - 5 + 10, five past the largest 32-bit value, so the sum
    // has to be formed in a wider type.
    EXPECT_FALSE(CompositeLayout(10, 10, 10, 10, INT32_MAX - 5, 0, 0).Fits());
    EXPECT_FALSE(CompositeLayout(1, 1, 1, 1, 0, 0, -1).Fits());  // a negative canvas
}

// The four colours differ, so the colour of a canvas pixel tells whether it came from the
// background, picture 1, picture 2 or an exclusion pixel.
constexpr COLORREF kBack = PackColor(1, 2, 3);
constexpr COLORREF kExcl = PackColor(0, 255, 0);
constexpr COLORREF kOne = PackColor(100, 0, 0);
constexpr COLORREF kTwo = PackColor(0, 0, 100);

// Picture 1 (3 x 1) and picture 2 (2 x 2) at offset (2, 0), margin 1: a 6 x 4 canvas.
// Picture 1 covers canvas (1..3, 1), picture 2 (3..4, 1..2); they share canvas (3, 1).
struct Scene {
    // The tests alter single pixels of these pictures before calling Build; the sizes must stay as
    // they are, because the layout and the calls in Build repeat them as numbers.
    Picture one = MakePicture(3, 1, kOne);
    Picture two = MakePicture(2, 2, kTwo);
    CompositeLayout layout{3, 1, 2, 2, 2, 0, 1};

    // Returns the canvas as a Picture so that PixelAt can address it. Canvas positions are picture
    // positions plus (1, 1) for picture 1 and plus (3, 1) for picture 2.
    Picture Build(int image1OnTop, int transparent) const {
        std::vector<COLORREF> out;
        EXPECT_TRUE(BuildComposite(one.pixels.data(), 3, 1, two.pixels.data(), 2, 2, layout, kBack,
                                   image1OnTop, transparent, kExcl, out));
        Picture p;
        p.width = layout.width;
        p.height = layout.height;
        p.pixels.assign(out.begin(), out.end());
        EXPECT_EQ(out.size(), std::size_t(6 * 4));
        return p;
    }
};

TEST(BuildComposite, UpperPictureHidesTheLowerAndTheRestIsBackground) {
    Scene s;
    SetPixel(s.two, 0, 0, kExcl);  // lies on the shared position; copied like any colour
    const Picture twoOnTop = s.Build(0, 0);
    EXPECT_EQ(PixelAt(twoOnTop, 3, 1), kExcl);
    EXPECT_EQ(PixelAt(twoOnTop, 1, 1), kOne);
    EXPECT_EQ(PixelAt(twoOnTop, 4, 2), kTwo);
    // Two opposite corners, the two positions below picture 1 that picture 2 does not reach, and
    // the margins to the right and left of the upper row.
    for (auto [u, v] : {std::pair{0, 0}, {5, 3}, {1, 2}, {2, 2}, {5, 1}, {0, 1}}) {
        EXPECT_EQ(PixelAt(twoOnTop, u, v), kBack) << u << "," << v;
    }
    const Picture oneOnTop = s.Build(1, 0);
    EXPECT_EQ(PixelAt(oneOnTop, 3, 1), kOne);
    // Being the lower picture costs picture 2 only the shared position; its pixel beside it still
    // shows.
    EXPECT_EQ(PixelAt(oneOnTop, 4, 1), kTwo);
}

TEST(BuildComposite, TransparencyShowsWhatLiesBeneath) {
    Scene s;
    SetPixel(s.two, 0, 0, kExcl);  // over picture 1
    SetPixel(s.two, 1, 1, kExcl);  // over nothing
    SetPixel(s.one, 0, 0, kExcl);  // the lower picture's own exclusion pixel
    const Picture p = s.Build(0, 1);
    // The hole at the shared position reveals picture 1's last pixel, whereas the hole at (4, 2)
    // has no picture below it and falls through to the background.
    EXPECT_EQ(PixelAt(p, 3, 1), kOne);
    EXPECT_EQ(PixelAt(p, 4, 2), kBack);
    EXPECT_EQ(PixelAt(p, 1, 1), kBack);
    EXPECT_EQ(PixelAt(p, 2, 1), kOne);
    // Picture 1 on top: its exclusion pixel shows the background, picture 2 shows beneath
    // nowhere else.
    const Picture q = s.Build(1, 1);
    EXPECT_EQ(PixelAt(q, 1, 1), kBack);
    EXPECT_EQ(PixelAt(q, 3, 1), kOne);
}

TEST(BuildComposite, TransparencyNeedsAllThreeChannelsToMatch) {
    // Each XOR flips the lowest bit of one channel: red 0 becomes 1, green 255 becomes 254, or
    // blue 0 becomes 1. Such a near miss must be drawn as an opaque pixel.
    for (COLORREF near : {kExcl ^ 0x000001u, kExcl ^ 0x000100u, kExcl ^ 0x010000u}) {
        Scene s;
        SetPixel(s.two, 0, 0, near);
        EXPECT_EQ(PixelAt(s.Build(0, 1), 3, 1), near) << std::hex << near;
    }
}

TEST(BuildComposite, TheFlagsTakeOnlyTheValueOne) {
    Scene s;
    SetPixel(s.two, 0, 0, kExcl);
    // If 2 counted as set for either flag, picture 1's colour would appear at the shared position.
    // Picture 2's exclusion pixel appears there only when both flags are taken as off.
    const Picture p = s.Build(2, 2);
    EXPECT_EQ(PixelAt(p, 3, 1), kExcl);
}

TEST(BuildComposite, RefusesALayoutThatDoesNotFit) {
    const Picture one = MakePicture(2, 2, kOne);
    // The vector starts with five entries so that the check below proves a refusal empties it,
    // leaving no stale pixels for the caller.
    std::vector<COLORREF> out(5, 7);
    EXPECT_FALSE(BuildComposite(one.pixels.data(), 2, 2, one.pixels.data(), 2, 2,
                                CompositeLayout(2, 2, 2, 2, kMaxCompositeSide, 0, 0), kBack, 0, 0,
                                kExcl, out));
    EXPECT_TRUE(out.empty());
}

class WriteBmp24Test : public ::testing::TestWithParam<int> {};

TEST_P(WriteBmp24Test, WritesHeadersPaddedRowsBottomUpAndReadsBack) {
    const int width = GetParam();
    const int height = 3;
    const Picture picture = DistinctPicture(width, height);
    TempDir dir;
    const std::string path = dir.File("out.bmp");
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(WriteBmp24(fp, width, height, picture.pixels.data()));
    // Closing flushes what the stream still buffers; the file must be complete before its bytes
    // are read back.
    std::fclose(fp);

    const std::vector<std::uint8_t> b = ReadFileBytes(path);
    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16, width 4
    // needs 12 and takes 12.
    const std::size_t stride = (3 * width + 3) / 4 * 4;
    // This stops the test on a wrong size, since the checks that follow index into the bytes
    // without testing bounds.
    ASSERT_EQ(b.size(), 54 + stride * height);
    auto le32 = [&b](std::size_t at) {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
               std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
    };
    auto le16 = [&b](std::size_t at) {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
    };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(2), b.size());
    EXPECT_EQ(le32(6), 0u);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), std::uint32_t(width));
    // A positive height in the header declares the rows to be stored bottom-up, which the pixel
    // bytes below must bear out.
    EXPECT_EQ(le32(22), std::uint32_t(height));
    EXPECT_EQ(le16(26), 1u);
    EXPECT_EQ(le16(28), 24u);
    // The six remaining fields of the info header, from compression to the count of important
    // colours, are zero, which is valid for uncompressed 24-bit data.
    for (std::size_t at = 30; at < 54; at += 4) {
        EXPECT_EQ(le32(at), 0u) << "header byte " << at;
    }
    // The first pixel bytes are the bottom-left pixel as blue, green, red.
    const COLORREF bottomLeft = PixelAt(picture, 0, height - 1);
    EXPECT_EQ(b[54], (bottomLeft >> 16) & 0xFF);
    EXPECT_EQ(b[55], (bottomLeft >> 8) & 0xFF);
    EXPECT_EQ(b[56], bottomLeft & 0xFF);
    for (int row = 0; row < height; ++row) {
        for (std::size_t pad = 3 * width; pad < stride; ++pad) {
            EXPECT_EQ(b[54 + row * stride + pad], 0) << "row " << row << " byte " << pad;
        }
    }

    Picture back;
    ASSERT_EQ(ReadBmp24(path, back, width, height), BmpReadError::None);
    EXPECT_EQ(back.pixels, picture.pixels);
}

// These widths leave 1, 2, 3, 0, 1 and 0 padding bytes per row, so every possible amount occurs.
INSTANTIATE_TEST_SUITE_P(Widths, WriteBmp24Test, ::testing::Values(1, 2, 3, 4, 5, 8));

TEST(WriteBmp24, ABuiltCompositeReadsBackPixelForPixel) {
    std::mt19937 rng(7);
    const Picture one = RandomPicture(9, 5, {kOne, kTwo, kExcl, kBack}, rng);
    const Picture two = RandomPicture(4, 7, {kOne, kTwo, kExcl}, rng);
    // The canvas is 15 x 14: x runs from -2 to 9 and y from 0 to 10, plus 2 on each side. A row of
    // 45 bytes is therefore padded to 48.
    const CompositeLayout layout(9, 5, 4, 7, -2, 3, 2);
    std::vector<COLORREF> built;
    ASSERT_TRUE(BuildComposite(one.pixels.data(), 9, 5, two.pixels.data(), 4, 7, layout,
                               PackColor(9, 9, 9), 0, 1, kExcl, built));
    TempDir dir;
    std::FILE* fp = std::fopen(dir.File("c.bmp").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(WriteBmp24(fp, layout.width, layout.height, built.data()));
    std::fclose(fp);
    Picture back;
    ASSERT_EQ(ReadBmp24(dir.File("c.bmp"), back, layout.width, layout.height), BmpReadError::None);
    EXPECT_EQ(back.pixels, built);
}

TEST(WriteBmp24, ReportsAFailingStream) {
    // Writes to this Linux device fail as if the disk were full. The 90 bytes of a 3 x 3 file fit
    // in a usual stdio buffer, so the error surfaces only once the stream is flushed, and
    // WriteBmp24 has to notice it before it returns.
    std::FILE* fp = std::fopen("/dev/full", "wb");
    if (fp == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    const Picture p = MakePicture(3, 3, kOne);
    EXPECT_FALSE(WriteBmp24(fp, 3, 3, p.pixels.data()));
    std::fclose(fp);
}

TEST(WriteBmp24, RefusesFilesOverFourGigabytesWithoutWriting) {
    TempDir dir;
    std::FILE* fp = std::fopen(dir.File("big.bmp").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // A single pixel stands behind the pointer, so the size must be refused before any pixel is
    // read.
    const COLORREF pixel = kOne;
    // 40000 x 40000 pixels would need 4.8 GB; the buffer is never touched.
    EXPECT_FALSE(WriteBmp24(fp, 40000, 40000, &pixel));
    EXPECT_FALSE(WriteBmp24(fp, 0, 1, &pixel));
    std::fclose(fp);
    // Not even a header may be left behind by a refused call; the stream is closed first so that
    // buffered bytes would count.
    EXPECT_EQ(std::filesystem::file_size(dir.File("big.bmp")), 0u);
}

}  // namespace
}  // namespace twinseam_test
