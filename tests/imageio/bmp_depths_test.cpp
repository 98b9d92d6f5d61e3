// Reading BMP files of 1, 4, 8, 16 and 32 bits and OS/2 files: every layout, colour masks and
// alpha, and the refusals they share with the 24-bit reader.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "helpers/picture_fixtures.h"
#include "imageio/bmp_files.h"
#include "imageio/image_file.h"

namespace twinseam_test {
namespace {

// Checks the BMP reader by encoding small pictures from a BmpSpec, decoding the bytes in memory
// and comparing pixels, coverage or error code with values worked out beside them. Tables of cases
// feed the parameterised suites: layouts and masks that must be read, then bent files that must be
// refused. Random values come from generators with fixed seeds, so a failing case fails again on
// the next run. The last suite builds its 24-bit files with BmpBuilder instead and holds three
// entry points of the reader to the result of the core's ReadBmp24.
Image Decode(const std::vector<std::uint8_t>& bytes, ImageError& error) {
    Image image;
    error = ReadImageMemory(bytes.data(), bytes.size(), image);
    return image;
}

std::vector<COLORREF> RandomPalette(std::size_t n, std::mt19937& rng) {
    std::vector<COLORREF> palette;
    for (std::size_t i = 0; i < n; ++i) {
        // Keeps 24 of the generator's 32 bits, so the top byte of each COLORREF is zero. Colours
        // may repeat.
        palette.push_back(rng() & 0xFFFFFF);
    }
    return palette;
}

// A palette picture of that depth and width, or a direct one whose unused bits are noise, with
// an information header of headerSize bytes (12, 16 and 64: OS/2).
struct Layout {
    std::uint16_t bits;
    std::int32_t width;
    bool topDown;
    // Left out of a braced list, this gives the ordinary 40-byte information header.
    std::uint32_t headerSize = 40;
};

void PrintTo(const Layout& c, std::ostream* os) {
    *os << c.bits << " bits, width " << c.width << (c.topDown ? ", top-down" : ", bottom-up")
        << ", header of " << c.headerSize << " bytes";
}

// A channel of n bits widened to 8, to the nearest value.
int Widen(std::uint32_t v, int n) {
    // Bits above the lowest n are dropped here, so callers may pass a shifted word without masking
    // it. n must be at least 1, or the division below would be by zero.
    const std::uint32_t max = (1u << n) - 1;
    // Adding max before dividing by 2 * max rounds v * 255 / max to the nearest integer. For 16 in
    // 5 bits: (16 * 510 + 31) / 62 = 8191 / 62, which gives 132.
    return static_cast<int>(((v & max) * 255 * 2 + max) / (2 * max));
}

class BmpLayoutTest : public ::testing::TestWithParam<Layout> {};

// Each depth and width packs and pads its rows differently; neither may leak into the pixels.
TEST_P(BmpLayoutTest, ReadsEveryPixel) {
    const Layout c = GetParam();
    // The seed leaves out topDown and headerSize, so layouts that differ only in those carry the
    // same values: 8 bits at width 33 is seeded with 833 in each of them.
    std::mt19937 rng(static_cast<unsigned>(c.bits * 100 + c.width));
    BmpSpec spec;
    spec.bits = c.bits;
    spec.width = c.width;
    // With more than one row, a wrong row order or padding taken for pixels shows up in the
    // comparison.
    spec.height = 3;
    spec.topDown = c.topDown;
    spec.headerSize = c.headerSize;
    std::vector<COLORREF> expected;
    if (c.bits == 32 || c.bits == 24) {
        // expected grows in the same order as spec.values for both row directions, so encoding and
        // reading together must give the rows back in that order.
        for (int i = 0; i < c.width * 3; ++i) {
            spec.values.push_back(static_cast<std::uint32_t>(rng()));
            const std::uint32_t v = spec.values.back();  // bytes blue, green, red, noise
            expected.push_back(PackColor(v >> 16, v >> 8, v));
        }
    } else if (c.bits == 16) {
        for (int i = 0; i < c.width * 3; ++i) {
            spec.values.push_back(static_cast<std::uint32_t>(rng() & 0xFFFF));
            const std::uint32_t v = spec.values.back();  // noise, then 5 bits red, green, blue
            // Bit 15 is noise. After v >> 10 it sits just above red's 5 bits, where Widen drops
            // it: 0xFC00 becomes 0x3F, then 31, then 255.
            expected.push_back(PackColor(Widen(v >> 10, 5), Widen(v >> 5, 5), Widen(v, 5)));
        }
    } else {
        // The table has as many entries as the depth can name, 2 at 1 bit and 256 at 8, so each
        // index drawn below is valid.
        spec.palette = RandomPalette(std::size_t{1} << c.bits, rng);
        for (int i = 0; i < c.width * 3; ++i) {
            spec.values.push_back(static_cast<std::uint32_t>(rng() % spec.palette.size()));
            expected.push_back(spec.palette[spec.values.back()]);
        }
    }
    ImageError error;
    const Image image = Decode(EncodeBmp(spec), error);
    // A refusal ends the case here, since the image would then hold nothing worth comparing.
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.pixels, expected);
    EXPECT_TRUE(image.cover.empty());  // BI_RGB's fourth byte is not alpha
}

// Gives 256 cases: 96 with the 40-byte header, 32 with the 12-byte one and 64 with each of the
// other two.
std::vector<Layout> Layouts() {
    std::vector<Layout> layouts;
    for (std::uint32_t headerSize : {40, 12, 16, 64}) {
        const bool os2 = headerSize != 40;
        for (std::uint16_t bits : {1, 4, 8, 16, 24, 32}) {
            // These two depths are left out because the reader refuses them under an OS/2 header;
            // BmpRefusals has such a case at 16 bits.
            if (os2 && (bits == 16 || bits == 32)) {
                continue;
            }
            // The widths fall on both sides of byte and padding limits. At 1 bit, 7, 8 and 9
            // pixels surround one full byte, and 33 pixels take 5 bytes padded to 8. At 4 bits the
            // odd widths end in half a byte.
            for (std::int32_t width : {1, 2, 3, 5, 7, 8, 9, 33}) {
                layouts.push_back({bits, width, false, headerSize});
                if (headerSize != 12) {  // OS/2 1.x sizes are unsigned: always bottom-up
                    layouts.push_back({bits, width, true, headerSize});
                }
            }
        }
    }
    return layouts;
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpLayoutTest, ::testing::ValuesIn(Layouts()));

// A 32-bit file with colour masks, and what its words mean.
struct MaskCase {
    const char* name;
    std::uint32_t compression;
    std::uint32_t headerSize;
    // In the order red, green, blue, alpha; a zero in the last place means no alpha.
    std::array<std::uint32_t, 4> masks;
    std::vector<std::uint32_t> words;  // 4 x 1
    std::vector<COLORREF> expected;
    // One alpha value per pixel, or empty when the image is expected to carry no coverage at all.
    std::vector<std::uint8_t> cover;
    std::uint16_t bits = 32;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<MaskCase> MaskCases() {
    // The top bytes 0x00, 0xFF, 0x80 and 0x01 become the coverage 0, 255, 128, 1 wherever a case
    // has an alpha mask of 0xFF000000.
    const std::vector<std::uint32_t> words = {0x00112233, 0xFF445566, 0x80778899, 0x01AABBCC};
    // The same words read with red at 0xFF0000 and blue at 0xFF. COLORREF keeps red in its low
    // byte, so 0x00112233 turns into 0x332211.
    const std::vector<COLORREF> bgr = {0x332211, 0x665544, 0x998877, 0xCCBBAA};
    // Expected channels are cut out by their mask and scaled to 255. With masks in the top bytes,
    // 0x00112233 has red 0x00, green 0x11 and blue 0x22, hence 0x221100. Ten bits holding 0x200
    // are 512 of 1023, which rounds to 128. In 5-6-5, 0x8410 holds 16 of 31, 32 of 63 and 16 of
    // 31, giving 132, 130, 132. A 4-bit alpha of 1 out of 15 gives 17.
    return {
        {"masks after the header", 3, 40, {0xFF0000, 0xFF00, 0xFF, 0}, words, bgr, {}},
        {"masks in a 52-byte header", 3, 52, {0xFF0000, 0xFF00, 0xFF, 0}, words, bgr, {}},
        {"red in the low byte",
         3,
         40,
         {0xFF, 0xFF00, 0xFF0000, 0},
         words,
         {0x112233, 0x445566, 0x778899, 0xAABBCC},
         {}},
        {"masks in the top bytes",
         3,
         40,
         {0xFF000000, 0xFF0000, 0xFF00, 0},
         words,
         {0x221100, 0x5544FF, 0x887780, 0xBBAA01},
         {}},
        // 10 bits a channel widen to the nearest 8-bit value.
        {"ten bits a channel",
         3,
         40,
         {0x3FF00000, 0xFFC00, 0x3FF, 0},
         {0x3FF00000, 0x000FFC00, 0x00000200, 0x00000000},
         {0x0000FF, 0x00FF00, PackColor(0, 0, 128), 0},
         {}},
        {"alpha in a 56-byte header",
         3,
         56,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         words,
         bgr,
         {0, 255, 128, 1}},
        {"alpha in a 124-byte header",
         3,
         124,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         words,
         bgr,
         {0, 255, 128, 1}},
        {"alpha bit fields",
         6,
         40,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         words,
         bgr,
         {0, 255, 128, 1}},
        // Translucent pixels keep their alpha though none is transparent.
        {"alpha translucent, none transparent",
         3,
         56,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x80112233, 0xFF445566, 0x01778899, 0xFEAABBCC},
         bgr,
         {128, 255, 1, 254}},
        // Alpha zero everywhere is alpha left unused: every pixel covered.
        {"alpha declared but zero everywhere",
         3,
         56,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC},
         bgr,
         {}},
        {"16 bits, 5-6-5 after the header",
         3,
         40,
         {0xF800, 0x07E0, 0x001F, 0},
         {0xF800, 0x07E0, 0x001F, 0x8410},
         {0x0000FF, 0x00FF00, 0xFF0000, PackColor(132, 130, 132)},
         {},
         16},
        {"16 bits, 4-4-4-4 with alpha in a 124-byte header",
         3,
         124,
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         {0x0F00, 0xF0F0, 0x100F, 0xFFFF},
         {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF},
         {0, 255, 17, 255},  // each alpha widened to 8 bits
         16},
        // BI_RGB has no alpha, whatever the header's mask field holds.
        {"BI_RGB with an alpha mask in the header",
         0,
         124,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         words,
         bgr,
         {}},
    };
}

class BmpMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(BmpMaskTest, ReadsColoursAndCoverage) {
    const MaskCase& c = GetParam();
    BmpSpec spec;
    spec.bits = c.bits;
    spec.compression = c.compression;
    spec.headerSize = c.headerSize;
    spec.masks = c.masks;
    // Four pixels fill 16 bytes at 32 bits and 8 at 16 bits, both multiples of 4, so row padding
    // plays no part in these cases.
    spec.width = 4;
    spec.height = 1;
    spec.values = c.words;
    ImageError error;
    const Image image = Decode(EncodeBmp(spec), error);
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(image.pixels, c.expected);
    // An empty cover must match an empty cover: one filled with 255 would mean the same picture
    // but fail here.
    EXPECT_EQ(image.cover, c.cover);
}

INSTANTIATE_TEST_SUITE_P(Masks, BmpMaskTest, ::testing::ValuesIn(MaskCases()));

TEST(BmpPalette, EntriesBeyondTheDepthAndAShortTableAreRead) {
    std::mt19937 rng(3);
    BmpSpec spec;
    spec.bits = 4;
    spec.width = 3;
    spec.height = 2;
    spec.palette = RandomPalette(20, rng);  // 16 can be named; the other 4 are passed over
    // Uses both ends of the range that 4 bits can name, 0 and 15. The pixels come after all 20
    // entries, so a reader that expected them after the 16th would go wrong.
    spec.values = {0, 15, 7, 1, 2, 3};
    ImageError error;
    Image image = Decode(EncodeBmp(spec), error);
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(image.pixels,
              (std::vector<COLORREF>{spec.palette[0], spec.palette[15], spec.palette[7],
                                     spec.palette[1], spec.palette[2], spec.palette[3]}));

    spec.palette.resize(3);  // clrUsed 3: indices 0 to 2 only
    spec.values = {0, 2, 1, 1, 0, 2};
    image = Decode(EncodeBmp(spec), error);
    ASSERT_TRUE(error.ok()) << error.message;
    // Index 2 is the last entry of the shortened table, the one lost first if the limit were one
    // too low. at() throws instead of reading past an empty picture.
    EXPECT_EQ(image.pixels.at(1), spec.palette[2]);
}

