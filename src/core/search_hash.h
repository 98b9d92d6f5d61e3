// Rectangle hashing: weighted prefix sums modulo 2^61 - 1 over each compared part, so that
// whether two rectangles of pixels are equal is answered, almost surely, in O(1).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/search_budget.h"
#include "core/search_geometry.h"
#include "core/search_wild.h"

namespace search {

// Weighted prefix sums over one compared part of a picture, in the part's own coordinates:
// entry (i, j) is the sum over columns <= i and rows <= j of pixel * alpha^column * beta^row,
// modulo 2^61 - 1. Any rectangle's weighted sum follows from four entries.
struct PrefixSums {
    std::unique_ptr<std::uint64_t[]> sums;  // left uninitialised until built, row by row
    Index width = 0;
    Index height = 0;

    const std::uint64_t* Row(Index j) const { return j < 0 ? nullptr : sums.get() + j * width; }
};

// The hashes of both compared parts, built once they pay (only without wild pixels: with them
// the compared pairs do not form rectangles).
class RectangleHashes {
public:
    // What one row of offsets reads of the sums: the rows that bound its rectangles.
    struct RowKey {
        const std::uint64_t *hi1 = nullptr, *lo1 = nullptr, *hi2 = nullptr, *lo2 = nullptr;
        std::uint64_t betaLeft = 1, betaRight = 1;
        Index dy = 0;
    };

    RectangleHashes(const PicturePair& pics, const Geometry& g, int threads);

    OnceBuilt& State() { return state_; }
    const OnceBuilt& State() const { return state_; }
    // Builds the sums; false without the memory for them, or when stop is set meanwhile.
    bool Build(const std::atomic<bool>& stop);

    RowKey KeyOf(const RowPlan& plan) const;
    // Whether picture 1's columns [u0, u1) and picture 2's columns [u0 - x, u1 - x) over the
    // rows of the key's row of offsets may hold the same pixels: always true when they do, and
    // false, but for a chance of about one in 2^61, when they do not.
    bool Equal(const RowKey& key, Index x, Index u0, Index u1) const;

private:
    void BuildPrefixSums(const COLORREF* base, Index stride, PrefixSums& table,
                         const std::atomic<bool>& stop);

    const PicturePair* pics_;
    const Geometry* g_;
    int threads_;
    OnceBuilt state_;
    std::vector<std::uint64_t> powAlpha_, powBeta_;
    PrefixSums sums1_, sums2_;
};

}  // namespace search
