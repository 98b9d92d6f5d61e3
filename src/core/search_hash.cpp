// Rectangle hashing: building the weighted prefix sums and comparing two rectangles by them.
#include "core/search_hash.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>

#include "core/parallel.h"

namespace search {

namespace {

// Arithmetic modulo the Mersenne prime 2^61 - 1, on values below it. The corrections are
// masks rather than branches: hash values are random, so a branch would be mispredicted half
// of the time.
constexpr std::uint64_t kMod = (std::uint64_t{1} << 61) - 1;
// Columns of the sums added down at a time, by one thread, when they are built in parallel.
constexpr Index kBand = 256;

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

// The sum of columns [0, i] between two prefix rows (lo may be null: from the top).
inline std::uint64_t ColumnsUpTo(const std::uint64_t* hi, const std::uint64_t* lo, Index i) {
    if (i < 0) {
        return 0;
    }
    return lo == nullptr ? hi[i] : SubMod(hi[i], lo[i]);
}

// Fills powers[k] with base^k.
void FillPowers(std::vector<std::uint64_t>& powers, std::uint64_t base) {
    std::uint64_t p = 1;
    for (std::uint64_t& a : powers) {
        a = p;
        p = MulMod(p, base);
    }
}

}  // namespace

RectangleHashes::RectangleHashes(const PicturePair& pics, const Geometry& g, int threads)
    : pics_(&pics), g_(&g), threads_(threads) {}

RectangleHashes::RowKey RectangleHashes::KeyOf(const RowPlan& plan) const {
    RowKey key;
    const Index y = plan.y;
    key.dy = y + g_->d0 - g_->b0;
    key.hi1 = sums1_.Row(plan.v1 - 1 - g_->b0);
    key.lo1 = sums1_.Row(plan.v0 - 1 - g_->b0);
    key.hi2 = sums2_.Row(plan.v1 - 1 - y - g_->d0);
    key.lo2 = sums2_.Row(plan.v0 - 1 - y - g_->d0);
    key.betaLeft = key.dy < 0 ? powBeta_[static_cast<std::size_t>(-key.dy)] : 1;
    key.betaRight = key.dy > 0 ? powBeta_[static_cast<std::size_t>(key.dy)] : 1;
    return key;
}

bool RectangleHashes::Equal(const RowKey& key, Index x, Index u0, Index u1) const {
    // Equal pixels make picture 1's weighted sum alpha^dx beta^dy times picture 2's.
    const Index i0 = u0 - g_->a0 - 1, i1 = u1 - g_->a0 - 1;
    const Index s0 = u0 - x - g_->c0 - 1, s1 = u1 - x - g_->c0 - 1;
    std::uint64_t left =
        SubMod(ColumnsUpTo(key.hi1, key.lo1, i1), ColumnsUpTo(key.hi1, key.lo1, i0));
    std::uint64_t right =
        SubMod(ColumnsUpTo(key.hi2, key.lo2, s1), ColumnsUpTo(key.hi2, key.lo2, s0));
    const Index dx = x + g_->c0 - g_->a0;
    if (dx < 0) {
        left = MulMod(left, powAlpha_[static_cast<std::size_t>(-dx)]);
    } else {
        right = MulMod(right, powAlpha_[static_cast<std::size_t>(dx)]);
    }
    if (key.dy < 0) {
        left = MulMod(left, key.betaLeft);
    } else {
        right = MulMod(right, key.betaRight);
    }
    return left == right;
}

void RectangleHashes::BuildPrefixSums(const COLORREF* base, Index stride, PrefixSums& table,
                                      const std::atomic<bool>& stop) {
    const Index w = table.width, h = table.height;
    std::uint64_t* sums = table.sums.get();
    const std::uint64_t* alpha = powAlpha_.data();
    const std::uint64_t* beta = powBeta_.data();
    if (threads_ <= 1) {
        for (Index j = 0; j < h && !stop.load(std::memory_order_relaxed); ++j) {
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
    RunInParts(threads_, h, [&](Index first, Index end) {
        for (Index j = first; j < end && !stop.load(std::memory_order_relaxed); ++j) {
            const COLORREF* row = base + j * stride;
            std::uint64_t* cur = sums + j * w;
            std::uint64_t acc = 0;
            for (Index i = 0; i < w; ++i) {
                acc = AddMod(acc, MulMod(row[i], alpha[i]));
                cur[i] = MulMod(acc, beta[j]);
            }
        }
    });
    const Index bands = (w + kBand - 1) / kBand;
    RunInParts(threads_, bands, [&](Index first, Index end) {
        const Index i0 = first * kBand, i1 = std::min(w, end * kBand);
        for (Index j = 1; j < h && !stop.load(std::memory_order_relaxed); ++j) {
            std::uint64_t* cur = sums + j * w;
            const std::uint64_t* prev = cur - w;
            for (Index i = i0; i < i1; ++i) {
                cur[i] = AddMod(cur[i], prev[i]);
            }
        }
    });
}

bool RectangleHashes::Build(const std::atomic<bool>& stop) {
    try {
        sums1_.width = g_->a1 - g_->a0;
        sums1_.height = g_->b1 - g_->b0;
        sums2_.width = g_->c1 - g_->c0;
        sums2_.height = g_->d1 - g_->d0;
        std::seed_seq seed{
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this))};
        std::mt19937_64 rng(seed);
        std::uniform_int_distribution<std::uint64_t> pick(std::uint64_t{1} << 32, kMod - 1);
        const std::uint64_t alpha = pick(rng), beta = pick(rng);
        powAlpha_.resize(static_cast<std::size_t>(std::max(sums1_.width, sums2_.width)));
        powBeta_.resize(static_cast<std::size_t>(std::max(sums1_.height, sums2_.height)));
        FillPowers(powAlpha_, alpha);
        FillPowers(powBeta_, beta);
        sums1_.sums.reset(
            new std::uint64_t[static_cast<std::size_t>(sums1_.width * sums1_.height)]);
        sums2_.sums.reset(
            new std::uint64_t[static_cast<std::size_t>(sums2_.width * sums2_.height)]);
        BuildPrefixSums(pics_->Pixel1(g_->a0, g_->b0), g_->w1, sums1_, stop);
        BuildPrefixSums(pics_->Pixel2(g_->c0, g_->d0), g_->w2, sums2_, stop);
        return !stop.load();
    } catch (const std::exception&) {
        // Without the memory or the threads for the sums, the search goes on without them.
        sums1_ = PrefixSums();
        sums2_ = PrefixSums();
        return false;
    }
}

}  // namespace search
