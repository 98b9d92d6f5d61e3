// Drawing placed pictures as one composite: its size, and the pictures laid into it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/composite.h"
#include "joiner/placement.h"
#include "placed_box.h"

namespace {

using Index = std::int64_t;

// The part of a placed picture that is drawn: all but the frame, unless it is kept.
FrameBands DrawnOff(const DrawRules& rules) {
    return rules.keepFrame ? FrameBands() : rules.frame.frame;
}

}  // namespace

bool CompositeSize(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                   std::int32_t margin, std::int64_t& width, std::int64_t& height) {
    DrawRules rules;
    rules.margin = margin;
    return CompositeSize(pictures, placed, rules, width, height);
}

bool CompositeSize(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                   const DrawRules& rules, std::int64_t& width, std::int64_t& height) {
    // DrawComposite relies on this refusal too: it asks for the box again only after a size was
    // accepted.
    if (placed.empty()) {
        width = height = 0;
        return false;
    }
    const Box b = PlacedBox(pictures, placed, DrawnOff(rules));
    // The margin counts on both sides: x0 = -20, x1 = 100 and margin 5 give 120 + 10 = 130.
    width = b.x1 - b.x0 + 2 * Index{rules.margin};
    height = b.y1 - b.y0 + 2 * Index{rules.margin};
    // The sides are bounded before they are multiplied. A refused size still leaves width and
    // height set.
    return width >= 1 && height >= 1 && width <= kMaxCompositeSide && height <= kMaxCompositeSide &&
           width * height <= kMaxCompositePixels;
}

bool DrawComposite(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                   const DrawRules& rules, bool wantCover, DrawnComposite& out) {
    // Cleared first, so a refused size leaves no earlier drawing behind.
    out = DrawnComposite();
    Index W = 0, H = 0;
    if (!CompositeSize(pictures, placed, rules, W, H)) {
        return false;
    }
    const FrameBands off = DrawnOff(rules);
    const FrameBands& still = rules.frame.still;
    const Box b = PlacedBox(pictures, placed, off);
    out.width = static_cast<std::int32_t>(W);
    out.height = static_cast<std::int32_t>(H);
    // Moves the box's corner to (margin, margin): with x0 = -20 and margin 5, originX is 25, and x
    // = -20 lands in column 5.
    out.originX = rules.margin - b.x0;
    out.originY = rules.margin - b.y0;
    out.pixels.assign(static_cast<std::size_t>(W * H), rules.background);
    if (wantCover) {
        out.cover.assign(static_cast<std::size_t>(W * H), 0);
    }
    // Drawn from the bottom up: the picture on top last.
    std::vector<const Placement*> order;
    for (const Placement& q : placed) {
        order.push_back(&q);
    }
    // Later pictures paint over earlier ones, so the last placed ends on top unless the order is
    // reversed.
    if (rules.firstPlacedOnTop) {
        std::reverse(order.begin(), order.end());
    }
    // The still bands kept go under all content: each shows only where no content lies.
    const bool anyBands = !(off == still);
    // Layer 0 paints the kept bands of all pictures, layer 1 their content, so even the bottom
    // picture's content covers the top one's bands. When the bands cut off equal the still ones,
    // layer 0 would paint nothing and is skipped.
    for (int layer = anyBands ? 0 : 1; layer < 2; ++layer) {
        for (const Placement* q : order) {
            const PictureView& pic = pictures[q->piece];
            const Index u0 = off.left, u1 = pic.width - off.right;
            const Index v0 = off.top, v1 = pic.height - off.bottom;
            const Index cu0 = still.left, cu1 = pic.width - still.right;
            const Index cv0 = still.top, cv1 = pic.height - still.bottom;
            for (Index v = v0; v < v1; ++v) {
                // Index of the picture's column 0, so dst and cover take u unshifted: with W = 130
                // and both x + originX and y + originY at 5, v = 2 gives 7 * 130 + 5 = 915.
                const Index row = (q->y + out.originY + v) * W + q->x + out.originX;
                const bool contentRow = v >= cv0 && v < cv1;
                const COLORREF* src = pic.pixels + v * pic.width;
                const std::uint8_t* cov =
                    pic.cover == nullptr ? nullptr : pic.cover + v * pic.width;
                COLORREF* dst = out.pixels.data() + row;
                for (Index u = u0; u < u1; ++u) {
                    const bool content = contentRow && u >= cu0 && u < cu1;
                    // A skipped pixel keeps what is there already, the background or a picture
                    // painted earlier.
                    if (content != (layer == 1) || (cov != nullptr && cov[u] == 0) ||
                        (rules.transparent && src[u] == rules.transparentColor)) {
                        continue;
                    }
                    dst[u] = src[u];
                    if (wantCover) {
                        // Marks pixels a picture painted, even in the background's colour; margins
                        // and gaps stay 0.
                        out.cover[static_cast<std::size_t>(row + u)] = 1;
                    }
                }
            }
        }
    }
    return true;
}
