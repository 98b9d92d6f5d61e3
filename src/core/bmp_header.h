// The fields of a BMP file's headers, and the checks on them that every reader of the format
// makes alike, so that no depth is read with laxer rules than another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bmp_reader.h"

// The file header: "BM", the file's size, two reserved words and the pixels' offset.
inline constexpr std::size_t kBmpFileHeaderSize = 14;

inline std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// An information header of infoSize bytes: None for the Windows layouts (40, 52, 56, 108 and
// 124 bytes), Unsupported for the OS/2 ones (12, 16 and 64), which are bitmaps but not ones
// the readers take, and BadHeader for any other size.
BmpReadError CheckBmpInfoSize(std::uint32_t infoSize);

// A picture's size as its information header gives it.
struct BmpSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;  // the first row in the file is the top one
};

// Checks, in this order, the information header's planes, width and height (BadHeader),
// whether the caller reads its pixel format at all (Unsupported) and the size cap (TooLarge),
// and on None gives the picture's size.
BmpReadError CheckBmpSize(std::uint16_t planes, std::int32_t fileWidth, std::int32_t fileHeight,
                          bool formatRead, BmpSize& size);
