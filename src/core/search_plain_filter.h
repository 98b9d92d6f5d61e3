// The row filter without wild pixels: a few pixels of picture 2, of colours that its page is
// seldom made of, compared with picture 1 at every offset of a row of offsets at once.
#pragma once

#include <cstdint>
#include <vector>

#include "core/search_geometry.h"
#include "core/search_wild.h"

namespace search {

// Without wild pixels every pair of an offset's rectangle must agree, so one pixel of picture 2
// that differs from the pixel of picture 1 it lies over rules the offset out. Each probe is
// compared along a row of picture 1, at every offset of a row of offsets where it lies inside
// the compared part, in one loop that the compiler vectorises; the offsets that survive go on
// to the tests one by one.
class PlainRowFilter {
public:
    // Rows of at least this many candidate offsets are filtered.
    static constexpr Index kFilterOffsets = 64;

    PlainRowFilter() = default;
    PlainRowFilter(const PicturePair& pics, const Geometry& g);

    // Lists in alive, ascending, the offsets of [X0, X1] on row plan.y at which no probe
    // differs from the pixel it lies over; dead is room for a byte an offset.
    void Filter(std::vector<std::uint8_t>& dead, std::vector<Index>& alive, const RowPlan& plan,
                Index X0, Index X1) const;

private:
    Index ProbeColumn(Index t, Index lo, Index hi, Index phase) const;

    const PicturePair* pics_ = nullptr;
    const Geometry* g_ = nullptr;
    COLORREF common_ = 0;  // the commonest colour of picture 1's part, or near it
};

}  // namespace search
