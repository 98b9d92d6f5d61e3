// Probes that rule offsets out cheaply, and the exact comparison through a sparse picture.
#include "core/search_probes.h"

#include <algorithm>
#include <bit>

#include "core/majority_colour.h"
#include "core/parallel.h"

namespace search {

namespace {

// Pixels of each row of the probing picture that the row filter compares.
constexpr int kProbesPerRow = 4;
// Probes the row filter tries at most on one row of offsets, and its single offsets.
constexpr Index kFilterProbes = 4096;
constexpr Index kOffsetProbes = 256;
// Rounds of further probes that the row filter takes, one from each row, once those of its
// rows are spent.
constexpr Index kExtraRounds = 32;
// A picture counts as sparse when at most one pixel in this many is not wild.
constexpr Index kSparseShare = 8;
// Runs of a row and of its pair up to which the sparse comparison walks them against each other.
constexpr Index kMergeRuns = 24;

// Pixels looked at past a probe's place for one of a colour other than the other picture's
// commonest, and the rows sampled to find that colour.
constexpr Index kLookAhead = 16;
constexpr Index kCommonSampleRows = 64;
// Candidate colours of a row counted at most, of which the commonest get rows of bits.
constexpr int kColourCounters = 8;

// The commonest colour of the pixels that are not wild of a picture's part, by a majority
// vote over a sample of them: the colour of more than half of the sample where there is one,
// else some colour of it.
COLORREF CommonColour(const PixelView& pic, const ColourRuns& runs, Index top) {
    const Index rows = static_cast<Index>(runs.rowStart.size()) - 1;
    const Index step = std::max<Index>(1, rows / kCommonSampleRows);
    MajorityColour vote;
    for (Index j = step / 2; j < rows; j += step) {
        const COLORREF* row = pic.pixels + (top + j) * pic.stride;
        for (const ColourRuns::Run* r = runs.Begin(j); r != runs.End(j); ++r) {
            for (Index u = r->first; u < r->end; ++u) {
                vote.Add(row[u]);
            }
        }
    }
    return vote.Colour();
}

Index TotalPixels(const ColourRuns& runs) {
    Index total = 0;
    for (const ColourRuns::Run& run : runs.runs) {
        total += run.end - run.first;
    }
    return total;
}

}  // namespace

bool DifferenceAnchors::RuleOut(const PicturePair& pics, const RowPlan& plan, Index x, Index u0,
                                Index u1) const {
    const Index y = plan.y;
    for (int k = 0; k < kAnchors; ++k) {
        const Index u = this->u1[k], v = v1[k];
        if (u >= u0 && u < u1 && v >= plan.v0 && v < plan.v1 && pics.Differ(u, v, u - x, v - y)) {
            return true;
        }
        const Index uu = s2[k] + x, vv = t2[k] + y;
        if (uu >= u0 && uu < u1 && vv >= plan.v0 && vv < plan.v1 &&
            pics.Differ(uu, vv, s2[k], t2[k])) {
            return true;
        }
    }
    return false;
}

WildProbes::WildProbes(const PicturePair& pics, const Geometry& g, const WildRuns& runs,
                       bool excludeFull)
    : pics_(&pics), g_(&g), runs_(&runs), excludeFull_(excludeFull) {
    // The probes come from the sparser picture: each then lands, at most offsets, on a pixel
    // of the other picture that is more likely not wild, and so can tell a difference.
    const Index nonWild1 = TotalPixels(runs.Runs1()), nonWild2 = TotalPixels(runs.Runs2());
    probeFrom1_ = nonWild1 < nonWild2;
    const Index partPixels = probeFrom1_ ? g.Part1Pixels() : g.Part2Pixels();
    sparse_ = std::min(nonWild1, nonWild2) * kSparseShare <= partPixels;
    ChooseProbes();
    if (sparse_) {
        columns_ = std::make_unique<ColumnIndex>();
        MarkOtherPicture();
    }
}

void WildProbes::ChooseProbes() {
    const ColourRuns& runs = probeFrom1_ ? runs_->Runs1() : runs_->Runs2();
    const PixelView& pic = probeFrom1_ ? pics_->one : pics_->two;
    const Index top = probeFrom1_ ? g_->b0 : g_->d0;
    const Index rows = static_cast<Index>(runs.rowStart.size()) - 1;
    const COLORREF common =
        CommonColour(probeFrom1_ ? pics_->two : pics_->one,
                     probeFrom1_ ? runs_->Runs2() : runs_->Runs1(), probeFrom1_ ? g_->d0 : g_->b0);
    probeRowStart_.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (Index j = 0; j < rows; ++j) {
        Index total = 0;
        for (const ColourRuns::Run* r = runs.Begin(j); r != runs.End(j); ++r) {
            total += r->end - r->first;
        }
        const Index k = std::min<Index>(kProbesPerRow, total);
        const ColourRuns::Run* r = runs.Begin(j);
        Index passed = 0;  // pixels of the runs before r
        for (Index i = 0; i < k; ++i) {
            // Spread along the row from a start that moves from row to row by the golden
            // ratio, so that the probes of many rows cover every column, the edges too.
            const Index phase =
                static_cast<Index>((static_cast<std::uint64_t>(j) * 0x9E3779B9u) >> 16 & 0xFFFF);
            const Index target = (i * 0x10000 + phase) * total / (k * 0x10000);
            while (passed + (r->end - r->first) <= target) {
                passed += r->end - r->first;
                ++r;
            }
            Index col = r->first + (target - passed);
            // A pixel of the other picture's commonest colour agrees with most of it, and so
            // rules out few offsets: one of another colour a little further on, where there is.
            const COLORREF* row = pic.pixels + (top + j) * pic.stride;
            const ColourRuns::Run* q = r;
            for (Index c = col, looked = 0; looked < kLookAhead && row[col] == common; ++looked) {
                if (++c == q->end) {
                    if (++q == runs.End(j)) {
                        break;
                    }
                    c = q->first;
                }
                col = row[c] != common ? c : col;
            }
            probes_.push_back({static_cast<std::int32_t>(col), row[col]});
        }
        probeRowStart_[static_cast<std::size_t>(j) + 1] =
            static_cast<std::uint32_t>(probes_.size());
    }
}

void WildProbes::MarkOtherPicture() {
    const auto mark = [](const ColourRuns& runs, Index left, Index words,
                         std::vector<std::uint64_t>& bits) {
        bits.assign(static_cast<std::size_t>(words) * (runs.rowStart.size() - 1), 0);
        for (std::size_t j = 0; j + 1 < runs.rowStart.size(); ++j) {
            std::uint64_t* row = bits.data() + j * static_cast<std::size_t>(words);
            for (const ColourRuns::Run* r = runs.Begin(static_cast<Index>(j));
                 r != runs.End(static_cast<Index>(j)); ++r) {
                const Index c0 = r->first - left, c1 = r->end - left;  // a stretch of bits
                for (Index k = c0 / 64; k <= (c1 - 1) / 64; ++k) {
                    const Index from = std::max(c0, 64 * k), to = std::min(c1, 64 * k + 64);
                    row[k] |= (to - from == 64 ? ~std::uint64_t{0}
                                               : ((std::uint64_t{1} << (to - from)) - 1))
                              << (from - 64 * k);
                }
            }
        }
    };
    otherWords_ = ((probeFrom1_ ? g_->c1 - g_->c0 : g_->a1 - g_->a0) + 63) / 64;
    mark(probeFrom1_ ? runs_->Runs2() : runs_->Runs1(), probeFrom1_ ? g_->c0 : g_->a0, otherWords_,
         otherBits_);
    ownWords_ = ((probeFrom1_ ? g_->a1 - g_->a0 : g_->c1 - g_->c0) + 63) / 64;
    mark(probeFrom1_ ? runs_->Runs1() : runs_->Runs2(), probeFrom1_ ? g_->a0 : g_->c0, ownWords_,
         ownBits_);
}

void WildProbes::IndexColumns() const {
    std::vector<std::size_t>& columnStart_ = columns_->start;
    std::vector<ColumnProbe>& columnPixels_ = columns_->pixels;
    const ColourRuns& runs = probeFrom1_ ? runs_->Runs1() : runs_->Runs2();
    const PixelView& pic = probeFrom1_ ? pics_->one : pics_->two;
    const Index left = probeFrom1_ ? g_->a0 : g_->c0, top = probeFrom1_ ? g_->b0 : g_->d0;
    const Index cols = probeFrom1_ ? g_->a1 - g_->a0 : g_->c1 - g_->c0;
    const Index rows = static_cast<Index>(runs.rowStart.size()) - 1;
    columnStart_.assign(static_cast<std::size_t>(cols) + 1, 0);
    for (const ColourRuns::Run& run : runs.runs) {
        for (Index c = run.first; c < run.end; ++c) {
            ++columnStart_[static_cast<std::size_t>(c - left) + 1];
        }
    }
    for (std::size_t c = 1; c < columnStart_.size(); ++c) {
        columnStart_[c] += columnStart_[c - 1];
    }
    columnPixels_.resize(columnStart_.back());
    std::vector<std::size_t> next(columnStart_.begin(), columnStart_.end() - 1);
    for (Index j = 0; j < rows; ++j) {
        for (const ColourRuns::Run* r = runs.Begin(j); r != runs.End(j); ++r) {
            for (Index c = r->first; c < r->end; ++c) {
                columnPixels_[next[static_cast<std::size_t>(c - left)]++] = {
                    static_cast<std::int32_t>(top + j), pic.pixels[(top + j) * pic.stride + c]};
            }
        }
    }
}

// Calls visit(row, probe) for the probes of the rows that row of offsets plan.y compares,
// rows spread coarse to fine; row is the probing picture's row. Stops when visit returns false.
template <class Visit>
void WildProbes::ForProbesOfRow(const WildRow& wildRow, const RowPlan& plan, Visit visit) const {
    const Index top = probeFrom1_ ? g_->b0 : g_->d0;
    const Index shift = probeFrom1_ ? 0 : -plan.y;
    SpreadOrder(static_cast<Index>(wildRow.active.size()), [&](Index k) {
        const Index row = wildRow.active[static_cast<std::size_t>(k)] + shift;
        const std::size_t j = static_cast<std::size_t>(row - top);
        for (std::uint32_t i = probeRowStart_[j]; i < probeRowStart_[j + 1]; ++i) {
            if (!visit(row, probes_[i])) {
                return false;
            }
        }
        return true;
    });
}

namespace {

// Keeps count of up to kColourCounters candidate colours of row j's pixels that are not wild,
// dropping one from every count when a colour finds no counter free; returns how many are held.
int CountCandidates(const COLORREF* row, const ColourRuns& runs, Index j,
                    COLORREF (&colour)[kColourCounters], Index (&count)[kColourCounters]) {
    int held = 0;
    for (const ColourRuns::Run* r = runs.Begin(j); r != runs.End(j); ++r) {
        for (Index u = r->first; u < r->end; ++u) {
            const COLORREF c = row[u];
            int k = 0;
            while (k < held && colour[k] != c) {
                ++k;
            }
            if (k < held) {
                ++count[k];
            } else if (held < kColourCounters) {
                colour[held] = c;
                count[held++] = 1;
            } else {
                int kept = 0;
                for (int i = 0; i < held; ++i) {
                    if (--count[i] > 0) {
                        colour[kept] = colour[i];
                        count[kept++] = count[i];
                    }
                }
                held = kept;
            }
        }
    }
    return held;
}

// Writes to colours, commonest first, up to wanted of the held candidates counted more than
// once; returns how many.
int ChooseCommonest(const COLORREF* colour, Index* count, int held, int wanted, COLORREF* colours) {
    int chosen = 0;
    while (chosen < wanted) {
        int best = -1;
        for (int i = 0; i < held; ++i) {
            if (count[i] > 1 && (best < 0 || count[i] > count[best])) {
                best = i;
            }
        }
        if (best < 0) {
            break;
        }
        colours[chosen++] = colour[best];
        count[best] = 0;
    }
    return chosen;
}

}  // namespace

// Each row of the other picture's part becomes rows of bits, each pixel at bit pos(u) from
// the first word on: where it is not wild, and where it is neither wild nor of each of the
// row's commonest colours, found by keeping count of a few candidates (the commonest colour of
// a row holds more than its share of those counts).
void WildProbes::PrepareRowFilter(int threads) {
    const ColourRuns& runs = probeFrom1_ ? runs_->Runs2() : runs_->Runs1();
    const PixelView& pic = probeFrom1_ ? pics_->two : pics_->one;
    const Index left = probeFrom1_ ? g_->c0 : g_->a0, right = probeFrom1_ ? g_->c1 : g_->a1;
    const Index top = probeFrom1_ ? g_->d0 : g_->b0;
    const Index rows = static_cast<Index>(runs.rowStart.size()) - 1;
    killWords_ = (right - left + 63) / 64 + 2;
    killBits_.assign(static_cast<std::size_t>(rows * (kRowColours + 1) * killWords_), 0);
    rowColours_.assign(static_cast<std::size_t>(rows * kRowColours), 0);
    rowColourCount_.assign(static_cast<std::size_t>(rows), 0);
    if (rows * (right - left) < (Index{1} << 20)) {
        threads = 1;
    }
    RunInParts(threads, rows, [&](Index first, Index end) {
        for (Index j = first; j < end; ++j) {
            const COLORREF* row = pic.pixels + (top + j) * pic.stride;
            COLORREF colour[kColourCounters];
            Index count[kColourCounters];
            const int held = CountCandidates(row, runs, j, colour, count);
            COLORREF* colours = rowColours_.data() + j * kRowColours;
            const int chosen = ChooseCommonest(colour, count, held, kRowColours, colours);
            rowColourCount_[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(chosen);
            MarkKillBits(row, runs, j, left, right);
        }
    });
}

void WildProbes::MarkKillBits(const COLORREF* row, const ColourRuns& runs, Index j, Index left,
                              Index right) {
    // Picture 1's probes meet picture 2's rows, which run from right to left.
    const bool reversed = probeFrom1_;
    const int chosen = rowColourCount_[static_cast<std::size_t>(j)];
    const COLORREF* colours = rowColours_.data() + j * kRowColours;
    std::uint64_t* bits = killBits_.data() + j * (kRowColours + 1) * killWords_;
    for (const ColourRuns::Run* r = runs.Begin(j); r != runs.End(j); ++r) {
        for (Index u = r->first; u < r->end; ++u) {
            const Index pos = 64 + (reversed ? right - 1 - u : u - left);
            const std::uint64_t bit = std::uint64_t{1} << (pos % 64);
            bits[pos / 64] |= bit;
            for (int k = 0; k < chosen; ++k) {
                if (row[u] != colours[k]) {
                    bits[(k + 1) * killWords_ + pos / 64] |= bit;
                }
            }
        }
    }
}

void WildProbes::KillOffsets(std::uint64_t* alive, const std::vector<std::uint32_t>& live, Index X0,
                             Index xa, Index xb, Index delta, Index t, COLORREF colour) const {
    const Index top = probeFrom1_ ? g_->d0 : g_->b0;
    const std::size_t j = static_cast<std::size_t>(t - top);
    const COLORREF* colours = rowColours_.data() + j * kRowColours;
    int k = 0;
    while (k < rowColourCount_[j] && colours[k] != colour) {
        ++k;
    }
    const bool listed = k < rowColourCount_[j];
    const std::uint64_t* bits =
        killBits_.data() +
        static_cast<std::size_t>(
            (static_cast<Index>(j) * (kRowColours + 1) + (listed ? k + 1 : 0)) * killWords_);
    const Index i0 = xa - X0, i1 = xb - X0;
    // Bit b of word w is offset X0 + 64 w + b, over bit X0 + 64 w + b + delta of the row, the
    // padded row's bit r of its word base + w + 1 on.
    const Index pos = 64 + X0 + delta;
    const Index base = (pos >= 0 ? pos / 64 : -((63 - pos) / 64)) - 1, r = pos - 64 * (base + 1);
    const auto over = [&](Index w) {
        std::uint64_t mask = ~std::uint64_t{0};
        if (w == i0 / 64) {
            mask &= ~std::uint64_t{0} << (i0 % 64);
        }
        if (w == i1 / 64) {
            mask &= ~std::uint64_t{0} >> (63 - i1 % 64);
        }
        const std::uint64_t* at = bits + base + w + 1;
        return (at[0] >> r | (r == 0 ? 0 : at[1] << (64 - r))) & mask & alive[w];
    };
    const auto from =
        std::lower_bound(live.begin(), live.end(), static_cast<std::uint32_t>(i0 / 64));
    if (listed) {
        for (auto it = from; it != live.end() && *it <= i1 / 64; ++it) {
            alive[*it] &= ~over(*it);
        }
        return;
    }
    // A colour seldom seen on the row: nearly every pixel that is not wild differs from it.
    const PixelView& pic = probeFrom1_ ? pics_->two : pics_->one;
    const COLORREF* row = pic.pixels + t * pic.stride;
    for (auto it = from; it != live.end() && *it <= i1 / 64; ++it) {
        const Index w = *it;
        std::uint64_t differ = 0;
        for (std::uint64_t left = over(w); left != 0; left &= left - 1) {
            const int b = std::countr_zero(left);
            const Index p = X0 + 64 * w + b + delta;  // the pixel's place in the row of bits
            const COLORREF other = row[probeFrom1_ ? g_->c1 - 1 - p : g_->a0 + p];
            differ |= static_cast<std::uint64_t>(other != colour) << b;
        }
        alive[w] &= ~differ;
    }
}

namespace {

// Lists in live the words of alive that are not clear.
void ListLiveWords(const std::vector<std::uint64_t>& alive, std::vector<std::uint32_t>& live) {
    live.clear();
    for (std::size_t w = 0; w < alive.size(); ++w) {
        if (alive[w] != 0) {
            live.push_back(static_cast<std::uint32_t>(w));
        }
    }
}

// Counts the offsets left in the words that live lists, and drops from it those now clear.
Index CountAlive(const std::uint64_t* alive, std::vector<std::uint32_t>& live) {
    Index total = 0;
    std::size_t kept = 0;
    for (const std::uint32_t w : live) {
        total += std::popcount(alive[w]);
        live[kept] = w;
        kept += alive[w] != 0;
    }
    live.resize(kept);
    return total;
}

// How long the row filter goes on: every 16 probes it counts the offsets left, and stops when
// none is left, when the last probes ruled out less than a sixty-fourth of what was left (the
// rest are likely hits) or after kFilterProbes.
struct ProbeBudget {
    Index aliveBefore;
    Index used = 0, nextCount = 16;
    bool more = true;

    // Counts one probe spent; false once the probes are done.
    bool Spend(const std::uint64_t* alive, std::vector<std::uint32_t>& live) {
        if (++used < nextCount) {
            return true;
        }
        const Index left = CountAlive(alive, live);
        if (left == 0 || (aliveBefore - left) * 64 < aliveBefore) {
            return more = false;
        }
        aliveBefore = left;
        nextCount = used + 16;
        return more = used < kFilterProbes;
    }
};

}  // namespace

void WildProbes::ProbeRows(WildRow& wildRow, const RowPlan& plan, Index X0, Index X1) const {
    std::uint64_t* alive = wildRow.alive.data();
    // The words of alive that are not yet clear, kept up to date as the offsets are counted.
    std::vector<std::uint32_t>& live = wildRow.liveWords;
    ListLiveWords(wildRow.alive, live);
    ProbeBudget budget{CountAlive(alive, live)};
    if (budget.aliveBefore == 0) {
        return;
    }
    // Only the offsets that MarkUnreachable left between its first and last are probed.
    const Index first = std::max(X0, wildRow.reachFirst), last = std::min(X1, wildRow.reachLast);
    const Index y = plan.y;
    // Compares the probing picture's pixel (col, row) of colour at every offset left; false
    // once the probes are done.
    const auto probe = [&](Index row, Index col, COLORREF colour) {
        KillOffsetsOfPixel(alive, live, X0, first, last, y, row, col, colour);
        return budget.Spend(alive, live);
    };
    ForProbesOfRow(wildRow, plan, [&](Index row, const ColumnProbe& p) {
        wildRow.probed = budget.used + 1;
        return probe(row, p.col, p.colour);
    });
    wildRow.probesSpent = budget.more;
    if (budget.more) {
        ProbeExtraRounds(wildRow, y, probe);
    }
}

void WildProbes::KillOffsetsOfPixel(std::uint64_t* alive, const std::vector<std::uint32_t>& live,
                                    Index X0, Index first, Index last, Index y, Index row,
                                    Index col, COLORREF colour) const {
    const Geometry& g = *g_;
    if (probeFrom1_) {
        // Picture 1's pixel (col, row) lies over picture 2's (col - x, row - y), whose
        // place in its row of bits is c1 - 1 - (col - x).
        const Index xa = std::max(first, col - (g.c1 - 1)), xb = std::min(last, col - g.c0);
        if (xa <= xb) {
            KillOffsets(alive, live, X0, xa, xb, g.c1 - 1 - col, row - y, colour);
        }
    } else {
        // Picture 2's pixel (col, row) lies under picture 1's (col + x, row + y), at
        // col + x - a0.
        const Index xa = std::max(first, g.a0 - col), xb = std::min(last, g.a1 - 1 - col);
        if (xa <= xb) {
            KillOffsets(alive, live, X0, xa, xb, col - g.a0, row + y, colour);
        }
    }
}

// With few rows to probe from, more pixels of each, from runs spread along it.
template <class Probe>
void WildProbes::ProbeExtraRounds(const WildRow& wildRow, Index y, const Probe& probe) const {
    const ColourRuns& runs = probeFrom1_ ? runs_->Runs1() : runs_->Runs2();
    const PixelView& pic = probeFrom1_ ? pics_->one : pics_->two;
    const Index top = probeFrom1_ ? g_->b0 : g_->d0, shift = probeFrom1_ ? 0 : -y;
    bool more = true;
    for (Index round = 1; more && round <= kExtraRounds; ++round) {
        SpreadOrder(static_cast<Index>(wildRow.active.size()), [&](Index k) {
            const Index row = wildRow.active[static_cast<std::size_t>(k)] + shift;
            const ColourRuns::Run* b = runs.Begin(row - top);
            const Index n = runs.End(row - top) - b;
            const std::uint64_t mix = static_cast<std::uint64_t>(round) * 0x9E3779B97F4A7C15u ^
                                      static_cast<std::uint64_t>(row) * 0xC2B2AE3D27D4EB4Fu;
            // The high and the low half of mix, each scaled to [0, count) without a division.
            const auto pick = [](std::uint64_t half, Index count) {
                return static_cast<Index>(
                    (half & 0xFFFFFFFFu) * static_cast<std::uint64_t>(count) >> 32);
            };
            const ColourRuns::Run& run = b[pick(mix >> 32, n)];
            const Index col = run.first + pick(mix, run.end - run.first);
            return more = probe(row, col, pic.pixels[row * pic.stride + col]);
        });
    }
}

bool WildProbes::ProbeOffset(const WildRow& wildRow, DifferenceAnchors& anchors,
                             const RowPlan& plan, Index x) const {
    const Index y = plan.y;
    Index tried = 0, seen = 0;
    bool differs = false;
    ForProbesOfRow(wildRow, plan, [&](Index row, const ColumnProbe& probe) {
        // The probes that ProbeRows compared at every offset left agree here.
        if (wildRow.probesSpent || seen++ < wildRow.probed) {
            return true;
        }
        Index u, v, s, t;
        if (probeFrom1_) {
            u = probe.col, v = row, s = u - x, t = row - y;
            if (s < g_->c0 || s >= g_->c1) {
                return true;
            }
        } else {
            s = probe.col, t = row, u = s + x, v = row + y;
            if (u < g_->a0 || u >= g_->a1) {
                return true;
            }
        }
        if (pics_->Differ(u, v, s, t)) {
            anchors.Remember(u, v, x, y);
            differs = true;
            return false;
        }
        return ++tried < kOffsetProbes;
    });
    return differs;
}

namespace {

// The pairs of one offset seen from the sparse probing picture: each of its pixels that is not
// wild, at (c, r) in its own coordinates, meets the other picture at (c + dx, r + dy).
struct SparsePairs {
    const PixelView& other;
    const std::uint64_t* bits;  // the other picture's pixels that are not wild
    Index words, otherLeft, otherTop;
    Index dx, dy;
    Index agreeing = 0;
    Index agreeC = kNoIndex, agreeR = kNoIndex;  // the first pair that agreed

    // False when the pair of the probing picture's pixel (c, r) of colour differs.
    bool Check(Index c, Index r, COLORREF colour) {
        const Index bit = c + dx - otherLeft;
        if ((bits[(r + dy - otherTop) * words + bit / 64] >> (bit % 64) & 1) == 0) {
            return true;
        }
        if (other.pixels[(r + dy) * other.stride + c + dx] != colour) {
            return false;
        }
        if (agreeing++ == 0) {
            agreeC = c;
            agreeR = r;
        }
        return true;
    }
};

}  // namespace

// Only the probing picture's pixels that are not wild can take part in a pair that agrees or
// differs, so only they are visited, by columns when the compared part is narrow and by rows
// when it is wide.
bool WildProbes::VerifySparse(const WildRow& row, DifferenceAnchors& anchors, const RowPlan& plan,
                              Index x, Index u0, Index u1, Index& agreeU, Index& agreeV) const {
    const Index y = plan.y;
    // The compared part in the probing picture's coordinates, and how it maps to the other's.
    const Index cs0 = probeFrom1_ ? u0 : u0 - x, cs1 = probeFrom1_ ? u1 : u1 - x;
    const Index rs0 = probeFrom1_ ? plan.v0 : plan.v0 - y;
    const Index rs1 = probeFrom1_ ? plan.v1 : plan.v1 - y;
    SparsePairs pairs{probeFrom1_ ? pics_->two : pics_->one,
                      otherBits_.data(),
                      otherWords_,
                      probeFrom1_ ? g_->c0 : g_->a0,
                      probeFrom1_ ? g_->d0 : g_->b0,
                      probeFrom1_ ? -x : x,
                      probeFrom1_ ? -y : y};
    Index failC = kNoIndex, failR = kNoIndex;
    auto check = [&](Index c, Index r, COLORREF colour) {
        if (pairs.Check(c, r, colour)) {
            return true;
        }
        failC = c;
        failR = r;
        return false;
    };
    // Rows keep the lookups in the other picture close together; columns only pay where the
    // part is far narrower than high.
    // Differences cluster, so the rows go from the one that last held a difference.
    const Index last = probeFrom1_ ? anchors.lastRow : anchors.lastRow - y;
    const Index start = last >= rs0 && last < rs1 ? last : rs0;
    const bool whole = (cs1 - cs0) * 8 <= rs1 - rs0
                           ? VisitByColumns(cs0, cs1, rs0, rs1, check)
                           : VisitByRows(cs0, cs1, row.active, probeFrom1_ ? 0 : -y, start,
                                         pairs.dx, pairs.dy, check);
    if (!whole) {
        const Index v = probeFrom1_ ? failR : failR + y;
        anchors.Remember(probeFrom1_ ? failC : failC + x, v, x, y);
        anchors.lastRow = v;
        return false;
    }
    if (pairs.agreeing == 0) {
        return false;
    }
    agreeU = probeFrom1_ ? pairs.agreeC : pairs.agreeC + x;
    agreeV = probeFrom1_ ? pairs.agreeR : pairs.agreeR + y;
    // Every pair that is not one of the agreeing ones involves a wild pixel.
    const bool excluded = pairs.agreeing < (cs1 - cs0) * (rs1 - rs0);
    return !(excludeFull_ && !excluded && Contained(*g_, plan, x));
}

template <class Check>
bool WildProbes::VisitByColumns(Index cs0, Index cs1, Index rs0, Index rs1, Check& check) const {
    std::call_once(columns_->once, [this] { IndexColumns(); });
    const std::vector<std::size_t>& columnStart_ = columns_->start;
    const std::vector<ColumnProbe>& columnPixels_ = columns_->pixels;
    const Index left = probeFrom1_ ? g_->a0 : g_->c0;
    for (Index c = cs0; c < cs1; ++c) {
        const std::size_t k = static_cast<std::size_t>(c - left);
        const ColumnProbe* begin = columnPixels_.data() + columnStart_[k];
        const ColumnProbe* end = columnPixels_.data() + columnStart_[k + 1];
        for (const ColumnProbe* p = std::partition_point(
                 begin, end, [rs0](const ColumnProbe& q) { return q.col < rs0; });
             p != end && p->col < rs1; ++p) {
            if (!check(c, p->col, p->colour)) {
                return false;
            }
        }
    }
    return true;
}

// Only where a run of the probing picture's row meets a run of the other picture's row can a
// pair agree or differ. Rows of few runs are walked run against run, visiting only those
// stretches; rows of many are cut to the span of the other row's runs, and visited run by run.
template <class Check>
bool WildProbes::VisitByRows(Index cs0, Index cs1, const std::vector<Index>& active, Index shift,
                             Index start, Index dx, Index dy, Check& check) const {
    const ColourRuns& runs = probeFrom1_ ? runs_->Runs1() : runs_->Runs2();
    const ColourRuns& otherRuns = probeFrom1_ ? runs_->Runs2() : runs_->Runs1();
    const Index top = probeFrom1_ ? g_->b0 : g_->d0;
    const Index otherTop = probeFrom1_ ? g_->d0 : g_->b0;
    const std::size_t rows = active.size();
    const std::size_t from =
        std::lower_bound(active.begin(), active.end(), start - shift) - active.begin();
    for (std::size_t k = 0; k < rows; ++k) {
        const Index r = active[from + k < rows ? from + k : from + k - rows] + shift;
        const ColourRuns::Run *a = runs.Begin(r - top), *ea = runs.End(r - top);
        const ColourRuns::Run* b = otherRuns.Begin(r + dy - otherTop);
        const ColourRuns::Run* eb = otherRuns.End(r + dy - otherTop);
        if (b == eb) {
            continue;
        }
        if ((ea - a) + (eb - b) > kMergeRuns) {
            // Many runs: within the span of both rows' runs.
            const Index c0 = std::max<Index>({cs0, a->first, b->first - dx});
            const Index c1 = std::min<Index>({cs1, (ea - 1)->end, (eb - 1)->end - dx});
            if (!VisitMeetingBits(r, c0, c1, dx, dy, check)) {
                return false;
            }
        } else if (!VisitMeetingRuns(r, a, ea, b, eb, cs0, cs1, dx, check)) {
            return false;
        }
    }
    return true;
}

template <class Check>
bool WildProbes::VisitMeetingBits(Index r, Index c0, Index c1, Index dx, Index dy,
                                  Check& check) const {
    const PixelView& pic = probeFrom1_ ? pics_->one : pics_->two;
    const Index top = probeFrom1_ ? g_->b0 : g_->d0;
    const Index otherTop = probeFrom1_ ? g_->d0 : g_->b0;
    const Index ownLeft = probeFrom1_ ? g_->a0 : g_->c0;
    const Index otherLeft = probeFrom1_ ? g_->c0 : g_->a0;
    const std::uint64_t* own = ownBits_.data() + (r - top) * ownWords_;
    const std::uint64_t* other = otherBits_.data() + (r + dy - otherTop) * otherWords_;
    for (Index i = c0 - ownLeft; i < c1 - ownLeft; i = (i / 64 + 1) * 64) {
        const Index end = std::min((i / 64 + 1) * 64, c1 - ownLeft);
        std::uint64_t meet = own[i / 64] & ~std::uint64_t{0} << (i % 64) &
                             ~std::uint64_t{0} >> (63 - (end - 1) % 64);
        meet &= BitsFrom(other, otherWords_, i - i % 64 + ownLeft + dx - otherLeft);
        for (; meet != 0; meet &= meet - 1) {
            const Index c = ownLeft + i - i % 64 + std::countr_zero(meet);
            if (!check(c, r, pic.pixels[r * pic.stride + c])) {
                return false;
            }
        }
    }
    return true;
}

template <class Check>
bool WildProbes::VisitMeetingRuns(Index r, const ColourRuns::Run* a, const ColourRuns::Run* ea,
                                  const ColourRuns::Run* b, const ColourRuns::Run* eb, Index cs0,
                                  Index cs1, Index dx, Check& check) const {
    const PixelView& pic = probeFrom1_ ? pics_->one : pics_->two;
    const auto endsBefore = [](Index c) {
        return [c](const ColourRuns::Run& q) { return q.end <= c; };
    };
    a = std::partition_point(a, ea, endsBefore(cs0));
    b = std::partition_point(b, eb, endsBefore(cs0 + dx));
    while (a != ea && b != eb && a->first < cs1 && b->first - dx < cs1) {
        const Index p = std::max({Index{a->first}, b->first - dx, cs0});
        const Index q = std::min({Index{a->end}, b->end - dx, cs1});
        for (Index c = p; c < q; ++c) {
            if (!check(c, r, pic.pixels[r * pic.stride + c])) {
                return false;
            }
        }
        const Index endA = a->end, endB = b->end - dx;
        a += endA <= endB;
        b += endB <= endA;
    }
    return true;
}

}  // namespace search
