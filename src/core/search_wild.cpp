// Wild pixels: finding the runs of pixels that are not wild, and comparing rows around them.
#include "core/search_wild.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "core/parallel.h"

namespace search {

namespace {

// Parts of pictures below this many pixels are read on one thread.
constexpr Index kParallelPixels = Index{1} << 20;
// Pairs compared at a time by the vectorised row comparison, before it looks for a difference.
constexpr Index kCompareChunk = 64;
// A row pair with more runs than an eighth of its pixels is compared pixel by pixel rather
// than run by run.
constexpr Index kRunsPerPixel = 8;
// Pairs of runs of two rows up to which the offsets where the rows' pixels that are not wild
// meet are found run by run; beyond it, from the rows' spans.
constexpr Index kMeetRunPairs = 64;

// CompareRowExcluding for rows with (kCoverA, kCoverB) coverage bytes ca and cb.
template <bool kCoverA, bool kCoverB>
Index CompareRowWild(const COLORREF* a, const COLORREF* b, const std::uint8_t* ca,
                     const std::uint8_t* cb, Index n, COLORREF e, std::uint32_t exclOn,
                     bool& agreed, bool& excluded) {
    std::uint32_t anyAgreed = 0;
    std::uint32_t anyExcluded = 0;
    auto wildAt = [&](Index k) {
        std::uint32_t wild = exclOn & (static_cast<std::uint32_t>(a[k] == e) | (b[k] == e));
        if constexpr (kCoverA) {
            wild |= static_cast<std::uint32_t>(ca[k] == 0);
        }
        if constexpr (kCoverB) {
            wild |= static_cast<std::uint32_t>(cb[k] == 0);
        }
        return wild;
    };
    for (Index i = 0; i < n; i += kCompareChunk) {
        const Index m = std::min(kCompareChunk, n - i);
        std::uint32_t differ = 0;
        for (Index k = i; k < i + m; ++k) {
            const std::uint32_t wild = wildAt(k);
            const std::uint32_t same = a[k] == b[k];
            differ |= (same | wild) ^ 1;
            anyAgreed |= same & (wild ^ 1);
            anyExcluded |= wild;
        }
        if (differ != 0) {
            for (Index k = i;; ++k) {
                if (a[k] != b[k] && wildAt(k) == 0) {
                    return k;
                }
            }
        }
    }
    agreed = agreed || anyAgreed != 0;
    excluded = excluded || anyExcluded != 0;
    return n;
}

// Multiplying eight little-endian bytes of 0 or 1 by this gathers them into the top byte, the
// first byte's in its lowest bit.
constexpr std::uint64_t kGatherBits = 0x0102040810204080u;

// Sets bit k of bits[k / 64] where pixel k of the n pixels from i of a picture is not wild.
template <bool kExcl, bool kCover>
void MarkTame(const PixelView& pic, COLORREF e, Index i, Index n, std::uint64_t* bits) {
    const COLORREF* px = pic.pixels + i;
    const std::uint8_t* cover = kCover ? pic.cover + i : nullptr;
    for (Index k0 = 0; k0 < n; k0 += 64) {
        const Index m = std::min<Index>(64, n - k0);
        // A byte a pixel first, in a loop the compiler vectorises, then eight bytes of 0 or 1
        // gathered into eight bits by one multiplication.
        std::uint8_t tame[64] = {};
        for (Index k = 0; k < m; ++k) {
            std::uint8_t t = 1;
            if constexpr (kExcl) {
                t = px[k0 + k] != e;
            }
            if constexpr (kCover) {
                t &= cover[k0 + k] != 0;
            }
            tame[k] = t;
        }
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (int b = 0; b < 8; ++b) {
                std::uint64_t eight;
                std::memcpy(&eight, tame + 8 * b, sizeof eight);
                word |= (eight * kGatherBits >> 56) << (8 * b);
            }
        } else {
            for (Index k = 0; k < m; ++k) {
                word |= static_cast<std::uint64_t>(tame[k]) << k;
            }
        }
        bits[k0 / 64] = word;
    }
}

// Fills the words of one row with a bit a pixel, set where the pixel is not wild.
void MarkTameRow(const PixelView& pic, const WildRule& rule, Index i, Index width,
                 std::uint64_t* bits) {
    const Index words = (width + 63) / 64;
    if (rule.useExclColor) {
        pic.cover != nullptr ? MarkTame<true, true>(pic, rule.exclColor, i, width, bits)
                             : MarkTame<true, false>(pic, rule.exclColor, i, width, bits);
    } else if (pic.cover != nullptr) {
        MarkTame<false, true>(pic, rule.exclColor, i, width, bits);
    } else {
        std::fill_n(bits, words, ~std::uint64_t{0});
        if (width % 64 != 0) {
            bits[words - 1] = (std::uint64_t{1} << (width % 64)) - 1;
        }
    }
}

// The runs of set bits in words bits, a run starting at a set bit after a clear one.
std::size_t CountRuns(const std::uint64_t* bits, Index words) {
    std::size_t count = 0;
    std::uint64_t carry = 0;  // the bit of the pixel before the word
    for (Index k = 0; k < words; ++k) {
        const std::uint64_t w = bits[k];
        count += static_cast<std::size_t>(std::popcount(w & ~(w << 1 | carry)));
        carry = w >> 63;
    }
    return count;
}

// Writes the runs of set bits of one row, from column u0 of a row that ends at u1, into out.
void WriteRuns(const std::uint64_t* bits, Index words, Index u0, Index u1, ColourRuns::Run* out) {
    std::uint64_t carry = 0;
    for (Index k = 0; k < words; ++k) {
        const std::uint64_t w = bits[k];
        // The bits at which the row changes between wild and not wild.
        for (std::uint64_t change = w ^ (w << 1 | carry); change != 0; change &= change - 1) {
            const Index u = u0 + k * 64 + std::countr_zero(change);
            if ((w >> std::countr_zero(change) & 1) != 0) {
                out->first = static_cast<std::int32_t>(u);
            } else {
                (out++)->end = static_cast<std::int32_t>(u);
            }
        }
        carry = w >> 63;
    }
    if (carry != 0) {
        out->end = static_cast<std::int32_t>(u1);  // a run reaching the row's end
    }
}

}  // namespace

