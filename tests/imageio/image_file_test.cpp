// Where pictures come from: files opened without blocking, streams that cannot seek, the
// header-only size query, and the format told by content and by name.
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/bmp_reader.h"
#include "helpers/picture_fixtures.h"
#include "imageio/bmp_files.h"
#include "imageio/image_file.h"
#include "imageio/png_files.h"

namespace twinseam_test {
namespace {

// A 5 x 4 RGBA PNG with one transparent pixel.
std::vector<std::uint8_t> SmallPng() {
    PngSpec spec;
    spec.colourType = 6;
    spec.width = 5;
    spec.height = 4;
    for (int i = 0; i < 5 * 4; ++i) {
        // Red counts up with i, so a misplaced pixel shows. The transparent one is i = 6, which is
        // row 1, column 1.
        spec.samples.insert(spec.samples.end(), {static_cast<std::uint16_t>(i), 7, 9,
                                                 static_cast<std::uint16_t>(i == 6 ? 0 : 255)});
    }
    return EncodePng(spec);
}

// An 8-bit 5 x 4 BMP whose pixels start well after its colour table.
std::vector<std::uint8_t> SmallBmp(std::uint32_t lastIndex = 1) {
    BmpSpec spec;
    spec.width = 5;
    spec.height = 4;
    spec.palette = {0x102030, 0x405060};
    spec.values.assign(20, 0);
    // This is the bottom right pixel. The palette has entries 0 and 1 only, so a larger lastIndex
    // makes a file whose header is sound and whose pixel data is not.
    spec.values.back() = lastIndex;
    // The palette ends at 14 + 40 + 8 = 62 and the pixels start at 5062, so a reader that cannot
    // seek has to consume 5000 bytes in between.
    spec.offBits = 14 + 40 + 8 + 5000;
    return EncodeBmp(spec);
}

// Supplies the expected picture for the other ways of reading. A failed read is recorded but does
// not stop the calling test.
Image FromMemory(const std::vector<std::uint8_t>& bytes) {
    Image image;
    const ImageError error = ReadImageMemory(bytes.data(), bytes.size(), image);
    EXPECT_TRUE(error.ok()) << error.message;
    return image;
}

// Reads bytes through a pipe, as from standard input: no length, no seeking.
ImageError ReadThroughPipe(const std::vector<std::uint8_t>& bytes, Image& out) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    // The writing needs its own thread: a pipe holds a limited amount, and filling it before
    // anyone reads would block for good. The lambda refers to bytes, which is valid because the
    // thread is joined before this function returns.
    std::thread writer([&bytes, fd = fds[1]] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // write may accept only part of the data, so the loop continues from done. On an error
            // it gives up, and the reader sees the stream end early once fd is closed.
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    std::FILE* fp = ::fdopen(fds[0], "rb");
    const ImageError error = ReadImageStream(fp, out);
    // This also closes fds[0], which fdopen took over. It has to come before the join: if the
    // reader stopped early, a writer blocked on a full pipe would otherwise never return.
    std::fclose(fp);
    writer.join();
    return error;
}

TEST(ReadImageStream, APipeReadsAsMemoryDoes) {
    BmpBuilder bmp24(DistinctPicture(6, 3));
    bmp24.Gap(3000);
    for (const std::vector<std::uint8_t>& bytes : {SmallPng(), SmallBmp(), bmp24.Bytes()}) {
        const Image expected = FromMemory(bytes);
        Image image;
        const ImageError error = ReadThroughPipe(bytes, image);
        ASSERT_TRUE(error.ok()) << error.message;
        EXPECT_EQ(image.pixels, expected.pixels);
        EXPECT_EQ(image.cover, expected.cover);
    }
}

TEST(ReadImageStream, ACutPipeIsRefusedAsCut) {
    for (std::vector<std::uint8_t> bytes : {SmallPng(), SmallBmp()}) {
        // A BMP row here is 5 index bytes and 3 of padding, so 4 bytes reach the last index of the
        // last stored row. In the PNG they are the CRC of the closing IEND chunk.
        bytes.resize(bytes.size() - 4);  // the BMP loses a pixel byte, not just padding
        Image image;
        EXPECT_EQ(ReadThroughPipe(bytes, image).code, ImageErrorCode::Truncated);
    }
}

TEST(ReadImageFile, ReadsWhatMemoryReadsAndTheInfoGivesTheSizeAlone) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ImageFormat format;
    };
    // Every picture is 5 x 4, which the size checks in the loop rely on.
    const std::vector<Case> cases = {
        {"a.png", SmallPng(), ImageFormat::Png},
        {"b.bmp", SmallBmp(), ImageFormat::Bmp},
        {"c.bmp", BmpBuilder(DistinctPicture(5, 4)).Bytes(), ImageFormat::Bmp},
        // Named for the other format: the content decides.
        {"d.bmp", SmallPng(), ImageFormat::Png}};
    for (const Case& c : cases) {
        WriteFileBytes(dir.File(c.name), c.bytes);
        Image image;
        const ImageError error = ReadImageFile(dir.File(c.name), image);
        ASSERT_TRUE(error.ok()) << c.name << ": " << error.message;
        EXPECT_EQ(image.pixels, FromMemory(c.bytes).pixels) << c.name;
        ImageInfo info;
        ASSERT_TRUE(ReadImageInfo(dir.File(c.name), info).ok()) << c.name;
        EXPECT_EQ(info.format, c.format) << c.name;
        EXPECT_EQ(info.width, 5) << c.name;
        EXPECT_EQ(info.height, 4) << c.name;
    }
}

