// Joining two pictures at one offset.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pixel_vector.h"
#include "core/types.h"

// The largest composite that is built: the reader's cap applies to it too, so that a saved
// composite can always be loaded again as picture 1.
inline constexpr std::int64_t kMaxCompositePixels = std::int64_t{1} << 26;
inline constexpr std::int32_t kMaxCompositeSide = 32767;

// Size of the composite and the positions of both pictures on it, for an offset and a margin.
struct CompositeLayout {
    CompositeLayout(std::int32_t w1, std::int32_t h1, std::int32_t w2, std::int32_t h2,
                    std::int32_t x, std::int32_t y, std::int32_t margin);

    std::int32_t width;   // W, both margins included
    std::int32_t height;  // H
    std::int32_t x1;      // picture 1's top-left pixel on the composite
    std::int32_t y1;
    std::int32_t x2;  // picture 2's top-left pixel on the composite
    std::int32_t y2;

    // True when the composite is at least 1 x 1 and within kMaxCompositeSide and
    // kMaxCompositePixels. When a value does not fit 32 bits, all six members are 0 and Fits()
    // is false.
    bool Fits() const;

private:
    bool representable_;
};

// Fills out with layout.width * layout.height pixels: picture 1 above picture 2 when
// image1OnTop, else below it; with transparent, the upper picture's pixels of exclColor leave
// what lies beneath. Returns false, leaving out empty, when the composite does not fit or cannot
// be allocated.
template <typename Allocator>
bool BuildComposite(const COLORREF* pixels1, std::int32_t w1, std::int32_t h1,
                    const COLORREF* pixels2, std::int32_t w2, std::int32_t h2,
                    const CompositeLayout& layout, COLORREF background, bool image1OnTop,
                    bool transparent, COLORREF exclColor, std::vector<COLORREF, Allocator>& out);

// The same with the two flags as the settings store them: only the value 1 is on.
template <typename Allocator>
bool BuildComposite(const COLORREF* pixels1, std::int32_t w1, std::int32_t h1,
                    const COLORREF* pixels2, std::int32_t w2, std::int32_t h2,
                    const CompositeLayout& layout, COLORREF background, int image1OnTop,
                    int transparent, COLORREF exclColor, std::vector<COLORREF, Allocator>& out) {
    return BuildComposite(pixels1, w1, h1, pixels2, w2, h2, layout, background, image1OnTop == 1,
                          transparent == 1, exclColor, out);
}

extern template bool BuildComposite(const COLORREF*, std::int32_t, std::int32_t, const COLORREF*,
                                    std::int32_t, std::int32_t, const CompositeLayout&, COLORREF,
                                    bool, bool, COLORREF, std::vector<COLORREF>&);
extern template bool BuildComposite(const COLORREF*, std::int32_t, std::int32_t, const COLORREF*,
                                    std::int32_t, std::int32_t, const CompositeLayout&, COLORREF,
                                    bool, bool, COLORREF, PixelVector&);
