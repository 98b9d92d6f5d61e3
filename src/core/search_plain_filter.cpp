// The row filter without wild pixels: probes of picture 2 compared along rows of picture 1.
#include "core/search_plain_filter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace search {

namespace {

// Probes taken from each row of picture 2, spread along it.
constexpr Index kProbesPerRow = 4;
// Pixels looked at from a probe's place along its row for one of a colour other than the
// commonest of picture 1: on a page, a letter rather than the paper.
constexpr Index kLookAhead = 16;
// Pixels of picture 1 sampled to find its commonest colour.
constexpr Index kSamples = 4096;
// Probes compared along the whole row of offsets, and the probes looked for in all, the
// later ones compared at the offsets left only.
constexpr Index kLineProbes = kProbesPerRow;
constexpr Index kMaxTries = 32;

// Marks dead[k] where pixel k of a stretch of picture 1 differs from colour.
void MarkDiffering(std::uint8_t* __restrict dead, const COLORREF* __restrict px, Index n,
                   COLORREF colour) {
    for (Index k = 0; k < n; ++k) {
        dead[k] |= static_cast<std::uint8_t>(px[k] != colour);
    }
}

// Lists the offsets, from X0 on, that dead leaves alive.
void CollectAlive(const std::vector<std::uint8_t>& dead, Index X0, std::vector<Index>& alive) {
    constexpr std::uint64_t kAllDead = 0x0101010101010101u;
    const Index n = static_cast<Index>(dead.size());
    Index k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, dead.data() + k, sizeof word);
        if (word == kAllDead) {
            continue;
        }
        for (Index j = k; j < k + 8; ++j) {
            if (dead[static_cast<std::size_t>(j)] == 0) {
                alive.push_back(X0 + j);
            }
        }
    }
    for (; k < n; ++k) {
        if (dead[static_cast<std::size_t>(k)] == 0) {
            alive.push_back(X0 + k);
        }
    }
}

// Calls visit(k) for k in [0, count) coarse to fine, 0 first, so that any prefix of the order
// is spread over the whole range; stops when visit returns false.
template <class Visit>
void SpreadOrder(Index count, Visit visit) {
    if (count <= 0) {
        return;
    }
    Index top = 1;
    while (top * 2 <= count) {
        top *= 2;
    }
    for (Index k = 0; k < count; k += top) {
        if (!visit(k)) {
            return;
        }
    }
    for (Index step = top / 2; step >= 1; step /= 2) {
        for (Index k = step; k < count; k += 2 * step) {
            if (!visit(k)) {
                return;
            }
        }
    }
}

// The commonest colour of a sample of the part, by a majority vote: the colour of more than
// half of the sample where there is one, else some colour of it.
COLORREF CommonColour(const PicturePair& pics, const Geometry& g) {
    const Index pixels = g.Part1Pixels();
    const Index step = std::max<Index>(1, pixels / kSamples);
    const Index w = g.a1 - g.a0;
    COLORREF candidate = 0;
    Index votes = 0;
    for (Index i = 0; i < pixels; i += step) {
        const COLORREF c = *pics.Pixel1(g.a0 + i % w, g.b0 + i / w);
        if (votes == 0) {
            candidate = c;
            votes = 1;
        } else {
            votes += c == candidate ? 1 : -1;
        }
    }
    return candidate;
}

}  // namespace

PlainRowFilter::PlainRowFilter(const PicturePair& pics, const Geometry& g)
    : pics_(&pics), g_(&g), common_(CommonColour(pics, g)) {}

// A probe of picture 2's row t among columns [lo, hi): from a place spread over them by
// phase (of 2^16), the first pixel within kLookAhead that is not of picture 1's commonest
// colour; kNoIndex when there is none.
Index PlainRowFilter::ProbeColumn(Index t, Index lo, Index hi, Index phase) const {
    const Index target = lo + phase * (hi - lo) / 0x10000;
    const COLORREF* row = pics_->Pixel2(0, t);
    const Index end = std::min(hi, target + kLookAhead);
    for (Index s = target; s < end; ++s) {
        if (row[s] != common_) {
            return s;
        }
    }
    return kNoIndex;
}

void PlainRowFilter::Filter(std::vector<std::uint8_t>& dead, std::vector<Index>& alive,
                            const RowPlan& plan, Index X0, Index X1) const {
    const Index n = X1 - X0 + 1;
    dead.assign(static_cast<std::size_t>(n), 0);
    alive.clear();
    std::uint8_t* marks = dead.data();
    const Geometry& g = *g_;
    const Index y = plan.y;
    // First a few probes along the whole row of offsets, spread over picture 2's columns; then
    // probes only at the offsets left, each taken among the columns that one of them compares.
    Index tries = 0, lined = 0;
    SpreadOrder(plan.v1 - plan.v0, [&](Index k) {
        // Picture 2's row t lies over picture 1's row v; its probes move along the row from
        // row to row by the golden ratio, so that the probes of many rows cover every column.
        const Index v = plan.v0 + k, t = v - y;
        const COLORREF* row2 = pics_->Pixel2(0, t);
        const Index phase =
            static_cast<Index>((static_cast<std::uint64_t>(t) * 0x9E3779B9u) >> 16 & 0xFFFF);
        for (Index i = 0; i < kProbesPerRow; ++i, ++tries) {
            const bool line = lined < kLineProbes;
            Index lo = g.c0, hi = g.c1;
            if (!line) {
                // Picture 2's columns that offset x compares: [max(c0, a0 - x), min(c1, a1 - x)).
                const Index x = alive[static_cast<std::size_t>(tries) % alive.size()];
                lo = std::max(g.c0, g.a0 - x);
                hi = std::min(g.c1, g.a1 - x);
            }
            const Index s = ProbeColumn(t, lo, hi, ((i * 0x10000 + phase) / kProbesPerRow));
            if (s == kNoIndex) {
                continue;  // a probe of the commonest colour would rule out little
            }
            // Picture 2's pixel (s, t) lies over picture 1's (s + x, v), inside its part for
            // x in [a0 - s, a1 - 1 - s].
            const Index xa = std::max(X0, g.a0 - s), xb = std::min(X1, g.a1 - 1 - s);
            if (xa > xb) {
                continue;
            }
            const COLORREF colour = row2[s];
            if (line) {
                MarkDiffering(marks + (xa - X0), pics_->Pixel1(s + xa, v), xb - xa + 1, colour);
                if (++lined == kLineProbes) {
                    CollectAlive(dead, X0, alive);
                    if (alive.empty()) {
                        return false;
                    }
                }
                continue;
            }
            // The offsets left, where this probe lies over picture 1, must agree with it.
            const COLORREF* row1 = pics_->Pixel1(s, v);
            std::size_t kept = 0;
            for (const Index x : alive) {
                if (x < xa || x > xb || row1[x] == colour) {
                    alive[kept++] = x;
                }
            }
            alive.resize(kept);
            if (alive.empty()) {
                return false;
            }
        }
        return tries < kMaxTries;
    });
    if (lined < kLineProbes) {
        CollectAlive(dead, X0, alive);
    }
}

}  // namespace search
