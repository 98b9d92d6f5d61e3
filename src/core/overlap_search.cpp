// Examining the offsets of one search: the literal examination, and a scanner that is far faster.
#include "core/overlap_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

SearchWindow ComputeSearchWindow(const SearchInput& in) {
    if (in.useRange == 1) {
        return {std::int64_t{in.range1.left} - in.range2.right,
                std::int64_t{in.range1.right} - in.range2.left,
                std::int64_t{in.range1.top} - in.range2.bottom,
                std::int64_t{in.range1.bottom} - in.range2.top};
    }
    return {1 - std::int64_t{in.w2}, std::int64_t{in.w1} - 1, 1 - std::int64_t{in.h2},
            std::int64_t{in.h1} - 1};
}

bool ExamineOffset(const SearchInput& in, std::int64_t x, std::int64_t y) {
    const std::int64_t u0 = std::max<std::int64_t>(0, x);
    const std::int64_t u1 = std::min<std::int64_t>(in.w1, x + in.w2);  // exclusive
    const std::int64_t v0 = std::max<std::int64_t>(0, y);
    const std::int64_t v1 = std::min<std::int64_t>(in.h1, y + in.h2);
    const std::int64_t area =
        std::max<std::int64_t>(0, u1 - u0) * std::max<std::int64_t>(0, v1 - v0);
    if (area <= in.minPixels) {
        return false;
    }
    std::int64_t cu0 = u0, cu1 = u1, cv0 = v0, cv1 = v1;
    if (in.useRange == 1) {
        cu0 = std::max({cu0, std::int64_t{in.range1.left}, in.range2.left + x});
        cu1 = std::min({cu1, std::int64_t{in.range1.right} + 1, in.range2.right + x + 1});
        cv0 = std::max({cv0, std::int64_t{in.range1.top}, in.range2.top + y});
        cv1 = std::min({cv1, std::int64_t{in.range1.bottom} + 1, in.range2.bottom + y + 1});
    }
    bool agreed = false;
    bool excluded = false;
    const bool useExcl = in.useExclColor == 1;
    for (std::int64_t v = cv0; v < cv1; ++v) {
        const std::int64_t i1 = v * in.w1;
        const std::int64_t i2 = (v - y) * in.w2 - x;
        for (std::int64_t u = cu0; u < cu1; ++u) {
            const COLORREF a = in.pixels1[i1 + u];
            const COLORREF b = in.pixels2[i2 + u];
            const bool uncovered = (in.cover1 != nullptr && in.cover1[i1 + u] == 0) ||
                                   (in.cover2 != nullptr && in.cover2[i2 + u] == 0);
            if (uncovered || (useExcl && (a == in.exclColor || b == in.exclColor))) {
                excluded = true;
                continue;
            }
            if (a != b) {
                return false;
            }
            agreed = true;
        }
    }
    if (!agreed) {
        return false;
    }
    if (in.excludeFull == 1 && !excluded) {
        const bool twoInOne = x >= 0 && x + in.w2 <= in.w1 && y >= 0 && y + in.h2 <= in.h1;
        const bool oneInTwo = x <= 0 && in.w1 - x <= in.w2 && y <= 0 && in.h1 - y <= in.h2;
        if (twoInOne || oneInTwo) {
            return false;
        }
    }
    return true;
}

// How the scanner goes faster without changing a single answer. Whether an offset is a hit
// does not depend on the order in which its pairs are compared, so each offset is put through
// tests from the cheapest up, and only an exact comparison of every pair, or an exact proof,
// can ever accept it:
//   1. the area and containment rules, which read no pixel, are solved per row of offsets as
//      intervals of x, so that offsets they rule out cost nothing;
//   2. with wild pixels in play (the exclusion colour, uncovered pixels): only the rows whose
//      pair both hold pixels that are not wild can agree or differ. Where those rows hold few
//      such pixels, each of picture 1 meets each of picture 2 at the offset where they lie
//      over each other, which decides the whole row of offsets at once. Otherwise a few such
//      pixels of each row of the sparser picture are compared with the other picture at every
//      offset of the row at once (a loop the compiler vectorises), ruling most offsets out;
//   3. the top-left pair, the first that the literal order compares;
//   4. a few pairs at which recent offsets differed (a dark letter on a white page keeps
//      disagreeing with the white of the other picture for many neighbouring offsets), and
//      with wild pixels the sparser picture's probes one by one;
//   5. without wild pixels the compared pairs form one rectangle in each picture, and
//      weighted prefix sums modulo 2^61 - 1 compare the two rectangles in O(1); a test costs
//      more than most probes, so the sums are built only once exact comparisons of offsets
//      that then fail have cost about as much as building them, and cost more per offset
//      than the test would;
//   6. once hits are many, a hit found just before on the same row of offsets, or without
//      wild pixels just above in the same column, proves the next one in O(1) wherever
//      picture 1 equals itself shifted by the step between them (with wild pixels: is wild
//      where the shifted one is, and of its colour elsewhere), and only the pairs that the
//      earlier hit did not compare are compared; with wild pixels the earlier hit's agreeing
//      pair, moved by the step, must still be compared, so that the next one agrees somewhere;
//   7. the exact comparison, row by row, starting at the row of the last difference found:
//      memcmp without wild pixels; with them, only where runs of other pixels of both pictures
//      meet (a loop the compiler vectorises where the runs are too many), or, when the sparser
//      picture is sparse, only its pixels that are not wild.
// Worker threads take blocks of rows of offsets ahead of the caller. They only compute: the
// caller keeps making every host call, in order, and takes their results row by row. With a
// cap on the hits, a worker leaves to the caller what the list is expected not to take.
//
// Memory beyond the pictures: the prefix sums, once built, 8 bytes a pixel of each compared
// part; the shift tables, once built, 4 bytes a pixel of picture 1's part for each of two;
// with wild pixels, 8 bytes a run of pixels that are not wild and 4 probes of 8 bytes a row,
// and for a sparse picture 8 bytes a pixel that is not wild and a bit a pixel of the other.

namespace {

using Index = std::int64_t;

constexpr Index kNoIndex = std::numeric_limits<Index>::min() / 4;
// What ProcessRow returns once it has examined every offset of its row.
constexpr Index kRowComplete = std::numeric_limits<Index>::max() / 4;

// Arithmetic modulo the Mersenne prime 2^61 - 1, on values below it. The corrections are
// masks rather than branches: hash values are random, so a branch would be mispredicted half
// of the time.
constexpr std::uint64_t kMod = (std::uint64_t{1} << 61) - 1;

inline std::uint64_t Reduce(std::uint64_t s) {  // s < 2 * kMod
    return s - (kMod & (std::uint64_t{0} - static_cast<std::uint64_t>(s >= kMod)));
}

inline std::uint64_t AddMod(std::uint64_t a, std::uint64_t b) {
    return Reduce(a + b);
}

inline std::uint64_t SubMod(std::uint64_t a, std::uint64_t b) {
    return Reduce(a + kMod - b);
}

inline std::uint64_t MulMod(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return Reduce((static_cast<std::uint64_t>(p) & kMod) + static_cast<std::uint64_t>(p >> 61));
}

// The processors this process may run on.
int MachineThreads() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return n;
        }
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// Runs body(begin, end) over [0, count) split into up to `threads` parts, one per thread, the
// calling thread taking the first. Returns once every part is done.
template <class Body>
void RunParallel(int threads, Index count, const Body& body) {
    const Index parts = std::max<Index>(1, std::min<Index>(threads, count));
    std::vector<std::thread> helpers;
    try {
        for (Index k = 1; k < parts; ++k) {
            helpers.emplace_back(
                [&body, k, parts, count] { body(count * k / parts, count * (k + 1) / parts); });
        }
    } catch (...) {
        // Fewer threads than asked for: the calling thread does the parts that have none.
        for (Index k = static_cast<Index>(helpers.size()) + 1; k < parts; ++k) {
            body(count * k / parts, count * (k + 1) / parts);
        }
    }
    body(0, count / parts);
    for (std::thread& t : helpers) {
        t.join();
    }
}

// One picture as the search sees it: its pixels, which of them it covers, and its row stride.
// A pixel is wild, agreeing with anything, when it is not covered or, with the exclusion
// colour on, when it is that colour.
struct PictureView {
    const COLORREF* pixels = nullptr;
    const std::uint8_t* cover = nullptr;  // null: every pixel covered
    Index stride = 0;
};

// The wild pixels of one rule: the exclusion colour e when exclOn is set, plus the uncovered.
struct WildRule {
    COLORREF e = 0;
    bool exclOn = false;

    bool Wild(const PictureView& pic, Index i) const {
        return (exclOn && pic.pixels[i] == e) || (pic.cover != nullptr && pic.cover[i] == 0);
    }
};

// Whether some pixel of the w x h part at (u0, v0) of a picture is wild.
bool AnyWild(const PictureView& pic, const WildRule& rule, Index u0, Index v0, Index w, Index h) {
    for (Index v = v0; v < v0 + h; ++v) {
        const Index i = v * pic.stride + u0;
        if (rule.exclOn &&
            std::find(pic.pixels + i, pic.pixels + i + w, rule.e) != pic.pixels + i + w) {
            return true;
        }
        if (pic.cover != nullptr &&
            std::find(pic.cover + i, pic.cover + i + w, 0) != pic.cover + i + w) {
            return true;
        }
    }
    return false;
}

