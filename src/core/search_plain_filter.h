// The row filter without wild pixels: a few pixels of picture 2, of colours that its page is
// seldom made of, compared with picture 1 at every offset of a row of offsets at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/search_geometry.h"
#include "core/search_wild.h"

namespace search {

// Without wild pixels every pair of an offset's rectangle must agree, so one pixel of picture 2
// that differs from the pixel of picture 1 it lies over rules the offset out. Each probe is
// compared along a row of picture 1, at every offset of a row of offsets where it lies inside
// the compared part, in one loop that the compiler vectorises; the offsets that survive go on
// to the tests one by one. Where the columns of picture 2 that some offsets compare hold only
// paper (a page's margin, where the overlap is narrow), a pixel of picture 1 is compared along
// a row of picture 2 instead.
class PlainRowFilter {
public:
    // Rows of at least this many candidate offsets are filtered.
    static constexpr Index kFilterOffsets = 64;

    PlainRowFilter() = default;
    // threads: those the table of probes may be built on.
    PlainRowFilter(const PicturePair& pics, const Geometry& g, int threads);

    // Lists in alive, ascending, the offsets of [X0, X1] on row plan.y at which no probe
    // differs from the pixel it lies over; dead is room for a byte an offset.
    void Filter(std::vector<std::uint8_t>& dead, std::vector<Index>& alive, const RowPlan& plan,
                Index X0, Index X1) const;

private:
    // Pixels of each row of picture 2 that are not of the commonest colour, spread along it,
    // found once rows of offsets have asked for enough probes: looking for a probe in the
    // picture itself costs a cache miss or two each time.
    struct Candidate {
        std::int32_t col;  // kNoColumn where none was found
        COLORREF colour;
    };
    struct Table {
        std::once_flag once;
        std::atomic<bool> ready{false};
        std::atomic<Index> asked{0};  // rows of offsets filtered so far
        std::vector<Candidate> candidates;
    };

    class RowPass;

    Index ProbeColumn(Index t, Index lo, Index hi, Index phase) const;
    Index ScanForProbe(Index t, Index from, Index end) const;
    Index ProbeColumnOfOne(Index v, Index lo, Index hi, Index phase) const;
    void BuildTable() const;
    // Builds the table once enough rows of offsets have asked for probes.
    void BuildTableWhenAsked() const;

    const PicturePair* pics_ = nullptr;
    const Geometry* g_ = nullptr;
    int threads_ = 1;
    COLORREF common_ = 0;  // the commonest colour of picture 1's part, or near it
    std::unique_ptr<Table> table_;
};

}  // namespace search
