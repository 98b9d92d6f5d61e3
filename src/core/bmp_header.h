// The fields of a BMP file's headers, read once for every reader of the format, and the checks
// on them that every reader makes alike, so that no depth is read with laxer rules than another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bmp_reader.h"
#include "core/byte_source.h"

// "BM", the first two bytes of every BMP file, as a little-endian 16-bit value.
inline constexpr std::uint16_t kBmpSignature = 0x4D42;

// The file header: "BM", the file's size, two reserved words and the pixels' offset.
inline constexpr std::size_t kBmpFileHeaderSize = 14;
namespace bmp_file_field {
inline constexpr std::size_t kType = 0;
inline constexpr std::size_t kFileSize = 2;
inline constexpr std::size_t kOffBits = 10;
}  // namespace bmp_file_field

// The sizes an information header comes in.
inline constexpr std::uint32_t kBmpCoreHeaderSize = 12;      // OS/2 1.x, 16-bit sizes
inline constexpr std::uint32_t kBmpOs2ShortHeaderSize = 16;  // OS/2 2.x, its first fields only
inline constexpr std::uint32_t kBmpInfoHeaderSize = 40;      // Windows 3
inline constexpr std::uint32_t kBmpV2HeaderSize = 52;        // with the colour masks
inline constexpr std::uint32_t kBmpV3HeaderSize = 56;        // with the alpha mask too
inline constexpr std::uint32_t kBmpOs2HeaderSize = 64;       // OS/2 2.x, whole
inline constexpr std::uint32_t kBmpV4HeaderSize = 108;       // with colour space
inline constexpr std::uint32_t kBmpV5HeaderSize = 124;       // with ICC profile, the largest
// The masks that may follow a 40-byte header: red, green, blue and, with alpha bit fields, alpha.
inline constexpr std::size_t kBmpMaxMaskBytes = 16;

// Where each field of an information header lies, counted from the header's first byte. The
// Windows layouts and OS/2 2.x share the first 40 bytes; OS/2 1.x has 16-bit sizes.
namespace bmp_info_field {
inline constexpr std::size_t kSize = 0;
inline constexpr std::size_t kWidth = 4;
inline constexpr std::size_t kHeight = 8;
inline constexpr std::size_t kPlanes = 12;
inline constexpr std::size_t kBitCount = 14;
inline constexpr std::size_t kCompression = 16;
inline constexpr std::size_t kClrUsed = 32;
inline constexpr std::size_t kRedMask = 40;  // 52 bytes and more; the 40-byte layout has them after
inline constexpr std::size_t kGreenMask = 44;
inline constexpr std::size_t kBlueMask = 48;
inline constexpr std::size_t kAlphaMask = 52;  // 56 bytes and more
inline constexpr std::size_t kCoreWidth = 4;
inline constexpr std::size_t kCoreHeight = 6;
inline constexpr std::size_t kCorePlanes = 8;
inline constexpr std::size_t kCoreBitCount = 10;
}  // namespace bmp_info_field

// The compressions a Windows header names. OS/2 2.x gives 3 and 4 other meanings (Huffman
// coding and 24-bit RLE), which no reader here takes.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;
inline constexpr std::uint32_t kBiJpeg = 4;
inline constexpr std::uint32_t kBiPng = 5;
inline constexpr std::uint32_t kBiAlphaBitfields = 6;

inline std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Which family an information header belongs to, by its size.
enum class BmpLayout {
    Windows,  // 40, 52, 56, 108 or 124 bytes
    Os2Core,  // OS/2 1.x: 12 bytes, 16-bit sizes, colour table entries of 3 bytes
    Os2,      // OS/2 2.x: 16 or 64 bytes, the first fields as Windows has them
};

// Both headers of a file, as read. Fields that a shorter header lacks hold 0.
struct BmpHeaders {
    std::uint32_t offBits = 0;  // where the pixels start, counted from the file's first byte
    std::uint32_t infoSize = 0;
    BmpLayout layout = BmpLayout::Windows;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: the first row in the file is the top one
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    // Red, green, blue and alpha as the information header itself holds them.
    std::array<std::uint32_t, 4> masks{};

    // The first byte after both headers.
    std::int64_t HeadersEnd() const { return std::int64_t{kBmpFileHeaderSize} + infoSize; }
    // The bytes of one colour table entry: blue, green, red and, but for OS/2 1.x, a zero.
    std::int64_t PaletteEntrySize() const { return layout == BmpLayout::Os2Core ? 3 : 4; }
};

// Reads both headers from source, whose next byte is the file's first, and leaves it at the
// first byte after them. Refuses with CannotOpen when not even two bytes can be read because
// reading failed (a folder), NotBitmap when they are not "BM", BadHeader for an information
// header of no known size and Truncated when the headers are cut short.
BmpReadError ReadBmpHeaders(ByteSource& source, BmpHeaders& out);

// A picture's size as its information header gives it.
struct BmpSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;  // the first row in the file is the top one
};

// Checks, in this order, the information header's planes, width and height (BadHeader),
// whether the caller reads its pixel format at all (Unsupported) and the size cap (TooLarge),
// and on None gives the picture's size.
BmpReadError CheckBmpSize(const BmpHeaders& headers, bool formatRead, BmpSize& size);

// The bytes of one row of w pixels of bitCount bits in the file, padding included, and without
// the padding (all the last row must hold).
inline std::int64_t BmpStride(std::int64_t bitCount, std::int64_t w) {
    return (bitCount * w + 31) / 32 * 4;
}
inline std::int64_t BmpRowBytes(std::int64_t bitCount, std::int64_t w) {
    return (bitCount * w + 7) / 8;
}
