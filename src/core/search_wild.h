// Wild pixels, which agree with anything: the exclusion colour and the pixels a picture does not
// cover. Where they lie in each picture, and comparing rows of pixels with them in play.
#pragma once

#include <cstdint>
#include <vector>

#include "core/search_geometry.h"
#include "core/types.h"

namespace search {

// The two pictures of a search and the rule that makes their pixels wild.
struct PicturePair {
    PixelView one, two;
    WildRule rule;
    bool wild = false;  // some pixel of a compared part is wild

    // Whether the pair of picture 1's (u, v) and picture 2's (s, t) differs without
    // involving a wild pixel.
    bool Differ(Index u, Index v, Index s, Index t) const {
        const Index i1 = v * one.stride + u, i2 = t * two.stride + s;
        return one.pixels[i1] != two.pixels[i2] &&
               (!wild || (!rule.Wild(one, i1) && !rule.Wild(two, i2)));
    }
    const COLORREF* Pixel1(Index u, Index v) const { return one.pixels + v * one.stride + u; }
    const COLORREF* Pixel2(Index s, Index t) const { return two.pixels + t * two.stride + s; }
    const std::uint8_t* Cover1(Index u, Index v) const {
        return one.cover == nullptr ? nullptr : one.cover + v * one.stride + u;
    }
    const std::uint8_t* Cover2(Index s, Index t) const {
        return two.cover == nullptr ? nullptr : two.cover + t * two.stride + s;
    }
};

// Bits pos to pos + 63 of a row of words of bits, bit k of word k / 64 being bit k of the row,
// clear outside the row.
inline std::uint64_t BitsFrom(const std::uint64_t* row, Index words, Index pos) {
    const Index q = pos >= 0 ? pos / 64 : -((63 - pos) / 64);
    const Index r = pos - 64 * q;
    const std::uint64_t low = q >= 0 && q < words ? row[q] : 0;
    const std::uint64_t high = q + 1 >= 0 && q + 1 < words ? row[q + 1] : 0;
    return r == 0 ? low : low >> r | high << (64 - r);
}

// Whether some pixel of the w x h part at (u0, v0) of a picture is wild.
bool AnyWild(const PixelView& pic, const WildRule& rule, Index u0, Index v0, Index w, Index h);

// Index of the first pair of two rows of n pixels that differs without involving a wild
// pixel, or n when there is none. When there is none, sets agreed if some pair agrees without
// involving one, and excluded if some pair involves one. ca and cb are the rows' coverage, or
// null when the rows are covered throughout.
Index CompareRowExcluding(const COLORREF* a, const COLORREF* b, const std::uint8_t* ca,
                          const std::uint8_t* cb, Index n, const WildRule& rule, bool& agreed,
                          bool& excluded);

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
    bool Empty(Index j) const { return Begin(j) == End(j); }
};

// The pixels of each row's runs.
std::vector<Index> PixelsPerRow(const ColourRuns& runs);

// Finds the runs of pixels that are not wild in the part of columns [u0, u1), rows [v0, v1)
// of a picture.
ColourRuns FindRuns(const PixelView& pic, const WildRule& rule, Index u0, Index u1, Index v0,
                    Index v1, int threads);

// One thread's view of the row of offsets it examines, with wild pixels in play.
struct WildRow {
    // Picture 1's rows of row activeY of offsets whose pair both hold a pixel that is not wild.
    // Only they can hold a pair that agrees or differs.
    std::vector<Index> active;
    Index activeY = kNoIndex;
    std::vector<std::uint8_t> dead;  // per offset of a row met whole: a pair differs there
    // Per offset of the row examined one by one, bit k of word k / 64 for offset X0 + k: set
    // while the offset may still be a hit.
    std::vector<std::uint64_t> alive;
    std::vector<std::uint32_t> liveWords;  // the row filter's list of words of alive not clear
    Index probed = 0;                      // probes the row filter compared at every offset
    bool probesSpent = false;              // and whether those were all of them
    std::vector<std::int32_t> reach;       // MarkUnreachable's count of rows meeting at each offset
    Index reachFirst = 0, reachLast = -1;  // and the first and last offsets it left alive
    std::vector<Index> agreeing;           // per offset of a row met whole: pairs that agree
};

// Where the pixels that are not wild lie in both compared parts, row by row.
class WildRuns {
public:
    WildRuns() = default;
    WildRuns(const PicturePair& pics, const Geometry& g, int threads);

    const ColourRuns& Runs1() const { return runs1_; }
    const ColourRuns& Runs2() const { return runs2_; }

    // Fills row.active for the planned row of offsets, unless it is filled already.
    void FindActiveRows(WildRow& row, const RowPlan& plan) const;
    // Whether meeting the active rows' pixels costs at most perOffset meetings for each offset
    // of [X0, plan.xLast]: the product of their counts, row by row.
    bool FewMeetings(const WildRow& row, const RowPlan& plan, Index X0, Index perOffset) const;
    // Fills row.alive for the offsets [X0, X1] of the planned row, clear where no active row's
    // pixels that are not wild can meet such pixels of its pair, so that no pair agrees: where
    // their runs do not meet, for rows of few runs, or else where their spans do not.
    void MarkUnreachable(WildRow& row, const RowPlan& plan, Index X0, Index X1) const;
    // Meets every pixel of picture 1 that is not wild with every such pixel of picture 2 on
    // the active rows, each at the one offset of [X0, X1] where they lie over each other:
    // row.dead[k] marks a pair that differs at X0 + k, row.agreeing[k] counts the pairs that
    // agree there.
    void MeetRows(WildRow& row, const RowPlan& plan, Index X0, Index X1) const;
    // The exact comparison of row v of picture 1 with row t of picture 2 over columns
    // [u0, u1) of picture 1: the index of the first pair that differs, or n.
    Index CompareRow(Index v, Index t, Index x, Index u0, Index u1, bool& agreed,
                     bool& excluded) const;
    // A pair of the hit (x, plan.y) that agrees, as picture 1's (u, v); v is kNoIndex when
    // the active rows hold none. Every pair where runs of both pictures meet agrees there.
    // Only picture 1's row onlyRow is looked at, unless it is kNoIndex.
    void FindAgreeingPair(const WildRow& row, const RowPlan& plan, Index x, Index u0, Index u1,
                          Index& u, Index& v, Index onlyRow = kNoIndex) const;

private:
    const PicturePair* pics_ = nullptr;
    const Geometry* g_ = nullptr;
    ColourRuns runs1_, runs2_;
    std::vector<Index> nonWild1_, nonWild2_;    // their pixels, row by row of each part
    std::vector<std::uint64_t> held1_, held2_;  // a bit a row of each part: set where it has runs
};

}  // namespace search
