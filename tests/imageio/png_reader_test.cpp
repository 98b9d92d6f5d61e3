// Reading PNG files: every colour type, depth and interlacing gives the pictured colours and
// coverage; damaged, cut and oversized files are refused for their reason.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "imageio/image_file.h"
#include "imageio/png_files.h"

namespace twinseam_test {
namespace {

// Builds small PNG files in memory from fixed random seeds, hands their bytes to ReadImageMemory
// and compares the picture or the refusal with what is expected. For good files, MakeSample
// derives the samples to encode and the expected Image side by side, so the expectation never
// passes through libpng. For bad files, a table pairs a function that damages a good file with the
// error code it must give, and the picture passed in must keep its old contents. A last test adds
// odd ancillary chunks to a good file and expects unchanged pixels.
enum class Transparency { None, Chunk };

// One kind of file, without interlacing, which the test crosses in separately. Chunk is paired
// only with grey, RGB and palette, as the other two types carry alpha in their samples.
struct PngCase {
    int colourType;
    int bitDepth;
    Transparency transparency;
};

const char* ColourTypeName(int colourType) {
    switch (colourType) {
        case 0:
            return "grey";
        case 2:
            return "RGB";
        case 3:
            return "palette";
        case 4:
            return "grey+alpha";
        default:
            return "RGBA";
    }
}

// GoogleTest finds this by argument-dependent lookup and prints it with the parameter, for example
// "palette 4-bit with tRNS".
void PrintTo(const PngCase& c, std::ostream* os) {
    *os << ColourTypeName(c.colourType) << " " << c.bitDepth << "-bit"
        << (c.transparency == Transparency::Chunk ? " with tRNS" : "");
}

// A sample of the file's depth widened to 8 bits, to the nearest value.
int Widen(std::uint32_t v, int depth) {
    // Adding max before dividing by 2 * max rounds v * 255 / max to the nearest integer. At depth
    // 2, v = 1 gives (510 + 3) / 6 = 85; at depth 16 the largest numerator is about 33.5 million,
    // well inside 32 bits.
    const std::uint32_t max = (1u << depth) - 1;
    return static_cast<int>((v * 255 * 2 + max) / (2 * max));
}

// A picture of that kind, 13 x 7 so that Adam7's passes are uneven and packed rows end
// mid-byte, with what the reader must make of it.
struct Sample {
    PngSpec spec;
    Image expected;
};

Sample MakeSample(const PngCase& c, bool interlaced) {
    Sample s;
    PngSpec& spec = s.spec;
    spec.colourType = c.colourType;
    spec.bitDepth = c.bitDepth;
    spec.interlaced = interlaced;
    spec.width = 13;
    spec.height = 7;
    const int channels = ChannelCount(c.colourType);
    const std::uint32_t max = (1u << c.bitDepth) - 1;
    // The seed leaves out interlacing and transparency, so the variants of one type and depth hold
    // the same samples.
    std::mt19937 rng(static_cast<unsigned>(c.colourType * 100 + c.bitDepth));
    const std::size_t count = std::size_t(spec.width) * spec.height;

    if (c.colourType == 3) {
        // At 8 bits the palette stops at 200 entries, short of the 256 the depth allows; smaller
        // depths fill their whole range.
        const std::size_t entries = c.bitDepth == 8 ? 200 : std::size_t{1} << c.bitDepth;
        for (std::size_t i = 0; i < entries; ++i) {
            // A braced list is evaluated left to right, so the three draws land in red, green and
            // blue in the same order with any compiler.
            spec.palette.push_back({static_cast<std::uint8_t>(rng()),
                                    static_cast<std::uint8_t>(rng()),
                                    static_cast<std::uint8_t>(rng())});
        }
        if (c.transparency == Transparency::Chunk) {
            spec.paletteAlpha = {0, 1, 128};  // entries beyond the chunk are opaque
            // Keeps at least one entry without an alpha of its own: a 1-bit palette has 2 entries,
            // so only the alpha 0 remains, while larger palettes keep all three.
            spec.paletteAlpha.resize(std::min<std::size_t>(3, entries - 1));
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Indices first run through the palette in order, then go random. With 16 entries,
            // pixels 0 to 15 use each once; with 200, the 91 pixels simply take 0 to 90.
            spec.samples.push_back(static_cast<std::uint16_t>(i < entries ? i : rng() % entries));
        }
    } else {
        // Few values a channel, so that the tRNS colour recurs; alpha runs through its edges.
        const std::uint32_t values[] = {0, 1, max / 2, max - 1, max};
        for (std::size_t i = 0; i < count * channels; ++i) {
            // At depth 1 the five values collapse to 0, 1, 0, 0, 1, which still covers both
            // levels.
            spec.samples.push_back(static_cast<std::uint16_t>(values[rng() % 5]));
        }
        if (c.transparency == Transparency::Chunk) {
            std::array<std::uint16_t, 3> key{};
            for (int k = 0; k < 3; ++k) {
                // The key is the colour of the first pixel, so at least one pixel is sure to be
                // clear. Grey repeats its single sample in all three places.
                key[k] = spec.samples[channels == 1 ? 0 : k];
            }
            spec.transparent = key;
        }
    }

    Image& e = s.expected;
    e.width = spec.width;
    e.height = spec.height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t* px = &spec.samples[i * channels];
        COLORREF colour = 0;
        std::uint8_t alpha = 255;
        if (c.colourType == 3) {
            const auto& entry = spec.palette[px[0]];
            colour = PackColor(entry[0], entry[1], entry[2]);
            alpha = px[0] < spec.paletteAlpha.size() ? spec.paletteAlpha[px[0]] : 255;
        } else {
            const bool colourful = c.colourType == 2 || c.colourType == 6;
            const int r = Widen(px[0], c.bitDepth);
            colour = colourful ? PackColor(r, Widen(px[1], c.bitDepth), Widen(px[2], c.bitDepth))
                               : PackColor(r, r, r);
            if (c.colourType == 4 || c.colourType == 6) {
                // Each alpha to the nearest 8-bit value, except that none above 0 becomes 0.
                const std::uint16_t a = px[channels - 1];
                // At 16 bits an alpha of 1 widens to 0 and is lifted to 1, while 65534 rounds up
                // to 255 and counts as opaque.
                alpha = static_cast<std::uint8_t>(a == 0 ? 0 : std::max(1, Widen(a, c.bitDepth)));
            } else if (spec.transparent) {
                const auto& key = *spec.transparent;
                // The key is compared in the file's own depth. At 16 bits, 0 and 1 both widen to
                // 0, so a comparison after widening would also clear pixels that merely come close
                // to the key.
                const bool clear = colourful ? px[0] == key[0] && px[1] == key[1] && px[2] == key[2]
                                             : px[0] == key[0];
                alpha = clear ? 0 : 255;
            }
        }
        // A clear pixel keeps its colour here, so the reader must deliver the colour even where
        // the coverage is 0.
        e.pixels.push_back(colour);
        if (alpha != 255) {
            // The first pixel that is not opaque creates the whole plane, filled with 255 for
            // those before and after it; later calls change nothing. A fully opaque picture keeps
            // cover empty, and the test expects the same of the reader.
            e.cover.resize(count, 255);
            e.cover[i] = alpha;
        }
    }
    return s;
}

// Gives 10 grey, 8 palette and 8 other kinds, 26 in all, which interlacing doubles to 52 tests.
std::vector<PngCase> PngCases() {
    std::vector<PngCase> cases;
    for (int depth : {1, 2, 4, 8, 16}) {
        cases.push_back({0, depth, Transparency::None});
        cases.push_back({0, depth, Transparency::Chunk});
    }
    for (int depth : {1, 2, 4, 8}) {
        cases.push_back({3, depth, Transparency::None});
        cases.push_back({3, depth, Transparency::Chunk});
    }
    for (int depth : {8, 16}) {
        cases.push_back({2, depth, Transparency::None});
        cases.push_back({2, depth, Transparency::Chunk});
        cases.push_back({4, depth, Transparency::None});
        cases.push_back({6, depth, Transparency::None});
    }
    return cases;
}

class PngKindsTest : public ::testing::TestWithParam<std::tuple<PngCase, bool>> {};

TEST_P(PngKindsTest, ReadsThePicturedColoursAndCoverage) {
    const auto [kind, interlaced] = GetParam();
    const Sample sample = MakeSample(kind, interlaced);
    const std::vector<std::uint8_t> png = EncodePng(sample.spec);
    // An encoder failure yields no bytes; stopping here keeps it from showing up as a reader
    // error.
    ASSERT_FALSE(png.empty());

    Image image;
    const ImageError error = ReadImageMemory(png.data(), png.size(), image);
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(image.width, 13);
    EXPECT_EQ(image.height, 7);
    EXPECT_EQ(image.pixels, sample.expected.pixels);
    EXPECT_EQ(image.cover, sample.expected.cover);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PngKindsTest,
                         ::testing::Combine(::testing::ValuesIn(PngCases()), ::testing::Bool()));

// A good 8-bit RGB file, 40 x 30, of varied pixels.
std::vector<std::uint8_t> GoodPng() {
    PngSpec spec;
    spec.width = 40;
    spec.height = 30;
    // The fixed seed makes repeated calls return the same bytes, so an offset found in one copy
    // holds in another. The noise hardly compresses, which keeps the image data long enough to be
    // cut in the middle.
    std::mt19937 rng(7);
    for (int i = 0; i < 40 * 30 * 3; ++i) {
        spec.samples.push_back(static_cast<std::uint16_t>(rng() % 256));
    }
    return EncodePng(spec);
}

// PNG stores its integers most significant byte first: 8192 becomes 00 00 20 00.
std::vector<std::uint8_t> BigEndian(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

struct PngRefusal {
    const char* name;
    // Building the file is left to the test body, so a failure while encoding is reported against
    // the case that needed it.
    std::function<std::vector<std::uint8_t>()> make;
    ImageErrorCode expected;
};

void PrintTo(const PngRefusal& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::uint8_t> Cut(std::size_t keep) {
    std::vector<std::uint8_t> png = GoodPng();
    // keep must not exceed the file's size, as resize would then append zeros instead of cutting.
    png.resize(keep);
    return png;
}

std::vector<PngRefusal> PngRefusals() {
    using C = ImageErrorCode;
    // The offset is that of the chunk's length field, so cutting 40 bytes after it leaves the
    // length, the type and 32 bytes of data.
    const auto idat = [] { return FindChunk(GoodPng(), "IDAT"); };
    const auto iend = [] { return FindChunk(GoodPng(), "IEND"); };
    return {
        {"signature only", [] { return Cut(8); }, C::Truncated},
        {"part of the signature", [] { return Cut(5); }, C::Truncated},
        {"header cut", [] { return Cut(20); }, C::Truncated},
        {"image data cut", [idat] { return Cut(idat() + 40); }, C::Truncated},
        {"end chunk missing", [iend] { return Cut(iend()); }, C::Truncated},
        {"header checksum wrong",
         [] {
             std::vector<std::uint8_t> png = GoodPng();
             // Index 29 is the first CRC byte of the header: 8 bytes of signature, 8 of length and
             // type, and 13 of data come before it.
             png[8 + 8 + 13] ^= 0x01;
             return png;
         },
         C::Corrupt},
        {"image data checksum wrong",
         [] {
             std::vector<std::uint8_t> png = GoodPng();
             // The byte before IEND's length field is the last CRC byte of the preceding chunk, so
             // the compressed data itself stays intact.
             png[FindChunk(png, "IEND") - 1] ^= 0x80;
             return png;
         },
         C::Corrupt},
        {"image data not inflatable",
         [] {
             std::vector<std::uint8_t> png = GoodPng();
             // Offset 2 skips the zlib header. The low three bits of 0xFF then announce a final
             // block of the reserved type 3, which inflate rejects; since PatchChunk renews the
             // CRC, the checksum cannot be the reason for the refusal.
             PatchChunk(png, "IDAT", 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
             return png;
         },
         C::Corrupt},
        {"bit depth 3",
         [] {
             std::vector<std::uint8_t> png = GoodPng();
             // The bit depth follows the 4-byte width and height, at offset 8 of the header data.
             PatchChunk(png, "IHDR", 8, {3});
             return png;
         },
         C::Corrupt},
        {"width over the side cap",
         [] {
             std::vector<std::uint8_t> png = GoodPng();
             PatchChunk(png, "IHDR", 0, BigEndian(kMaxPictureSide + 1));
             return png;
         },
         C::TooLarge},
        {"over the pixel cap",
         [] {
             std::vector<std::uint8_t> png = GoodPng();
             // Each side is at its own limit, not above it, so the refusal has to come from their
             // product.
             PatchChunk(png, "IHDR", 0, BigEndian(kMaxPictureSide));
             PatchChunk(png, "IHDR", 4, BigEndian(kMaxPictureSide));
             return png;
         },
         C::TooLarge},
        // Within the cap, but far too short to hold 8192 x 8192 pixels: refused unallocated.
        {"at the pixel cap in a tiny file",
         [] {
             std::vector<std::uint8_t> png = GoodPng();
             // As 8-bit RGB this claims about 201 million bytes. Deflate shrinks data by at most
             // roughly 1032 to 1, so even the best compression would need some 195,000 bytes of
             // file.
             PatchChunk(png, "IHDR", 0, BigEndian(8192));
             PatchChunk(png, "IHDR", 4, BigEndian(8192));
             return png;
         },
         C::Truncated},
        {"width 0",
         [] {
             std::vector<std::uint8_t> png = GoodPng();
             PatchChunk(png, "IHDR", 0, BigEndian(0));
             return png;
         },
         C::Corrupt},
        {"palette index beyond the palette",
         [] {
             PngSpec spec;
             spec.colourType = 3;
             spec.width = 4;
             spec.height = 2;
             spec.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
             // The palette ends at index 2; the 3 in the second row is the first value beyond it,
             // though it fits the 8-bit samples.
             spec.samples = {0, 1, 2, 0, 1, 2, 3, 0};
             return EncodePng(spec);
         },
         C::PaletteIndex},
        {"palette picture without a palette",
         [] {
             PngSpec spec;
             spec.colourType = 3;
             spec.width = 2;
             spec.height = 1;
             spec.palette = {{1, 2, 3}};
             spec.samples = {0, 0};
             std::vector<std::uint8_t> png = EncodePng(spec);
             const std::size_t plte = FindChunk(png, "PLTE");
             // A chunk takes 12 bytes besides its data, for length, type and CRC, and the single
             // palette entry adds 3.
             png.erase(png.begin() + plte, png.begin() + plte + 12 + 3);
             return png;
         },
         C::Corrupt},
    };
}

class PngRefusalTest : public ::testing::TestWithParam<PngRefusal> {};

TEST_P(PngRefusalTest, IsRefusedForItsReasonAndLeavesTheOutputAlone) {
    const PngRefusal& c = GetParam();
    const std::vector<std::uint8_t> png = c.make();
    Image image;
    image.width = 1;
    image.height = 1;
    // Recognisable old contents, so that a reader which touches its output before failing is
    // caught.
    image.pixels = {0x123456};
    const ImageError error = ReadImageMemory(png.data(), png.size(), image);
    EXPECT_EQ(error.code, c.expected) << error.message;
    EXPECT_FALSE(error.ok());
    EXPECT_FALSE(error.message.empty());
    // A feature is named exactly when the code is Unsupported. No case in the table expects that
    // code, so the feature must be None throughout.
    EXPECT_EQ(error.code == ImageErrorCode::Unsupported, error.feature != BmpFeature::None)
        << error.message;
    EXPECT_EQ(image.pixels, std::vector<COLORREF>{0x123456});
    EXPECT_EQ(image.width, 1);
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, PngRefusalTest, ::testing::ValuesIn(PngRefusals()),
                         [](const ::testing::TestParamInfo<PngRefusal>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "bit depth 3" becomes "bit_depth_3". The cast
                                 // matters because isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(PngReader, SkipsAncillaryChunksWhateverTheyHold) {
    std::vector<std::uint8_t> png = GoodPng();
    Image reference;
    // Decoding the untouched file first gives the pixels to compare with and shows that a later
    // failure is due to the added chunks.
    ASSERT_TRUE(ReadImageMemory(png.data(), png.size(), reference).ok());
    // A text chunk that does not inflate, and a chunk type no one knows.
    InsertChunk(png, "IDAT", "zTXt", {'k', 0, 0, 0xFF, 0xFF, 0xFF});
    // The lower-case first letter marks the chunk as ancillary, which lets a reader that does not
    // know it pass over it; an unknown critical chunk would have to be refused.
    InsertChunk(png, "IDAT", "quUx", std::vector<std::uint8_t>(100, 0xAB));
    Image image;
    const ImageError error = ReadImageMemory(png.data(), png.size(), image);
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(image.pixels, reference.pixels);
}

}  // namespace
}  // namespace twinseam_test
