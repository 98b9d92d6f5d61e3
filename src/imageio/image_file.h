// Reading PNG and BMP pictures into pixel arrays with their coverage, and writing them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/pixel_vector.h"
#include "core/types.h"

// A picture as the readers deliver it. Pixels are the core's COLORREF, row-major, top row first.
struct Image {
    std::int32_t width = 0, height = 0;
    PixelVector pixels;
    // Empty: every pixel opaque. Else each pixel's alpha, 1 byte a pixel; 0: not covered.
    std::vector<std::uint8_t> cover;
};

enum class ImageFormat { Unknown, Bmp, Png };

struct ImageInfo {
    ImageFormat format = ImageFormat::Unknown;
    std::int32_t width = 0, height = 0;
};

// Why a picture was refused; the texts say the same, code lets a program tell the cases apart.
enum class ImageErrorCode {
    None,
    CannotOpen,     // missing, not readable, not a regular file
    ReadFailed,     // the system reported an error while reading
    UnknownFormat,  // neither PNG nor BMP
    TooLarge,       // over kMaxPictureSide / kMaxPicturePixels
    Truncated,      // the data ends too early
    OutOfMemory,
    BadHeader,     // BMP: header size, planes, width or height unusable
    BadOffset,     // BMP: the pixel data's offset is impossible
    Unsupported,   // a BMP kind this reader does not read (RLE, 16 bits, OS/2 headers, ...)
    BadPalette,    // the colour table is missing or does not fit
    PaletteIndex,  // a pixel names a colour that the palette lacks
    BadMasks,      // BMP: colour masks missing, overlapping or not contiguous
    Corrupt,       // PNG: damaged data (checksum, compression, chunk layout)
};

// A refusal says why, in English (for twinseam-join) and in Japanese (for the GUI).
struct ImageError {
    bool ok() const { return english.empty(); }
    std::string english;
    std::string japanese;
    ImageErrorCode code = ImageErrorCode::None;
};

// Reads only as far as the picture's size: no pixel is decoded.
ImageError ReadImageInfo(const std::string& path, ImageInfo& info);
// Decodes the file once. On a refusal out is left untouched.
ImageError ReadImageFile(const std::string& path, Image& out);
// Decodes a stream that may not seek (standard input), reading it once from its position.
ImageError ReadImageStream(std::FILE* fp, Image& out);
// Decodes size bytes of memory.
ImageError ReadImageMemory(const std::uint8_t* data, std::size_t size, Image& out);

// Chooses the format from the name's ending (.png / .bmp, any case); else Unknown.
ImageFormat FormatForName(const std::string& path);

// Writes width*height pixels; with cover non-null and alpha true, as RGBA: uncovered pixels
// fully transparent, a covered pixel of alpha 255 less its bits 24-31 (0 for an opaque pixel).
// Else as RGB. Returns false on any failed write.
bool WritePng(std::FILE* fp, std::int32_t w, std::int32_t h, const COLORREF* px,
              const std::uint8_t* cover = nullptr, bool alpha = false);
// Writes w x h pixels as a bottom-up 24-bit BMP. Returns true only when every write succeeded
// and the stream was flushed.
bool WriteBmp24(std::FILE* fp, std::int32_t w, std::int32_t h, const COLORREF* px);
inline bool WriteBmp(std::FILE* fp, std::int32_t w, std::int32_t h, const COLORREF* px) {
    return WriteBmp24(fp, w, h, px);
}
