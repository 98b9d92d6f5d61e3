// Reading 24-bit BMP files: layouts that must read, files that must be refused, and what the
// engine keeps and says when a load fails.
#include <climits>
#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "core/match_engine.h"
#include "helpers/picture_fixtures.h"
#include "helpers/recording_host.h"

namespace twinseam_test {
namespace {

// Builds bitmap files byte by byte with BmpBuilder or by hand, reads them back with ReadBmp24 and
// compares pixels or error codes. Good files vary the width, row order, header size and gap before
// the pixels. Bad ones come from one table of RefusalCase entries that runs twice: against the
// reader, whose output picture must stay as it was, and through LoadBmpFile1, where the engine
// must keep its previous picture and send its host exactly one message. The last tests cover a new
// engine and the independence of its two pictures.
std::vector<COLORREF> Row(const Picture& p, std::int32_t y) {
    auto begin = p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.width;
    return {begin, begin + p.width};
}

struct LayoutCase {
    std::int32_t width;
    bool topDown;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << "width " << c.width << (c.topDown ? " top-down" : " bottom-up");
}

class ReadLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Each width pads its rows differently; padding bytes must never leak into the pixels.
TEST_P(ReadLayoutTest, ReadsEveryPixelAndSkipsThePadding) {
    const LayoutCase c = GetParam();
    TempDir dir;
    const Picture picture = DistinctPicture(c.width, 3);
    // The padding is filled with a non-zero byte, so that padding taken for pixels shows up as a
    // wrong colour.
    const std::string path =
        BmpBuilder(picture).TopDown(c.topDown).PaddingByte(0xEE).WriteTo(dir.File("p.bmp"));

    // Rows are rounded up to a multiple of 4 bytes: widths 1 to 5 give strides 4, 8, 12, 12 and
    // 16, so 1, 2, 3, 0 and 1 bytes of padding. The 54 bytes before them are the 14-byte file
    // header and the 40-byte info header.
    const std::size_t stride = (3 * c.width + 3) / 4 * 4;
    EXPECT_EQ(std::filesystem::file_size(path), 54 + 3 * stride);

    Picture read;
    ASSERT_EQ(ReadBmp24(path, read, c.width, 3), BmpReadError::None);
    EXPECT_EQ(read.width, c.width);
    EXPECT_EQ(read.height, 3);
    EXPECT_EQ(read.pixels, picture.pixels);
}

// Widths 1 to 4 cover every possible amount of padding, and each is read in both row orders.
INSTANTIATE_TEST_SUITE_P(Widths, ReadLayoutTest,
                         ::testing::ValuesIn(std::vector<LayoutCase>{{1, false},
                                                                     {2, false},
                                                                     {3, false},
                                                                     {4, false},
                                                                     {5, false},
                                                                     {1, true},
                                                                     {2, true},
                                                                     {3, true},
                                                                     {4, true},
                                                                     {5, true}}));

// The bytes of a 3 x 2 file, written out by hand: row one of the file is 01..09, row two 11..19.
std::vector<std::uint8_t> HandMade3x2(bool topDown) {
    // The builder supplies the headers alone; its black pixels are overwritten below.
    std::vector<std::uint8_t> bytes = BmpBuilder(MakePicture(3, 2, 0)).TopDown(topDown).Bytes();
    // Each row is 9 pixel bytes and 3 of padding, 12 in all. Every pixel byte differs, so any swap
    // of rows, pixels or channels shows.
    const std::uint8_t rows[24] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                   0x09, 0x00, 0x00, 0x00, 0x11, 0x12, 0x13, 0x14,
                                   0x15, 0x16, 0x17, 0x18, 0x19, 0x00, 0x00, 0x00};
    // Checks that the 24 bytes copied next fit exactly behind the headers. It is an EXPECT because
    // GoogleTest's ASSERT macros need a function returning void.
    EXPECT_EQ(bytes.size(), 54u + 24u);
    std::copy(std::begin(rows), std::end(rows), bytes.begin() + 54);
    return bytes;
}

// COLORREF holds red in its lowest byte and blue in its third, so the file's blue, green, red
// order reads straight across in hex: 01 02 03 becomes 0x010203.
TEST(ReadBmp24, FileRowsAreBottomUpAndBytesAreBlueGreenRed) {
    TempDir dir;
    WriteFileBytes(dir.File("p.bmp"), HandMade3x2(false));
    Picture p;
    ASSERT_EQ(ReadBmp24(dir.File("p.bmp"), p), BmpReadError::None);
    // The file's first row is the picture's bottom row; bytes 01 02 03 are blue, green, red.
    EXPECT_EQ(Row(p, 1), (std::vector<COLORREF>{0x010203, 0x040506, 0x070809}));
    EXPECT_EQ(Row(p, 0), (std::vector<COLORREF>{0x111213, 0x141516, 0x171819}));
}

// The pixel bytes are those of the bottom-up test, so the sign of the height alone turns the rows
// round. The reader must report the height as positive 2.
TEST(ReadBmp24, NegativeHeightStoresTheTopRowFirst) {
    TempDir dir;
    WriteFileBytes(dir.File("p.bmp"), HandMade3x2(true));
    Picture p;
    ASSERT_EQ(ReadBmp24(dir.File("p.bmp"), p, 3, 2), BmpReadError::None);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(Row(p, 0), (std::vector<COLORREF>{0x010203, 0x040506, 0x070809}));
    EXPECT_EQ(Row(p, 1), (std::vector<COLORREF>{0x111213, 0x141516, 0x171819}));
}

TEST(ReadBmp24, BytesTenTwentyThirtyMakeRedThirtyGreenTwentyBlueTen) {
    TempDir dir;
    const std::string path =
        BmpBuilder(MakePicture(1, 1, PackColor(0x30, 0x20, 0x10))).WriteTo(dir.File("p.bmp"));
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    // The file is checked before it is read. If the builder and the reader both swapped red and
    // blue, a round trip alone would still succeed.
    ASSERT_EQ(std::vector<std::uint8_t>(bytes.begin() + 54, bytes.begin() + 57),
              (std::vector<std::uint8_t>{0x10, 0x20, 0x30}));
    Picture p;
    ASSERT_EQ(ReadBmp24(path, p), BmpReadError::None);
    EXPECT_EQ(p.pixels.at(0) & 0xFF, 0x30u);
    EXPECT_EQ((p.pixels.at(0) >> 8) & 0xFF, 0x20u);
    EXPECT_EQ((p.pixels.at(0) >> 16) & 0xFF, 0x10u);
    // The top byte must be zero, or equal colours would compare as different numbers.
    EXPECT_EQ(p.pixels.at(0) >> 24, 0u);
}

struct HeaderCase {
    std::uint32_t headerSize;
    // Extra bytes between the end of the headers and the first pixel.
    std::uint32_t gap;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << "header " << c.headerSize << ", gap " << c.gap;
}

class ReadHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// The pixels start at bfOffBits, wherever the headers end.
TEST_P(ReadHeaderTest, PixelsStartAtTheirOffset) {
    TempDir dir;
    const Picture picture = DistinctPicture(5, 4);
    const std::string path = BmpBuilder(picture)
                                 .HeaderSize(GetParam().headerSize)
                                 .Gap(GetParam().gap)
                                 .WriteTo(dir.File("p.bmp"));
    Picture read;
    ASSERT_EQ(ReadBmp24(path, read, 5, 4), BmpReadError::None);
    EXPECT_EQ(read.pixels, picture.pixels);
}

// With the 14-byte file header, {40, 1} puts the pixels at 55, {40, 1024} at 1078, {56, 12} at 82
// and {124, 3} at 141. A reader that assumed 54, or an aligned offset, would fail on these.
INSTANTIATE_TEST_SUITE_P(Headers, ReadHeaderTest,
                         ::testing::ValuesIn(std::vector<HeaderCase>{
                             {40, 0}, {40, 1}, {40, 1024}, {52, 0}, {56, 12}, {108, 0}, {124, 3}}));

TEST(ReadBmp24, ToleratesOnlyTheLastRowsPadding) {
    TempDir dir;
    const Picture picture = DistinctPicture(1, 2);  // rows of 3 pixel bytes and 1 padding byte
    Picture read;
    // The whole file has 54 + 2 * 4 = 62 bytes. At 61 just the final padding byte is gone and
    // every pixel can still be read; at 60 the last pixel has lost a byte.
    EXPECT_EQ(ReadBmp24(BmpBuilder(picture).DropTail(1).WriteTo(dir.File("a.bmp")), read),
              BmpReadError::None);
    EXPECT_EQ(read.pixels, picture.pixels);
    EXPECT_EQ(ReadBmp24(BmpBuilder(picture).DropTail(2).WriteTo(dir.File("b.bmp")), read),
              BmpReadError::Truncated);
}

TEST(ReadBmp24, AcceptsTheLargestPicturesWithinTheCap) {
    // Large enough to check the arithmetic, small enough to write quickly.
    TempDir dir;
    // A side of exactly kMaxPictureSide is allowed; the refusal table below tries one more. The
    // height of 1 keeps the file small.
    const Picture wide = MakePicture(kMaxPictureSide, 1, PackColor(1, 2, 3));
    Picture read;
    ASSERT_EQ(ReadBmp24(BmpBuilder(wide).WriteTo(dir.File("w.bmp")), read), BmpReadError::None);
    EXPECT_EQ(read.width, kMaxPictureSide);
    EXPECT_EQ(read.pixels, wide.pixels);
}

// One file that must be refused.
struct RefusalCase {
    const char* name;
    // Called once by each test that uses the case, with a new folder, so it has to build its file
    // afresh every time.
    std::function<std::string(const TempDir&)> make;  // writes the file, returns its path
    BmpReadError expected;
    // The defaults are the size of the 3 x 2 picture the table starts from. Cases that reach or
    // pass a cap give -1 for both, so that a size mismatch cannot take the place of the error
    // being tested.
    std::int32_t expectWidth = 3;
    std::int32_t expectHeight = 2;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// A 3 x 2 file, bent by change.
std::function<std::string(const TempDir&)> Bent(std::function<void(BmpBuilder&)> change) {
    // change is captured by value, because the returned function runs long after Bent has
    // returned. The builder is made inside, so no case sees the changes of another.
    return [change](const TempDir& dir) {
        BmpBuilder builder(DistinctPicture(3, 2));
        change(builder);
        return builder.WriteTo(dir.File("bent.bmp"));
    };
}

std::function<std::string(const TempDir&)> Raw(std::vector<std::uint8_t> bytes) {
    // The bytes are copied into the function, which outlives the parameter.
    return [bytes](const TempDir& dir) {
        WriteFileBytes(dir.File("raw.bmp"), bytes);
        return dir.File("raw.bmp");
    };
}

// The first n bytes of a good 3 x 2 file.
std::vector<std::uint8_t> Prefix(std::size_t n) {
    std::vector<std::uint8_t> bytes = BmpBuilder(DistinctPicture(3, 2)).Bytes();
    // The whole file is 54 + 2 * 12 = 78 bytes. A larger n would pad with zeros instead of
    // cutting.
    bytes.resize(n);
    return bytes;
}

// Each case breaks one rule and names its error, so the table also fixes which check answers
// first. A 10-byte file ends inside the 14-byte file header and a 40-byte one inside the info
// header; both are Truncated, while a file too short for the type mark is NotBitmap. Height
// INT_MIN has no positive counterpart in 32 bits, so it must be refused before the sign is
// dropped. For the pixel cap, 8192 x 8192 is still allowed and 8193 x 8192 is not.
std::vector<RefusalCase> RefusalCases() {
    using E = BmpReadError;
    // Offsets are judged against the headers and the file's length: 53 lies inside the first 54
    // bytes, and 54 lies inside a 124-byte header, which ends at 138. Offset 78, the very end of
    // the file, is valid but leaves no pixels, hence Truncated; 1000 is BadOffset. Dropping 4
    // bytes takes the last row's 3 padding bytes and one pixel byte. The gap of 20 with 20 bytes
    // dropped leaves a file of the usual 78 bytes whose pixels start at 74, so a check of the file
    // size alone would miss it.
    return {
        {"missing file", [](const TempDir& d) { return d.File("none.bmp"); }, E::CannotOpen},
        {"folder", [](const TempDir& d) { return d.path().string(); }, E::CannotOpen},
        {"empty file", Raw({}), E::NotBitmap},
        {"one byte", Raw({'B'}), E::NotBitmap},
        {"type MB", Bent([](BmpBuilder& b) { b.Type(0x424D); }), E::NotBitmap},
        {"file header cut", Raw(Prefix(10)), E::Truncated},
        {"info header cut", Raw(Prefix(40)), E::Truncated},
        {"header size 0", Bent([](BmpBuilder& b) { b.HeaderSize(0); }), E::BadHeader},
        {"header size 41", Bent([](BmpBuilder& b) { b.HeaderSize(41); }), E::BadHeader},
        {"header size huge", Bent([](BmpBuilder& b) { b.Poke32(14, 0x7FFFFFFF); }), E::BadHeader},
        {"OS/2 core header", Bent([](BmpBuilder& b) { b.HeaderSize(12); }), E::Unsupported},
        {"OS/2 v2 header", Bent([](BmpBuilder& b) { b.HeaderSize(64); }), E::Unsupported},
        {"8 bits", Bent([](BmpBuilder& b) { b.BitCount(8); }), E::Unsupported},
        {"16 bits", Bent([](BmpBuilder& b) { b.BitCount(16); }), E::Unsupported},
        {"32 bits", Bent([](BmpBuilder& b) { b.BitCount(32); }), E::Unsupported},
        {"RLE8", Bent([](BmpBuilder& b) { b.Compression(1); }), E::Unsupported},
        {"bit fields", Bent([](BmpBuilder& b) { b.HeaderSize(56).Compression(3); }),
         E::Unsupported},
        {"JPEG", Bent([](BmpBuilder& b) { b.Compression(4); }), E::Unsupported},
        {"planes 0", Bent([](BmpBuilder& b) { b.Planes(0); }), E::BadHeader},
        {"planes 2", Bent([](BmpBuilder& b) { b.Planes(2); }), E::BadHeader},
        {"width 0", Bent([](BmpBuilder& b) { b.FieldWidth(0); }), E::BadHeader},
        {"width -3", Bent([](BmpBuilder& b) { b.FieldWidth(-3); }), E::BadHeader},
        {"height 0", Bent([](BmpBuilder& b) { b.FieldHeight(0); }), E::BadHeader},
        {"height INT_MIN", Bent([](BmpBuilder& b) { b.FieldHeight(INT_MIN); }), E::BadHeader},
        {"width over the side cap",
         Bent([](BmpBuilder& b) { b.FieldWidth(kMaxPictureSide + 1).FieldHeight(1); }), E::TooLarge,
         -1, -1},
        {"top-down height over the side cap",
         Bent([](BmpBuilder& b) { b.FieldWidth(1).FieldHeight(-kMaxPictureSide - 1); }),
         E::TooLarge, -1, -1},
        {"over the pixel cap", Bent([](BmpBuilder& b) { b.FieldWidth(8193).FieldHeight(8192); }),
         E::TooLarge, -1, -1},
        {"huge width and height",
         Bent([](BmpBuilder& b) { b.FieldWidth(INT_MAX).FieldHeight(-INT_MAX); }), E::TooLarge, -1,
         -1},
        // Within the cap, but 200 MB of pixels are missing: refused before anything is allocated.
        {"at the pixel cap in a tiny file",
         Bent([](BmpBuilder& b) { b.FieldWidth(8192).FieldHeight(8192); }), E::Truncated, -1, -1},
        {"other width than expected", Bent([](BmpBuilder&) {}), E::SizeMismatch, 4, 2},
        {"other height than expected", Bent([](BmpBuilder&) {}), E::SizeMismatch, 3, 1},
        {"offset inside the headers", Bent([](BmpBuilder& b) { b.OffBits(53); }), E::BadOffset},
        {"offset inside a long header", Bent([](BmpBuilder& b) { b.HeaderSize(124).OffBits(54); }),
         E::BadOffset},
        {"offset beyond the file", Bent([](BmpBuilder& b) { b.OffBits(1000); }), E::BadOffset},
        {"offset far beyond the file", Bent([](BmpBuilder& b) { b.OffBits(0xFFFFFFFF); }),
         E::BadOffset},
        {"offset at the end of the file", Bent([](BmpBuilder& b) { b.OffBits(54 + 24); }),
         E::Truncated},
        {"no pixel data", Bent([](BmpBuilder& b) { b.DropTail(24); }), E::Truncated},
        {"last pixel cut", Bent([](BmpBuilder& b) { b.DropTail(4); }), E::Truncated},
        {"gap swallows the pixels", Bent([](BmpBuilder& b) { b.Gap(20).DropTail(20); }),
         E::Truncated},
    };
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, ReaderRefusesAndLeavesItsOutputAlone) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    const std::string path = c.make(dir);
    // The output starts with a size and colour that no case uses, so anything written before the
    // refusal shows.
    Picture out = MakePicture(2, 2, 0x123456);
    EXPECT_EQ(ReadBmp24(path, out, c.expectWidth, c.expectHeight), c.expected);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.pixels, MakePicture(2, 2, 0x123456).pixels);
}

