// Inside the drawing layer: rectangles on pixel buffers and drawing on a DC's targets, shared
// by the bitmaps and DCs (gdi.cpp) and the image lists (image_list.cpp).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gdi_internal.h"

namespace gdi_detail {

inline constexpr std::uint32_t kColorBits = 0x00FFFFFF;

// A half-open rectangle in 64 bits, so that offsets never overflow while clipping.
struct Box {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    bool Empty() const { return left >= right || top >= bottom; }
    Box Intersect(const Box& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
    Box Offset(std::int64_t dx, std::int64_t dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    RECT ToRect() const {
        return {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                static_cast<LONG>(bottom)};
    }
};

inline Box BoxOf(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

inline Box BoundsOf(const PixelBuffer& buffer) {
    return {0, 0, buffer.width, buffer.height};
}

inline std::uint32_t& At(PixelBuffer& buffer, std::int64_t x, std::int64_t y) {
    return buffer.pixels[static_cast<std::size_t>(y * buffer.width + x)];
}

inline const std::uint32_t& At(const PixelBuffer& buffer, std::int64_t x, std::int64_t y) {
    return buffer.pixels[static_cast<std::size_t>(y * buffer.width + x)];
}

// The part of a target the DC may touch, in the buffer's coordinates.
inline Box ClipOf(const DcTarget& target) {
    return BoxOf(target.clip).Intersect(BoundsOf(*target.buffer));
}

inline void Flush(const DcTarget& target, const Box& changed) {
    if (target.flush && !changed.Empty()) {
        target.flush(changed.ToRect());
    }
}

// Draws each pixel that `plot` yields for the target; `plot(buffer, clip, changed)` writes the
// pixels and grows `changed`.
template <typename Plot>
void DrawOnTargets(DcObject* dc, Plot plot) {
    for (const DcTarget& target : DcTargets(dc)) {
        if (!target.buffer) {
            continue;
        }
        Box changed;
        bool any = false;
        plot(target, *target.buffer, ClipOf(target), changed, any);
        if (any) {
            Flush(target, changed);
        }
    }
}

inline void Grow(Box& changed, bool& any, const Box& part) {
    if (part.Empty()) {
        return;
    }
    if (!any) {
        changed = part;
        any = true;
        return;
    }
    changed = {std::min(changed.left, part.left), std::min(changed.top, part.top),
               std::max(changed.right, part.right), std::max(changed.bottom, part.bottom)};
}

}  // namespace gdi_detail
