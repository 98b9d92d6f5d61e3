// Probes: cheap tests that rule offsets out before the exact comparison. The pairs at which
// recent offsets differed, and with wild pixels pixels that are not wild of the rows of the
// sparser picture, compared at every offset of a row at once through rows of bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/search_geometry.h"
#include "core/search_wild.h"

namespace search {

// A few pairs at which recent offsets differed, fixed in picture 1 and fixed in picture 2, as
// positions of the picture. A dark letter on a white page keeps disagreeing with the white of
// the other picture for many neighbouring offsets.
struct DifferenceAnchors {
    static constexpr int kAnchors = 3;
    std::array<Index, kAnchors> u1, v1, s2, t2;
    int next = 0;
    Index lastRow = kNoIndex;  // picture 1's row of the last difference found

    DifferenceAnchors() {
        u1.fill(kNoIndex);
        v1.fill(kNoIndex);
        s2.fill(kNoIndex);
        t2.fill(kNoIndex);
    }
    // Remembers that picture 1's (u, v) differs at offset (x, y).
    void Remember(Index u, Index v, Index x, Index y) {
        u1[next] = u;
        v1[next] = v;
        s2[next] = u - x;
        t2[next] = v - y;
        next = (next + 1) % kAnchors;
    }
    // True when one of the remembered pixels lies in the compared rectangle of (x, plan.y) and
    // its pair differs there: then the offset cannot be a hit.
    bool RuleOut(const PicturePair& pics, const RowPlan& plan, Index x, Index u0, Index u1) const;
};

// A pixel of one picture that is not wild: column and colour (its row is where it is kept).
struct ColumnProbe {
    std::int32_t col;
    COLORREF colour;
};

// With wild pixels in play: pixels of the picture with fewer pixels that are not wild,
// kProbesPerRow or fewer of each row of its compared part, spread along the row.
class WildProbes {
public:
    // Rows of at least this many candidate offsets are filtered by ProbeRows.
    static constexpr Index kFilterOffsets = 64;

    WildProbes() = default;
    WildProbes(const PicturePair& pics, const Geometry& g, const WildRuns& runs, bool excludeFull);

    bool Empty() const { return probes_.empty(); }
    // Whether the probing picture is sparse: the exact comparison then visits only its pixels
    // that are not wild, through VerifySparse.
    bool Sparse() const { return sparse_; }
    // Builds what ProbeRows reads; threads: those it may be built on.
    void PrepareRowFilter(int threads);
    // Clears in row.alive, which MarkUnreachable filled for the offsets [X0, X1] on row plan.y,
    // the offsets at which a probe differs from the pixel it lies over, until none are left
    // or the probes stop paying. PrepareRowFilter must have been called.
    void ProbeRows(WildRow& row, const RowPlan& plan, Index X0, Index X1) const;
    // Whether a probe of the rows of plan.y differs from the pixel it lies over at offset x.
    bool ProbeOffset(const WildRow& row, DifferenceAnchors& anchors, const RowPlan& plan,
                     Index x) const;
    // The exact comparison of (x, plan.y) when the probing picture is sparse. On a hit, sets
    // (agreeU, agreeV) to picture 1's pixel of a pair that agrees.
    bool VerifySparse(const WildRow& row, DifferenceAnchors& anchors, const RowPlan& plan, Index x,
                      Index u0, Index u1, Index& agreeU, Index& agreeV) const;

private:
    void ChooseProbes();
    void IndexColumns() const;
    void MarkOtherPicture();
    template <class Visit>
    void ForProbesOfRow(const WildRow& row, const RowPlan& plan, Visit visit) const;
    // Calls check(c, r, colour) for the probing picture's pixels that are not wild in columns
    // [cs0, cs1) and rows [rs0, rs1) of it, by columns; or by rows, of those rows that
    // active lists (as picture 1's rows, shift added), from row start on and then from the
    // first; false as soon as check returns false.
    template <class Check>
    bool VisitByColumns(Index cs0, Index cs1, Index rs0, Index rs1, Check& check) const;
    template <class Check>
    bool VisitByRows(Index cs0, Index cs1, const std::vector<Index>& active, Index shift,
                     Index start, Index dx, Index dy, Check& check) const;
    // Calls check for the pixels of the probing picture's row r in columns [c0, c1) that are
    // not wild and whose pairs, at (c + dx, r + dy), are not wild either, a word of bits at a
    // time; false as soon as check returns false.
    template <class Check>
    bool VisitMeetingBits(Index r, Index c0, Index c1, Index dx, Index dy, Check& check) const;
    // The same for row r by walking its runs [a, ea) against the other row's runs [b, eb),
    // shifted by dx, within columns [cs0, cs1).
    template <class Check>
    bool VisitMeetingRuns(Index r, const ColourRuns::Run* a, const ColourRuns::Run* ea,
                          const ColourRuns::Run* b, const ColourRuns::Run* eb, Index cs0, Index cs1,
                          Index dx, Check& check) const;

