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

// One picture's pixels as comparisons read them: row-major, stride pixels to a row, and which of
// them the picture covers (a byte a pixel, nonzero where covered; null covers every pixel).
struct PixelView {
    const COLORREF* pixels = nullptr;
    const std::uint8_t* cover = nullptr;
    std::int64_t stride = 0;
};

// Which pixels are wild: they agree with anything and take no part in a comparison. A pixel is
// wild when its picture does not cover it or, with the exclusion colour on, when it is that
// colour.
struct WildRule {
    COLORREF exclColor = 0;
    bool useExclColor = false;

    bool Wild(const PixelView& view, std::int64_t i) const {
        return (useExclColor && view.pixels[i] == exclColor) ||
               (view.cover != nullptr && view.cover[i] == 0);
    }
    // Covered and not the exclusion colour: the pixel takes part in comparisons.
    bool Compared(const PixelView& view, std::int64_t i) const { return !Wild(view, i); }
};
