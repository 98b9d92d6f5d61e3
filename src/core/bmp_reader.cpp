// Reading uncompressed 24-bit BMP files into pixel arrays, with every header field checked.
#include "core/bmp_reader.h"

#include <memory>
#include <new>

#include "core/bmp_header.h"

namespace {

// Reads exactly n bytes; false on a short read.
bool ReadExactly(ByteSource& source, void* buffer, std::size_t n) {
    return source.Read(buffer, n) == n;
}

// Reads the w x h pixels of 24-bit rows, the file at the first of them, into pixels; every row
// holds its padding but the last, which may end with its pixels.
BmpReadError ReadRows(ByteSource& file, COLORREF* pixels, std::int64_t w, std::int64_t h,
                      bool topDown) {
    const std::int64_t stride = BmpStride(24, w);
    const std::int64_t rowBytes = BmpRowBytes(24, w);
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
    return BmpReadError::None;
}

// Where the reader puts the pixels: asked once for width * height values, after every header
// check has passed.
template <typename Allocate>
BmpReadError ReadPixels(ByteSource& file, std::int32_t expectWidth, std::int32_t expectHeight,
                        std::int32_t& width, std::int32_t& height, Allocate allocate) {
    const std::int64_t fileLength = file.Length();

    BmpHeaders headers;
    if (const BmpReadError error = ReadBmpHeaders(file, headers); error != BmpReadError::None) {
        return error;
    }
    // The engine reads the Windows layouts only: the OS/2 ones are bitmaps, but not its kind.
    if (headers.layout != BmpLayout::Windows) {
        return BmpReadError::Unsupported;
    }
    BmpSize size;
    const bool formatRead = headers.bitCount == 24 && headers.compression == kBiRgb;
    if (const BmpReadError error = CheckBmpSize(headers, formatRead, size);
        error != BmpReadError::None) {
        return error;
    }
    const bool topDown = size.topDown;
    const std::int64_t w = size.width;
    const std::int64_t h = size.height;
    if ((expectWidth >= 0 && w != expectWidth) || (expectHeight >= 0 && h != expectHeight)) {
        return BmpReadError::SizeMismatch;
    }
    const std::int64_t offBits = headers.offBits;
    const std::int64_t headersEnd = headers.HeadersEnd();
    if (offBits < headersEnd || (fileLength >= 0 && offBits > fileLength)) {
        return BmpReadError::BadOffset;
    }
    // Every pixel byte must be present; only the padding after the last row may be missing.
    const std::int64_t stride = BmpStride(24, w);
    const std::int64_t rowBytes = BmpRowBytes(24, w);
    if (fileLength >= 0 && offBits + stride * (h - 1) + rowBytes > fileLength) {
        return BmpReadError::Truncated;
    }
    const std::int64_t gap = offBits - headersEnd;
    if (gap > 0 && !file.Skip(static_cast<std::uint64_t>(gap))) {
        return BmpReadError::Truncated;
    }

    COLORREF* pixels = allocate(static_cast<std::size_t>(w * h));
    if (pixels == nullptr) {
        return BmpReadError::OutOfMemory;
    }
    if (const BmpReadError error = ReadRows(file, pixels, w, h, topDown);
        error != BmpReadError::None) {
        return error;
    }
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return BmpReadError::None;
}

}  // namespace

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

BmpReadError ReadBmp24Array(ByteSource& source, std::unique_ptr<COLORREF[]>& pixels,
                            std::int32_t& width, std::int32_t& height, std::int32_t expectWidth,
                            std::int32_t expectHeight) {
    std::unique_ptr<COLORREF[]> array;
    std::int32_t w = 0;
    std::int32_t h = 0;
    const BmpReadError error =
        ReadPixels(source, expectWidth, expectHeight, w, h, [&array](std::size_t count) {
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