bool AnyWild(const PixelView& pic, const WildRule& rule, Index u0, Index v0, Index w, Index h) {
    for (Index v = v0; v < v0 + h; ++v) {
        const Index i = v * pic.stride + u0;
        if (rule.useExclColor &&
            std::find(pic.pixels + i, pic.pixels + i + w, rule.exclColor) != pic.pixels + i + w) {
            return true;
        }
        if (pic.cover != nullptr &&
            std::find(pic.cover + i, pic.cover + i + w, 0) != pic.cover + i + w) {
            return true;
        }
    }
    return false;
}

Index CompareRowExcluding(const COLORREF* a, const COLORREF* b, const std::uint8_t* ca,
                          const std::uint8_t* cb, Index n, const WildRule& rule, bool& agreed,
                          bool& excluded) {
    const std::uint32_t on = rule.useExclColor ? 1 : 0;
    if (ca != nullptr) {
        return cb != nullptr ? CompareRowWild<true, true>(a, b, ca, cb, n, rule.exclColor, on,
                                                          agreed, excluded)
                             : CompareRowWild<true, false>(a, b, ca, cb, n, rule.exclColor, on,
                                                           agreed, excluded);
    }
    return cb != nullptr
               ? CompareRowWild<false, true>(a, b, ca, cb, n, rule.exclColor, on, agreed, excluded)
               : CompareRowWild<false, false>(a, b, ca, cb, n, rule.exclColor, on, agreed,
                                              excluded);
}

std::vector<Index> PixelsPerRow(const ColourRuns& runs) {
    std::vector<Index> counts(runs.rowStart.size() - 1, 0);
    for (std::size_t j = 0; j + 1 < runs.rowStart.size(); ++j) {
        for (const ColourRuns::Run* r = runs.Begin(static_cast<Index>(j));
             r != runs.End(static_cast<Index>(j)); ++r) {
            counts[j] += r->end - r->first;
        }
    }
    return counts;
}

