// The row filter without wild pixels: probes of picture 2 compared along rows of picture 1.
#include "core/search_plain_filter.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/majority_colour.h"
#include "core/parallel.h"

namespace search {

namespace {

// Probes taken from each row of picture 2, spread along it.
constexpr Index kProbesPerRow = 4;
// Pixels looked at from a probe's place along its row for one of a colour other than the
// commonest of picture 1: on a page, a letter rather than the paper.
constexpr Index kLookAhead = 16;
// Candidate probes of each row of picture 2 in the table, and the rows of offsets filtered
// before it is built, so that a search that ends within its first rows never builds it.
constexpr Index kTableProbes = 16;
constexpr Index kRowsBeforeTable = 32;
constexpr std::int32_t kNoColumn = -1;
constexpr Index kTableRowsPerThread = 256;
// Rows of picture 1 sampled to find its commonest colour, and the step along them.
constexpr Index kSampleRows = 8;
constexpr Index kSampleStep = 16;
// Probes compared along the whole row of offsets, and the probes looked for in all, the
// later ones compared at the offsets left only.
constexpr Index kLineProbes = 8;
constexpr Index kChunks = 4;
constexpr Index kMaxTries = 32;
// The rows of picture 1 that probes lie over, where the overlap holds one: every this many.
constexpr Index kGridRows = 16;

// The filter's inner loop, built for wider vectors too where GCC can choose among builds
// when the program starts; the baseline build keeps to SSE2.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TWINSEAM_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TWINSEAM_WIDE_VECTORS
#endif

// Marks dead[k] where pixel k of a stretch of picture 1 differs from colour.
TWINSEAM_WIDE_VECTORS void MarkDiffering(std::uint8_t* __restrict dead,
                                         const COLORREF* __restrict px, Index n, COLORREF colour) {
    for (Index k = 0; k < n; ++k) {
        dead[k] |= static_cast<std::uint8_t>(px[k] != colour);
    }
}

// Marks dead[-k] where pixel k of a stretch of picture 2 differs from colour: as the offset
// grows, a pixel of picture 1 lies over picture 2 further left.
TWINSEAM_WIDE_VECTORS void MarkDifferingBackwards(std::uint8_t* __restrict dead,
                                                  const COLORREF* __restrict px, Index n,
                                                  COLORREF colour) {
    for (Index k = 0; k < n; ++k) {
        dead[-k] |= static_cast<std::uint8_t>(px[k] != colour);
    }
}

// Lists the offsets, from X0 on, that dead leaves alive. Marks are 0 or 1, so a stretch is all
// dead when its words, and-ed together, still hold a 1 in every byte.
TWINSEAM_WIDE_VECTORS void CollectAlive(const std::vector<std::uint8_t>& dead, Index X0,
                                        std::vector<Index>& alive) {
    constexpr std::uint64_t kAllDead = 0x0101010101010101u;
    constexpr Index kStretch = 64;
    const Index n = static_cast<Index>(dead.size());
    const std::uint8_t* marks = dead.data();
    Index k = 0;
    for (; k + kStretch <= n; k += kStretch) {
        std::uint64_t words[kStretch / 8];
        std::memcpy(words, marks + k, sizeof words);
        std::uint64_t all = kAllDead;
        for (const std::uint64_t w : words) {
            all &= w;
        }
        if (all == kAllDead) {
            continue;
        }
        for (Index j = k; j < k + kStretch; ++j) {
            if (marks[j] == 0) {
                alive.push_back(X0 + j);
            }
        }
    }
    for (; k < n; ++k) {
        if (marks[k] == 0) {
            alive.push_back(X0 + k);
        }
    }
}

// The commonest colour of a sample of the part, by a majority vote: the colour of more than
// half of the sample where there is one, else some colour of it. The sample is a pixel of each
// cache line of a few rows spread over the part, which the processor reads ahead.
COLORREF CommonColour(const PicturePair& pics, const Geometry& g) {
    const Index rows = g.b1 - g.b0;
    MajorityColour vote;
    for (Index k = 0; k < std::min(kSampleRows, rows); ++k) {
        const COLORREF* row = pics.Pixel1(0, g.b0 + (2 * k + 1) * rows / (2 * kSampleRows));
        for (Index u = g.a0; u < g.a1; u += kSampleStep) {
            vote.Add(row[u]);
        }
    }
    return vote.Colour();
}

}  // namespace

PlainRowFilter::PlainRowFilter(const PicturePair& pics, const Geometry& g, int threads)
    : pics_(&pics),
      g_(&g),
      threads_(threads),
      common_(CommonColour(pics, g)),
      table_(std::make_unique<Table>()) {}

// The first pixel of picture 2's row t in columns [from, end) that is not of picture 1's
// commonest colour; kNoIndex when there is none.
Index PlainRowFilter::ScanForProbe(Index t, Index from, Index end) const {
    const COLORREF* row = pics_->Pixel2(0, t);
    for (Index s = from; s < end; ++s) {
        if (row[s] != common_) {
            return s;
        }
    }
    return kNoIndex;
}

// A probe of picture 1's row v among columns [lo, hi), from a place spread over them by phase
// (of 2^16): the first pixel at or after it, within a few, that is not of its commonest colour;
// kNoIndex when there is none.
Index PlainRowFilter::ProbeColumnOfOne(Index v, Index lo, Index hi, Index phase) const {
    if (lo >= hi) {
        return kNoIndex;
    }
    const Index target = lo + phase * (hi - lo) / 0x10000;
    const COLORREF* row = pics_->Pixel1(0, v);
    for (Index u = target; u < std::min(hi, target + kLookAhead); ++u) {
        if (row[u] != common_) {
            return u;
        }
    }
    return kNoIndex;
}

void PlainRowFilter::BuildTable() const {
    const Geometry& g = *g_;
    const Index rows = g.d1 - g.d0, width = g.c1 - g.c0;
    std::vector<Candidate>& table = table_->candidates;
    table.resize(static_cast<std::size_t>(rows * kTableProbes));
    // A thread for every kTableRowsPerThread rows at most: starting one costs as much.
    const int threads = static_cast<int>(std::min<Index>(threads_, 1 + rows / kTableRowsPerThread));
    RunInParts(threads, rows, [&](Index first, Index end) {
        for (Index j = first; j < end; ++j) {
            const Index t = g.d0 + j;
            const COLORREF* row = pics_->Pixel2(0, t);
            for (Index i = 0; i < kTableProbes; ++i) {
                const Index from = g.c0 + i * width / kTableProbes;
                const Index s = ScanForProbe(t, from, std::min(g.c1, from + kLookAhead));
                table[static_cast<std::size_t>(j * kTableProbes + i)] =
                    s == kNoIndex ? Candidate{kNoColumn, 0}
                                  : Candidate{static_cast<std::int32_t>(s), row[s]};
            }
        }
    });
}

// A probe of picture 2's row t among columns [lo, hi), from a place spread over them by phase
// (of 2^16): a pixel that is not of picture 1's commonest colour, the first at or after the
// place where the table holds one; kNoIndex when there is none.
Index PlainRowFilter::ProbeColumn(Index t, Index lo, Index hi, Index phase) const {
    const Index target = lo + phase * (hi - lo) / 0x10000;
    if (!table_->ready.load(std::memory_order_acquire)) {
        return ScanForProbe(t, target, std::min(hi, target + kLookAhead));
    }
    const Candidate* row =
        table_->candidates.data() + static_cast<std::size_t>((t - g_->d0) * kTableProbes);
    Index wrapped = kNoIndex;
    for (Index i = 0; i < kTableProbes; ++i) {
        const Index s = row[i].col;
        if (s == kNoColumn || s < lo || s >= hi) {
            continue;
        }
        if (s >= target) {
            return s;
        }
        if (wrapped == kNoIndex) {
            wrapped = s;
        }
    }
    return wrapped;
}

// One row of offsets as it is filtered: the probes compared so far, and the offsets left.
// First a few probes along the whole row of offsets, spread over picture 2's columns; then
// probes only at the offsets left, each taken among the columns that one of them compares.
// Either takes a pixel of picture 1 where picture 2's columns hold none but the paper.
class PlainRowFilter::RowPass {
public:
    RowPass(const PlainRowFilter& filter, std::vector<std::uint8_t>& dead,
            std::vector<Index>& alive, const RowPlan& plan, Index X0, Index X1)
        : f_(filter),
          g_(*filter.g_),
          dead_(dead),
          alive_(alive),
          plan_(plan),
          X0_(X0),
          X1_(X1),
          n_(X1 - X0 + 1) {}

