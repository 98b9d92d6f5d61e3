// How much a hit proves: the compared pixels that carry detail, and when a join is certain.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/match_engine.h"
#include "core/overlap_search.h"
#include "core/parallel.h"
#include "core/pixel_vector.h"
#include "core/types.h"

// One picture as the joiner sees it.
struct PictureView {
    const COLORREF* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint8_t* cover = nullptr;  // width * height bytes, nonzero: covered; null: all

    PixelView Pixels() const { return {pixels, cover, width}; }
};

// Counts of a property of pixels over rectangles in O(1), at a little over two bytes a pixel:
// the low 16 bits of every prefix sum, and the whole prefix sums on a coarser grid, close
// enough that the low bits settle the rest.
class PrefixCounts {
public:
    PrefixCounts() = default;
    // Counts the pixels of a w x h grid for which has(u, v) is true, on up to `threads`
    // threads (has is then called from all of them).
    template <class Has>
    PrefixCounts(std::int64_t w, std::int64_t h, const Has& has, int threads = 1);

    // The pixels counted in columns [u0, u1) and rows [v0, v1); 0 when empty.
    std::int64_t Count(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1) const;
    bool empty() const { return low_.empty(); }

private:
    std::uint32_t At(std::int64_t u, std::int64_t v) const;

    std::int64_t stride_ = 0;  // width + 1
    std::int64_t step_ = 1;    // of the coarse grid
    std::int64_t coarseStride_ = 0;
    // (width + 1) x (height + 1), each written by the build, so not filled with zeros first
    std::vector<std::uint16_t, UninitializedAllocator<std::uint16_t>> low_;
    std::vector<std::uint32_t> coarse_;  // every step_-th column of every step_-th row
};

template <class Has>
inline PrefixCounts::PrefixCounts(std::int64_t w, std::int64_t h, const Has& has, int threads) {
    if (w <= 0 || h <= 0) {
        return;
    }
    stride_ = w + 1;
    // A prefix sum exceeds the coarse one it is read from by at most (step - 1) * (w + h).
    step_ = std::min<std::int64_t>(64, 1 + 0xFFFF / (w + h));
    coarseStride_ = w / step_ + 1;
    low_.resize(static_cast<std::size_t>(stride_ * (h + 1)));
    coarse_.assign(static_cast<std::size_t>(coarseStride_ * (h / step_ + 1)), 0);
    std::fill_n(low_.begin(), stride_, 0);
    // Each row's running count first, rows on their own: a row of at most 32767 pixels fits
    // in 16 bits. Then the rows are added down, in bands of columns, with the whole sums at
    // hand for the coarse grid; the low bits of a sum are the sum of the low bits.
    RunInParts(threads, h, [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t v = first; v < end; ++v) {
            std::uint16_t* out = low_.data() + (v + 1) * stride_;
            std::uint32_t run = 0;
            out[0] = 0;
            for (std::int64_t u = 0; u < w; ++u) {
                run += has(u, v) ? 1u : 0u;
                out[u + 1] = static_cast<std::uint16_t>(run);
            }
        }
    });
    constexpr std::int64_t kBand = 512;
    const std::int64_t bands = (stride_ + kBand - 1) / kBand;
    RunInParts(threads, bands, [&](std::int64_t first, std::int64_t end) {
        const std::int64_t u0 = first * kBand, u1 = std::min(stride_, end * kBand);
        std::vector<std::uint32_t> sums(static_cast<std::size_t>(u1 - u0), 0);
        std::uint32_t* sum = sums.data();
        for (std::int64_t pv = 1; pv <= h; ++pv) {
            std::uint16_t* row = low_.data() + pv * stride_;
            for (std::int64_t u = u0; u < u1; ++u) {
                sum[u - u0] += row[u];
                row[u] = static_cast<std::uint16_t>(sum[u - u0]);
            }
            if (pv % step_ == 0) {
                std::uint32_t* c = coarse_.data() + (pv / step_) * coarseStride_;
                for (std::int64_t u = (u0 + step_ - 1) / step_ * step_; u < u1; u += step_) {
                    c[u / step_] = sum[u - u0];
                }
            }
        }
    });
}

// A pixel takes part in comparisons when it is covered and, with the exclusion colour on, of
// another colour. A compared pixel has an edge across when it differs from its right
// neighbour, and an edge down when it differs from its lower neighbour, that neighbour being
// compared too and inside the compared rectangle. The evidence of a hit is the smaller of the
// two counts, over the pixels compared in both pictures: agreement that a wrong offset would
// break whichever way it is off. Flat areas prove nothing, and neither do the edges of a line
// along its own length: a hit that slides along a rule or a border scores only where
// something crosses it. The exclusion colour and uncovered pixels count nothing.
class DetailMap {
public:
    DetailMap() = default;
    // Sums the edges of picture on up to `threads` threads; throws std::bad_alloc when the
    // sums do not fit in memory.
    DetailMap(const PictureView& picture, bool useExclColor, COLORREF exclColor, int threads = 1);

