// Examining the offsets of one search: the literal examination, and a scanner that is far faster.
#include "core/overlap_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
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
// tests from the cheapest up, and only the last of them, the exact comparison of every pair,
// can ever accept it:
//   1. the area and containment rules, which read no pixel, are solved per row of offsets as
//      intervals of x, so that offsets they rule out cost nothing;
//   2. the top-left pair, the first that the literal order compares;
//   3. a few pairs at which recent offsets differed (a dark letter on a white page keeps
//      disagreeing with the white of the other picture for many neighbouring offsets);
//   4. without a wild pixel in play (the exclusion colour, an uncovered pixel) the compared pairs
//   form one rectangle in each
//      picture, and weighted prefix sums modulo 2^61 - 1 compare the two rectangles in O(1);
//      a test costs more than most probes, so the sums are built only once exact comparisons
//      of offsets that then fail have cost about as much as building them, and cost more per
//      offset than the test would;
//   5. the exact comparison, row by row, starting at the row of the last difference found:
//      memcmp without wild pixels; with them, only where runs of other pixels of both pictures
//      meet (a loop the compiler vectorises where the runs are too many).
// Worker threads take blocks of rows of offsets ahead of the caller. They only compute: the
// caller keeps making every host call, in order, and takes their results row by row.

namespace {

using Index = std::int64_t;

constexpr Index kNoIndex = std::numeric_limits<Index>::min() / 4;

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

// Finds the runs of pixels that are not wild in the part of columns [u0, u1), rows [v0, v1)
// of a picture.
ColourRuns FindRuns(const PictureView& pic, const WildRule& rule, Index u0, Index u1, Index v0,
                    Index v1, int threads) {
    ColourRuns r;
    const Index rows = v1 - v0;
    r.rowStart.assign(static_cast<std::size_t>(rows) + 1, 0);
    RunParallel(threads, rows, [&](Index first, Index end) {
        for (Index j = first; j < end; ++j) {
            const Index base = (v0 + j) * pic.stride;
            std::size_t count = 0;
            bool before = true;  // whether the pixel before was wild
            for (Index u = u0; u < u1; ++u) {
                const bool wild = rule.Wild(pic, base + u);
                count += !wild && before;
                before = wild;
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
            const Index base = (v0 + j) * pic.stride;
            ColourRuns::Run* out = r.runs.data() + r.rowStart[static_cast<std::size_t>(j)];
            for (Index u = u0; u < u1;) {
                if (rule.Wild(pic, base + u)) {
                    ++u;
                    continue;
                }
                const Index start = u;
                while (u < u1 && !rule.Wild(pic, base + u)) {
                    ++u;
                }
                *out++ = {static_cast<std::int32_t>(start), static_cast<std::int32_t>(u)};
            }
        }
    });
    return r;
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
// Hits a worker may hold for one row; the caller finds any further hits of the row itself.
constexpr Index kSlotHits = 4096;
// Offsets in one worker's block of rows, at the least.
constexpr Index kBlockOffsets = 1 << 15;
// Below this many candidate offsets the search stays on the calling thread.
constexpr Index kParallelOffsets = 1 << 14;
// Wasted verification pairs, per pixel of the compared parts, that make building the hashes
// worth while.
constexpr Index kHashCostPairs = 8;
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
    // What one thread remembers between offsets: pixels at which recent offsets differed,
    // fixed in picture 1 and fixed in picture 2, as positions of the picture.
    struct Context {
        std::array<Index, kAnchors> u1{}, v1{}, s2{}, t2{};
        int next = 0;
        Index lastRow = kNoIndex;  // picture 1's row of the last difference found
        Index wasted = 0;          // pairs compared by failed verifications, not yet reported
        Index examined = 0;        // offsets put to the probes, not yet reported
        bool worker = false;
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
    void ReportWaste(Context& ctx);
    bool BuildHashes();
    void BuildPrefixSums(const COLORREF* base, Index stride, PrefixSums& table);

    void Start(Index y, Index limit);
    void StartWorkers(Index y);
    void WorkerLoop();
    bool Claimable() const;
    Index BlockOf(Index y) const { return (y - g_.rowFirst) / blockRows_; }
    Slot& SlotOf(Index block) { return slots_[static_cast<std::size_t>(block % nSlots_)]; }

    SearchInput in_;
    Geometry g_;
    PictureView pic1_, pic2_;
    WildRule rule_;
    bool wild_ = false;           // some pixel of a compared part is wild
    bool skipContained_ = false;  // containment alone rules an offset out
    int threads_ = 1;
    bool explicitThreads_ = false;  // threads asked for by number, whatever the work
    bool wantWorkers_ = false;
    ScanOptions::Hashing hashing_;

    std::atomic<int> hashState_{kHashNone};
    std::atomic<Index> wastedTotal_{0};
    std::atomic<Index> examinedTotal_{0};
    Index hashThreshold_ = 0;
    std::vector<std::uint64_t> powAlpha_, powBeta_;
    PrefixSums sums1_, sums2_;
    ColourRuns runs1_, runs2_;  // with wild pixels in play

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
    Index nextBlock_ = 0;      // the first block no thread has taken
    Index consumerBlock_ = 0;  // the block of the row the caller asked for last
    Index ownBlock_ = -1;      // a block the caller took for itself
    Index workerCap_ = 1;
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
    const Index start = ctx.lastRow >= plan.v0 && ctx.lastRow < plan.v1 ? ctx.lastRow : plan.v0;
    for (Index k = 0; k < plan.v1 - plan.v0; ++k) {
        const Index v = start + k < plan.v1 ? start + k : start + k - (plan.v1 - plan.v0);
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
    return true;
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
        return plan.xLast + 1;
    }

    // The rows of the prefix sums that bound this row's rectangles, once the sums exist.
    bool hashed = false;
    const std::uint64_t *hi1 = nullptr, *lo1 = nullptr, *hi2 = nullptr, *lo2 = nullptr;
    const Index dy = y + g_.d0 - g_.b0;
    std::uint64_t betaLeft = 1, betaRight = 1;

    Index found = 0;
    for (Index x = std::max(fromX, plan.xFirst); x <= plan.xLast; ++x) {
        if (ctx.worker && stop_.load(std::memory_order_relaxed)) {
            return x;
        }
        if (skipContained_ && Contained(g_, plan, x)) {
            continue;
        }
        ++ctx.examined;
        const Index u0 = std::max(g_.a0, g_.c0 + x);
        const Index u1 = std::min(g_.a1, g_.c1 + x);
        if (Differ(u0, plan.v0, u0 - x, plan.v0 - y) || Probe(ctx, plan, x, u0, u1)) {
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
        if (!Verify(ctx, plan, x, u0, u1)) {
            ReportWaste(ctx);
            continue;
        }
        if (ctx.worker && stop_.load(std::memory_order_relaxed)) {
            return x;
        }
        out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        if (++found >= cap) {
            return x + 1;
        }
    }
    return plan.xLast + 1;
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
    blockRows_ = std::clamp<Index>(kBlockOffsets / (g_.colLast - g_.colFirst + 1), 1, rows);
    lastBlock_ = BlockOf(g_.rowLast);
    nSlots_ = std::clamp<Index>(4 * Index{threads_}, 8, 256);
    slots_.resize(static_cast<std::size_t>(nSlots_));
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
        lock.unlock();
        work.Clear();
        const Index first = g_.rowFirst + block * blockRows_;
        const Index last = std::min(g_.rowLast, first + blockRows_ - 1);
        try {
            for (Index y = first; y <= last && !stop_.load(std::memory_order_relaxed); ++y) {
                work.resumeX.push_back(ProcessRow(ctx, y, kNoIndex, workerCap_, work.hits));
                work.rowEnd.push_back(work.hits.size());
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
    if (!started_) {
        Start(y, limit);
    } else if (wantWorkers_) {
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
    const std::size_t row = static_cast<std::size_t>(y - (g_.rowFirst + block * blockRows_));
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