TEST(BmpRows, OnlyTheLastRowsPaddingMayBeMissing) {
    BmpSpec spec;
    spec.bits = 8;
    spec.width = 2;  // rows of 2 bytes and 2 padding bytes
    spec.height = 2;
    spec.palette = {0x010203, 0x040506};
    spec.values = {0, 1, 1, 0};
    // Removes exactly the 2 padding bytes of the last stored row, so all four pixels are still
    // there.
    spec.dropTail = 2;
    ImageError error;
    const Image image = Decode(EncodeBmp(spec), error);
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(image.pixels, (std::vector<COLORREF>{0x010203, 0x040506, 0x040506, 0x010203}));
    // One byte more takes the last stored pixel as well, and the file must now be refused.
    spec.dropTail = 3;
    Decode(EncodeBmp(spec), error);
    EXPECT_EQ(error.code, ImageErrorCode::Truncated);
}

// A good 8-bit 3 x 2 file with a 4-colour table, bent by change.
std::vector<std::uint8_t> Bent8(std::function<void(BmpSpec&)> change) {
    BmpSpec spec;
    spec.bits = 8;
    spec.width = 3;
    spec.height = 2;
    spec.palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    // The highest index, 3, names the last of the 4 colours, so the file is good until change
    // bends it.
    spec.values = {0, 1, 2, 3, 2, 1};
    // Runs after the fields are filled and before encoding, so a case may replace any of them. A
    // case that changes the size also has to adjust values.
    change(spec);
    return EncodeBmp(spec);
}

