// Plain value types shared by the matching core and everything above it.
#pragma once

#include <cstdint>

// A colour or pixel: red in bits 0-7, green in bits 8-15, blue in bits 16-23, bits 24-31 zero.
using COLORREF = std::uint32_t;

// A rectangle with 32-bit signed edges; judgement ranges use inclusive corners.
struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Packs three components, each taken as its low byte.
constexpr COLORREF PackColor(int r, int g, int b) {
    return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
           (static_cast<COLORREF>(b & 0xFF) << 16);
}