TEST(ReadImageInfo, DecodesNoPixel) {
    TempDir dir;
    // A BMP pixel outside its palette, and a PNG whose image data does not inflate.
    WriteFileBytes(dir.File("index.bmp"), SmallBmp(7));
    std::vector<std::uint8_t> png = SmallPng();
    // Offset 2 skips the two-byte zlib header, so the damage falls on the compressed data itself.
    // PatchChunk renews the CRC, so the full read cannot fail merely on a checksum.
    PatchChunk(png, "IDAT", 2, {0xFF, 0xFF, 0xFF, 0xFF});
    WriteFileBytes(dir.File("inflate.png"), png);
    for (const char* name : {"index.bmp", "inflate.png"}) {
        ImageInfo info;
        EXPECT_TRUE(ReadImageInfo(dir.File(name), info).ok()) << name;
        EXPECT_EQ(info.width, 5) << name;
        Image image;
        EXPECT_FALSE(ReadImageFile(dir.File(name), image).ok()) << name;
    }
    // What the header alone shows is refused as the full read refuses it.
    PatchChunk(png, "IHDR", 0, {0, 0, 0x80, 0});
    // IHDR begins with the big-endian width, which is now 0x8000 = 32768, one more than the widest
    // picture the writer tests read back.
    WriteFileBytes(dir.File("wide.png"), png);
    ImageInfo info;
    EXPECT_EQ(ReadImageInfo(dir.File("wide.png"), info).code, ImageErrorCode::TooLarge);
    // A refused query must not leave the rejected width behind.
    EXPECT_EQ(info.width, 0);
}

TEST(ReadImageFile, RefusesWhatIsNoPictureFileWithoutBlocking) {
    TempDir dir;
    // Opening a FIFO for reading normally waits until someone opens it for writing, and here
    // nobody does.
    ASSERT_EQ(::mkfifo(dir.File("fifo.png").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder.bmp");
    for (const char* name : {"missing.png", "fifo.png", "folder.bmp"}) {
        const auto start = std::chrono::steady_clock::now();
        Image image;
        const ImageError error = ReadImageFile(dir.File(name), image);
        ImageInfo info;
        const ImageError infoError = ReadImageInfo(dir.File(name), info);
        EXPECT_EQ(error.code, ImageErrorCode::CannotOpen) << name;
        EXPECT_EQ(infoError.code, ImageErrorCode::CannotOpen) << name;
        EXPECT_NE(error.message.find(": "), std::string::npos) << error.message;  // says why
        EXPECT_NE(error.openError, FileErrorCode::None) << name;
        // The limit catches a slow refusal. An open that blocked for good would hang the test
        // before reaching this line.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
    }
}

TEST(ReadImageFile, ContentOfNeitherFormatIsRefusedKeepingTheOldBitmapMessage) {
    TempDir dir;
    // Both text files hold the same bytes, so only the name can account for the difference: the
    // .bmp one reports NotBitmap as well, the .png one leaves bmpError at None.
    WriteFileBytes(dir.File("text.bmp"), {'h', 'e', 'l', 'l', 'o'});
    WriteFileBytes(dir.File("text.png"), {'h', 'e', 'l', 'l', 'o'});
    WriteFileBytes(dir.File("empty.png"), {});
    Image image;
    const ImageError bmp = ReadImageFile(dir.File("text.bmp"), image);
    EXPECT_EQ(bmp.code, ImageErrorCode::UnknownFormat);
    EXPECT_EQ(bmp.bmpError, BmpReadError::NotBitmap);
    for (const char* name : {"text.png", "empty.png"}) {
        const ImageError png = ReadImageFile(dir.File(name), image);
        EXPECT_EQ(png.code, ImageErrorCode::UnknownFormat) << name;
        EXPECT_EQ(png.message, "not a PNG or BMP file") << name;
        EXPECT_EQ(png.bmpError, BmpReadError::None) << name;
    }
}

TEST(FormatForName, GoesByTheEndingInAnyCase) {
    EXPECT_EQ(FormatForName("a.png"), ImageFormat::Png);
    EXPECT_EQ(FormatForName("dir.bmp/A.PnG"), ImageFormat::Png);
    EXPECT_EQ(FormatForName("x.BMP"), ImageFormat::Bmp);
    EXPECT_EQ(FormatForName(".bmp"), ImageFormat::Bmp);
    // The dot is part of the ending, so "png", "bmp" and "a_png" do not count although ".bmp"
    // alone does. Only the last ending matters, as "a.png.txt" shows.
    for (const char* name : {"", "png", "a.png.txt", "a.jpg", "a_png", "bmp"}) {
        EXPECT_EQ(FormatForName(name), ImageFormat::Unknown) << name;
    }
}

}  // namespace
}  // namespace twinseam_test