// A good 32-bit 3 x 2 file with masks after its header, bent by change.
std::vector<std::uint8_t> Bent32(std::function<void(BmpSpec&)> change) {
    BmpSpec spec;
    spec.bits = 32;
    spec.compression = 3;
    // The fourth mask is zero: no alpha unless a case asks for it.
    spec.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    spec.width = 3;
    spec.height = 2;
    spec.values = {1, 2, 3, 4, 5, 6};
    change(spec);
    return EncodeBmp(spec);
}

// bytes with a 32-bit field overwritten, and cut to keep bytes when keep is nonzero.
std::vector<std::uint8_t> Poked(std::vector<std::uint8_t> bytes, std::size_t at,
                                std::uint32_t value, std::size_t keep = 0) {
    for (int i = 0; i < 4; ++i) {
        // Stores the value low byte first, as BMP fields are: 60 at offset 10 becomes 3C 00 00 00.
        // at() throws on an offset outside the file, so a mistaken case stops instead of writing
        // past the vector.
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    if (keep != 0) {
        bytes.resize(keep);
    }
    return bytes;
}

struct BmpRefusal {
    // Also the source of the test's name, so it must stay unique once its punctuation and spaces
    // have become underscores.
    const char* name;
    std::vector<std::uint8_t> bytes;
    ImageErrorCode expected;
};

void PrintTo(const BmpRefusal& c, std::ostream* os) {
    *os << c.name;
}

std::vector<BmpRefusal> BmpRefusals() {
    using C = ImageErrorCode;
    // The inner lambdas copy their argument, because the change is called after the outer lambda
    // has returned. bits(2) gives a change that sets s.bits to 2.
    const auto bits = [](std::uint16_t n) { return [n](BmpSpec& s) { s.bits = n; }; };
    const auto compression = [](std::uint32_t n) { return [n](BmpSpec& s) { s.compression = n; }; };
    const auto masks = [](std::array<std::uint32_t, 4> m) {
        return [m](BmpSpec& s) {
            s.masks = m;
            // 40 bytes and four masks of 4 bytes make 56, so the alpha mask has a place inside the
            // header.
            s.headerSize = 56;
        };
    };
    // The cases poke the file offsets 10, 18 and 22: the pixel data offset, the width and the
    // height. Pixel data at 60 falls inside the colour table, which runs from 14 + 40 = 54 to 70
    // with 4 colours of 4 bytes, or inside three masks, which run from 54 to 66. The size 8193 x
    // 8192 is one column more than the 8192 x 8192 that the last case treats as allowed.
    return {
        {"index beyond the colour table", Bent8([](BmpSpec& s) { s.values[4] = 4; }),
         C::PaletteIndex},
        {"index beyond a 1-bit table of one colour", Bent8([](BmpSpec& s) {
             // A 1-bit pixel can name colour 1, but the table holds only colour 0, so the fifth
             // pixel has no colour.
             s.bits = 1;
             s.palette.resize(1);
             s.values = {0, 0, 0, 0, 1, 0};
         }),
         C::PaletteIndex},
        {"colour table larger than the room for it",
         Bent8([](BmpSpec& s) { s.clrUsed = 0x12345678; }), C::BadPalette},
        {"256 colours implied, 4 present", Bent8([](BmpSpec& s) { s.clrUsed = 0; }), C::BadPalette},
        {"RLE8", Bent8(compression(1)), C::Unsupported},
        {"RLE4", Bent8([](BmpSpec& s) { s.bits = 4, s.compression = 2; }), C::Unsupported},
        {"JPEG", Bent8(compression(4)), C::Unsupported},
        {"PNG", Bent8(compression(5)), C::Unsupported},
        {"compression 7", Bent8(compression(7)), C::Unsupported},
        {"bit fields on 8 bits", Bent8(compression(3)), C::Unsupported},
        {"2 bits", Bent8(bits(2)), C::Unsupported},
        {"0 bits", Bent8(bits(0)), C::Unsupported},
        {"16 bits, a mask beyond the pixel's bits", Bent32([](BmpSpec& s) {
             // The red mask covers bits 16 to 20, all of them above a 16-bit pixel.
             s.bits = 16, s.masks = {0x1F0000, 0x3E0, 0x1F, 0};
         }),
         C::BadMasks},
        {"last pixel cut at 16 bits", Bent32([](BmpSpec& s) {
             // Rows take 6 bytes and 2 of padding. Cutting 3 removes the padding, which may be
             // missing, and one byte of the last pixel, which may not. The masks are good ones, so
             // the missing byte is the only reason to refuse.
             s.bits = 16, s.masks = {0x7C00, 0x3E0, 0x1F, 0}, s.dropTail = 3;
         }),
         C::Truncated},
        // OS/2 1.x names no number of colours: the table holds 2^bits entries.
        {"OS/2 1.x table shorter than the depth's", Bent8([](BmpSpec& s) { s.headerSize = 12; }),
         C::BadPalette},
        {"OS/2 1.x width 0",
         Bent8([](BmpSpec& s) { s.headerSize = 12, s.width = 0, s.values.clear(); }), C::BadHeader},
        {"OS/2 1.x pixels cut",
         Bent8([](BmpSpec& s) { s.headerSize = 12, s.palette.resize(256), s.dropTail = 4; }),
         C::Truncated},
        {"OS/2 RLE8", Bent8([](BmpSpec& s) { s.headerSize = 64, s.compression = 1; }),
         C::Unsupported},
        {"OS/2 Huffman",
         Bent8([](BmpSpec& s) { s.headerSize = 64, s.bits = 1, s.compression = 3; }),
         C::Unsupported},
        {"16 bits in an OS/2 header",
         Bent32([](BmpSpec& s) { s.headerSize = 64, s.bits = 16, s.compression = 0; }),
         C::Unsupported},
        {"24 bits in an OS/2 header over the side cap",
         Poked(Bent32([](BmpSpec& s) { s.headerSize = 64, s.bits = 24, s.compression = 0; }), 18,
               kMaxPictureSide + 1),
         C::TooLarge},
        {"header size 41", Bent8([](BmpSpec& s) { s.headerSize = 41; }), C::BadHeader},
        {"width 0", Bent8([](BmpSpec& s) { s.width = 0, s.values.clear(); }), C::BadHeader},
        {"height 0 at 32 bits", Bent32([](BmpSpec& s) { s.height = 0, s.values.clear(); }),
         C::BadHeader},
        {"offset inside the colour table", Poked(Bent8([](BmpSpec&) {}), 10, 60), C::BadPalette},
        {"offset inside the masks", Poked(Bent32([](BmpSpec&) {}), 10, 60), C::BadOffset},
        {"offset beyond the file", Poked(Bent32([](BmpSpec&) {}), 10, 4000), C::BadOffset},
        {"last pixel cut at 32 bits", Bent32([](BmpSpec& s) { s.dropTail = 1; }), C::Truncated},
        {"masks cut", Bent32([](BmpSpec& s) { s.values.clear(), s.height = 0; }), C::BadHeader},
        {"no red mask", Bent32(masks({0, 0xFF00, 0xFF, 0})), C::BadMasks},
        {"overlapping masks", Bent32(masks({0xFF0000, 0xFFFF00, 0xFF, 0})), C::BadMasks},
        {"mask with a hole", Bent32(masks({0xF0F000, 0xFF00, 0xFF, 0})), C::BadMasks},
        {"alpha over blue", Bent32(masks({0xFF0000, 0xFF00, 0xFF, 0xFF})), C::BadMasks},
        {"32 bits over the pixel cap", Poked(Poked(Bent32([](BmpSpec&) {}), 18, 8193), 22, 8192),
         C::TooLarge},
        // Within the cap, but 8 MB of pixels are missing: refused before anything is allocated.
        {"1 bit at the pixel cap in a tiny file",
         Poked(Poked(Bent8([](BmpSpec& s) {
                         // The small picture is a good one with two colours; only the width and
                         // height poked in afterwards ask for more pixels than the file has.
                         s.bits = 1, s.palette.resize(2), s.values = {0, 1, 0, 1, 0, 1};
                     }),
                     18, 8192),
               22, 8192),
         C::Truncated},
    };
}

class BmpRefusalTest : public ::testing::TestWithParam<BmpRefusal> {};

TEST_P(BmpRefusalTest, IsRefusedForItsReasonAndLeavesTheOutputAlone) {
    const BmpRefusal& c = GetParam();
    Image image;
    // Starts from a one-pixel picture with a known colour, so that a refused read which cleared or
    // filled the output would be noticed.
    image.width = 1;
    image.height = 1;
    image.pixels = {0x123456};
    const ImageError error = ReadImageMemory(c.bytes.data(), c.bytes.size(), image);
    EXPECT_EQ(error.code, c.expected) << error.message;
    EXPECT_FALSE(error.message.empty());
    // Holds in both directions: an unsupported file names the feature that is missing, and a
    // refusal for another reason names none.
    EXPECT_EQ(error.code == ImageErrorCode::Unsupported, error.feature != BmpFeature::None)
        << error.message;
    EXPECT_EQ(image.pixels, std::vector<COLORREF>{0x123456});
}

INSTANTIATE_TEST_SUITE_P(BentFiles, BmpRefusalTest, ::testing::ValuesIn(BmpRefusals()),
                         [](const ::testing::TestParamInfo<BmpRefusal>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "2 bits" becomes "2_bits". The cast is needed
                                 // because isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// A 24-bit file is read, or refused with the very message, as the core's reader does it; the
// header-only query, which reads no pixel, agrees.
struct Parity {
    const char* name;
    // Bends the builder in place before the file is written; the "good" case leaves it alone.
    std::function<void(BmpBuilder&)> change;
};

void PrintTo(const Parity& c, std::ostream* os) {
    *os << c.name;
}

class Bmp24ParityTest : public ::testing::TestWithParam<Parity> {};

TEST_P(Bmp24ParityTest, ReadsAndRefusesAsTheCoreDoes) {
    TempDir dir;
    // All 15 pixels differ, so a swapped row or column can't go unnoticed.
    BmpBuilder builder(DistinctPicture(5, 3));
    GetParam().change(builder);
    const std::string path = builder.WriteTo(dir.File("p.bmp"));
    Picture picture;
    // The core's verdict and picture are the expected values; the cases themselves state none.
    const BmpReadError core = ReadBmp24(path, picture);

    // The same bent builder supplies the bytes in memory and the file on disk, so all the readers
    // compared below face the same input.
    const std::vector<std::uint8_t> bytes = builder.Bytes();
    Image fromMemory;
    const ImageError memory = ReadImageMemory(bytes.data(), bytes.size(), fromMemory);
    Image fromFile;
    const ImageError file = ReadImageFile(path, fromFile);
    ImageInfo info;
    const ImageError header = ReadImageInfo(path, info);
    for (const ImageError* error : {&memory, &file, &header}) {
        EXPECT_EQ(error->ok(), core == BmpReadError::None) << error->message;
        // Compared on success too, where both sides must be BmpReadError::None.
        EXPECT_EQ(error->bmpError, core);
    }
    // After a refusal there are no pixels to compare, and the codes above have already been
    // checked.
    if (core == BmpReadError::None) {
        EXPECT_EQ(fromMemory.pixels, picture.pixels);
        EXPECT_EQ(fromFile.pixels, picture.pixels);
        EXPECT_TRUE(fromFile.cover.empty());
    }
}

// The picture is 5 x 3, so a row takes 15 bytes and 1 of padding. Dropping 1 byte removes only
// padding, while dropping 5 cuts into the pixels. The headers end at 14 + 40 = 54, so a pixel
// offset of 53 is one byte too early.
INSTANTIATE_TEST_SUITE_P(
    BentFiles, Bmp24ParityTest,
    ::testing::ValuesIn(std::vector<Parity>{
        {"good", [](BmpBuilder&) {}},
        {"top-down with a gap and a long header",
         [](BmpBuilder& b) { b.TopDown(true).Gap(1024).HeaderSize(124); }},
        {"planes 0", [](BmpBuilder& b) { b.Planes(0); }},
        {"width -3", [](BmpBuilder& b) { b.FieldWidth(-3); }},
        {"header size 41", [](BmpBuilder& b) { b.HeaderSize(41); }},
        {"over the side cap", [](BmpBuilder& b) { b.FieldWidth(kMaxPictureSide + 1); }},
        {"at the pixel cap in a tiny file",
         [](BmpBuilder& b) { b.FieldWidth(8192).FieldHeight(8192); }},
        {"offset inside the headers", [](BmpBuilder& b) { b.OffBits(53); }},
        {"offset beyond the file", [](BmpBuilder& b) { b.OffBits(1000); }},
        {"last pixel cut", [](BmpBuilder& b) { b.DropTail(5); }},
        {"only the last padding missing", [](BmpBuilder& b) { b.DropTail(1); }},
        {"file header cut", [](BmpBuilder& b) { b.DropTail(60); }},
    }));

}  // namespace
}  // namespace twinseam_test
