// Reading uncompressed 24-bit BMP files into pixel arrays, with every header field checked.
#include "core/bmp_reader.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "core/bmp_header.h"

namespace {

// A file opened by path, closed on every way out.
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path) : fp_(std::fopen(path.c_str(), "rb")) {
        if (fp_ != nullptr) {
            length_ = MeasureLength();
        }
    }
    ~FileSource() override {
        if (fp_ != nullptr) {
            std::fclose(fp_);
        }
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool IsOpen() const { return fp_ != nullptr; }

    std::size_t Read(void* buffer, std::size_t n) override { return std::fread(buffer, 1, n, fp_); }
    bool Skip(std::uint64_t count) override {
        return count <= LONG_MAX && std::fseek(fp_, static_cast<long>(count), SEEK_CUR) == 0;
    }
    bool Failed() const override { return std::ferror(fp_) != 0; }
    std::int64_t Length() const override { return length_; }

private:
    // The file's length in bytes, or -1 when the stream cannot tell; leaves the position at 0.
    std::int64_t MeasureLength() {
        if (std::fseek(fp_, 0, SEEK_END) != 0) {
            return -1;
        }
        const long length = std::ftell(fp_);
        if (std::fseek(fp_, 0, SEEK_SET) != 0) {
            return -1;
        }
        return length;
    }

    std::FILE* fp_;
    std::int64_t length_ = -1;
};

// Reads exactly n bytes; false on a short read.
bool ReadExactly(ByteSource& source, void* buffer, std::size_t n) {
    return source.Read(buffer, n) == n;
}

// Where the reader puts the pixels: asked once for width * height values, after every header
// check has passed.
template <typename Allocate>
BmpReadError ReadPixels(ByteSource& file, std::int32_t expectWidth, std::int32_t expectHeight,
                        std::int32_t& width, std::int32_t& height, Allocate allocate) {
    const std::int64_t fileLength = file.Length();

    unsigned char fileHeader[kBmpFileHeaderSize];
    const std::size_t got = file.Read(fileHeader, sizeof fileHeader);
    if (got < 2 && file.Failed()) {
        return BmpReadError::CannotOpen;  // a folder, or a device that cannot be read
    }
    if (got < 2 || Le16(fileHeader) != 0x4D42) {
        return BmpReadError::NotBitmap;
    }
    if (got < sizeof fileHeader) {
        return BmpReadError::Truncated;
    }
    const std::int64_t offBits = Le32(fileHeader + 10);

    unsigned char info[124];
    if (!ReadExactly(file, info, 4)) {
        return BmpReadError::Truncated;
    }
    const std::uint32_t infoSize = Le32(info);
    if (const BmpReadError error = CheckBmpInfoSize(infoSize); error != BmpReadError::None) {
        return error;
    }
    if (!ReadExactly(file, info + 4, infoSize - 4)) {
        return BmpReadError::Truncated;
    }
    const std::int32_t fileWidth = static_cast<std::int32_t>(Le32(info + 4));
    const std::int32_t fileHeight = static_cast<std::int32_t>(Le32(info + 8));
    const std::uint16_t planes = Le16(info + 12);
    const std::uint16_t bitCount = Le16(info + 14);
    const std::uint32_t compression = Le32(info + 16);

    BmpSize size;
    if (const BmpReadError error =
            CheckBmpSize(planes, fileWidth, fileHeight, bitCount == 24 && compression == 0, size);
        error != BmpReadError::None) {
        return error;
    }
    const bool topDown = size.topDown;
    const std::int64_t w = size.width;
    const std::int64_t h = size.height;
    if ((expectWidth >= 0 && w != expectWidth) || (expectHeight >= 0 && h != expectHeight)) {
        return BmpReadError::SizeMismatch;
    }
    const std::int64_t headersEnd = std::int64_t{kBmpFileHeaderSize} + infoSize;
    if (offBits < headersEnd || (fileLength >= 0 && offBits > fileLength)) {
        return BmpReadError::BadOffset;
    }
    // Every pixel byte must be present; only the padding after the last row may be missing.
    const std::int64_t stride = (w * 3 + 3) / 4 * 4;
    const std::int64_t rowBytes = w * 3;
    if (fileLength >= 0 && offBits + stride * (h - 1) + rowBytes > fileLength) {
        return BmpReadError::Truncated;
    }
    const std::int64_t gap = offBits - headersEnd;
    if (gap > LONG_MAX) {
        return BmpReadError::BadOffset;
    }
    if (gap > 0 && !file.Skip(static_cast<std::uint64_t>(gap))) {
        return BmpReadError::Truncated;
    }

    COLORREF* pixels = allocate(static_cast<std::size_t>(w * h));
    if (pixels == nullptr) {
        return BmpReadError::OutOfMemory;
    }
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[stride]);
    if (!row) {
        return BmpReadError::OutOfMemory;
    }
    for (std::int64_t i = 0; i < h; ++i) {
        if (!ReadExactly(file, row.get(),
                         static_cast<std::size_t>(i + 1 < h ? stride : rowBytes))) {
            return BmpReadError::Truncated;
        }
        COLORREF* out = pixels + (topDown ? i : h - 1 - i) * w;
        const unsigned char* in = row.get();
        for (std::int64_t j = 0; j < w; ++j, in += 3) {
            out[j] = static_cast<COLORREF>(in[2]) | (static_cast<COLORREF>(in[1]) << 8) |
                     (static_cast<COLORREF>(in[0]) << 16);
        }
    }
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return BmpReadError::None;
}

}  // namespace

