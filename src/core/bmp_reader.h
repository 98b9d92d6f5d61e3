// Reading uncompressed 24-bit BMP files into pixel arrays (top row first).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/byte_source.h"
#include "core/pixel_vector.h"
#include "core/types.h"

// The largest picture the reader accepts: each side at most kMaxPictureSide pixels and at most
// kMaxPicturePixels pixels in all.
inline constexpr std::int32_t kMaxPictureSide = 32767;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 26;

// Why the reader refused a file; the layers that show it put it into words.
enum class BmpReadError {
    None,
    CannotOpen,    // the file cannot be opened or read
    NotBitmap,     // it does not start with "BM"
    BadHeader,     // header size, planes, width or height unusable
    Unsupported,   // another bit depth or a compression
    BadOffset,     // bfOffBits before the end of the headers or beyond the file
    SizeMismatch,  // the file's size differs from the size the caller expects
    TooLarge,      // over the size cap
    Truncated,     // the pixel data is cut short
    OutOfMemory,
};

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelVector pixels;  // width * height values, row-major, top row first
};

// Reads an uncompressed 24-bit BMP file from source, whose next byte is the file's first. On
// success fills out and returns None; otherwise leaves out untouched. With expectWidth and
// expectHeight >= 0 a file of another size is refused with SizeMismatch. A source of unknown
// length is read to the end of the pixel data, never beyond it.
BmpReadError ReadBmp24(ByteSource& source, Picture& out, std::int32_t expectWidth = -1,
                       std::int32_t expectHeight = -1);

// Reads like ReadBmp24, straight into an array allocated with new[], so that no second copy
// is ever held. On success pixels owns width * height values; otherwise all three are untouched.
BmpReadError ReadBmp24Array(ByteSource& source, std::unique_ptr<COLORREF[]>& pixels,
                            std::int32_t& width, std::int32_t& height,
                            std::int32_t expectWidth = -1, std::int32_t expectHeight = -1);
