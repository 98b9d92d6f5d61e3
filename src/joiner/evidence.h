// How much a hit proves: the compared pixels that carry detail, and when a join is certain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/match_engine.h"
#include "core/overlap_search.h"
#include "core/types.h"

// One picture as the joiner sees it.
struct PictureView {
    const COLORREF* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint8_t* cover = nullptr;  // width * height bytes, nonzero: covered; null: all
};

// A pixel takes part in comparisons when it is covered and, with the exclusion colour on, of
// another colour. A compared pixel carries detail when it differs from its right or from its
// lower neighbour and that neighbour is compared too. The evidence of a hit is the number of
// pixels that carry detail in both pictures, counted over the compared rectangle less its
// last column and last row, so that every neighbour counted lies inside the rectangle too:
// each of them is an agreement that a wrong offset could have broken. Flat areas, the
// exclusion colour and uncovered pixels prove nothing and count nothing.
class DetailMap {
public:
    DetailMap() = default;
    // Sums the detail of picture; throws std::bad_alloc when the sums do not fit in memory.
    DetailMap(const PictureView& picture, bool useExclColor, COLORREF exclColor);

    // Pixels carrying detail in columns [u0, u1 - 1) and rows [v0, v1 - 1).
    std::int64_t Detail(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1) const;
    // Pixels left out of comparisons in columns [u0, u1) and rows [v0, v1).
    std::int64_t LeftOut(std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1) const;
    bool NoneLeftOut() const { return leftOut_.empty(); }

private:
    static std::int64_t Sum(const std::vector<std::uint32_t>& sums, std::int64_t stride,
                            std::int64_t u0, std::int64_t v0, std::int64_t u1, std::int64_t v1);

    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    // (width + 1) x (height + 1) prefix sums; leftOut_ stays empty when every pixel is compared.
    std::vector<std::uint32_t> detail_;
    std::vector<std::uint32_t> leftOut_;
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
// list of every hit. Throws std::bad_alloc when memory runs out.
HitRanking RankHits(const SearchInput& input, const DetailMap& map1, const DetailMap& map2,
                    std::size_t keep, const ScanOptions& options = ScanOptions());

// The rule that makes a join certain: the strongest hit has at least kMinEvidence and every
// other hit less than one kClearRatio-th of it.
inline constexpr std::int64_t kMinEvidence = 32;
inline constexpr std::int64_t kClearRatio = 8;

enum class Verdict {
    Certain,    // join at the strongest hit
    NoHit,      // nothing fits
    Ambiguous,  // something fits, but too weakly or not clearly better than the rest
};

// The strongest evidence of the hits other than ranking.best[0], or 0 with fewer hits.
std::int64_t RunnerUp(const HitRanking& ranking);
Verdict Judge(const HitRanking& ranking);
bool ClearlyStronger(std::int64_t best, std::int64_t runnerUp);