// Each row is first turned into a bit a pixel, set where it is not wild: a run starts at a set
// bit after a clear one and ends at a clear bit after a set one.
ColourRuns FindRuns(const PixelView& pic, const WildRule& rule, Index u0, Index u1, Index v0,
                    Index v1, int threads) {
    ColourRuns r;
    const Index rows = v1 - v0, width = u1 - u0;
    const Index words = (width + 63) / 64;
    r.rowStart.assign(static_cast<std::size_t>(rows) + 1, 0);
    std::vector<std::uint64_t> tame(static_cast<std::size_t>(rows * words));
    // Threads pay only on large parts.
    if (rows * width < kParallelPixels) {
        threads = 1;
    }
    RunInParts(threads, rows, [&](Index first, Index end) {
        for (Index j = first; j < end; ++j) {
            std::uint64_t* bits = tame.data() + j * words;
            MarkTameRow(pic, rule, (v0 + j) * pic.stride + u0, width, bits);
            r.rowStart[static_cast<std::size_t>(j) + 1] = CountRuns(bits, words);
        }
    });
    for (std::size_t j = 1; j < r.rowStart.size(); ++j) {
        r.rowStart[j] += r.rowStart[j - 1];
    }
    r.runs.resize(r.rowStart.back());
    RunInParts(threads, rows, [&](Index first, Index end) {
        for (Index j = first; j < end; ++j) {
            WriteRuns(tame.data() + j * words, words, u0, u1,
                      r.runs.data() + r.rowStart[static_cast<std::size_t>(j)]);
        }
    });
    return r;
}

WildRuns::WildRuns(const PicturePair& pics, const Geometry& g, int threads)
    : pics_(&pics),
      g_(&g),
      runs1_(FindRuns(pics.one, pics.rule, g.a0, g.a1, g.b0, g.b1, threads)),
      runs2_(FindRuns(pics.two, pics.rule, g.c0, g.c1, g.d0, g.d1, threads)),
      nonWild1_(PixelsPerRow(runs1_)),
      nonWild2_(PixelsPerRow(runs2_)) {
    for (auto [runs, held] : {std::pair{&runs1_, &held1_}, std::pair{&runs2_, &held2_}}) {
        const std::size_t rows = runs->rowStart.size() - 1;
        held->assign((rows + 63) / 64, 0);
        for (std::size_t j = 0; j < rows; ++j) {
            (*held)[j / 64] |= static_cast<std::uint64_t>(!runs->Empty(static_cast<Index>(j)))
                               << (j % 64);
        }
    }
}

void WildRuns::FindActiveRows(WildRow& row, const RowPlan& plan) const {
    if (row.activeY == plan.y) {
        return;
    }
    row.activeY = plan.y;
    row.active.clear();
    // Both rows of a pair hold runs: 64 pairs of rows a word.
    const Index words1 = static_cast<Index>(held1_.size()),
                words2 = static_cast<Index>(held2_.size());
    const Index j1 = plan.v0 - g_->b0, j2 = plan.v0 - plan.y - g_->d0, rows = plan.v1 - plan.v0;
    for (Index k = 0; k < rows; k += 64) {
        std::uint64_t both =
            BitsFrom(held1_.data(), words1, j1 + k) & BitsFrom(held2_.data(), words2, j2 + k);
        if (rows - k < 64) {
            both &= (std::uint64_t{1} << (rows - k)) - 1;
        }
        for (; both != 0; both &= both - 1) {
            row.active.push_back(plan.v0 + k + std::countr_zero(both));
        }
    }
}

