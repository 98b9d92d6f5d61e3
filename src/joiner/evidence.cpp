// Evidence of hits: detail maps as prefix sums, the ranking of streamed hits, the verdict.
#include "joiner/evidence.h"

#include <algorithm>
#include <limits>

namespace {

// Ranking order: more evidence first, then the order found.
bool Stronger(const RankedHit& a, const RankedHit& b) {
    if (a.evidence != b.evidence) {
        return a.evidence > b.evidence;
    }
    return a.hit.y != b.hit.y ? a.hit.y < b.hit.y : a.hit.x < b.hit.x;
}

}  // namespace

std::uint32_t PrefixCounts::At(std::int64_t u, std::int64_t v) const {
    const std::uint32_t base =
        coarse_[static_cast<std::size_t>((v / step_) * coarseStride_ + u / step_)];
    const auto low = low_[static_cast<std::size_t>(v * stride_ + u)];
    return base + static_cast<std::uint16_t>(low - static_cast<std::uint16_t>(base));
}

std::int64_t PrefixCounts::Count(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                                 std::int64_t v1) const {
    if (low_.empty() || u0 >= u1 || v0 >= v1) {
        return 0;
    }
    return std::int64_t{At(u1, v1)} - At(u0, v1) - At(u1, v0) + At(u0, v0);
}

DetailMap::DetailMap(const PictureView& picture, bool useExclColor, COLORREF exclColor) {
    const std::int64_t w = picture.width;
    const std::int64_t h = picture.height;
    const COLORREF* px = picture.pixels;
    const PixelView view = picture.Pixels();
    const WildRule rule{exclColor, useExclColor};
    bool anyLeftOut = false;
    if (view.cover != nullptr || useExclColor) {
        for (std::int64_t i = 0; i < w * h && !anyLeftOut; ++i) {
            anyLeftOut = rule.Wild(view, i);
        }
    }
    if (!anyLeftOut) {
        across_ = PrefixCounts(w, h, [&](std::int64_t u, std::int64_t v) {
            const COLORREF* p = px + v * w + u;
            return u + 1 < w && p[0] != p[1];
        });
        down_ = PrefixCounts(w, h, [&](std::int64_t u, std::int64_t v) {
            const COLORREF* p = px + v * w + u;
            return v + 1 < h && p[0] != p[w];
        });
        return;
    }
    const auto compared = [&](std::int64_t i) { return rule.Compared(view, i); };
    across_ = PrefixCounts(w, h, [&](std::int64_t u, std::int64_t v) {
        const std::int64_t i = v * w + u;
        return u + 1 < w && compared(i) && compared(i + 1) && px[i] != px[i + 1];
    });
    down_ = PrefixCounts(w, h, [&](std::int64_t u, std::int64_t v) {
        const std::int64_t i = v * w + u;
        return v + 1 < h && compared(i) && compared(i + w) && px[i] != px[i + w];
    });
    leftOut_ =
        PrefixCounts(w, h, [&](std::int64_t u, std::int64_t v) { return !compared(v * w + u); });
}

std::int64_t DetailMap::Across(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                               std::int64_t v1) const {
    return across_.Count(u0, v0, u1 - 1, v1);
}

std::int64_t DetailMap::Down(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                             std::int64_t v1) const {
    return down_.Count(u0, v0, u1, v1 - 1);
}

std::int64_t DetailMap::Detail(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                               std::int64_t v1) const {
    return std::min(Across(u0, v0, u1, v1), Down(u0, v0, u1, v1));
}

std::int64_t DetailMap::LeftOut(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                                std::int64_t v1) const {
    return leftOut_.Count(u0, v0, u1, v1);
}

ComparedRect ComparedRectOf(const SearchInput& in, std::int64_t x, std::int64_t y) {
    ComparedRect r{std::max<std::int64_t>(0, x), std::max<std::int64_t>(0, y),
                   std::min<std::int64_t>(in.w1, x + in.w2),
                   std::min<std::int64_t>(in.h1, y + in.h2)};
    if (in.useRange) {
        r.u0 = std::max({r.u0, std::int64_t{in.range1.left}, in.range2.left + x});
        r.u1 = std::min({r.u1, std::int64_t{in.range1.right} + 1, in.range2.right + x + 1});
        r.v0 = std::max({r.v0, std::int64_t{in.range1.top}, in.range2.top + y});
        r.v1 = std::min({r.v1, std::int64_t{in.range1.bottom} + 1, in.range2.bottom + y + 1});
    }
    return r;
}

std::int64_t CountEvidence(const SearchInput& in, std::int64_t x, std::int64_t y) {
    const ComparedRect r = ComparedRectOf(in, x, y);
    const WildRule rule{in.exclColor, in.useExclColor};
    const PixelView one{in.pixels1, in.cover1, in.w1}, two{in.pixels2, in.cover2, in.w2};
    const auto compared = [&](std::int64_t u, std::int64_t v) {
        return rule.Compared(one, v * in.w1 + u) && rule.Compared(two, (v - y) * in.w2 + (u - x));
    };
    std::int64_t across = 0;
    std::int64_t down = 0;
    for (std::int64_t v = r.v0; v < r.v1; ++v) {
        const COLORREF* row = in.pixels1 + v * in.w1;
        for (std::int64_t u = r.u0; u < r.u1; ++u) {
            if (!compared(u, v)) {
                continue;
            }
            across += u + 1 < r.u1 && compared(u + 1, v) && row[u] != row[u + 1];
            down += v + 1 < r.v1 && compared(u, v + 1) && row[u] != row[u + in.w1];
        }
    }
    return std::min(across, down);
}