    void Run() {
        dead_.assign(static_cast<std::size_t>(n_), 0);
        alive_.clear();
        // The probes are taken from the rows of picture 2 that lie over every kGridRows-th row
        // of picture 1, where there is one: neighbouring rows of offsets then read the same
        // rows of picture 1, which stay in the cache.
        const Index g0 = (plan_.v0 + kGridRows - 1) / kGridRows;
        const Index g1 = (plan_.v1 + kGridRows - 1) / kGridRows;
        const bool grid = g1 > g0;
        SpreadOrder(grid ? g1 - g0 : plan_.v1 - plan_.v0,
                    [&](Index k) { return ProbeRow(grid ? (g0 + k) * kGridRows : plan_.v0 + k); });
        if (lined_ < kLineProbes) {
            CollectAlive(dead_, X0_, alive_);
        }
    }

private:
    // Compares the probes of the row of picture 2 that lies over picture 1's row v; false once
    // no offset is left, or enough probes have been tried.
    bool ProbeRow(Index v) {
        // Picture 2's row t lies over picture 1's row v; its probes move along the row from
        // row to row by the golden ratio, so that the probes of many rows cover every column.
        const Index t = v - plan_.y;
        const Index phase =
            static_cast<Index>((static_cast<std::uint64_t>(t) * 0x9E3779B9u) >> 16 & 0xFFFF);
        for (Index i = 0; i < kProbesPerRow; ++i, ++tries_) {
            if (!Probe(i, t, v, phase)) {
                return false;
            }
        }
        return tries_ < kMaxTries;
    }