void WildRuns::MarkUnreachable(WildRow& row, const RowPlan& plan, Index X0, Index X1) const {
    const Index n = X1 - X0 + 1;
    const std::size_t words = static_cast<std::size_t>((n + 63) / 64);
    row.reach.assign(static_cast<std::size_t>(n) + 1, 0);
    bool whole = false;  // some pair of stretches meets at every offset
    // Picture 2's stretch [first2, end2) meets picture 1's [first1, end1) at the x for which
    // its column s lies over picture 1's s + x within it.
    auto meet = [&](Index first1, Index end1, Index first2, Index end2) {
        const Index lo = std::max(X0, first1 - end2 + 1), hi = std::min(X1, end1 - 1 - first2);
        if (lo <= hi) {
            ++row.reach[static_cast<std::size_t>(lo - X0)];
            --row.reach[static_cast<std::size_t>(hi - X0 + 1)];
            row.reachFirst = std::min(row.reachFirst, lo);
            row.reachLast = std::max(row.reachLast, hi);
            whole = whole || (lo == X0 && hi == X1);
        }
    };
    row.reachFirst = X1 + 1;
    row.reachLast = X0 - 1;
    for (std::size_t i = 0; i < row.active.size() && !whole; ++i) {
        const Index v = row.active[i];
        const Index j1 = v - g_->b0, j2 = v - plan.y - g_->d0;
        const ColourRuns::Run *b1 = runs1_.Begin(j1), *e1 = runs1_.End(j1);
        const ColourRuns::Run *b2 = runs2_.Begin(j2), *e2 = runs2_.End(j2);
        if ((e1 - b1) * (e2 - b2) > kMeetRunPairs) {
            meet(b1->first, (e1 - 1)->end, b2->first, (e2 - 1)->end);  // the rows' spans
            continue;
        }
        for (const ColourRuns::Run* r1 = b1; r1 != e1; ++r1) {
            for (const ColourRuns::Run* r2 = b2; r2 != e2; ++r2) {
                meet(r1->first, r1->end, r2->first, r2->end);
            }
        }
    }
    if (whole) {
        row.alive.assign(words, ~std::uint64_t{0});
        if (n % 64 != 0) {
            row.alive.back() = (std::uint64_t{1} << (n % 64)) - 1;
        }
        return;
    }
    row.alive.assign(words, 0);
    std::int32_t meeting = 0;
    for (Index k = std::max<Index>(0, row.reachFirst - X0); k <= row.reachLast - X0; ++k) {
        meeting += row.reach[static_cast<std::size_t>(k)];
        row.alive[static_cast<std::size_t>(k / 64)] |= static_cast<std::uint64_t>(meeting != 0)
                                                       << (k % 64);
    }
}

bool WildRuns::FewMeetings(const WildRow& row, const RowPlan& plan, Index X0,
                           Index perOffset) const {
    Index meetings = 0;
    const Index budget = perOffset * (plan.xLast - X0 + 1);
    for (std::size_t i = 0; i < row.active.size() && meetings <= budget; ++i) {
        const Index v = row.active[i];
        meetings += nonWild1_[static_cast<std::size_t>(v - g_->b0)] *
                    nonWild2_[static_cast<std::size_t>(v - plan.y - g_->d0)];
    }
    return meetings <= budget;
}

void WildRuns::MeetRows(WildRow& row, const RowPlan& plan, Index X0, Index X1) const {
    const Index n = X1 - X0 + 1;
    const Index y = plan.y;
    row.dead.assign(static_cast<std::size_t>(n), 0);
    row.agreeing.assign(static_cast<std::size_t>(n), 0);
    std::uint8_t* dead = row.dead.data();
    Index* agreeing = row.agreeing.data();
    for (const Index v : row.active) {
        const Index j1 = v - g_->b0, j2 = v - y - g_->d0;
        const COLORREF* row1 = pics_->Pixel1(0, v);
        const COLORREF* row2 = pics_->Pixel2(0, v - y);
        for (const ColourRuns::Run* r1 = runs1_.Begin(j1); r1 != runs1_.End(j1); ++r1) {
            for (Index u = r1->first; u < r1->end; ++u) {
                const COLORREF p = row1[u];
                for (const ColourRuns::Run* r2 = runs2_.Begin(j2); r2 != runs2_.End(j2); ++r2) {
                    // Picture 2's column s meets u at x = u - s.
                    const Index s0 = std::max<Index>(r2->first, u - X1);
                    const Index s1 = std::min<Index>(r2->end, u - X0 + 1);
                    for (Index s = s0; s < s1; ++s) {
                        const std::size_t k = static_cast<std::size_t>(u - s - X0);
                        const bool same = row2[s] == p;
                        dead[k] |= static_cast<std::uint8_t>(!same);
                        agreeing[k] += same;
                    }
                }
            }
        }
    }
}