    // Clears the bits of alive (of the words live lists), offsets X0 on, at which the probe of
    // colour lying over the
    // other picture's row t differs from it, for x in [xa, xb]; the pixel lies over bit
    // x + delta of the row's bit rows.
    void KillOffsets(std::uint64_t* alive, const std::vector<std::uint32_t>& live, Index X0,
                     Index xa, Index xb, Index delta, Index t, COLORREF colour) const;
    // Clears the bits of alive, offsets X0 on, at which the probing picture's pixel (col, row)
    // of colour, at offsets [first, last] of row y, differs from the pixel it lies over.
    void KillOffsetsOfPixel(std::uint64_t* alive, const std::vector<std::uint32_t>& live, Index X0,
                            Index first, Index last, Index y, Index row, Index col,
                            COLORREF colour) const;
    // Further rounds of ProbeRows, one pixel of each row of wildRow at a time, as probe(row,
    // col, colour), until probe returns false or the rounds are spent.
    template <class Probe>
    void ProbeExtraRounds(const WildRow& wildRow, Index y, const Probe& probe) const;
    // Writes row j's rows of bits for the row filter, from the colours chosen for it; the row's
    // pixels are row[u] for u in [left, right).
    void MarkKillBits(const COLORREF* row, const ColourRuns& runs, Index j, Index left,
                      Index right);

    const PicturePair* pics_ = nullptr;
    const Geometry* g_ = nullptr;
    const WildRuns* runs_ = nullptr;
    bool excludeFull_ = false;
    bool probeFrom1_ = false;
    std::vector<ColumnProbe> probes_;
    std::vector<std::uint32_t> probeRowStart_;
    // When the probing picture is sparse: all its pixels that are not wild, column by column
    // of its compared part, each column's top to bottom; the exact comparison then visits
    // only them.
    bool sparse_ = false;
    // Built the first time a compared part narrow enough is compared by columns.
    struct ColumnIndex {
        std::once_flag once;
        std::vector<std::size_t> start;
        std::vector<ColumnProbe> pixels;  // col holds the pixel's row here
    };
    std::unique_ptr<ColumnIndex> columns_;
    // And a bit for each pixel of each picture's compared part, set where it is not wild, so
    // that most lookups touch a few megabytes rather than the pixels, and rows of many runs
    // meet a word at a time.
    std::vector<std::uint64_t> otherBits_;
    Index otherWords_ = 0;                // words per row of otherBits_
    std::vector<std::uint64_t> ownBits_;  // and the same of the probing picture
    Index ownWords_ = 0;
    // For the row filter, the other picture's rows as rows of bits, picture 1's from left to
    // right and picture 2's from right to left, so that the offsets at which a probe lies over
    // them run the same way: kRowColours + 1 rows of bits for each, from a word of padding on:
    // where its pixels are not wild, then where they are neither wild nor of each of the
    // commonest colours of the row, which rowColours_ lists.
    static constexpr int kRowColours = 4;
    std::vector<std::uint64_t> killBits_;
    std::vector<COLORREF> rowColours_;
    std::vector<std::uint8_t> rowColourCount_;
    Index killWords_ = 0;  // words per row of bits
};

}  // namespace search