BmpReadError CheckBmpInfoSize(std::uint32_t infoSize) {
    switch (infoSize) {
        case 40:
        case 52:
        case 56:
        case 108:
        case 124:
            return BmpReadError::None;
        case 12:
        case 16:
        case 64:
            return BmpReadError::Unsupported;
        default:
            return BmpReadError::BadHeader;
    }
}

BmpReadError CheckBmpSize(std::uint16_t planes, std::int32_t fileWidth, std::int32_t fileHeight,
                          bool formatRead, BmpSize& size) {
    if (planes != 1 || fileWidth <= 0 || fileHeight == 0 || fileHeight == INT_MIN) {
        return BmpReadError::BadHeader;
    }
    if (!formatRead) {
        return BmpReadError::Unsupported;
    }
    const bool topDown = fileHeight < 0;
    const std::int64_t w = fileWidth;
    const std::int64_t h = topDown ? -std::int64_t{fileHeight} : std::int64_t{fileHeight};
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) {
        return BmpReadError::TooLarge;
    }
    size = BmpSize{w, h, topDown};
    return BmpReadError::None;
}

BmpReadError ReadBmp24(ByteSource& source, Picture& out, std::int32_t expectWidth,
                       std::int32_t expectHeight) {
    Picture picture;
    const BmpReadError error =
        ReadPixels(source, expectWidth, expectHeight, picture.width, picture.height,
                   [&picture](std::size_t count) -> COLORREF* {
                       try {
                           picture.pixels.resize(count);
                       } catch (const std::bad_alloc&) {
                           return nullptr;
                       } catch (const std::length_error&) {
                           return nullptr;
                       }
                       return picture.pixels.data();
                   });
    if (error == BmpReadError::None) {
        out = std::move(picture);
    }
    return error;
}

BmpReadError ReadBmp24(const std::string& path, Picture& out, std::int32_t expectWidth,
                       std::int32_t expectHeight) {
    FileSource file(path);
    if (!file.IsOpen()) {
        return BmpReadError::CannotOpen;
    }
    return ReadBmp24(file, out, expectWidth, expectHeight);
}

BmpReadError ReadBmp24Array(const std::string& path, std::unique_ptr<COLORREF[]>& pixels,
                            std::int32_t& width, std::int32_t& height, std::int32_t expectWidth,
                            std::int32_t expectHeight) {
    std::unique_ptr<COLORREF[]> array;
    std::int32_t w = 0;
    std::int32_t h = 0;
    FileSource file(path);
    if (!file.IsOpen()) {
        return BmpReadError::CannotOpen;
    }
    const BmpReadError error =
        ReadPixels(file, expectWidth, expectHeight, w, h, [&array](std::size_t count) {
            array.reset(new (std::nothrow) COLORREF[count]);
            return array.get();
        });
    if (error == BmpReadError::None) {
        pixels = std::move(array);
        width = w;
        height = h;
    }
    return error;
}

std::string BmpReadErrorText(BmpReadError error) {
    switch (error) {
        case BmpReadError::None:
            return {};
        case BmpReadError::CannotOpen:
            return "ファイルが開けません";
        case BmpReadError::NotBitmap:
            return "This is not a bitmap file";
        case BmpReadError::BadHeader:
            return "ビットマップのヘッダが不正です";
        case BmpReadError::Unsupported:
            return "24ビット非圧縮のビットマップではありません";
        case BmpReadError::BadOffset:
            return "画素データの位置が不正です";
        case BmpReadError::SizeMismatch:
            return "画像サイズが一致しません";
        case BmpReadError::TooLarge:
            return "画像サイズが大きすぎます（上限 一辺" + std::to_string(kMaxPictureSide) +
                   "ピクセル、合計" + std::to_string(kMaxPicturePixels) + "ピクセル）";
        case BmpReadError::Truncated:
            return "ファイルが途中で切れています";
        case BmpReadError::OutOfMemory:
            return "メモリが足りません";
    }
    return {};
}
