// The geometry of a search: the parts of the pictures that can be compared, the offsets that can
// hold a hit at all, and what one row of offsets compares.
#pragma once

#include <cstdint>
#include <limits>

#include "core/overlap_search.h"

namespace search {

using Index = std::int64_t;

// A position that no search reaches: "none yet".
constexpr Index kNoIndex = std::numeric_limits<Index>::min() / 4;
// What the examination of a row returns once it has examined every offset of its row.
constexpr Index kRowComplete = std::numeric_limits<Index>::max() / 4;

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

    Index Part1Pixels() const { return (a1 - a0) * (b1 - b0); }
    Index Part2Pixels() const { return (c1 - c0) * (d1 - d0); }
    Index WindowColumns() const { return colLast - colFirst + 1; }
    // Picture 1's compared columns [u0, u1) at offset x.
    Index FirstColumn(Index x) const { return a0 > c0 + x ? a0 : c0 + x; }
    Index EndColumn(Index x) const { return a1 < c1 + x ? a1 : c1 + x; }
};

Geometry MakeGeometry(const SearchInput& input, const SearchWindow& window);

// One row of offsets: the rows of pairs it compares and the x that may hold a hit.
struct RowPlan {
    Index y = 0;
    Index v0 = 0, v1 = 0;  // rows [v0, v1) of picture 1
    Index xFirst = 0, xLast = -1;
    bool twoInOne = false;  // rows allow picture 2 to lie inside picture 1
    bool oneInTwo = false;  // and the other way round
};

// Plans row y of offsets; false when the area rule leaves no offset of it.
bool PlanRow(const Geometry& g, Index y, RowPlan& plan);

// Whether at offset x of the planned row one picture lies wholly inside the other.
inline bool Contained(const Geometry& g, const RowPlan& plan, Index x) {
    return (plan.twoInOne && x >= 0 && x + g.w2 <= g.w1) ||
           (plan.oneInTwo && x <= 0 && g.w1 - x <= g.w2);
}

// The offsets of row y that the area rule leaves: 0 when none.
Index CandidatesOfRow(const Geometry& g, Index y);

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

}  // namespace search