// CompareRowExcluding for rows with (kCoverA, kCoverB) coverage bytes ca and cb.
template <bool kCoverA, bool kCoverB>
Index CompareRowWild(const COLORREF* a, const COLORREF* b, const std::uint8_t* ca,
                     const std::uint8_t* cb, Index n, COLORREF e, std::uint32_t exclOn,
                     bool& agreed, bool& excluded) {
    constexpr Index kChunk = 64;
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
    for (Index i = 0; i < n; i += kChunk) {
        const Index m = std::min(kChunk, n - i);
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

// Index of the first pair of two rows of n pixels that differs without involving a wild
// pixel, or n when there is none. When there is none, sets agreed if some pair agrees without
// involving one, and excluded if some pair involves one. ca and cb are the rows' coverage, or
// null when the rows are covered throughout.
Index CompareRowExcluding(const COLORREF* a, const COLORREF* b, const std::uint8_t* ca,
                          const std::uint8_t* cb, Index n, const WildRule& rule, bool& agreed,
                          bool& excluded) {
    const std::uint32_t on = rule.exclOn ? 1 : 0;
    if (ca != nullptr) {
        return cb != nullptr
                   ? CompareRowWild<true, true>(a, b, ca, cb, n, rule.e, on, agreed, excluded)
                   : CompareRowWild<true, false>(a, b, ca, cb, n, rule.e, on, agreed, excluded);
    }
    return cb != nullptr
               ? CompareRowWild<false, true>(a, b, ca, cb, n, rule.e, on, agreed, excluded)
               : CompareRowWild<false, false>(a, b, ca, cb, n, rule.e, on, agreed, excluded);
}

// The stretches of pixels that are not wild in each row of one compared part, as
// [first, end) in picture columns: row j of the part has runs[rowStart[j]] to
// runs[rowStart[j + 1] - 1]. With the colour as background, a row holds few of them, and pairs
// outside them cannot differ.
struct ColourRuns {
    struct Run {
        std::int32_t first;
        std::int32_t end;
    };
    std::vector<Run> runs;
    std::vector<std::size_t> rowStart;

    const Run* Begin(Index j) const { return runs.data() + rowStart[static_cast<std::size_t>(j)]; }
    const Run* End(Index j) const {
        return runs.data() + rowStart[static_cast<std::size_t>(j) + 1];
    }
};

// The pixels of each row's runs.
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

// Parts of pictures below this many pixels are read on one thread.
constexpr Index kParallelPixels = Index{1} << 20;

// Sets bit k of bits[k / 64] where pixel k of the n pixels from i of a picture is not wild.
template <bool kExcl, bool kCover>
void MarkTame(const PictureView& pic, COLORREF e, Index i, Index n, std::uint64_t* bits) {
    const COLORREF* px = pic.pixels + i;
    const std::uint8_t* cover = kCover ? pic.cover + i : nullptr;
    for (Index k0 = 0; k0 < n; k0 += 64) {
        const Index m = std::min<Index>(64, n - k0);
        std::uint64_t word = 0;
        for (Index k = 0; k < m; ++k) {
            bool tame = true;
            if constexpr (kExcl) {
                tame = px[k0 + k] != e;
            }
            if constexpr (kCover) {
                tame = tame && cover[k0 + k] != 0;
            }
            word |= static_cast<std::uint64_t>(tame) << k;
        }
        bits[k0 / 64] = word;
    }
}

// Finds the runs of pixels that are not wild in the part of columns [u0, u1), rows [v0, v1)
// of a picture. Each row is first turned into a bit a pixel, set where it is not wild: a run
// starts at a set bit after a clear one and ends at a clear bit after a set one.
ColourRuns FindRuns(const PictureView& pic, const WildRule& rule, Index u0, Index u1, Index v0,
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
    const bool cover = pic.cover != nullptr;
    RunParallel(threads, rows, [&](Index first, Index end) {
        for (Index j = first; j < end; ++j) {
            std::uint64_t* bits = tame.data() + j * words;
            const Index i = (v0 + j) * pic.stride + u0;
            if (rule.exclOn) {
                cover ? MarkTame<true, true>(pic, rule.e, i, width, bits)
                      : MarkTame<true, false>(pic, rule.e, i, width, bits);
            } else if (cover) {
                MarkTame<false, true>(pic, rule.e, i, width, bits);
            } else {
                std::fill_n(bits, words, ~std::uint64_t{0});
                if (width % 64 != 0) {
                    bits[words - 1] = (std::uint64_t{1} << (width % 64)) - 1;
                }
            }
            std::size_t count = 0;
            std::uint64_t carry = 0;  // the bit of the pixel before the word
            for (Index k = 0; k < words; ++k) {
                const std::uint64_t w = bits[k];
                count += static_cast<std::size_t>(std::popcount(w & ~(w << 1 | carry)));
                carry = w >> 63;
            }
            r.rowStart[static_cast<std::size_t>(j) + 1] = count;
        }
    });
    for (std::size_t j = 1; j < r.rowStart.size(); ++j) {
        r.rowStart[j] += r.rowStart[j - 1];
    }
    r.runs.resize(r.rowStart.back());
    RunParallel(threads, rows, [&](Index first, Index end) {
        for (Index j = first; j < end; ++j) {
            const std::uint64_t* bits = tame.data() + j * words;
            ColourRuns::Run* out = r.runs.data() + r.rowStart[static_cast<std::size_t>(j)];
            std::uint64_t carry = 0;
            for (Index k = 0; k < words; ++k) {
                const std::uint64_t w = bits[k];
                // The bits at which the row changes between wild and not wild.
                for (std::uint64_t change = w ^ (w << 1 | carry); change != 0;
                     change &= change - 1) {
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
    });
    return r;
}

// A pixel of one picture that is not wild: column and colour (its row is where it is kept).
struct ColumnProbe {
    std::int32_t col;
    COLORREF colour;
};

// Marks dead[k] where pixel k of a stretch differs from colour without being wild.
template <bool kCover>
void MarkDiffering(std::uint8_t* __restrict dead, const COLORREF* __restrict px,
                   const std::uint8_t* __restrict cover, Index n, COLORREF colour, COLORREF e,
                   std::uint32_t exclOn) {
    for (Index k = 0; k < n; ++k) {
        const COLORREF p = px[k];
        std::uint32_t wild = exclOn & static_cast<std::uint32_t>(p == e);
        if constexpr (kCover) {
            wild |= static_cast<std::uint32_t>(cover[k] == 0);
        }
        dead[k] |= static_cast<std::uint8_t>(static_cast<std::uint32_t>(p != colour) & (wild ^ 1));
    }
}

// Calls visit(k) for k in [0, count) coarse to fine, 0 first, so that any prefix of the
// order is spread over the whole range; stops when visit returns false.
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

// The parts of the pictures that can take part in a comparison, and the offsets that can hold
// a hit at all. Picture 1 contributes columns [a0, a1) and rows [b0, b1), picture 2 columns
// [c0, c1) and rows [d0, d1): each picture cut to its judgement range in range mode. The pairs
// compared at offset (x, y) are then those of columns [max(a0, c0 + x), min(a1, c1 + x)) and
// rows [max(b0, d0 + y), min(b1, d1 + y)) of picture 1.
struct Geometry {
    Index w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    Index a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    Index c0 = 0, c1 = 0, d0 = 0, d1 = 0;
    Index minPixels = 0;
    bool empty = true;
    // Rows of offsets that may hold a hit, and the columns of the window at which the two
    // compared parts meet.
    Index rowFirst = 0, rowLast = -1;
    Index colFirst = 0, colLast = -1;
};

Geometry MakeGeometry(const SearchInput& in, const SearchWindow& window) {
    Geometry g;
    g.w1 = in.w1;
    g.h1 = in.h1;
    g.w2 = in.w2;
    g.h2 = in.h2;
    g.minPixels = in.minPixels;
    if (g.w1 <= 0 || g.h1 <= 0 || g.w2 <= 0 || g.h2 <= 0) {
        return g;
    }
    g.a1 = g.w1;
    g.b1 = g.h1;
    g.c1 = g.w2;
    g.d1 = g.h2;
    if (in.useRange == 1) {
        g.a0 = std::max<Index>(0, in.range1.left);
        g.a1 = std::min<Index>(g.w1, Index{in.range1.right} + 1);
        g.b0 = std::max<Index>(0, in.range1.top);
        g.b1 = std::min<Index>(g.h1, Index{in.range1.bottom} + 1);
        g.c0 = std::max<Index>(0, in.range2.left);
        g.c1 = std::min<Index>(g.w2, Index{in.range2.right} + 1);
        g.d0 = std::max<Index>(0, in.range2.top);
        g.d1 = std::min<Index>(g.h2, Index{in.range2.bottom} + 1);
    }
    if (g.a0 >= g.a1 || g.b0 >= g.b1 || g.c0 >= g.c1 || g.d0 >= g.d1) {
        return g;
    }
    g.rowFirst = std::max(window.firstY, g.b0 - g.d1 + 1);
    g.rowLast = std::min(window.lastY, g.b1 - g.d0 - 1);
    g.colFirst = std::max(window.firstX, g.a0 - g.c1 + 1);
    g.colLast = std::min(window.lastX, g.a1 - g.c0 - 1);
    if (g.minPixels >= 0) {
        // The overlap of row y is min(h1, h2, h1 - y, h2 + y) high and at most min(w1, w2)
        // wide, so a row can pass the area test only when it is at least `high` high.
        const Index high = g.minPixels / std::min(g.w1, g.w2) + 1;
        if (high > std::min(g.h1, g.h2)) {
            return g;
        }
        g.rowFirst = std::max(g.rowFirst, high - g.h2);
        g.rowLast = std::min(g.rowLast, g.h1 - high);
    }
    g.empty = g.rowFirst > g.rowLast || g.colFirst > g.colLast;
    return g;
}

// One row of offsets: the rows of pairs it compares and the x that may hold a hit.
struct RowPlan {
    Index y = 0;
    Index v0 = 0, v1 = 0;  // rows [v0, v1) of picture 1
    Index xFirst = 0, xLast = -1;
    bool twoInOne = false;  // rows allow picture 2 to lie inside picture 1
    bool oneInTwo = false;  // and the other way round
};

bool PlanRow(const Geometry& g, Index y, RowPlan& plan) {
    plan.y = y;
    plan.v0 = std::max(g.b0, g.d0 + y);
    plan.v1 = std::min(g.b1, g.d1 + y);
    if (plan.v0 >= plan.v1) {
        return false;
    }
    plan.xFirst = g.colFirst;
    plan.xLast = g.colLast;
    if (g.minPixels >= 0) {
        // The area is high x wide with wide = min(w1, w2, w1 - x, w2 + x); it exceeds the
        // minimum exactly when wide >= minPixels / high + 1.
        const Index high = std::min({g.h1, g.h2, g.h1 - y, g.h2 + y});
        const Index wide = g.minPixels / high + 1;
        if (wide > std::min(g.w1, g.w2)) {
            return false;
        }
        plan.xFirst = std::max(plan.xFirst, wide - g.w2);
        plan.xLast = std::min(plan.xLast, g.w1 - wide);
    }
    plan.twoInOne = y >= 0 && y + g.h2 <= g.h1;
    plan.oneInTwo = y <= 0 && g.h1 - y <= g.h2;
    return plan.xFirst <= plan.xLast;
}

bool Contained(const Geometry& g, const RowPlan& plan, Index x) {
    return (plan.twoInOne && x >= 0 && x + g.w2 <= g.w1) ||
           (plan.oneInTwo && x <= 0 && g.w1 - x <= g.w2);
}

// Weighted prefix sums over one compared part of a picture, in the part's own coordinates:
// entry (i, j) is the sum over columns <= i and rows <= j of pixel * alpha^column * beta^row,
// modulo 2^61 - 1. Any rectangle's weighted sum follows from four entries.
struct PrefixSums {
    std::unique_ptr<std::uint64_t[]> sums;  // left uninitialised until built, row by row
    Index width = 0;
    Index height = 0;

    const std::uint64_t* Row(Index j) const { return j < 0 ? nullptr : sums.get() + j * width; }
};

// The sum of columns [0, i] between two prefix rows (lo may be null: from the top).
inline std::uint64_t ColumnsUpTo(const std::uint64_t* hi, const std::uint64_t* lo, Index i) {
    if (i < 0) {
        return 0;
    }
    return lo == nullptr ? hi[i] : SubMod(hi[i], lo[i]);
}

constexpr int kAnchors = 3;
// Pixels of each row of the probing picture that the row filter compares.
constexpr int kProbesPerRow = 4;
// The row filter runs on rows of at least this many candidate offsets.
constexpr Index kFilterOffsets = 64;
// Probes the row filter tries at most on one row of offsets, and its single offsets.
constexpr Index kFilterProbes = 4096;
constexpr Index kOffsetProbes = 256;
// A picture counts as sparse when at most one pixel in this many is not wild.
constexpr Index kSparseShare = 16;
// Meetings of two pixels per offset of a row up to which the row is met whole.
constexpr Index kMeetPerOffset = 16;
// Rows of hits each thread remembers, and the longest shift a table is built for.
constexpr Index kHistoryRows = 32;
// Pairs compared to prove hits, per pixel of picture 1's compared part, that make the shift
// tables worth building; the room the list must have left; the largest part they are built for.
constexpr Index kChainCostPairs = 4;
constexpr Index kChainRoom = 4096;
constexpr Index kChainMaxPixels = Index{1} << 28;
// The most words, of 8 bytes, that the bits of every thread's hits may take.
constexpr Index kHitBitsWords = Index{1} << 22;

// Where a picture's compared part differs from itself shifted by (dx, dy): entry (i, j) of
// counts, (width) wide, counts the positions left of column i and above row j of the part
// whose pixel differs from the one dx columns left and dy rows up, or has none there.
struct ShiftTable {
    Index dx = 0, dy = 0, width = 0;
    std::vector<std::uint32_t> counts;

    // The count over columns [i0, i1) and rows [j0, j1) of the part.
    std::uint32_t Count(Index i0, Index i1, Index j0, Index j1) const {
        const std::uint32_t* t = counts.data();
        return t[j1 * width + i1] - t[j0 * width + i1] - t[j1 * width + i0] + t[j0 * width + i0];
    }
};
// Hits a worker may hold for one row; the caller finds any further hits of the row itself.
constexpr Index kSlotHits = 4096;
// Offsets in one worker's block of rows, at the least.
constexpr Index kBlockOffsets = 1 << 15;
// A search that the calling thread ends within this time never pays for threads (unless they
// are asked for by number).
constexpr std::chrono::milliseconds kWorkerDelay{10};
// Below this many candidate offsets the search stays on the calling thread.
constexpr Index kParallelOffsets = 1 << 14;
// Wasted verification pairs, per pixel of the compared parts, that make building the hashes
// worth while.
constexpr Index kHashCostPairs = 8;
// Rooms in the caller's list up to which workers check, before each exact comparison, that the
// list can still take what they find.
constexpr Index kWatchedRoom = 1 << 20;
// Wasted verification pairs per examined offset above which the O(1) test costs less.
constexpr Index kHashTestPairs = 64;

}  // namespace

class OverlapScanner::Impl {
public:
    Impl(const SearchInput& input, const SearchWindow& window, const ScanOptions& options);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void ScanRow(Index y, Index limit, std::vector<MatchHit>& out);

private:
    void ScanRowHere(Index y, Index limit, std::vector<MatchHit>& out);
    // What one thread remembers between offsets: pixels at which recent offsets differed,
    // fixed in picture 1 and fixed in picture 2, as positions of the picture.
    struct Context {
        std::array<Index, kAnchors> u1{}, v1{}, s2{}, t2{};
        int next = 0;
        Index lastRow = kNoIndex;  // picture 1's row of the last difference found
        Index wasted = 0;          // pairs compared by failed verifications, not yet reported
        Index examined = 0;        // offsets put to the probes, not yet reported
        bool worker = false;
        Index block = -1;           // a worker's block of rows
        Index blockFound = 0;       // hits found in it so far
        Index candidatesAhead = 0;  // offsets between the caller's row and the current one
        Index seenFound = -1;       // workerFound_ when Unneeded last answered no
        Index seenRoom = -1;        // and room_ then
        // The hits this thread found lately: the rows, and a bit per column of the window.
        std::vector<Index> historyRows;
        std::vector<std::uint64_t> historyBits;
        Index lastHitX = kNoIndex, lastHitY = kNoIndex;
        // With wild pixels: a pair of the last hit that agrees, in picture 1's coordinates,
        // and one of the hit being listed, once it is proven.
        Index witnessU = kNoIndex, witnessV = kNoIndex;
        Index pendingU = kNoIndex, pendingV = kNoIndex;
        // With wild pixels: picture 1's rows of row activeY of offsets whose pair both hold a
        // pixel that is not wild. Only they can hold a pair that agrees or differs.
        std::vector<Index> active;
        Index activeY = kNoIndex;
        std::vector<Index> agreeing;  // per offset of a row met whole: pairs that agree
        bool HadHit(Index x, Index y, Index colFirst) const {
            if (historyRows.empty()) {
                return false;
            }
            const std::size_t slot =
                static_cast<std::size_t>(((y % kHistoryRows) + kHistoryRows) % kHistoryRows);
            if (historyRows[slot] != y) {
                return false;
            }
            const Index words = static_cast<Index>(historyBits.size()) / kHistoryRows;
            const Index bit = x - colFirst;
            return (historyBits[slot * static_cast<std::size_t>(words) +
                                static_cast<std::size_t>(bit / 64)] >>
                        (bit % 64) &
                    1) != 0;
        }
        bool filled = false;             // the hits so far fill the list: the block ends here
        std::vector<std::uint8_t> dead;  // per offset of the filtered row: known not a hit
        Context() {
            u1.fill(kNoIndex);
            v1.fill(kNoIndex);
            s2.fill(kNoIndex);
            t2.fill(kNoIndex);
        }
    };

    enum class SlotState { Free, Working, Done };
    // A block of consecutive rows of offsets that one worker examines.
    struct Slot {
        Index block = 0;
        SlotState state = SlotState::Free;
        std::vector<MatchHit> hits;       // the block's hits, row after row
        std::vector<std::size_t> rowEnd;  // per row done, where its hits end
        std::vector<Index> resumeX;       // per row done, the first x left unexamined
        std::exception_ptr error;         // what stopped the worker after the rows done
        void Clear() {
            state = SlotState::Free;
            hits.clear();
            rowEnd.clear();
            resumeX.clear();
            error = nullptr;
        }
    };

    enum HashState : int { kHashNone, kHashBuilding, kHashReady, kHashOff };

    // Whether the pair of picture 1's (u, v) and picture 2's (s, t) differs without
    // involving a wild pixel.
    bool Differ(Index u, Index v, Index s, Index t) const {
        const Index i1 = v * g_.w1 + u, i2 = t * g_.w2 + s;
        return in_.pixels1[i1] != in_.pixels2[i2] &&
               (!wild_ || (!rule_.Wild(pic1_, i1) && !rule_.Wild(pic2_, i2)));
    }
    const COLORREF* Pixel1(Index u, Index v) const { return in_.pixels1 + v * g_.w1 + u; }
    const COLORREF* Pixel2(Index s, Index t) const { return in_.pixels2 + t * g_.w2 + s; }
    const std::uint8_t* Cover1(Index u, Index v) const {
        return in_.cover1 == nullptr ? nullptr : in_.cover1 + v * g_.w1 + u;
    }
    const std::uint8_t* Cover2(Index s, Index t) const {
        return in_.cover2 == nullptr ? nullptr : in_.cover2 + t * g_.w2 + s;
    }

    Index ProcessRow(Context& ctx, Index y, Index fromX, Index cap, std::vector<MatchHit>& out);
    bool Probe(const Context& ctx, const RowPlan& plan, Index x, Index u0, Index u1) const;
    bool Verify(Context& ctx, const RowPlan& plan, Index x, Index u0, Index u1);
    Index CompareRowWithRuns(Index v, Index t, Index x, Index u0, Index u1, bool& agreed,
                             bool& excluded) const;
    void Remember(Context& ctx, Index u, Index v, Index x, Index y) const;
    bool Unneeded(Context& ctx) const;
    bool ProveFromEarlierHit(Context& ctx, const RowPlan& plan, Index x, Index u0, Index u1);
    void NoteHit(Context& ctx, Index x, Index y);
    void CountWorkerHit(Context& ctx);
    void FindWitness(Context& ctx, const RowPlan& plan, Index x, Index u0, Index u1) const;
    bool HadHit(const Context& ctx, Index x, Index y) const;
    void ReportProof(Index pairs);
    void BuildShiftTable(ShiftTable& table, Index dx, Index dy);
    void ChooseProbes();
    void ProbeRows(const RowPlan& plan, Index X0, Index X1, Context& ctx);
    bool ProbeOffset(Context& ctx, const RowPlan& plan, Index x);
    void IndexColumns();
    bool VerifySparse(Context& ctx, const RowPlan& plan, Index x, Index u0, Index u1);
    template <class Visit>
    void ForProbesOfRow(const Context& ctx, const RowPlan& plan, Visit visit) const;
    void FindActiveRows(Context& ctx, const RowPlan& plan) const;
    Index MeetRows(Context& ctx, const RowPlan& plan, Index X0, Index X1, Index cap,
                   std::vector<MatchHit>& out);
    bool Speculative(const Context& ctx) const;
    Index CandidatesOfRows(Index from, Index to, Index limit) const;
    void RowDone(Index y, Index hits);
    void ReportWaste(Context& ctx);
    bool BuildHashes();
    void BuildPrefixSums(const COLORREF* base, Index stride, PrefixSums& table);

    void Start(Index y, Index limit);
    void StartWorkers(Index y);
    void WorkerLoop();
    bool Claimable() const;
    Index BlockOf(Index y) const { return (y - blockBase_) / blockRows_; }
    Slot& SlotOf(Index block) { return slots_[static_cast<std::size_t>(block % nSlots_)]; }

    SearchInput in_;
    Geometry g_;
    PictureView pic1_, pic2_;
    WildRule rule_;
    bool wild_ = false;           // some pixel of a compared part is wild
    bool skipContained_ = false;  // containment alone rules an offset out
    int threads_ = 1;
    bool explicitThreads_ = false;  // threads asked for by number, whatever the work
    Index blockRowsAsked_ = 0;
    bool meetRows_ = true;
    bool wantWorkers_ = false;
    std::chrono::steady_clock::time_point startTime_;
    ScanOptions::Hashing hashing_;

    std::atomic<int> hashState_{kHashNone};
    std::atomic<Index> wastedTotal_{0};
    std::atomic<Index> examinedTotal_{0};
    Index hashThreshold_ = 0;
    std::vector<std::uint64_t> powAlpha_, powBeta_;
    PrefixSums sums1_, sums2_;
    ColourRuns runs1_, runs2_;                // with wild pixels in play
    std::vector<Index> nonWild1_, nonWild2_;  // their pixels, row by row of each part
    // Once hits are many: proofs from earlier hits.
    std::atomic<int> chainState_{kHashNone};
    std::atomic<Index> provenPairs_{0};
    std::array<std::atomic<Index>, kHistoryRows> gapsDown_{}, gapsAcross_{};
    ShiftTable shiftDown_, shiftRight_;
    // Once the tables are built, every thread's hits, a bit per offset of the rows of the
    // window, so that a thread can prove from the hits of rows that another examined.
    std::unique_ptr<std::atomic<std::uint64_t>[]> hitBits_;
    Index hitWords_ = 0;  // words per row of offsets
    // With wild pixels in play: pixels of the picture with fewer pixels that are not wild,
    // kProbesPerRow or fewer of each row of its compared part, spread along the row.
    bool probeFrom1_ = false;
    std::vector<ColumnProbe> probes_;
    std::vector<std::uint32_t> probeRowStart_;
    // When the probing picture is sparse: all its pixels that are not wild, column by column
    // of its compared part, each column's top to bottom; the exact comparison then visits
    // only them.
    bool sparse_ = false;
    std::vector<std::size_t> columnStart_;
    std::vector<ColumnProbe> columnPixels_;  // col holds the pixel's row here
    // And a bit for each pixel of the other picture's compared part, set where it is not
    // wild, so that most lookups touch a few megabytes rather than the pixels.
    std::vector<std::uint64_t> otherBits_;
    Index otherWords_ = 0;  // words per row of otherBits_

    Context own_;  // the calling thread's
    bool started_ = false;
    Index lastAsked_ = kNoIndex;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable rowDone_;
    std::vector<std::thread> workers_;
    std::vector<Slot> slots_;
    Index nSlots_ = 1;
    Index blockRows_ = 1;
    Index lastBlock_ = 0;
    Index blockBase_ = 0;  // the first row of block 0: the row at which the workers started
    Index nextBlock_ = 0;  // the first block no thread has taken
    std::atomic<Index> consumerBlock_{0};  // the block of the row the caller asked for last
    Index ownBlock_ = -1;                  // a block the caller took for itself
    Index workerCap_ = 1;
    std::atomic<Index> room_{std::numeric_limits<Index>::max()};  // the caller's list, left
    std::unique_ptr<std::atomic<Index>[]> slotFound_;  // hits found so far in each slot's block
    std::atomic<Index> workerFound_{0};                // and in all blocks together
    std::atomic<Index> consumerRow_{0};                // the row the caller asked for last
    std::atomic<Index> rowsDoneCandidates_{0};         // offsets of the rows examined to the end
    std::atomic<Index> rowsDoneHits_{0};               // and the hits among them
    std::atomic<bool> stop_{false};
};

OverlapScanner::Impl::Impl(const SearchInput& input, const SearchWindow& window,
                           const ScanOptions& options)
    : in_(input),
      g_(MakeGeometry(input, window)),
      pic1_{input.pixels1, input.cover1, input.w1},
      pic2_{input.pixels2, input.cover2, input.w2},
      rule_{input.exclColor, input.useExclColor == 1} {
    hashing_ = options.hashing;
    threads_ = std::clamp(options.threads > 0 ? options.threads : MachineThreads(), 1, 64);
    explicitThreads_ = options.threads > 1;
    blockRowsAsked_ = options.blockRows;
    meetRows_ = options.meeting == ScanOptions::Meeting::Adaptive;
    if (g_.empty) {
        return;
    }
    const Index wA = g_.a1 - g_.a0, hA = g_.b1 - g_.b0;
    const Index wB = g_.c1 - g_.c0, hB = g_.d1 - g_.d0;
    // Without a wild pixel in either compared part, no pair can be excluded.
    wild_ =
        AnyWild(pic1_, rule_, g_.a0, g_.b0, wA, hA) || AnyWild(pic2_, rule_, g_.c0, g_.d0, wB, hB);
    skipContained_ = in_.excludeFull == 1 && !wild_;
    hashThreshold_ = kHashCostPairs * (wA * hA + wB * hB);
    if (wild_ || hashing_ == ScanOptions::Hashing::Never) {
        hashState_ = kHashOff;
    }
    if (wild_) {
        runs1_ = FindRuns(pic1_, rule_, g_.a0, g_.a1, g_.b0, g_.b1, threads_);
        runs2_ = FindRuns(pic2_, rule_, g_.c0, g_.c1, g_.d0, g_.d1, threads_);
        nonWild1_ = PixelsPerRow(runs1_);
        nonWild2_ = PixelsPerRow(runs2_);
        ChooseProbes();
    }
}

OverlapScanner::Impl::~Impl() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    workReady_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

void OverlapScanner::Impl::Remember(Context& ctx, Index u, Index v, Index x, Index y) const {
    ctx.u1[ctx.next] = u;
    ctx.v1[ctx.next] = v;
    ctx.s2[ctx.next] = u - x;
    ctx.t2[ctx.next] = v - y;
    ctx.next = (ctx.next + 1) % kAnchors;
}

// Whether the offsets before the worker's current one already hold as many hits as the
// caller's list can take, so that nothing from here on can be listed. Counts that are stale
// only make a worker stop too early, and the caller then goes on from where it stopped.
bool OverlapScanner::Impl::Unneeded(Context& ctx) const {
    const Index room = room_.load(std::memory_order_relaxed);
    if (room > kWatchedRoom) {
        return false;
    }
    // Without a hit found or taken since the last answer, the answer stands.
    const Index found = workerFound_.load(std::memory_order_relaxed);
    if (found == ctx.seenFound && room == ctx.seenRoom) {
        return false;
    }
    ctx.seenFound = found;
    ctx.seenRoom = room;
    Index ahead = ctx.blockFound;
    for (Index b = consumerBlock_.load(std::memory_order_relaxed); b < ctx.block && ahead < room;
         ++b) {
        ahead += slotFound_[static_cast<std::size_t>(b % nSlots_)].load(std::memory_order_relaxed);
    }
    return ahead >= room;
}

// Whether a worker at row y would be guessing that the list can still take the row's next
// hit: the hits that the rows before it are expected to hold would already fill it. The
// worker then leaves the rest of the row to the caller.
bool OverlapScanner::Impl::Speculative(const Context& ctx) const {
    const Index room = room_.load(std::memory_order_relaxed);
    const Index candidates = rowsDoneCandidates_.load(std::memory_order_relaxed);
    if (room > kWatchedRoom || candidates == 0) {
        return false;
    }
    // The candidates of the rows between the caller's and this one, at the share of hits
    // among the candidates of the rows examined so far, and the hits of this block so far.
    const double share =
        static_cast<double>(rowsDoneHits_.load(std::memory_order_relaxed)) / candidates;
    return static_cast<double>(ctx.candidatesAhead) * share + static_cast<double>(ctx.blockFound) >=
           static_cast<double>(room);
}

// The offsets of rows [from, to) that the area rule leaves, counted up to limit.
Index OverlapScanner::Impl::CandidatesOfRows(Index from, Index to, Index limit) const {
    Index total = 0;
    for (Index y = from; y < to && total < limit; ++y) {
        RowPlan plan;
        if (PlanRow(g_, y, plan)) {
            total += plan.xLast - plan.xFirst + 1;
        }
    }
    return total;
}

void OverlapScanner::Impl::RowDone(Index y, Index hits) {
    rowsDoneCandidates_.fetch_add(std::max<Index>(1, CandidatesOfRows(y, y + 1, kRowComplete)),
                                  std::memory_order_relaxed);
    rowsDoneHits_.fetch_add(hits, std::memory_order_relaxed);
}

void OverlapScanner::Impl::ChooseProbes() {
    auto nonWild = [](const ColourRuns& runs) {
        Index total = 0;
        for (const ColourRuns::Run& run : runs.runs) {
            total += run.end - run.first;
        }
        return total;
    };
    // The probes come from the sparser picture: each then lands, at most offsets, on a pixel
    // of the other picture that is more likely not wild, and so can tell a difference.
    const Index nonWild1 = nonWild(runs1_), nonWild2 = nonWild(runs2_);
    probeFrom1_ = nonWild1 < nonWild2;
    const Index partPixels =
        probeFrom1_ ? (g_.a1 - g_.a0) * (g_.b1 - g_.b0) : (g_.c1 - g_.c0) * (g_.d1 - g_.d0);
    sparse_ = std::min(nonWild1, nonWild2) * kSparseShare <= partPixels;
    const ColourRuns& runs = probeFrom1_ ? runs1_ : runs2_;
    const PictureView& pic = probeFrom1_ ? pic1_ : pic2_;
    const Index top = probeFrom1_ ? g_.b0 : g_.d0;
    const Index rows = static_cast<Index>(runs.rowStart.size()) - 1;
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
            const Index col = r->first + (target - passed);
            probes_.push_back(
                {static_cast<std::int32_t>(col), pic.pixels[(top + j) * pic.stride + col]});
        }
        probeRowStart_[static_cast<std::size_t>(j) + 1] =
            static_cast<std::uint32_t>(probes_.size());
    }
    if (sparse_) {
        IndexColumns();
        const ColourRuns& otherRuns = probeFrom1_ ? runs2_ : runs1_;
        const Index otherLeft = probeFrom1_ ? g_.c0 : g_.a0;
        otherWords_ = ((probeFrom1_ ? g_.c1 - g_.c0 : g_.a1 - g_.a0) + 63) / 64;
        otherBits_.assign(static_cast<std::size_t>(otherWords_) * (otherRuns.rowStart.size() - 1),
                          0);
        for (std::size_t j = 0; j + 1 < otherRuns.rowStart.size(); ++j) {
            std::uint64_t* row = otherBits_.data() + j * static_cast<std::size_t>(otherWords_);
            for (const ColourRuns::Run* r = otherRuns.Begin(static_cast<Index>(j));
                 r != otherRuns.End(static_cast<Index>(j)); ++r) {
                for (Index c = r->first - otherLeft; c < r->end - otherLeft; ++c) {
                    row[c / 64] |= std::uint64_t{1} << (c % 64);
                }
            }
        }
    }
}

void OverlapScanner::Impl::IndexColumns() {
    const ColourRuns& runs = probeFrom1_ ? runs1_ : runs2_;
    const PictureView& pic = probeFrom1_ ? pic1_ : pic2_;
    const Index left = probeFrom1_ ? g_.a0 : g_.c0, top = probeFrom1_ ? g_.b0 : g_.d0;
    const Index cols = probeFrom1_ ? g_.a1 - g_.a0 : g_.c1 - g_.c0;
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

// The exact comparison of (x, plan.y) when the probing picture is sparse: only its pixels
// that are not wild can take part in a pair that agrees or differs, so only they are visited,
// by columns when the compared part is narrow and by rows when it is wide.
bool OverlapScanner::Impl::VerifySparse(Context& ctx, const RowPlan& plan, Index x, Index u0,
                                        Index u1) {
    const Index y = plan.y;
    // The compared part in the probing picture's coordinates, and how it maps to the other's.
    const Index dx = probeFrom1_ ? -x : x, dy = probeFrom1_ ? -y : y;
    const Index cs0 = probeFrom1_ ? u0 : u0 - x, cs1 = probeFrom1_ ? u1 : u1 - x;
    const Index rs0 = probeFrom1_ ? plan.v0 : plan.v0 - y;
    const Index rs1 = probeFrom1_ ? plan.v1 : plan.v1 - y;
    const PictureView& other = probeFrom1_ ? pic2_ : pic1_;
    const Index otherLeft = probeFrom1_ ? g_.c0 : g_.a0, otherTop = probeFrom1_ ? g_.d0 : g_.b0;
    const std::uint64_t* bits = otherBits_.data();
    const Index left = probeFrom1_ ? g_.a0 : g_.c0, top = probeFrom1_ ? g_.b0 : g_.d0;
    Index agreeing = 0;
    // False when the pair of the probing picture's pixel (c, r) of colour differs.
    auto check = [&](Index c, Index r, COLORREF colour) {
        const Index bit = c + dx - otherLeft;
        if ((bits[(r + dy - otherTop) * otherWords_ + bit / 64] >> (bit % 64) & 1) == 0) {
            return true;
        }
        const Index i = (r + dy) * other.stride + c + dx;
        if (other.pixels[i] != colour) {
            const Index u = probeFrom1_ ? c : c + x, v = probeFrom1_ ? r : r + y;
            Remember(ctx, u, v, x, y);
            return false;
        }
        ++agreeing;
        return true;
    };
    // Rows keep the lookups in the other picture close together; columns only pay where the
    // part is far narrower than high.
    if ((cs1 - cs0) * 8 <= rs1 - rs0) {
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
    } else {
        const ColourRuns& runs = probeFrom1_ ? runs1_ : runs2_;
        const PictureView& pic = probeFrom1_ ? pic1_ : pic2_;
        for (Index r = rs0; r < rs1; ++r) {
            const ColourRuns::Run* e = runs.End(r - top);
            for (const ColourRuns::Run* run =
                     std::partition_point(runs.Begin(r - top), e,
                                          [cs0](const ColourRuns::Run& q) { return q.end <= cs0; });
                 run != e && run->first < cs1; ++run) {
                const Index c1 = std::min<Index>(run->end, cs1);
                for (Index c = std::max<Index>(run->first, cs0); c < c1; ++c) {
                    if (!check(c, r, pic.pixels[r * pic.stride + c])) {
                        return false;
                    }
                }
            }
        }
    }
    if (agreeing == 0) {
        return false;
    }
    // Every pair that is not one of the agreeing ones involves a wild pixel.
    const bool excluded = agreeing < (cs1 - cs0) * (rs1 - rs0);
    return !(in_.excludeFull == 1 && !excluded && Contained(g_, plan, x));
}

// Calls visit(row, probe) for the probes of the rows that row of offsets plan.y compares,
// rows spread coarse to fine; row is the probing picture's row. Stops when visit returns false.
template <class Visit>
void OverlapScanner::Impl::ForProbesOfRow(const Context& ctx, const RowPlan& plan,
                                          Visit visit) const {
    const Index top = probeFrom1_ ? g_.b0 : g_.d0;
    const Index shift = probeFrom1_ ? 0 : -plan.y;
    SpreadOrder(static_cast<Index>(ctx.active.size()), [&](Index k) {
        const Index row = ctx.active[static_cast<std::size_t>(k)] + shift;
        const std::size_t j = static_cast<std::size_t>(row - top);
        for (std::uint32_t i = probeRowStart_[j]; i < probeRowStart_[j + 1]; ++i) {
            if (!visit(row, probes_[i])) {
                return false;
            }
        }
        return true;
    });
}

void OverlapScanner::Impl::FindActiveRows(Context& ctx, const RowPlan& plan) const {
    if (ctx.activeY == plan.y) {
        return;
    }
    ctx.activeY = plan.y;
    ctx.active.clear();
    for (Index v = plan.v0; v < plan.v1; ++v) {
        const Index j1 = v - g_.b0, j2 = v - plan.y - g_.d0;
        if (runs1_.Begin(j1) != runs1_.End(j1) && runs2_.Begin(j2) != runs2_.End(j2)) {
            ctx.active.push_back(v);
        }
    }
}

// Examines the whole row of offsets [X0, X1] at once by meeting every pixel of picture 1 that
// is not wild with every such pixel of picture 2 on the rows that the row of offsets pairs:
// exactly the pairs that can agree or differ, each at the one offset where they meet. Pays
// where those pixels are few, as on sparse pictures and short overlaps. Appends the hits in
// ascending x, at most cap of them, and returns the first x left unexamined.
Index OverlapScanner::Impl::MeetRows(Context& ctx, const RowPlan& plan, Index X0, Index X1,
                                     Index cap, std::vector<MatchHit>& out) {
    const Index n = X1 - X0 + 1;
    const Index y = plan.y;
    ctx.dead.assign(static_cast<std::size_t>(n), 0);
    ctx.agreeing.assign(static_cast<std::size_t>(n), 0);
    std::uint8_t* dead = ctx.dead.data();
    Index* agreeing = ctx.agreeing.data();
    for (const Index v : ctx.active) {
        const Index j1 = v - g_.b0, j2 = v - y - g_.d0;
        const COLORREF* row1 = Pixel1(0, v);
        const COLORREF* row2 = Pixel2(0, v - y);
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
    Index found = 0;
    for (Index x = X0; x <= X1; ++x) {
        const std::size_t k = static_cast<std::size_t>(x - X0);
        if (dead[k] != 0 || agreeing[k] == 0) {
            continue;
        }
        const Index u0 = std::max(g_.a0, g_.c0 + x), u1 = std::min(g_.a1, g_.c1 + x);
        // Every pair that is not one of the agreeing ones involves a wild pixel.
        const bool excluded = agreeing[k] < (u1 - u0) * (plan.v1 - plan.v0);
        if (in_.excludeFull == 1 && !excluded && Contained(g_, plan, x)) {
            continue;
        }
        out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        if (ctx.worker) {
            CountWorkerHit(ctx);
        }
        if (++found >= cap) {
            return x + 1;
        }
    }
    return kRowComplete;
}

// Marks in ctx.dead the offsets of [X0, X1] on row plan.y at which a probe differs from the
// pixel it lies over, until few offsets are left or the probes stop paying. Entry k is offset
// X0 + k, or X1 - k when the probes are picture 1's.
void OverlapScanner::Impl::ProbeRows(const RowPlan& plan, Index X0, Index X1, Context& ctx) {
    const Index n = X1 - X0 + 1;
    ctx.dead.assign(static_cast<std::size_t>(n), 0);
    std::uint8_t* dead = ctx.dead.data();
    const Index y = plan.y;
    const std::uint32_t exclOn = rule_.exclOn ? 1 : 0;
    Index used = 0, nextCount = 16, aliveBefore = n;
    ForProbesOfRow(ctx, plan, [&](Index row, const ColumnProbe& probe) {
        if (probeFrom1_) {
            // Picture 1's pixel (u, row) lies over picture 2's (u - x, row - y).
            const Index u = probe.col;
            const Index xa = std::max(X0, u - (g_.c1 - 1)), xb = std::min(X1, u - g_.c0);
            if (xa <= xb) {
                // As x falls picture 2's column rises, so dead runs from X1 down here.
                const Index i = (row - y) * g_.w2 + u - xb;
                const COLORREF* px = in_.pixels2 + i;
                if (in_.cover2 != nullptr) {
                    MarkDiffering<true>(dead + (X1 - xb), px, in_.cover2 + i, xb - xa + 1,
                                        probe.colour, rule_.e, exclOn);
                } else {
                    MarkDiffering<false>(dead + (X1 - xb), px, nullptr, xb - xa + 1, probe.colour,
                                         rule_.e, exclOn);
                }
            }
        } else {
            // Picture 2's pixel (s, row) lies under picture 1's (s + x, row + y).
            const Index s = probe.col;
            const Index xa = std::max(X0, g_.a0 - s), xb = std::min(X1, g_.a1 - 1 - s);
            if (xa <= xb) {
                const Index i = (row + y) * g_.w1 + s + xa;
                const COLORREF* px = in_.pixels1 + i;
                if (in_.cover1 != nullptr) {
                    MarkDiffering<true>(dead + (xa - X0), px, in_.cover1 + i, xb - xa + 1,
                                        probe.colour, rule_.e, exclOn);
                } else {
                    MarkDiffering<false>(dead + (xa - X0), px, nullptr, xb - xa + 1, probe.colour,
                                         rule_.e, exclOn);
                }
            }
        }
        if (++used < nextCount) {
            return true;
        }
        const Index alive = n - std::accumulate(ctx.dead.begin(), ctx.dead.end(), Index{0});
        // Done when few offsets are left for the single probes, or when the last probes
        // ruled out less than a sixty-fourth of what was left: the rest are likely hits.
        if (alive * 64 < n || (aliveBefore - alive) * 64 < aliveBefore) {
            return false;
        }
        aliveBefore = alive;
        nextCount = used + 16;
        return used < kFilterProbes;
    });
}

// Whether a probe of the rows of plan.y differs from the pixel it lies over at offset x.
bool OverlapScanner::Impl::ProbeOffset(Context& ctx, const RowPlan& plan, Index x) {
    const Index y = plan.y;
    Index tried = 0;
    bool differs = false;
    ForProbesOfRow(ctx, plan, [&](Index row, const ColumnProbe& probe) {
        Index u, v, s, t;
        if (probeFrom1_) {
            u = probe.col, v = row, s = u - x, t = row - y;
            if (s < g_.c0 || s >= g_.c1) {
                return true;
            }
        } else {
            s = probe.col, t = row, u = s + x, v = row + y;
            if (u < g_.a0 || u >= g_.a1) {
                return true;
            }
        }
        if (Differ(u, v, s, t)) {
            Remember(ctx, u, v, x, y);
            differs = true;
            return false;
        }
        return ++tried < kOffsetProbes;
    });
    return differs;
}

// True when one of the remembered pixels lies in the compared rectangle of (x, plan.y) and
// its pair differs there: then the offset cannot be a hit.
bool OverlapScanner::Impl::Probe(const Context& ctx, const RowPlan& plan, Index x, Index u0,
                                 Index u1) const {
    const Index y = plan.y;
    for (int k = 0; k < kAnchors; ++k) {
        const Index u = ctx.u1[k], v = ctx.v1[k];
        if (u >= u0 && u < u1 && v >= plan.v0 && v < plan.v1 && Differ(u, v, u - x, v - y)) {
            return true;
        }
        const Index uu = ctx.s2[k] + x, vv = ctx.t2[k] + y;
        if (uu >= u0 && uu < u1 && vv >= plan.v0 && vv < plan.v1 &&
            Differ(uu, vv, ctx.s2[k], ctx.t2[k])) {
            return true;
        }
    }
    return false;
}

// Compares every pair of (x, plan.y), whose compared columns are [u0, u1): the final word on
// whether it is a hit.
bool OverlapScanner::Impl::Verify(Context& ctx, const RowPlan& plan, Index x, Index u0, Index u1) {
    const Index y = plan.y;
    const Index n = u1 - u0;
    bool agreed = false;
    bool excluded = false;
    // Differences cluster, so the rows go from the one that last held a difference down to
    // the bottom, then from the top; any order finds the same answer.
    // With wild pixels only the active rows can agree or differ; the others are excluded.
    const Index rows = wild_ ? static_cast<Index>(ctx.active.size()) : plan.v1 - plan.v0;
    excluded = rows < plan.v1 - plan.v0;
    Index start = ctx.lastRow >= plan.v0 && ctx.lastRow < plan.v1 ? ctx.lastRow - plan.v0 : 0;
    if (wild_) {
        start = std::lower_bound(ctx.active.begin(), ctx.active.end(), start + plan.v0) -
                ctx.active.begin();
    }
    for (Index k = 0; k < rows; ++k) {
        const Index i = start + k < rows ? start + k : start + k - rows;
        const Index v = wild_ ? ctx.active[static_cast<std::size_t>(i)] : plan.v0 + i;
        const COLORREF* r1 = Pixel1(u0, v);
        const COLORREF* r2 = Pixel2(u0 - x, v - y);
        Index at = n;
        if (!wild_) {
            if (std::memcmp(r1, r2, static_cast<std::size_t>(n) * sizeof(COLORREF)) != 0) {
                at = std::mismatch(r1, r1 + n, r2).first - r1;
            }
            agreed = true;
        } else {
            at = CompareRowWithRuns(v, v - y, x, u0, u1, agreed, excluded);
        }
        if (at < n) {
            Remember(ctx, u0 + at, v, x, y);
            ctx.lastRow = v;
            ctx.wasted += k * n + at + 1;
            return false;
        }
        if (ctx.worker && stop_.load(std::memory_order_relaxed)) {
            return false;
        }
    }
    if (!agreed) {
        ctx.wasted += (plan.v1 - plan.v0) * n;
        return false;
    }
    if (in_.excludeFull == 1 && !excluded && Contained(g_, plan, x)) {
        return false;
    }
    ReportProof((plan.v1 - plan.v0) * n);
    return true;
}

// Whether (x, plan.y) is a hit, proven from a hit found before it at (x, y) - d and a table
// of where picture 1 differs from itself shifted by d: at the earlier hit picture 2 equals
// picture 1 shifted there, so it equals picture 1 here wherever picture 1 equals itself
// shifted by d, and only the pairs that the earlier hit did not compare are left to compare.
// False says nothing: the exact comparison then decides.
bool OverlapScanner::Impl::ProveFromEarlierHit(Context& ctx, const RowPlan& plan, Index x, Index u0,
                                               Index u1) {
    if (chainState_.load(std::memory_order_acquire) != kHashReady) {
        return false;
    }
    const Index y = plan.y;
    for (const ShiftTable* table : {&shiftDown_, &shiftRight_}) {
        const Index dx = table->dx, dy = table->dy;
        if (table->counts.empty() ||
            (dy > 0 ? !HadHit(ctx, x, y - dy) : ctx.lastHitY != y || ctx.lastHitX != x - dx)) {
            continue;
        }
        const Index hx = x - dx, hy = y - dy;
        // The earlier hit's compared part, moved by d, and its overlap with this one's.
        const Index p0 = std::max(g_.a0, g_.c0 + hx) + dx, p1 = std::min(g_.a1, g_.c1 + hx) + dx;
        const Index q0 = std::max(g_.b0, g_.d0 + hy) + dy, q1 = std::min(g_.b1, g_.d1 + hy) + dy;
        const Index c0 = std::max(u0, p0), c1 = std::min(u1, p1);
        const Index r0 = std::max(plan.v0, q0), r1 = std::min(plan.v1, q1);
        if (c0 >= c1 || r0 >= r1 ||
            table->Count(c0 - g_.a0, c1 - g_.a0, r0 - g_.b0, r1 - g_.b0) != 0) {
            continue;
        }
        // With wild pixels the earlier hit's agreeing pair, moved by d, agrees here too; an
        // offset whose containment turns on the exclusion mark is left to the comparison.
        const Index wu = ctx.witnessU + dx, wv = ctx.witnessV + dy;
        if (wild_ && (ctx.witnessV == kNoIndex || wu < c0 || wu >= c1 || wv < r0 || wv >= r1 ||
                      (in_.excludeFull == 1 && Contained(g_, plan, x)))) {
            continue;
        }
        // The rest of this offset's pairs, compared one by one.
        auto same = [&](Index v, Index from, Index to) {
            if (from >= to) {
                return true;
            }
            if (wild_) {
                bool agreed = false, excluded = false;
                return CompareRowExcluding(Pixel1(from, v), Pixel2(from - x, v - y),
                                           Cover1(from, v), Cover2(from - x, v - y), to - from,
                                           rule_, agreed, excluded) == to - from;
            }
            return std::memcmp(Pixel1(from, v), Pixel2(from - x, v - y),
                               static_cast<std::size_t>(to - from) * sizeof(COLORREF)) == 0;
        };
        bool equal = true;
        for (Index v = plan.v0; v < plan.v1 && equal; ++v) {
            equal = v < r0 || v >= r1 ? same(v, u0, u1) : same(v, u0, c0) && same(v, c1, u1);
        }
        if (equal) {
            ctx.pendingU = wu;
            ctx.pendingV = wv;
            return true;
        }
    }
    return false;
}

// With wild pixels: a pair of the hit (x, plan.y) that agrees, in ctx.pending. The hit is
// proven, so every pair where a run of pixels that are not wild of each picture meets the
// other agrees; the first such pair is taken.
void OverlapScanner::Impl::FindWitness(Context& ctx, const RowPlan& plan, Index x, Index u0,
                                       Index u1) const {
    ctx.pendingU = ctx.pendingV = kNoIndex;
    for (const Index v : ctx.active) {
        const ColourRuns::Run *r1 = runs1_.Begin(v - g_.b0), *e1 = runs1_.End(v - g_.b0);
        const Index t = v - plan.y;
        const ColourRuns::Run *r2 = runs2_.Begin(t - g_.d0), *e2 = runs2_.End(t - g_.d0);
        while (r1 != e1 && r2 != e2) {
            const Index p = std::max({Index{r1->first}, r2->first + x, u0});
            const Index q = std::min({Index{r1->end}, r2->end + x, u1});
            if (p < q) {
                ctx.pendingU = p;
                ctx.pendingV = v;
                return;
            }
            const Index end1 = r1->end, end2 = r2->end + x;
            r1 += end1 <= end2;
            r2 += end2 <= end1;
        }
    }
}

bool OverlapScanner::Impl::HadHit(const Context& ctx, Index x, Index y) const {
    if (ctx.HadHit(x, y, g_.colFirst)) {
        return true;
    }
    if (hitBits_ == nullptr || y < g_.rowFirst) {
        return false;
    }
    const Index bit = x - g_.colFirst;
    const std::uint64_t word =
        hitBits_[static_cast<std::size_t>((y - g_.rowFirst) * hitWords_ + bit / 64)].load(
            std::memory_order_relaxed);
    return (word >> (bit % 64) & 1) != 0;
}

// Counts a hit that a worker found in its block.
void OverlapScanner::Impl::CountWorkerHit(Context& ctx) {
    ++ctx.blockFound;
    // Counted only while the list's room is watched: threads that count every hit of a search
    // without a cap only slow each other down.
    if (room_.load(std::memory_order_relaxed) <= kWatchedRoom) {
        slotFound_[static_cast<std::size_t>(ctx.block % nSlots_)].fetch_add(
            1, std::memory_order_relaxed);
        workerFound_.fetch_add(1, std::memory_order_relaxed);
    }
}

void OverlapScanner::Impl::NoteHit(Context& ctx, Index x, Index y) {
    if (wild_) {
        if (ctx.lastHitY == y && x - ctx.lastHitX < kHistoryRows &&
            chainState_.load(std::memory_order_relaxed) == kHashNone) {
            gapsAcross_[static_cast<std::size_t>(x - ctx.lastHitX)].fetch_add(
                1, std::memory_order_relaxed);
        }
        // Only a hit with a known agreeing pair can prove the next one.
        ctx.lastHitX = x;
        ctx.lastHitY = y;
        ctx.witnessU = ctx.pendingU;
        ctx.witnessV = ctx.pendingV;
        return;
    }
    if (chainState_.load(std::memory_order_acquire) == kHashReady && hitBits_ != nullptr) {
        const Index bit = x - g_.colFirst;
        hitBits_[static_cast<std::size_t>((y - g_.rowFirst) * hitWords_ + bit / 64)].fetch_or(
            std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
    }
    const Index width = g_.colLast - g_.colFirst + 1;
    if (ctx.historyRows.empty()) {
        ctx.historyRows.assign(kHistoryRows, kNoIndex);
        ctx.historyBits.resize(static_cast<std::size_t>(kHistoryRows * ((width + 63) / 64)));
    }
    const Index words = (width + 63) / 64;
    const std::size_t slot =
        static_cast<std::size_t>(((y % kHistoryRows) + kHistoryRows) % kHistoryRows);
    if (ctx.historyRows[slot] != y) {
        ctx.historyRows[slot] = y;
        std::fill_n(ctx.historyBits.begin() + static_cast<std::ptrdiff_t>(slot) * words, words, 0);
    }
    const Index bit = x - g_.colFirst;
    ctx.historyBits[slot * static_cast<std::size_t>(words) + static_cast<std::size_t>(bit / 64)] |=
        std::uint64_t{1} << (bit % 64);
    const Index gapAcross = ctx.lastHitY == y ? x - ctx.lastHitX : kHistoryRows;
    ctx.lastHitX = x;
    ctx.lastHitY = y;
    if (chainState_.load(std::memory_order_relaxed) != kHashNone) {
        return;  // the tables' shifts are chosen
    }
    // The gaps to the hits before it, across and down, for choosing the tables' shifts.
    if (gapAcross < kHistoryRows) {
        gapsAcross_[static_cast<std::size_t>(gapAcross)].fetch_add(1, std::memory_order_relaxed);
    }
    for (Index g = 1; g < kHistoryRows; ++g) {
        if (ctx.HadHit(x, y - g, g_.colFirst)) {
            gapsDown_[static_cast<std::size_t>(g)].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
}

// Builds the shift tables once hits have cost, pair by pair, several times what the tables
// cost, and the list can take many more.
void OverlapScanner::Impl::ReportProof(Index pairs) {
    if (chainState_.load(std::memory_order_relaxed) != kHashNone) {
        return;
    }
    const Index total = provenPairs_.fetch_add(pairs, std::memory_order_relaxed) + pairs;
    const Index part = (g_.a1 - g_.a0) * (g_.b1 - g_.b0);
    if (total < kChainCostPairs * part || room_.load(std::memory_order_relaxed) < kChainRoom ||
        part > kChainMaxPixels) {
        return;
    }
    int expected = kHashNone;
    if (!chainState_.compare_exchange_strong(expected, kHashBuilding)) {
        return;
    }
    auto commonest = [](const std::array<std::atomic<Index>, kHistoryRows>& gaps) {
        Index best = 1;
        for (Index g = 1; g < kHistoryRows; ++g) {
            if (gaps[static_cast<std::size_t>(g)].load() >
                gaps[static_cast<std::size_t>(best)].load()) {
                best = g;
            }
        }
        return best;
    };
    try {
        // With wild pixels a hit proves the next only across, with its agreeing pair.
        if (!wild_) {
            BuildShiftTable(shiftDown_, 0, commonest(gapsDown_));
        }
        BuildShiftTable(shiftRight_, commonest(gapsAcross_), 0);
        const Index words = (g_.colLast - g_.colFirst + 1 + 63) / 64;
        const Index rows = g_.rowLast - g_.rowFirst + 1;
        if (words * rows <= kHitBitsWords) {
            hitBits_ = std::make_unique<std::atomic<std::uint64_t>[]>(
                static_cast<std::size_t>(words * rows));
            hitWords_ = words;
        }
        chainState_.store(stop_.load() ? kHashOff : kHashReady, std::memory_order_release);
    } catch (const std::exception&) {
        shiftDown_ = ShiftTable();
        shiftRight_ = ShiftTable();
        chainState_.store(kHashOff, std::memory_order_release);
    }
}

void OverlapScanner::Impl::BuildShiftTable(ShiftTable& table, Index dx, Index dy) {
    const Index w = g_.a1 - g_.a0, h = g_.b1 - g_.b0;
    table.dx = dx;
    table.dy = dy;
    table.width = w + 1;
    table.counts.assign(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
    std::uint32_t* t = table.counts.data();
    for (Index j = 0; j < h && !stop_.load(std::memory_order_relaxed); ++j) {
        const COLORREF* row = Pixel1(g_.a0, g_.b0 + j);
        const COLORREF* shifted = j >= dy ? Pixel1(g_.a0, g_.b0 + j - dy) : nullptr;
        std::uint32_t acc = 0;
        const std::uint32_t* above = t + j * (w + 1);
        std::uint32_t* cur = t + (j + 1) * (w + 1);
        const Index base = (g_.b0 + j) * g_.w1 + g_.a0;
        for (Index i = 0; i < w; ++i) {
            bool differs = shifted == nullptr || i < dx || row[i] != shifted[i - dx];
            if (wild_ && shifted != nullptr && i >= dx) {
                // The same wildness, and the same colour where not wild.
                const bool wildHere = rule_.Wild(pic1_, base + i);
                const bool wildThere = rule_.Wild(pic1_, base - dy * g_.w1 + i - dx);
                differs = wildHere != wildThere || (!wildHere && row[i] != shifted[i - dx]);
            }
            acc += differs;
            cur[i + 1] = above[i + 1] + acc;
        }
    }
}

// The exact comparison of row v of picture 1 with row t of picture 2 over columns [u0, u1) of
// picture 1, with wild pixels in play: the index of the first pair that differs, or n.
Index OverlapScanner::Impl::CompareRowWithRuns(Index v, Index t, Index x, Index u0, Index u1,
                                               bool& agreed, bool& excluded) const {
    const Index n = u1 - u0;
    const ColourRuns::Run *r1 = runs1_.Begin(v - g_.b0), *e1 = runs1_.End(v - g_.b0);
    const ColourRuns::Run *r2 = runs2_.Begin(t - g_.d0), *e2 = runs2_.End(t - g_.d0);
    if (r1 == e1 || r2 == e2) {
        excluded = true;  // one of the rows is the colour throughout
        return n;
    }
    if ((e1 - r1) + (e2 - r2) > n / 8) {
        return CompareRowExcluding(Pixel1(u0, v), Pixel2(u0 - x, t), Cover1(u0, v),
                                   Cover2(u0 - x, t), n, rule_, agreed, excluded);
    }
    // Only where a run of each picture meets can a pair differ or agree.
    r1 = std::partition_point(r1, e1, [u0](const ColourRuns::Run& run) { return run.end <= u0; });
    r2 = std::partition_point(r2, e2,
                              [s0 = u0 - x](const ColourRuns::Run& run) { return run.end <= s0; });
    Index covered = 0;
    while (r1 != e1 && r2 != e2 && r1->first < u1 && r2->first + x < u1) {
        const Index p = std::max({Index{r1->first}, r2->first + x, u0});
        const Index q = std::min({Index{r1->end}, r2->end + x, u1});
        if (p < q) {
            const COLORREF* a = Pixel1(p, v);
            const COLORREF* b = Pixel2(p - x, t);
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

void OverlapScanner::Impl::ReportWaste(Context& ctx) {
    if (hashState_.load(std::memory_order_relaxed) != kHashNone || ctx.wasted < 4096) {
        return;
    }
    const Index total = wastedTotal_.fetch_add(ctx.wasted) + ctx.wasted;
    const Index examined = examinedTotal_.fetch_add(ctx.examined) + ctx.examined;
    ctx.wasted = 0;
    ctx.examined = 0;
    if (total < hashThreshold_ || total < kHashTestPairs * examined) {
        return;
    }
    int expected = kHashNone;
    if (hashState_.compare_exchange_strong(expected, kHashBuilding)) {
        const bool built = BuildHashes();

        hashState_.store(built ? kHashReady : kHashOff, std::memory_order_release);
    }
}

Index OverlapScanner::Impl::ProcessRow(Context& ctx, Index y, Index fromX, Index cap,
                                       std::vector<MatchHit>& out) {
    RowPlan plan;
    if (!PlanRow(g_, y, plan)) {
        return kRowComplete;
    }
    if (ctx.worker && room_.load(std::memory_order_relaxed) <= kWatchedRoom) {
        ctx.candidatesAhead =
            CandidatesOfRows(consumerRow_.load(std::memory_order_relaxed), y, kWatchedRoom * 64);
    }

    // The rows of the prefix sums that bound this row's rectangles, once the sums exist.
    bool hashed = false;
    const std::uint64_t *hi1 = nullptr, *lo1 = nullptr, *hi2 = nullptr, *lo2 = nullptr;
    const Index dy = y + g_.d0 - g_.b0;
    std::uint64_t betaLeft = 1, betaRight = 1;

    Index found = 0;
    if (wild_) {
        FindActiveRows(ctx, plan);
        if (ctx.active.empty()) {
            return kRowComplete;  // no pair of this row of offsets can agree
        }
    }
    const Index X0 = std::max(fromX, plan.xFirst);
    if (wild_ && meetRows_ && X0 <= plan.xLast) {
        // Meeting the rows' pixels costs the product of their counts, row by row; examining
        // the offsets one by one costs, at the least, a probe or two for each.
        Index meetings = 0;
        const Index budget = kMeetPerOffset * (plan.xLast - X0 + 1);
        for (std::size_t i = 0; i < ctx.active.size() && meetings <= budget; ++i) {
            const Index v = ctx.active[i];
            meetings += nonWild1_[static_cast<std::size_t>(v - g_.b0)] *
                        nonWild2_[static_cast<std::size_t>(v - y - g_.d0)];
        }
        if (meetings <= budget) {
            return MeetRows(ctx, plan, X0, plan.xLast, cap, out);
        }
    }
    const bool filtered = !probes_.empty() && plan.xLast - X0 + 1 >= kFilterOffsets;
    if (filtered) {
        ProbeRows(plan, X0, plan.xLast, ctx);
    }
    for (Index x = X0; x <= plan.xLast; ++x) {
        if (filtered &&
            ctx.dead[static_cast<std::size_t>(probeFrom1_ ? plan.xLast - x : x - X0)] != 0) {
            continue;
        }
        if (ctx.worker && stop_.load(std::memory_order_relaxed)) {
            return x;
        }
        if (skipContained_ && Contained(g_, plan, x)) {
            continue;
        }
        ++ctx.examined;
        const Index u0 = std::max(g_.a0, g_.c0 + x);
        const Index u1 = std::min(g_.a1, g_.c1 + x);
        if (Differ(u0, plan.v0, u0 - x, plan.v0 - y) || Probe(ctx, plan, x, u0, u1) ||
            (!probes_.empty() && !sparse_ && ProbeOffset(ctx, plan, x))) {
            continue;
        }
        if (!hashed && hashState_.load(std::memory_order_acquire) == kHashReady) {
            hashed = true;
            hi1 = sums1_.Row(plan.v1 - 1 - g_.b0);
            lo1 = sums1_.Row(plan.v0 - 1 - g_.b0);
            hi2 = sums2_.Row(plan.v1 - 1 - y - g_.d0);
            lo2 = sums2_.Row(plan.v0 - 1 - y - g_.d0);
            betaLeft = dy < 0 ? powBeta_[static_cast<std::size_t>(-dy)] : 1;
            betaRight = dy > 0 ? powBeta_[static_cast<std::size_t>(dy)] : 1;
        }
        if (hashed) {
            // Equal pixels make picture 1's weighted sum alpha^dx beta^dy times picture 2's.
            const Index i0 = u0 - g_.a0 - 1, i1 = u1 - g_.a0 - 1;
            const Index s0 = u0 - x - g_.c0 - 1, s1 = u1 - x - g_.c0 - 1;
            std::uint64_t left = SubMod(ColumnsUpTo(hi1, lo1, i1), ColumnsUpTo(hi1, lo1, i0));
            std::uint64_t right = SubMod(ColumnsUpTo(hi2, lo2, s1), ColumnsUpTo(hi2, lo2, s0));
            const Index dx = x + g_.c0 - g_.a0;
            if (dx < 0) {
                left = MulMod(left, powAlpha_[static_cast<std::size_t>(-dx)]);
            } else {
                right = MulMod(right, powAlpha_[static_cast<std::size_t>(dx)]);
            }
            if (dy < 0) {
                left = MulMod(left, betaLeft);
            } else {
                right = MulMod(right, betaRight);
            }
            if (left != right) {
                continue;
            }
        }
        if (ctx.worker) {
            if (Unneeded(ctx)) {
                ctx.filled = true;
                return x;  // the hits before x are listed, should the list take them
            }
            if (Speculative(ctx)) {
                return x;  // the caller goes on from here, should it need the rest of the row
            }
        }
        ctx.pendingU = ctx.pendingV = kNoIndex;
        if (!ProveFromEarlierHit(ctx, plan, x, u0, u1)) {
            if (sparse_ ? !VerifySparse(ctx, plan, x, u0, u1) : !Verify(ctx, plan, x, u0, u1)) {
                ReportWaste(ctx);
                continue;
            }
            if (wild_ && chainState_.load(std::memory_order_relaxed) == kHashReady &&
                ctx.pendingV == kNoIndex) {
                FindWitness(ctx, plan, x, u0, u1);
            }
        }
        if (ctx.worker && stop_.load(std::memory_order_relaxed)) {
            return x;
        }
        out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        NoteHit(ctx, x, y);
        if (ctx.worker) {
            CountWorkerHit(ctx);
        }
        if (++found >= cap) {
            return x + 1;
        }
    }
    return kRowComplete;
}

void OverlapScanner::Impl::BuildPrefixSums(const COLORREF* base, Index stride, PrefixSums& table) {
    const Index w = table.width, h = table.height;
    std::uint64_t* sums = table.sums.get();
    const std::uint64_t* alpha = powAlpha_.data();
    const std::uint64_t* beta = powBeta_.data();
    if (threads_ <= 1) {
        for (Index j = 0; j < h && !stop_.load(std::memory_order_relaxed); ++j) {
            const COLORREF* row = base + j * stride;
            std::uint64_t* cur = sums + j * w;
            const std::uint64_t* prev = j > 0 ? cur - w : nullptr;
            std::uint64_t acc = 0;
            for (Index i = 0; i < w; ++i) {
                acc = AddMod(acc, MulMod(row[i], alpha[i]));
                const std::uint64_t s = MulMod(acc, beta[j]);
                cur[i] = prev != nullptr ? AddMod(s, prev[i]) : s;
            }
        }
        return;
    }
    // Rows first, each on its own; then the columns are summed down, in bands of columns.
    RunParallel(threads_, h, [&](Index first, Index end) {
        for (Index j = first; j < end && !stop_.load(std::memory_order_relaxed); ++j) {
            const COLORREF* row = base + j * stride;
            std::uint64_t* cur = sums + j * w;
            std::uint64_t acc = 0;
            for (Index i = 0; i < w; ++i) {
                acc = AddMod(acc, MulMod(row[i], alpha[i]));
                cur[i] = MulMod(acc, beta[j]);
            }
        }
    });
    constexpr Index kBand = 256;
    const Index bands = (w + kBand - 1) / kBand;
    RunParallel(threads_, bands, [&](Index first, Index end) {
        const Index i0 = first * kBand, i1 = std::min(w, end * kBand);
        for (Index j = 1; j < h && !stop_.load(std::memory_order_relaxed); ++j) {
            std::uint64_t* cur = sums + j * w;
            const std::uint64_t* prev = cur - w;
            for (Index i = i0; i < i1; ++i) {
                cur[i] = AddMod(cur[i], prev[i]);
            }
        }
    });
}

bool OverlapScanner::Impl::BuildHashes() {
    try {
        sums1_.width = g_.a1 - g_.a0;
        sums1_.height = g_.b1 - g_.b0;
        sums2_.width = g_.c1 - g_.c0;
        sums2_.height = g_.d1 - g_.d0;
        std::seed_seq seed{
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this))};
        std::mt19937_64 rng(seed);
        std::uniform_int_distribution<std::uint64_t> pick(std::uint64_t{1} << 32, kMod - 1);
        const std::uint64_t alpha = pick(rng), beta = pick(rng);
        powAlpha_.resize(static_cast<std::size_t>(std::max(sums1_.width, sums2_.width)));
        powBeta_.resize(static_cast<std::size_t>(std::max(sums1_.height, sums2_.height)));
        std::uint64_t p = 1;
        for (std::uint64_t& a : powAlpha_) {
            a = p;
            p = MulMod(p, alpha);
        }
        p = 1;
        for (std::uint64_t& b : powBeta_) {
            b = p;
            p = MulMod(p, beta);
        }
        sums1_.sums.reset(
            new std::uint64_t[static_cast<std::size_t>(sums1_.width * sums1_.height)]);
        sums2_.sums.reset(
            new std::uint64_t[static_cast<std::size_t>(sums2_.width * sums2_.height)]);
        BuildPrefixSums(Pixel1(g_.a0, g_.b0), g_.w1, sums1_);
        BuildPrefixSums(Pixel2(g_.c0, g_.d0), g_.w2, sums2_);
        return !stop_.load();
    } catch (const std::exception&) {
        // Without the memory or the threads for the sums, the search goes on without them.
        sums1_ = PrefixSums();
        sums2_ = PrefixSums();
        return false;
    }
}

void OverlapScanner::Impl::Start(Index y, Index limit) {
    started_ = true;
    startTime_ = std::chrono::steady_clock::now();
    if (hashing_ == ScanOptions::Hashing::Always && hashState_ == kHashNone) {
        hashState_ = BuildHashes() ? kHashReady : kHashOff;
    }
    const Index rows = g_.rowLast - y + 1;
    const Index offsets = rows * (g_.colLast - g_.colFirst + 1);
    // The limit of the first row bounds every later one.
    workerCap_ = std::min(limit, kSlotHits);
    wantWorkers_ = threads_ > 1 && rows >= 2 && (explicitThreads_ || offsets >= kParallelOffsets);
}

void OverlapScanner::Impl::StartWorkers(Index y) {
    // Only from the second row on: a search that the first row ends (a full list) never pays
    // for threads.
    wantWorkers_ = false;
    const Index rows = g_.rowLast - y + 1;
    blockRows_ = std::clamp<Index>(
        blockRowsAsked_ > 0 ? blockRowsAsked_ : kBlockOffsets / (g_.colLast - g_.colFirst + 1), 1,
        rows);
    blockBase_ = y;
    lastBlock_ = BlockOf(g_.rowLast);
    nSlots_ = std::clamp<Index>(4 * Index{threads_}, 8, 256);
    slots_.resize(static_cast<std::size_t>(nSlots_));
    slotFound_ = std::make_unique<std::atomic<Index>[]>(static_cast<std::size_t>(nSlots_));
    nextBlock_ = BlockOf(y);
    consumerBlock_ = nextBlock_;
    try {
        for (int k = 0; k < threads_; ++k) {
            workers_.emplace_back([this] { WorkerLoop(); });
        }
    } catch (const std::exception&) {
        // Whatever threads could be started do their share; with none the caller does it all.
    }
}

bool OverlapScanner::Impl::Claimable() const {
    return nextBlock_ <= lastBlock_ && nextBlock_ < consumerBlock_ + nSlots_ &&
           slots_[static_cast<std::size_t>(nextBlock_ % nSlots_)].state == SlotState::Free;
}

void OverlapScanner::Impl::WorkerLoop() {
    Context ctx;
    ctx.worker = true;
    Slot work;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [this] { return stop_ || Claimable(); });
        if (stop_) {
            return;
        }
        const Index block = nextBlock_++;
        Slot& slot = SlotOf(block);
        slot.block = block;
        slot.state = SlotState::Working;
        slotFound_[static_cast<std::size_t>(block % nSlots_)].store(0, std::memory_order_relaxed);
        lock.unlock();
        work.Clear();
        ctx.block = block;
        ctx.blockFound = 0;
        ctx.seenFound = -1;
        ctx.filled = false;
        const Index first = blockBase_ + block * blockRows_;
        const Index last = std::min(g_.rowLast, first + blockRows_ - 1);
        try {
            for (Index y = first; y <= last && !stop_.load(std::memory_order_relaxed); ++y) {
                const std::size_t rowBegin = work.hits.size();
                const Index resumeX = ProcessRow(ctx, y, kNoIndex, workerCap_, work.hits);
                if (resumeX == kRowComplete) {
                    RowDone(y, static_cast<Index>(work.hits.size() - rowBegin));
                }
                work.resumeX.push_back(resumeX);
                work.rowEnd.push_back(work.hits.size());
                if (ctx.filled) {
                    break;  // the caller does the later rows itself, should it ever ask for them
                }
            }
        } catch (...) {
            work.error = std::current_exception();
        }
        lock.lock();
        if (block < consumerBlock_) {
            slot.state = SlotState::Free;  // the caller has moved past this block
            workReady_.notify_one();
            continue;
        }
        std::swap(slot.hits, work.hits);
        std::swap(slot.rowEnd, work.rowEnd);
        std::swap(slot.resumeX, work.resumeX);
        slot.error = work.error;
        slot.state = SlotState::Done;
        rowDone_.notify_one();
    }
}

void OverlapScanner::Impl::ScanRow(Index y, Index limit, std::vector<MatchHit>& out) {
    if (limit <= 0 || g_.empty || y < g_.rowFirst || y > g_.rowLast) {
        return;
    }
    room_.store(limit, std::memory_order_relaxed);
    consumerRow_.store(y, std::memory_order_relaxed);
    const std::size_t before = out.size();
    ScanRowHere(y, limit, out);
    RowDone(y, static_cast<Index>(out.size() - before));
}

void OverlapScanner::Impl::ScanRowHere(Index y, Index limit, std::vector<MatchHit>& out) {
    if (!started_) {
        Start(y, limit);
    } else if (wantWorkers_ && (explicitThreads_ ||
                                std::chrono::steady_clock::now() >= startTime_ + kWorkerDelay)) {
        StartWorkers(y);
    }
    const Index block = workers_.empty() ? ownBlock_ : BlockOf(y);
    if (block == ownBlock_ || y <= lastAsked_) {
        lastAsked_ = std::max(lastAsked_, y);
        ProcessRow(own_, y, kNoIndex, limit, out);
        return;
    }
    lastAsked_ = y;
    std::unique_lock<std::mutex> lock(mutex_);
    if (block > consumerBlock_) {
        consumerBlock_ = block;
        for (Slot& slot : slots_) {
            if (slot.state == SlotState::Done && slot.block < block) {
                slot.Clear();
            }
        }
        workReady_.notify_all();
    }
    if (nextBlock_ <= block) {
        nextBlock_ = block + 1;
        ownBlock_ = block;
        lock.unlock();
        workReady_.notify_all();
        ProcessRow(own_, y, kNoIndex, limit, out);
        return;
    }
    Slot& slot = SlotOf(block);
    rowDone_.wait(lock, [&] { return slot.state == SlotState::Done && slot.block == block; });
    const std::size_t row = static_cast<std::size_t>(y - (blockBase_ + block * blockRows_));
    if (row >= slot.rowEnd.size()) {
        // The worker failed before this row: the caller sees its error.
        const std::exception_ptr error = slot.error;
        slot.Clear();
        ownBlock_ = block;
        lock.unlock();
        workReady_.notify_one();
        if (error) {
            std::rethrow_exception(error);
        }
        ProcessRow(own_, y, kNoIndex, limit, out);
        return;
    }
    const std::size_t begin = row == 0 ? 0 : slot.rowEnd[row - 1];
    const Index take = std::min<Index>(limit, static_cast<Index>(slot.rowEnd[row] - begin));
    const auto from = slot.hits.begin() + static_cast<std::ptrdiff_t>(begin);
    out.insert(out.end(), from, from + take);
    const Index resumeX = slot.resumeX[row];
    lock.unlock();
    if (take < limit) {
        ProcessRow(own_, y, resumeX, limit - take, out);
    }
}

OverlapScanner::OverlapScanner(const SearchInput& input, const SearchWindow& window,
                               const ScanOptions& options)
    : impl_(std::make_unique<Impl>(input, window, options)) {}

OverlapScanner::~OverlapScanner() = default;

void OverlapScanner::ScanRow(std::int64_t y, std::int64_t limit, std::vector<MatchHit>& out) {
    impl_->ScanRow(y, limit, out);
}