    // Takes probe i of picture 2's row t and compares it with picture 1's row v; false once no
    // offset is left.
    bool Probe(Index i, Index t, Index v, Index phase) {
        const bool line = lined_ < kLineProbes;
        Index lo = g_.c0, hi = g_.c1;
        // A probe along the row serves one of kChunks stretches of it, from a column of
        // picture 2 that every offset of the stretch compares where there is one.
        const Index chunk = lined_ % kChunks;
        const Index cx0 = X0_ + n_ * chunk / kChunks, cx1 = X0_ + n_ * (chunk + 1) / kChunks - 1;
        if (line && std::max(g_.c0, g_.a0 - cx0) < std::min(g_.c1, g_.a1 - cx1)) {
            lo = std::max(g_.c0, g_.a0 - cx0);
            hi = std::min(g_.c1, g_.a1 - cx1);
        }
        Index x = 0;
        if (!line) {
            // Picture 2's columns that offset x compares: [max(c0, a0 - x), min(c1, a1 - x)).
            // The offsets left are visited by the golden ratio, so that the probes serve
            // overlaps of every width; taken in turn, they would all serve the narrowest ones
            // at one end of the row, whose few columns may hold only paper.
            const std::uint64_t at =
                (static_cast<std::uint64_t>(tries_) * 0x9E3779B97F4A7C15u >> 32) * alive_.size() >>
                32;
            x = alive_[at];
            lo = std::max(g_.c0, g_.a0 - x);
            hi = std::min(g_.c1, g_.a1 - x);
        }
        const Index spread = (i * 0x10000 + phase) / kProbesPerRow;
        Index s = f_.ProbeColumn(t, lo, hi, spread);
        if (s == kNoIndex && line) {
            // None of picture 2 there: one of picture 1 that every offset of the stretch
            // compares, from columns [max(a0, c0 + cx1), min(a1, c1 + cx0)).
            const Index u = f_.ProbeColumnOfOne(v, std::max(g_.a0, g_.c0 + cx1),
                                                std::min(g_.a1, g_.c1 + cx0), spread);
            if (u != kNoIndex) {
                return ProbeAlongFromOne(u, t, v, cx0, cx1);
            }
            // None that the whole stretch compares: one that part of it does.
            s = f_.ProbeColumn(t, g_.c0, g_.c1, spread);
        }
        if (s == kNoIndex && !line) {
            return ProbeFromOne(x, t, v, spread);
        }
        if (s == kNoIndex) {
            return true;  // a probe of the commonest colour would rule out little
        }
        // Picture 2's pixel (s, t) lies over picture 1's (s + x, v), inside its part for
        // x in [a0 - s, a1 - 1 - s].
        const Index xa = std::max(X0_, g_.a0 - s), xb = std::min(X1_, g_.a1 - 1 - s);
        const COLORREF colour = f_.pics_->Pixel2(0, t)[s];
        if (line) {
            return ProbeAlong(s, v, colour, std::max(xa, cx0), std::min(xb, cx1));
        }
        return xa > xb || ProbeAlive(s, v, colour, xa, xb);
    }

