// The proof chain: once hits are many, a hit found just before proves the next one wherever
// picture 1 equals itself shifted by the step between them, and only the pairs that the
// earlier hit did not compare are left to compare.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/search_budget.h"
#include "core/search_geometry.h"
#include "core/search_wild.h"

namespace search {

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

// The hits one thread found lately.
struct HitHistory {
    // Rows of hits each thread remembers, and the longest shift a table is built for.
    static constexpr Index kRows = 32;
    // The rows, and a bit per column of the window.
    std::vector<Index> rows;
    std::vector<std::uint64_t> bits;
    Index lastX = kNoIndex, lastY = kNoIndex;
    // With wild pixels: a pair of the last hit that agrees, in picture 1's coordinates, and
    // one of the hit being listed, once it is proven.
    Index witnessU = kNoIndex, witnessV = kNoIndex;
    Index pendingU = kNoIndex, pendingV = kNoIndex;

    bool Had(Index x, Index y, Index colFirst) const;
    void Add(Index x, Index y, Index colFirst, Index width);
};

class ProofChain {
public:
    ProofChain(const PicturePair& pics, const Geometry& g, bool excludeFull);

    OnceBuilt& State() { return state_; }
    // Whether the tables are worth building for a list with room for this many more hits.
    bool Worthwhile(Index room) const;
    // Builds the shift tables along the commonest steps between hits so far; false without the
    // memory for them, or when stop is set meanwhile.
    bool Build(const std::atomic<bool>& stop);

    // Whether (x, plan.y), whose compared columns are [u0, u1), is proven a hit from an earlier
    // one. False says nothing: the exact comparison then decides. With wild pixels, sets the
    // history's pending pair to an agreeing pair of the proven hit.
    bool Prove(HitHistory& history, const RowPlan& plan, Index x, Index u0, Index u1) const;
    // Records a hit that this thread lists, for the proofs of later ones.
    void NoteHit(HitHistory& history, Index x, Index y);

private:
    bool HadHit(const HitHistory& history, Index x, Index y) const;
    bool ProveBy(const ShiftTable& table, HitHistory& history, const RowPlan& plan, Index x,
                 Index u0, Index u1) const;
    bool SameRow(Index x, Index y, Index v, Index from, Index to) const;
    void BuildShiftTable(ShiftTable& table, Index dx, Index dy, const std::atomic<bool>& stop);
    void CountGaps(const HitHistory& history, Index x, Index y, Index gapAcross);

    const PicturePair* pics_;
    const Geometry* g_;
    bool excludeFull_;
    OnceBuilt state_;
    std::array<std::atomic<Index>, HitHistory::kRows> gapsDown_{}, gapsAcross_{};
    ShiftTable shiftDown_, shiftRight_;
    // Once the tables are built, every thread's hits, a bit per offset of the rows of the
    // window, so that a thread can prove from the hits of rows that another examined.
    std::unique_ptr<std::atomic<std::uint64_t>[]> hitBits_;
    Index hitWords_ = 0;  // words per row of offsets
};

}  // namespace search