Index WildRuns::CompareRow(Index v, Index t, Index x, Index u0, Index u1, bool& agreed,
                           bool& excluded) const {
    const Index n = u1 - u0;
    const ColourRuns::Run *r1 = runs1_.Begin(v - g_->b0), *e1 = runs1_.End(v - g_->b0);
    const ColourRuns::Run *r2 = runs2_.Begin(t - g_->d0), *e2 = runs2_.End(t - g_->d0);
    if (r1 == e1 || r2 == e2) {
        excluded = true;  // one of the rows is the colour throughout
        return n;
    }
    // Only where a run of each picture meets can a pair differ or agree: the runs within the
    // compared columns, unless they are too many.
    r1 = std::partition_point(r1, e1, [u0](const ColourRuns::Run& run) { return run.end <= u0; });
    r2 = std::partition_point(r2, e2,
                              [s0 = u0 - x](const ColourRuns::Run& run) { return run.end <= s0; });
    const ColourRuns::Run* f1 =
        std::partition_point(r1, e1, [u1](const ColourRuns::Run& run) { return run.first < u1; });
    const ColourRuns::Run* f2 = std::partition_point(
        r2, e2, [s1 = u1 - x](const ColourRuns::Run& run) { return run.first < s1; });
    if ((f1 - r1) + (f2 - r2) > n / kRunsPerPixel) {
        return CompareRowExcluding(pics_->Pixel1(u0, v), pics_->Pixel2(u0 - x, t),
                                   pics_->Cover1(u0, v), pics_->Cover2(u0 - x, t), n, pics_->rule,
                                   agreed, excluded);
    }
    Index covered = 0;
    while (r1 != e1 && r2 != e2 && r1->first < u1 && r2->first + x < u1) {
        const Index p = std::max({Index{r1->first}, r2->first + x, u0});
        const Index q = std::min({Index{r1->end}, r2->end + x, u1});
        if (p < q) {
            const COLORREF* a = pics_->Pixel1(p, v);
            const COLORREF* b = pics_->Pixel2(p - x, t);
            const std::size_t bytes = static_cast<std::size_t>(q - p) * sizeof(COLORREF);
            if (std::memcmp(a, b, bytes) != 0) {
                return p - u0 + (std::mismatch(a, a + (q - p), b).first - a);
            }
            agreed = true;
            covered += q - p;
        }
        const Index end1 = r1->end, end2 = r2->end + x;
        r1 += end1 <= end2;
        r2 += end2 <= end1;
    }
    excluded = excluded || covered < n;
    return n;
}

void WildRuns::FindAgreeingPair(const WildRow& row, const RowPlan& plan, Index x, Index u0,
                                Index u1, Index& u, Index& v, Index onlyRow) const {
    u = v = kNoIndex;
    const Index* first = row.active.data();
    const Index* end = first + row.active.size();
    if (onlyRow != kNoIndex) {
        first = &onlyRow;
        end = first + 1;
    }
    for (const Index* it = first; it != end; ++it) {
        const Index w = *it;
        const ColourRuns::Run *r1 = runs1_.Begin(w - g_->b0), *e1 = runs1_.End(w - g_->b0);
        const Index t = w - plan.y;
        const ColourRuns::Run *r2 = runs2_.Begin(t - g_->d0), *e2 = runs2_.End(t - g_->d0);
        while (r1 != e1 && r2 != e2) {
            const Index p = std::max({Index{r1->first}, r2->first + x, u0});
            const Index q = std::min({Index{r1->end}, r2->end + x, u1});
            if (p < q) {
                u = p;
                v = w;
                return;
            }
            const Index end1 = r1->end, end2 = r2->end + x;
            r1 += end1 <= end2;
            r2 += end2 <= end1;
        }
    }
}

}  // namespace search
