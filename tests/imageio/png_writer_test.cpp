// The PNG writer's layouts and its joining of streams: a picture of few colours is written as
// palette indices or grey levels of the fewest bits and reads back pixel for pixel, whatever
// its width, size and the number of threads; the walk over a deflate stream's blocks finds the
// same final block as zlib's inflate.
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/parallel.h"
#include "helpers/picture_fixtures.h"
#include "imageio/deflate_blocks.h"
#include "imageio/image_file.h"

namespace twinseam_test {
namespace {

// Byte offsets in the file: the header's bit depth and colour type.
constexpr std::size_t kBitDepthAt = 24;
constexpr std::size_t kColourTypeAt = 25;

struct LayoutCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    int colours;  // distinct colours drawn at random, each used at least once
    bool grey;    // every colour grey
    int colourType;
    int bitDepth;
    int threads;  // 0: as many as there are
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// A picture of exactly c.colours colours, in runs and scattered, with bits 24-31 of some pixels
// set, as the joiner leaves alpha there: they are not colour.
Picture FewColours(const LayoutCase& c) {
    std::mt19937 rng(static_cast<unsigned>(c.width * 31 + c.colours));
    std::vector<COLORREF> palette;
    for (int i = 0; i < c.colours; ++i) {
        const int v = 255 * i / std::max(1, c.colours - 1);
        palette.push_back(c.grey ? PackColor(v, v, v)
                                 : PackColor(i % 256, 40 * (i / 256) + 3, i * 13 % 256));
    }
    Picture picture = MakePicture(c.width, c.height, palette[0]);
    std::size_t i = 0;
    for (COLORREF& p : picture.pixels) {
        p = i < palette.size() ? palette[i]
                               : palette[(rng() % 4 == 0 ? rng() : i / 9) % palette.size()];
        if (rng() % 5 == 0) {
            p |= static_cast<COLORREF>(rng() % 256) << 24;
        }
        ++i;
    }
    return picture;
}

class WritePngLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    void TearDown() override { SetUsableThreads(threads_); }
    int threads_ = UsableThreads();
};

TEST_P(WritePngLayout, TakesTheFewestBitsAndReadsBackPixelForPixel) {
    const LayoutCase& c = GetParam();
    if (c.threads > 0) {
        SetUsableThreads(c.threads);
    }
    const Picture picture = FewColours(c);
    TempDir dir;
    const std::string path = dir.File("few.png");
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(WritePng(fp, c.width, c.height, picture.pixels.data()));
    std::fclose(fp);

    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.at(kColourTypeAt), c.colourType);
    EXPECT_EQ(bytes.at(kBitDepthAt), c.bitDepth);
    Image image;
    const ImageError error = ReadImageFile(path, image);
    ASSERT_TRUE(error.ok()) << error.message;
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    EXPECT_TRUE(image.cover.empty());
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        ASSERT_EQ(image.pixels[i], picture.pixels[i] & 0xFFFFFF) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Colours, WritePngLayout,
    ::testing::ValuesIn(std::vector<LayoutCase>{
        // Packed indices: rows that end inside a byte, a single pixel.
        {"OneColourOnePixel", 1, 1, 1, false, 3, 1, 0},
        {"TwoColoursOddWidth", 13, 5, 2, false, 3, 1, 0},
        {"ThreeColours", 7, 4, 3, false, 3, 2, 0},
        {"FourColours", 5, 9, 4, false, 3, 2, 0},
        {"FiveColours", 3, 3, 5, false, 3, 4, 0},
        {"SixteenColours", 17, 6, 16, false, 3, 4, 0},
        {"SeventeenColours", 9, 11, 17, false, 3, 8, 0},
        {"FullPalette", 16, 16, 256, false, 3, 8, 0},
        {"OneColourTooMany", 17, 17, 257, false, 2, 8, 0},
        // Grey: packed indices as long as they are fewer bits, then grey levels.
        {"SixteenGreys", 11, 4, 16, true, 3, 4, 0},
        {"SeventeenGreys", 11, 4, 17, true, 0, 8, 0},
        {"AllGreys", 64, 8, 256, true, 0, 8, 0},
        // Large enough for several parts and threads, and the same on a single thread.
        {"PaletteInParts", 2500, 1800, 200, false, 3, 8, 0},
        {"PaletteOnOneThread", 2500, 1800, 200, false, 3, 8, 1},
        {"PackedInParts", 4001, 2100, 4, false, 3, 2, 4},
        {"GreyInParts", 1500, 1500, 200, true, 0, 8, 0},
        {"RgbOnOneThread", 1200, 1000, 1000, false, 2, 8, 1},
    }),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The stream zlib makes of data with the given level and strategy, with a flush after every
// flushEvery bytes (0: none), which ends a block and adds an empty stored one.
std::vector<unsigned char> ZlibStream(const std::vector<unsigned char>& data, int level,
                                      int strategy, std::size_t flushEvery) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    std::vector<unsigned char> out(deflateBound(&z, data.size()) + 64 * (data.size() / 256 + 1));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    do {
        const std::size_t n =
            flushEvery > 0 ? std::min(flushEvery, data.size() - at) : data.size() - at;
        z.next_in = const_cast<unsigned char*>(data.data() + at);
        z.avail_in = static_cast<uInt>(n);
        at += n;
        EXPECT_NE(deflate(&z, at == data.size() ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
    } while (at < data.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Where zlib's inflate finds the final block's header and the stream's end, in bits.
deflate_blocks::FinalBlock ZlibFinalBlock(std::vector<unsigned char> stream) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    std::vector<unsigned char> sink(1 << 16);
    deflate_blocks::FinalBlock found;
    std::size_t nextHeader = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = sink.data();
        z.avail_out = static_cast<uInt>(sink.size());
        status = inflate(&z, Z_BLOCK);
        // At a block's end data_type holds the unused bits of the last byte read, and 64 after
        // the final block.
        if (status != Z_DATA_ERROR && (z.data_type & 128) != 0) {
            const std::size_t bit = z.total_in * 8 - static_cast<std::size_t>(z.data_type & 7);
            if ((z.data_type & 64) != 0) {
                found.endBit = bit;
                found.headerBit = nextHeader;
            } else {
                nextHeader = bit;
            }
        }
    }
    inflateEnd(&z);
    EXPECT_EQ(status, Z_STREAM_END);
    return found;
}

struct StreamCase {
    const char* name;
    int content;  // 0: noise, 1: text-like, 2: runs of bytes, 3: empty, 4: repeats of every
                  // length and distance
    std::size_t size;
    int level;
    int strategy;
    std::size_t flushEvery;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<unsigned char> Content(const StreamCase& c) {
    std::mt19937 rng(static_cast<unsigned>(c.size + c.content));
    std::vector<unsigned char> data(c.size);
    if (c.content == 4) {
        for (std::size_t i = 0; i < data.size();) {
            data[i] = static_cast<unsigned char>(rng());
            ++i;
            const std::size_t length = 3 + rng() % 256;
            const std::size_t distance = 1 + rng() % std::min<std::size_t>(i, 32768);
            for (std::size_t k = 0; k < length && i < data.size(); ++k, ++i) {
                data[i] = data[i - distance];
            }
        }
        return data;
    }
    const std::string words = "mov rax, [rsp+4058h+var_4050] ; push rbx call cs:memset ";
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = c.content == 0 ? static_cast<unsigned char>(rng())
                  : c.content == 1
                      ? static_cast<unsigned char>(words[(i * 7 + rng() % 3) % words.size()])
                      : static_cast<unsigned char>(i / 300 % 3);
    }
    return data;
}

class DeflateBlockWalk : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DeflateBlockWalk, FindsTheFinalBlockWhereInflateDoes) {
    const StreamCase& c = GetParam();
    const std::vector<unsigned char> stream =
        ZlibStream(Content(c), c.level, c.strategy, c.flushEvery);
    const deflate_blocks::FinalBlock expected = ZlibFinalBlock(stream);
    deflate_blocks::FinalBlock found;
    ASSERT_TRUE(deflate_blocks::FindFinalBlock(stream.data(), stream.size(), found));
    EXPECT_EQ(found.headerBit, expected.headerBit);
    EXPECT_EQ(found.endBit, expected.endBit);

