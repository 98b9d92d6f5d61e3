// Joining two pictures of which some pixels may be covered by nothing.
#include "viewer/covered_composite.h"

#include <new>

namespace {

// Joins two pictures by painting them one after the other over a buffer filled with the
// background. BuildCoveredComposite allocates the buffer and the optional cover map, then calls
// Draw for the lower picture first and the upper one second. Draw skips pixels that are uncovered
// or, if asked, of the excluded colour, so what was painted before stays visible. It checks no
// bounds: layout must hold both pictures whole.
void Draw(const PictureView& picture, std::int64_t left, std::int64_t top, bool clear,
          COLORREF exclColor, COLORREF* out, std::uint8_t* cover, std::int64_t stride) {
    for (std::int64_t v = 0; v < picture.height; ++v) {
        const COLORREF* src = picture.pixels + v * picture.width;
        const std::uint8_t* covered =
            picture.cover == nullptr ? nullptr : picture.cover + v * picture.width;
        // Steps by the composite's width, not the picture's: left 3, top 2, v 1 and stride 10
        // start at 33.
        const std::int64_t row = (top + v) * stride + left;
        for (std::int64_t u = 0; u < picture.width; ++u) {
            if ((covered != nullptr && covered[u] == 0) || (clear && src[u] == exclColor)) {
                continue;
            }
            out[row + u] = src[u];
            if (cover != nullptr) {
                // Nothing sets a byte back to 0, so the map ends as the union of what both
                // pictures drew.
                cover[row + u] = 1;
            }
        }
    }
}

}  // namespace

bool BuildCoveredComposite(const PictureView& one, const PictureView& two,
                           const CompositeLayout& layout, COLORREF background, bool image1OnTop,
                           bool transparent, COLORREF exclColor, std::vector<COLORREF>& out,
                           std::vector<std::uint8_t>* cover) {
    if (cover != nullptr) {
        // Done before any return, so a failed call leaves no old map behind.
        cover->clear();
    }
    // With no cover to honour or report, the plain builder does the whole job.
    if (one.cover == nullptr && two.cover == nullptr && cover == nullptr) {
        return BuildComposite(one.pixels, one.width, one.height, two.pixels, two.width, two.height,
                              layout, background, image1OnTop, transparent, exclColor, out);
    }
    out.clear();
    // Asks for the old buffer to be released before the new one is allocated, so that two large
    // composites need not exist at once.
    out.shrink_to_fit();
    if (!layout.Fits()) {
        return false;
    }
    // Widened before multiplying, as a product of two int sides can pass the range of int.
    const std::int64_t count = std::int64_t{layout.width} * layout.height;
    try {
        out.assign(static_cast<std::size_t>(count), background);
        if (cover != nullptr) {
            cover->assign(static_cast<std::size_t>(count), 0);
        }
    } catch (const std::bad_alloc&) {
        // The map's allocation can fail after out was filled, and a false result promises an empty
        // out.
        out = std::vector<COLORREF>();
        if (cover != nullptr) {
            *cover = std::vector<std::uint8_t>();
        }
        return false;
    }
    std::uint8_t* covered = cover != nullptr ? cover->data() : nullptr;
    const auto draw1 = [&] {
        Draw(one, layout.x1, layout.y1, transparent, exclColor, out.data(), covered, layout.width);
    };
    const auto draw2 = [&] {
        Draw(two, layout.x2, layout.y2, transparent, exclColor, out.data(), covered, layout.width);
    };
    // The picture drawn last lies on top.
    if (image1OnTop) {
        draw2();
        draw1();
    } else {
        draw1();
        draw2();
    }
    return true;
}