    // The evidence of the rectangle, columns [u0, u1) and rows [v0, v1), of this picture alone.
    std::int64_t Detail(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1) const;
    // Edges across and down, each counted where its neighbour lies in the rectangle.
    std::int64_t Across(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1) const;
    std::int64_t Down(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1) const;
    // Pixels left out of comparisons in columns [u0, u1) and rows [v0, v1).
    std::int64_t LeftOut(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1) const;
    bool NoneLeftOut() const { return leftOut_.empty(); }

private:
    PrefixCounts across_;
    PrefixCounts down_;
    PrefixCounts leftOut_;  // empty when every pixel is compared
};

// The rectangle of picture 1 whose pairs the offset (x, y) compares: the overlap cut to the
// judgement ranges. Empty (u0 >= u1 or v0 >= v1) when nothing is compared.
struct ComparedRect {
    std::int64_t u0, v0, u1, v1;
};
ComparedRect ComparedRectOf(const SearchInput& input, std::int64_t x, std::int64_t y);

// The evidence of a hit found by a search of input, counted pixel by pixel.
std::int64_t CountEvidence(const SearchInput& input, std::int64_t x, std::int64_t y);

// Evidence of hits in O(1) each from the detail maps of both pictures of a search.
class EvidenceMeter {
public:
    EvidenceMeter(const SearchInput& input, const DetailMap& map1, const DetailMap& map2)
        : input_(input), map1_(map1), map2_(map2) {}

    // An upper bound of the hit's evidence; exact is set when the bound is the evidence, which
    // it is unless both pictures leave pixels out inside the compared rectangle.
    std::int64_t Bound(std::int64_t x, std::int64_t y, bool& exact) const;
    // The hit's evidence, in O(1) when the bound is exact.
    std::int64_t Evidence(std::int64_t x, std::int64_t y) const;

private:
    const SearchInput& input_;
    const DetailMap& map1_;
    const DetailMap& map2_;
};

struct RankedHit {
    MatchHit hit;
    std::int64_t evidence;
};

// The strongest few hits of a search that streams every hit past it.
struct HitRanking {
    std::vector<RankedHit> best;  // strongest first; equal evidence in the order found
    std::int64_t total = 0;       // hits seen
    std::int64_t dropped = 0;     // the highest evidence any hit not in best may have
};

// Runs the search of input over its whole window and keeps the `keep` strongest hits, never a
// list of every hit. onRow, when given, is told each row of offsets before it is examined, on
// the calling thread. Throws std::bad_alloc when memory runs out.
HitRanking RankHits(const SearchInput& input, const DetailMap& map1, const DetailMap& map2,
                    std::size_t keep, const ScanOptions& options = ScanOptions(),
                    const std::function<void(std::int64_t y)>& onRow = nullptr);
// The same over the offsets of window only, which must lie inside the search's own window.
HitRanking RankHitsIn(const SearchInput& input, const DetailMap& map1, const DetailMap& map2,
                      std::size_t keep, const ScanOptions& options, const SearchWindow& window,
                      const std::function<void(std::int64_t y)>& onRow = nullptr);
// Whether every pixel of both pictures takes part in comparisons: no coverage and no exclusion
// colour. Then every evidence the ranking without maps gives is exact, `dropped` included.
inline bool ComparesEveryPixel(const SearchInput& input) {
    return !input.useExclColor && input.cover1 == nullptr && input.cover2 == nullptr;
}
// The same ranking without maps given: while the hits are few, each one's evidence is counted
// pixel by pixel, on a few threads of the pool while the search goes on, and the detail maps of
// both pictures are built only once counting them one by one would cost more. options.threads
// bounds those threads as it bounds the search's.
HitRanking RankHits(const SearchInput& input, std::size_t keep,
                    const ScanOptions& options = ScanOptions(),
                    const std::function<void(std::int64_t y)>& onRow = nullptr);

// The rule that makes a join certain: the strongest hit has at least kMinEvidence and every
// other hit less than one kClearRatio-th of it.
inline constexpr std::int64_t kMinEvidence = 32;
inline constexpr std::int64_t kClearRatio = 8;

enum class Verdict {
    Certain,    // join at the strongest hit
    NoHit,      // nothing fits
    Ambiguous,  // something fits, but too weakly or not clearly better than the rest
    NoDetail,   // the only offsets that fit overlap in flat lines, which prove nothing
};

// The strongest evidence of the hits other than ranking.best[0], or 0 with fewer hits.
std::int64_t RunnerUp(const HitRanking& ranking);
Verdict Judge(const HitRanking& ranking);
bool ClearlyStronger(std::int64_t best, std::int64_t runnerUp);
