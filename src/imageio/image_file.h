// Reading PNG and BMP pictures into pixel arrays with their coverage, and writing them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bmp_reader.h"
#include "core/pixel_vector.h"
#include "core/types.h"
#include "fileio/file_error.h"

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

// Why a picture was refused, so that a program can tell the cases apart.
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

// What makes a BMP one that the readers do not read; the number it carries, where it has one,
// is the file's compression or its bits per pixel.
enum class BmpFeature {
    None,
    RleCompression,
    HuffmanCompression,
    JpegCompression,
    PngCompression,
    OtherCompression,  // number: the compression
    MasksWithDepth,    // colour masks with number bits per pixel
    Os2Depth,          // number bits per pixel in an OS/2 header
    Depth,             // number bits per pixel
};

// A refusal: its code, the English message that says it ("unsupported kind of BMP: RLE
// compression"), and the detail that the message holds, for a program that words it itself.
struct ImageError {
    bool ok() const { return code == ImageErrorCode::None; }

    ImageErrorCode code = ImageErrorCode::None;
    std::string message;
    // CannotOpen: what the system said.
    FileErrorCode openError = FileErrorCode::None;
    // Unsupported: what the BMP uses, and its number.
    BmpFeature feature = BmpFeature::None;
    std::uint32_t featureNumber = 0;
    // The refusal of the core's BMP checks that this one stands for: of the headers, of an
    // uncompressed 24-bit file, or NotBitmap for a file named .bmp that holds no picture.
    // Else None.
    BmpReadError bmpError = BmpReadError::None;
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