std::int64_t EvidenceMeter::Bound(std::int64_t x, std::int64_t y, bool& exact) const {
    const ComparedRect r = ComparedRectOf(input_, x, y);
    if (r.u0 >= r.u1 || r.v0 >= r.v1) {
        exact = true;
        return 0;
    }
    const std::int64_t e1 = map1_.Detail(r.u0, r.v0, r.u1, r.v1);
    const std::int64_t e2 = map2_.Detail(r.u0 - x, r.v0 - y, r.u1 - x, r.v1 - y);
    const std::int64_t across = std::min(map1_.Across(r.u0, r.v0, r.u1, r.v1),
                                         map2_.Across(r.u0 - x, r.v0 - y, r.u1 - x, r.v1 - y));
    const std::int64_t down = std::min(map1_.Down(r.u0, r.v0, r.u1, r.v1),
                                       map2_.Down(r.u0 - x, r.v0 - y, r.u1 - x, r.v1 - y));
    // Where one picture compares every pixel of the rectangle, the pairs compared are exactly
    // the other's compared pixels, and they agree: its count is the evidence.
    if (map2_.LeftOut(r.u0 - x, r.v0 - y, r.u1 - x, r.v1 - y) == 0) {
        exact = true;
        return e1;
    }
    if (map1_.LeftOut(r.u0, r.v0, r.u1, r.v1) == 0) {
        exact = true;
        return e2;
    }
    exact = false;
    return std::min(across, down);
}

std::int64_t EvidenceMeter::Evidence(std::int64_t x, std::int64_t y) const {
    bool exact = false;
    const std::int64_t bound = Bound(x, y, exact);
    return exact ? bound : CountEvidence(input_, x, y);
}

HitRanking RankHits(const SearchInput& input, const DetailMap& map1, const DetailMap& map2,
                    std::size_t keep, const ScanOptions& options,
                    const std::function<void(std::int64_t y)>& onRow) {
    return RankHitsIn(input, map1, map2, keep, options, ComputeSearchWindow(input), onRow);
}

HitRanking RankHitsIn(const SearchInput& input, const DetailMap& map1, const DetailMap& map2,
                      std::size_t keep, const ScanOptions& options, const SearchWindow& window,
                      const std::function<void(std::int64_t y)>& onRow) {
    HitRanking ranking;
    if (keep == 0) {
        keep = 1;
    }
    const EvidenceMeter meter(input, map1, map2);
    // Candidates by their bound; those whose bound is not their evidence are counted exactly
    // at the end, so a few more than asked for are kept to fill the places of any that fall.
    const std::size_t pool = keep + std::min<std::size_t>(keep, 16);
    struct Candidate {
        RankedHit ranked;
        bool exact;
    };
    std::vector<Candidate> heap;  // weakest on top
    heap.reserve(pool + 1);
    const auto weaker = [](const Candidate& a, const Candidate& b) {
        return Stronger(a.ranked, b.ranked);
    };

    OverlapScanner scanner(input, window, options);
    std::vector<MatchHit> row;
    for (std::int64_t y = window.firstY; y <= window.lastY; ++y) {
        if (onRow) {
            onRow(y);
        }
        row.clear();
        scanner.ScanRow(y, std::numeric_limits<std::int64_t>::max(), row);
        ranking.total += static_cast<std::int64_t>(row.size());
        for (const MatchHit& hit : row) {
            bool exact = false;
            const std::int64_t bound = meter.Bound(hit.x, hit.y, exact);
            const Candidate c{{hit, bound}, exact};
            if (heap.size() == pool) {
                if (!weaker(c, heap.front())) {
                    ranking.dropped = std::max(ranking.dropped, bound);
                    continue;
                }
                std::pop_heap(heap.begin(), heap.end(), weaker);
                ranking.dropped = std::max(ranking.dropped, heap.back().ranked.evidence);
                heap.back() = c;
            } else {
                heap.push_back(c);
            }
            std::push_heap(heap.begin(), heap.end(), weaker);
        }
    }
    for (Candidate& c : heap) {
        if (!c.exact) {
            c.ranked.evidence = CountEvidence(input, c.ranked.hit.x, c.ranked.hit.y);
        }
    }
    std::sort(heap.begin(), heap.end(), weaker);
    for (std::size_t i = 0; i < heap.size(); ++i) {
        if (i < keep) {
            ranking.best.push_back(heap[i].ranked);
        } else {
            ranking.dropped = std::max(ranking.dropped, heap[i].ranked.evidence);
        }
    }
    return ranking;
}

std::int64_t RunnerUp(const HitRanking& ranking) {
    std::int64_t second = ranking.dropped;
    if (ranking.best.size() > 1) {
        second = std::max(second, ranking.best[1].evidence);
    }
    return second;
}

bool ClearlyStronger(std::int64_t best, std::int64_t runnerUp) {
    return best >= kMinEvidence && runnerUp * kClearRatio < best;
}

Verdict Judge(const HitRanking& ranking) {
    if (ranking.best.empty()) {
        return Verdict::NoHit;
    }
    return ClearlyStronger(ranking.best[0].evidence, RunnerUp(ranking)) ? Verdict::Certain
                                                                        : Verdict::Ambiguous;
}