    // Cut short, or followed by more, it is not a whole stream.
    EXPECT_FALSE(deflate_blocks::FindFinalBlock(stream.data(), stream.size() - 1, found));
    std::vector<unsigned char> longer = stream;
    longer.push_back(0);
    EXPECT_FALSE(deflate_blocks::FindFinalBlock(longer.data(), longer.size(), found));
}

INSTANTIATE_TEST_SUITE_P(Streams, DeflateBlockWalk,
                         ::testing::ValuesIn(std::vector<StreamCase>{
                             {"Empty", 3, 0, 6, Z_DEFAULT_STRATEGY, 0},
                             {"StoredNoise", 0, 200000, 0, Z_DEFAULT_STRATEGY, 0},
                             {"IncompressibleNoise", 0, 100000, 9, Z_DEFAULT_STRATEGY, 0},
                             {"FixedCodes", 1, 50000, 6, Z_FIXED, 0},
                             {"DynamicCodes", 1, 300000, 9, Z_DEFAULT_STRATEGY, 0},
                             {"LongRuns", 2, 300000, 9, Z_RLE, 0},
                             {"HuffmanOnly", 1, 40000, 6, Z_HUFFMAN_ONLY, 0},
                             {"EveryLengthAndDistance", 4, 400000, 9, Z_DEFAULT_STRATEGY, 0},
                             {"EveryLengthFixedCodes", 4, 100000, 6, Z_FIXED, 0},
                             {"FlushedInBlocks", 1, 100000, 1, Z_DEFAULT_STRATEGY, 7000},
                         }),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DeflateBlockWalk, RefusesWhatIsNoWholeStream) {
    deflate_blocks::FinalBlock found;
    // Block type 3 does not exist; a stored block whose length's complement is wrong.
    const unsigned char reserved[] = {0x07, 0x00};
    EXPECT_FALSE(deflate_blocks::FindFinalBlock(reserved, sizeof reserved, found));
    const unsigned char stored[] = {0x01, 0x01, 0x00, 0xFF, 0xFF, 0x41};
    EXPECT_FALSE(deflate_blocks::FindFinalBlock(stored, sizeof stored, found));
    EXPECT_FALSE(deflate_blocks::FindFinalBlock(stored, 0, found));
    // A non-final block and nothing after it.
    const unsigned char open[] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_FALSE(deflate_blocks::FindFinalBlock(open, sizeof open, found));
    // Random bytes.
    std::mt19937 rng(5);
    for (int k = 0; k < 200; ++k) {
        std::vector<unsigned char> noise(1 + rng() % 300);
        for (unsigned char& b : noise) {
            b = static_cast<unsigned char>(rng());
        }
        deflate_blocks::FindFinalBlock(noise.data(), noise.size(), found);
    }
}

}  // namespace
}  // namespace twinseam_test