TEST_P(RefusalTest, EngineKeepsThePreviousPictureAndReportsTheRefusal) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    CMatchEngine engine;
    // The first load gets a host of its own, so that the recording host below sees the refused
    // load alone.
    SilentHost silent;
    const Picture previous = DistinctPicture(7, 5);
    ASSERT_TRUE(
        LoadBmpFile1(engine, BmpBuilder(previous).WriteTo(dir.File("prev.bmp")), 7, 5, silent));
    // Comparing the pointer later shows that the array itself was kept, not replaced by an equal
    // copy; code that holds the pointer stays valid after a refused load.
    COLORREF* const array = engine.m_pPixels1;

    const std::string path = c.make(dir);
    RecordingHost host;
    EXPECT_FALSE(LoadBmpFile1(engine, path, c.expectWidth, c.expectHeight, host));

    EXPECT_EQ(engine.m_pPixels1, array);
    EXPECT_EQ(engine.m_nWidth1, 7);
    EXPECT_EQ(engine.m_nHeight1, 5);
    EXPECT_EQ(EnginePicture1(engine).pixels, previous.pixels);
    EXPECT_EQ(engine.m_pPixels2, nullptr);

    // A file that cannot be opened and one that is not a bitmap have fixed texts, and the latter
    // uses the plain kind of message. For every other error DialogText supplies the text, so this
    // checks that the right error is reported, not its wording.
    std::string expected;
    if (c.expected == BmpReadError::CannotOpen) {
        expected = "AppMessage(ファイルが開けません\n)";
    } else if (c.expected == BmpReadError::NotBitmap) {
        expected = "PlainMessage(This is not a bitmap file)";
    } else {
        expected = "AppMessage(" + DialogText(c.expected) + ")";
    }
    // The whole log is compared, so a second message fails as well.
    EXPECT_EQ(host.Log(), std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(Files, RefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "width -3" becomes "width__3". Two cases must not become
                             // equal this way, since test names have to be unique.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast matters because std::isalnum is undefined for a
                                 // negative char.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(CMatchEngine, StartsWithNoPicturesAndTheDefaultSettings) {
    const CMatchEngine e;
    EXPECT_EQ(e.m_nMaxHits, 100);
    EXPECT_EQ(e.m_nHitCount, 0);
    EXPECT_EQ(e.m_pPixels1, nullptr);
    EXPECT_EQ(e.m_pPixels2, nullptr);
    EXPECT_EQ(e.m_pHits, nullptr);
    for (std::int32_t v : {e.m_nWidth1, e.m_nHeight1, e.m_nWidth2, e.m_nHeight2, e.m_nExclR,
                           e.m_nExclG, e.m_nExclB, e.m_nMinPixels, e.m_bUseExclColor, e.m_bUseRange,
                           e.m_bUseMinPixels, e.m_bExcludeFull, e.m_bLoaded1, e.m_bLoaded2}) {
        EXPECT_EQ(v, 0);
    }
    for (const RECT& r : {e.m_rcRange1, e.m_rcRange2}) {
        // The OR of the four sides is zero only when each side is zero, so one comparison covers
        // the rectangle.
        EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    }
    EXPECT_EQ(e.ExclColor(), 0u);
}

TEST(CMatchEngine, EachLoadReplacesOnlyItsOwnPicture) {
    TempDir dir;
    CMatchEngine engine;
    RecordingHost host;
    // All three pictures differ in size, so a width or height stored for the wrong picture shows.
    // Picture 2 is written top-down to take the other row order through the engine.
    const Picture a = DistinctPicture(4, 3);
    const Picture b = DistinctPicture(2, 6);
    const Picture c = MakePicture(5, 1, PackColor(9, 8, 7));
    ASSERT_TRUE(LoadBmpFile1(engine, BmpBuilder(a).WriteTo(dir.File("a.bmp")), 4, 3, host));
    ASSERT_TRUE(
        LoadBmpFile2(engine, BmpBuilder(b).TopDown(true).WriteTo(dir.File("b.bmp")), 2, 6, host));
    EXPECT_EQ(EnginePicture1(engine).pixels, a.pixels);
    EXPECT_EQ(EnginePicture2(engine).pixels, b.pixels);
    COLORREF* const array2 = engine.m_pPixels2;

    ASSERT_TRUE(LoadBmpFile1(engine, BmpBuilder(c).WriteTo(dir.File("c.bmp")), 5, 1, host));
    EXPECT_EQ(engine.m_nWidth1, 5);
    EXPECT_EQ(engine.m_nHeight1, 1);
    EXPECT_EQ(EnginePicture1(engine).pixels, c.pixels);
    // The same pointer as before the third load: replacing picture 1 must not move or reallocate
    // picture 2.
    EXPECT_EQ(engine.m_pPixels2, array2);
    EXPECT_EQ(engine.m_nWidth2, 2);
    EXPECT_EQ(engine.m_nHeight2, 6);

    // A refused picture 2 leaves picture 2 as it was, and picture 1 too.
    EXPECT_FALSE(LoadBmpFile2(engine, dir.File("c.bmp"), 2, 6, host));
    EXPECT_EQ(engine.m_pPixels2, array2);
    EXPECT_EQ(EnginePicture1(engine).pixels, c.pixels);
    // This host also served the three good loads, so the single entry proves that a successful
    // load sends no message.
    EXPECT_EQ(host.Log(), std::vector<std::string>{"AppMessage(画像サイズが一致しません)"});
}

// Unlike the refusal cases, there is no earlier picture to keep: the pointer stays null and the
// sizes stay 0, so no size is left without an array behind it.
TEST(CMatchEngine, AFailedFirstLoadLeavesNoPicture) {
    TempDir dir;
    CMatchEngine engine;
    RecordingHost host;
    EXPECT_FALSE(LoadBmpFile2(engine, dir.File("none.bmp"), 3, 3, host));
    EXPECT_EQ(engine.m_pPixels2, nullptr);
    EXPECT_EQ(engine.m_nWidth2, 0);
    EXPECT_EQ(engine.m_nHeight2, 0);
}

}  // namespace
}  // namespace twinseam_test
