// Searching a picture against the placed pictures near the positions its neighbours propose.
//
// Around each proposed position the composite is drawn over half the picture's size more on
// every side, and only offsets at which the picture's overlap with the whole composite lies
// inside that part are searched: there every pixel the search compares, and every edge it counts,
// is the whole composite's, so the hits and their evidence are the same as a search of all of it.
#include "nearby_search.h"

#include <algorithm>
#include <tuple>

#include "core/parallel.h"
#include "search_input.h"

namespace {

using Index = std::int64_t;

bool Stronger(const RankedHit& a, const RankedHit& b) {
    if (a.evidence != b.evidence) {
        return a.evidence > b.evidence;
    }
    return std::tie(a.hit.y, a.hit.x) < std::tie(b.hit.y, b.hit.x);
}

bool Overlap(const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Boxes around the positions, half a picture wider on every side, those that overlap merged
// into one.
std::vector<Box> Clusters(const std::vector<std::array<Index, 2>>& positions, Index w, Index h) {
    std::vector<Box> boxes;
    for (const auto& [x, y] : positions) {
        boxes.push_back({x - w / 2, y - h / 2, x + w + w / 2, y + h + h / 2});
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < boxes.size() && !merged; ++a) {
            for (std::size_t b = a + 1; b < boxes.size(); ++b) {
                if (Overlap(boxes[a], boxes[b])) {
                    boxes[a] = {
                        std::min(boxes[a].x0, boxes[b].x0), std::min(boxes[a].y0, boxes[b].y0),
                        std::max(boxes[a].x1, boxes[b].x1), std::max(boxes[a].y1, boxes[b].y1)};
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(b));
                    merged = true;
                    break;
                }
            }
        }
    }
    return boxes;
}

// The threads worth drawing or mapping a region of this many pixels on: those the rules give,
// each with a share of at least kPixelsPerThread.
constexpr Index kPixelsPerThread = Index{1} << 16;
int ThreadsFor(const PlacementRules& rules, Index pixels) {
    return static_cast<int>(
        std::clamp<Index>(pixels / kPixelsPerThread, 1, PlacementThreads(rules)));
}

// The offsets along one axis, relative to the part [c0, c1) of the whole [b0, b1), at which a
// picture of the given length meets the whole inside the part only.
void Within(Index c0, Index c1, Index b0, Index b1, Index length, Index& first, Index& last) {
    first = c0 > b0 ? 0 : 1 - length;
    last = c1 < b1 ? c1 - c0 - length : c1 - c0 - 1;
}

}  // namespace

Region ComposeRegion(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                     const PlacementRules& rules, const Box& box) {
    const WildRule wild = WildOf(rules);
    Region region;
    region.box = box;
    const Index w = box.x1 - box.x0;
    const Index h = box.y1 - box.y0;
    region.pixels.assign(static_cast<std::size_t>(w * h), 0);
    region.cover.assign(region.pixels.size(), 0);
    // Bands of rows on their own, each drawn from every picture in turn.
    RunInParts(ThreadsFor(rules, w * h), h, [&](Index first, Index end) {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            const PictureView& q = pictures[it->piece];
            const Index u0 = std::max(box.x0, it->x), u1 = std::min(box.x1, it->x + q.width);
            const Index v0 = std::max(box.y0 + first, it->y);
            const Index v1 = std::min(box.y0 + end, it->y + q.height);
            // A picture covered all over, without an exclusion colour, is compared everywhere.
            const bool whole = q.cover == nullptr && !wild.useExclColor;
            for (Index v = v0; v < v1; ++v) {
                const Index in = (v - it->y) * q.width - it->x;
                const Index out = (v - box.y0) * w - box.x0;
                if (whole && u0 < u1) {
                    std::copy(q.pixels + in + u0, q.pixels + in + u1,
                              region.pixels.begin() + static_cast<std::ptrdiff_t>(out + u0));
                    std::fill_n(region.cover.begin() + static_cast<std::ptrdiff_t>(out + u0),
                                u1 - u0, std::uint8_t{2});
                    continue;
                }
                for (Index u = u0; u < u1; ++u) {
                    if (q.cover == nullptr || q.cover[in + u] != 0) {
                        const bool real = wild.Compared(q.Pixels(), in + u);
                        const auto o = static_cast<std::size_t>(out + u);
                        if (real || region.cover[o] == 0) {
                            region.pixels[o] = q.pixels[in + u];
                            region.cover[o] = real ? 2 : 1;
                        }
                    }
                }
            }
        }
    });
    return region;
}

HitRanking SearchNearby(const std::vector<PictureView>& pictures, const DetailMap& mapP,
                        std::size_t p, const std::vector<Placement>& placed,
                        std::vector<std::array<std::int64_t, 2>> positions,
                        const PlacementRules& rules, std::size_t keep) {
    const PictureView& pic = pictures[p];
    const Box whole = PlacedBox(pictures, placed);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    HitRanking merged;
    std::vector<RankedHit> found;
    for (const Box& around : Clusters(positions, pic.width, pic.height)) {
        const Box part{std::max(around.x0, whole.x0), std::max(around.y0, whole.y0),
                       std::min(around.x1, whole.x1), std::min(around.y1, whole.y1)};
        if (part.Empty()) {
            continue;
        }
        SearchWindow window{};
        Within(part.x0, part.x1, whole.x0, whole.x1, pic.width, window.firstX, window.lastX);
        Within(part.y0, part.y1, whole.y0, whole.y1, pic.height, window.firstY, window.lastY);
        const Region region = ComposeRegion(pictures, placed, rules, part);
        PictureView view = region.View();
        if (std::find(region.cover.begin(), region.cover.end(), 0) == region.cover.end()) {
            view.cover = nullptr;  // all covered: the search takes its faster way
        }
        const SearchInput in = PairInput(view, pic, rules);
        const SearchWindow all = ComputeSearchWindow(in);
        window = {std::max(window.firstX, all.firstX), std::min(window.lastX, all.lastX),
                  std::max(window.firstY, all.firstY), std::min(window.lastY, all.lastY)};
        if (window.firstX > window.lastX || window.firstY > window.lastY) {
            continue;
        }
        const DetailMap map(view, rules.useExclColor, rules.exclColor,
                            ThreadsFor(rules, Index{view.width} * view.height));
        HitRanking r = RankHitsIn(in, map, mapP, keep, rules.scan, window);
        merged.total += r.total;
        merged.dropped = std::max(merged.dropped, r.dropped);
        for (RankedHit& h : r.best) {
            h.hit = {static_cast<std::int32_t>(h.hit.x + part.x0 - whole.x0),
                     static_cast<std::int32_t>(h.hit.y + part.y0 - whole.y0)};
            found.push_back(h);
        }
    }
    std::sort(found.begin(), found.end(), Stronger);
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i < keep) {
            merged.best.push_back(found[i]);
        } else {
            merged.dropped = std::max(merged.dropped, found[i].evidence);
        }
    }
    return merged;
}
