// BMP files of any depth for the tests, built byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/types.h"

namespace twinseam_test {

// What to write. values holds width * height palette indices or pixel words, top row first,
// whichever way the file stores its rows. A header shorter than 40 bytes gets only the fields
// that it holds. A depth other than 1, 2, 4, 8, 16, 24 and 32
// gets zero pixel bytes.
struct BmpSpec {
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 40;  // 12: OS/2 1.x, 16-bit sizes and 3-byte colour entries
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool topDown = false;
    std::vector<std::uint32_t> values;
    std::vector<COLORREF> palette;         // written as blue, green, red, 0
    std::optional<std::uint32_t> clrUsed;  // default: the palette's size
    // Red, green, blue, alpha: after a 40-byte header (12 bytes, or 16 with compression 6),
    // else in the header's own fields.
    std::array<std::uint32_t, 4> masks{};
    std::optional<std::uint32_t> offBits;  // default: right after the palette
    std::size_t dropTail = 0;              // bytes cut off the end
};

std::vector<std::uint8_t> EncodeBmp(const BmpSpec& spec);

}  // namespace twinseam_test
