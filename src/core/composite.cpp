// Joining two pictures at one offset.
#include "core/composite.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

// Lays two pictures on one canvas, the second offset by (x, y) from the first. CompositeLayout
// works out the canvas size and both top-left corners in 64 bits and remembers whether they fit in
// 32. BuildComposite refuses a layout that fails Fits, fills the canvas with the background, then
// copies the lower picture and the upper one over it.
bool FitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

// Copies a w x h picture onto the canvas with its top-left pixel at (left, top), clipped to the
// canvas. With transparent set, pixels of exclColor leave the canvas as it is.
void CopyPicture(const COLORREF* pixels, std::int64_t w, std::int64_t h, std::int64_t left,
                 std::int64_t top, bool transparent, COLORREF exclColor, COLORREF* canvas,
                 std::int64_t canvasW, std::int64_t canvasH) {
    // A null picture is skipped, leaving the canvas as it was.
    if (pixels == nullptr) {
        return;
    }
    // The ranges [u0, u1) and [v0, v1) are the part of the picture inside the canvas; with no
    // overlap they are empty and nothing is copied.
    const std::int64_t u0 = std::max<std::int64_t>(left, 0);
    const std::int64_t u1 = std::min(left + w, canvasW);
    const std::int64_t v0 = std::max<std::int64_t>(top, 0);
    const std::int64_t v1 = std::min(top + h, canvasH);
    for (std::int64_t v = v0; v < v1; ++v) {
        // src is shifted so that the canvas column indexes it directly. With w = 10, left = 3 and
        // v = top + 2 it is pixels + 17, and src[3] is pixels[20], the first pixel of row 2.
        const COLORREF* src = pixels + (v - top) * w - left;
        COLORREF* dst = canvas + v * canvasW;
        for (std::int64_t u = u0; u < u1; ++u) {
            // The whole 32-bit value is compared, so a pixel with other bits 24-31 than exclColor
            // is copied.
            if (!transparent || src[u] != exclColor) {
                dst[u] = src[u];
            }
        }
    }
}

}  // namespace

CompositeLayout::CompositeLayout(std::int32_t w1, std::int32_t h1, std::int32_t w2, std::int32_t h2,
                                 std::int32_t x, std::int32_t y, std::int32_t margin) {
    // Widened first, so that the sums and negations below cannot overflow.
    const std::int64_t m = margin;
    const std::int64_t ox = x;
    const std::int64_t oy = y;
    // The canvas spans both pictures plus a margin on each side. With w1 = 100, w2 = 80, x = -30
    // and margin 5, W is 100 + 30 + 10 = 140.
    const std::int64_t W =
        std::max<std::int64_t>(w1, ox + w2) - std::min<std::int64_t>(0, ox) + 2 * m;
    const std::int64_t H =
        std::max<std::int64_t>(h1, oy + h2) - std::min<std::int64_t>(0, oy) + 2 * m;
    // A negative offset pushes the first picture right instead of the second left: in that example
    // X1 is 35 and X2 is 5, so X2 - X1 is still -30.
    const std::int64_t X1 = m + std::max<std::int64_t>(0, -ox);
    const std::int64_t Y1 = m + std::max<std::int64_t>(0, -oy);
    const std::int64_t X2 = m + std::max<std::int64_t>(0, ox);
    const std::int64_t Y2 = m + std::max<std::int64_t>(0, oy);
    representable_ = FitsInt32(W) && FitsInt32(H) && FitsInt32(X1) && FitsInt32(Y1) &&
                     FitsInt32(X2) && FitsInt32(Y2);
    // Zeros stand in for values that do not fit, so no narrowed number gets out.
    width = representable_ ? static_cast<std::int32_t>(W) : 0;
    height = representable_ ? static_cast<std::int32_t>(H) : 0;
    x1 = representable_ ? static_cast<std::int32_t>(X1) : 0;
    y1 = representable_ ? static_cast<std::int32_t>(Y1) : 0;
    x2 = representable_ ? static_cast<std::int32_t>(X2) : 0;
    y2 = representable_ ? static_cast<std::int32_t>(Y2) : 0;
}

bool CompositeLayout::Fits() const {
    // Widening width makes the product 64-bit; the side limits alone do not bound the area.
    return representable_ && width >= 1 && height >= 1 && width <= kMaxCompositeSide &&
           height <= kMaxCompositeSide && std::int64_t{width} * height <= kMaxCompositePixels;
}

template <typename Allocator>
bool BuildComposite(const COLORREF* pixels1, std::int32_t w1, std::int32_t h1,
                    const COLORREF* pixels2, std::int32_t w2, std::int32_t h2,
                    const CompositeLayout& layout, COLORREF background, bool image1OnTop,
                    bool transparent, COLORREF exclColor, std::vector<COLORREF, Allocator>& out) {
    // The old pixels are given up before the new canvas is allocated, so that both need not be
    // held at once. A refused layout therefore leaves out empty too.
    out.clear();
    out.shrink_to_fit();
    if (!layout.Fits()) {
        return false;
    }
    const std::int64_t W = layout.width;
    const std::int64_t H = layout.height;
    try {
        out.assign(static_cast<std::size_t>(W * H), background);
    } catch (const std::bad_alloc&) {
        out = std::vector<COLORREF, Allocator>();
        return false;
    }
    // The later copy wins where the pictures overlap, so the one on top goes second. With
    // transparent set, its exclColor pixels let the lower one show.
    if (image1OnTop) {
        CopyPicture(pixels2, w2, h2, layout.x2, layout.y2, transparent, exclColor, out.data(), W,
                    H);
        CopyPicture(pixels1, w1, h1, layout.x1, layout.y1, transparent, exclColor, out.data(), W,
                    H);
    } else {
        CopyPicture(pixels1, w1, h1, layout.x1, layout.y1, transparent, exclColor, out.data(), W,
                    H);
        CopyPicture(pixels2, w2, h2, layout.x2, layout.y2, transparent, exclColor, out.data(), W,
                    H);
    }
    return true;
}

// The template's body is visible only in this source file, so each vector type that callers use
// needs an instantiation here, or linking fails.
template bool BuildComposite(const COLORREF*, std::int32_t, std::int32_t, const COLORREF*,
                             std::int32_t, std::int32_t, const CompositeLayout&, COLORREF, bool,
                             bool, COLORREF, std::vector<COLORREF>&);
template bool BuildComposite(const COLORREF*, std::int32_t, std::int32_t, const COLORREF*,
                             std::int32_t, std::int32_t, const CompositeLayout&, COLORREF, bool,
                             bool, COLORREF, PixelVector&);