    // Marks dead the offsets x of [xa, xb] where picture 1's pixel (s + x, v) differs from
    // colour, and once the last probe along the row is in, lists the offsets left; false when
    // there are none.
    bool ProbeAlong(Index s, Index v, COLORREF colour, Index xa, Index xb) {
        // A stretch that no probe of this row reaches is left to the next round.
        if (xa <= xb) {
            MarkDiffering(dead_.data() + (xa - X0_), f_.pics_->Pixel1(s + xa, v), xb - xa + 1,
                          colour);
        }
        if (++lined_ == kLineProbes) {
            CollectAlive(dead_, X0_, alive_);
            return !alive_.empty();
        }
        return true;
    }

    // Marks dead the offsets x of [xa, xb] where picture 2's pixel (u - x, t) differs from
    // picture 1's (u, v), where it lies inside picture 2's part, as ProbeAlong does.
    bool ProbeAlongFromOne(Index u, Index t, Index v, Index xa, Index xb) {
        xa = std::max(xa, u + 1 - g_.c1);
        xb = std::min(xb, u - g_.c0);
        if (xa <= xb) {
            MarkDifferingBackwards(dead_.data() + (xb - X0_), f_.pics_->Pixel2(u - xb, t),
                                   xb - xa + 1, f_.pics_->Pixel1(0, v)[u]);
        }
        if (++lined_ == kLineProbes) {
            CollectAlive(dead_, X0_, alive_);
            return !alive_.empty();
        }
        return true;
    }

    // Keeps the offsets left where picture 1's pixel (s + x, v) is colour, or where x lies
    // outside [xa, xb] and the probe outside picture 1's part; false when none is left.
    bool ProbeAlive(Index s, Index v, COLORREF colour, Index xa, Index xb) {
        const COLORREF* row1 = f_.pics_->Pixel1(s, v);
        std::size_t kept = 0;
        for (const Index x : alive_) {
            // Without branches, which the colours would make unpredictable.
            const Index at = std::clamp(x, xa, xb);
            alive_[kept] = x;
            kept += static_cast<std::size_t>((x != at) | (row1[at] == colour));
        }
        alive_.resize(kept);
        return !alive_.empty();
    }

    // Where the columns of picture 2 that offset x compares are all of picture 1's commonest
    // colour around the probe's place, a pixel of picture 1's row v among those x compares
    // that is not of that colour; the offsets left keep it where picture 2's pixel under it is
    // of its colour, or where it lies outside picture 2's part. False when none is left.
    bool ProbeFromOne(Index x, Index t, Index v, Index spread) {
        const Index u = f_.ProbeColumnOfOne(v, g_.FirstColumn(x), g_.EndColumn(x), spread);
        if (u == kNoIndex) {
            return true;
        }
        const COLORREF* row1 = f_.pics_->Pixel1(0, v);
        // Picture 1's pixel (u, v) lies over picture 2's (u - x, t), inside its part for
        // x in [u + 1 - c1, u - c0].
        const Index xa = std::max(X0_, u + 1 - g_.c1), xb = std::min(X1_, u - g_.c0);
        if (xa > xb) {
            return true;
        }
        const COLORREF colour = row1[u];
        const COLORREF* row2 = f_.pics_->Pixel2(u, t);
        std::size_t kept = 0;
        for (const Index k : alive_) {
            const Index at = std::clamp(k, xa, xb);
            alive_[kept] = k;
            kept += static_cast<std::size_t>((k != at) | (row2[-at] == colour));
        }
        alive_.resize(kept);
        return !alive_.empty();
    }

    const PlainRowFilter& f_;
    const Geometry& g_;
    std::vector<std::uint8_t>& dead_;
    std::vector<Index>& alive_;
    const RowPlan& plan_;
    const Index X0_, X1_;
    const Index n_;    // offsets of the row
    Index tries_ = 0;  // probes tried
    Index lined_ = 0;  // of those, compared along the whole row
};

void PlainRowFilter::BuildTableWhenAsked() const {
    if (!table_->ready.load(std::memory_order_relaxed) &&
        table_->asked.fetch_add(1, std::memory_order_relaxed) == kRowsBeforeTable) {
        std::call_once(table_->once, [this] {
            try {
                BuildTable();
                table_->ready.store(true, std::memory_order_release);
            } catch (const std::exception&) {
                // Without the memory or the threads for it, probes are looked for as before.
                table_->candidates = std::vector<Candidate>();
            }
        });
    }
}

void PlainRowFilter::Filter(std::vector<std::uint8_t>& dead, std::vector<Index>& alive,
                            const RowPlan& plan, Index X0, Index X1) const {
    BuildTableWhenAsked();
    RowPass(*this, dead, alive, plan, X0, X1).Run();
}

}  // namespace search
