// The format decoders behind image_file.h, and the refusals they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bmp_reader.h"
#include "core/byte_source.h"
#include "imageio/image_file.h"

namespace imageio_detail {

// A refusal for code; detail, where given, follows its message (the library's words for
// Corrupt, the system's for CannotOpen).
ImageError Refusal(ImageErrorCode code, const std::string& detail = {});
// The refusal of a BMP that uses feature, with its number where it has one.
ImageError UnsupportedBmp(BmpFeature feature, std::uint32_t number = 0);
// The same refusal for an error of the core's 24-bit reader, which it keeps as bmpError.
ImageError Refusal(BmpReadError error);
// Truncated, or ReadFailed when the source reports a failed read.
ImageError ShortRead(const ByteSource& source);

// Decodes a BMP whose first prefixSize bytes (at most 8, starting "BM") were already taken from
// source. With out null only the headers are read and info is filled; else out is filled.
ImageError DecodeBmp(ByteSource& source, const unsigned char* prefix, std::size_t prefixSize,
                     ImageInfo* info, Image* out);

// Decodes a PNG whose 8-byte signature was already taken from source; as DecodeBmp otherwise.
ImageError DecodePng(ByteSource& source, ImageInfo* info, Image* out);

// Gives pixel index of image its alpha (0: not covered), giving the image its cover on the
// first pixel that is not opaque.
inline void SetAlpha(Image& image, std::size_t index, std::uint8_t alpha) {
    if (alpha == 255 && image.cover.empty()) {
        return;
    }
    if (image.cover.empty()) {
        image.cover.assign(image.pixels.size(), 255);
    }
    image.cover[index] = alpha;
}

// Marks pixel index of image as not covered.
inline void MarkUncovered(Image& image, std::size_t index) {
    SetAlpha(image, index, 0);
}

}  // namespace imageio_detail
