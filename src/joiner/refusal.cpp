// Why a picture was refused: an overlap with no detail to prove it, an ambiguity, or no fit.
#include "refusal.h"

#include <algorithm>
#include <cstdint>

#include "joiner/furniture.h"
#include "search_input.h"

namespace {

using Index = std::int64_t;

// Whether upper's last `lines` lines along the axis (0: rows, 1: columns) agree with lower's
// first, with too little detail to prove a join. Both pictures are of one size.
bool FlatOverlapAgrees(const PictureView& lower, const PictureView& upper, int axis, Index lines,
                       const WildRule& wild) {
    const Index w = lower.width;
    const Index shift = (axis == 0 ? lower.height : w) - lines;
    std::vector<Meeting> meetings(static_cast<std::size_t>(w) * lower.height, Meeting::None);
    bool agree = true;
    for (Index v = 0; v < (axis == 0 ? lines : lower.height) && agree; ++v) {
        for (Index u = 0; u < (axis == 0 ? w : lines) && agree; ++u) {
            const Index il = v * w + u;
            const Index iu = axis == 0 ? (v + shift) * w + u : v * w + u + shift;
            if (!wild.Compared(lower.Pixels(), il) || !wild.Compared(upper.Pixels(), iu)) {
                continue;
            }
            agree = lower.pixels[il] == upper.pixels[iu];
            meetings[static_cast<std::size_t>(il)] = Meeting::Agrees;
        }
    }
    return agree && WeighMeetings(lower, meetings).evidence < kMinEvidence;
}

// Whether picture p, aligned with a placed picture of its size along one axis, overlaps it
// in a few flat lines that agree: an overlap that holds no detail.
bool OverlapsInFlatLines(const std::vector<PictureView>& pictures, const PlacementResult& result,
                         std::size_t p, const PlacementRules& rules) {
    constexpr Index kMaxFlatOverlap = 64;
    constexpr Index kMinFlatOverlap = 2;
    const WildRule wild = WildOf(rules);
    const PictureView& a = pictures[p];
    for (const Placement& q : result.placed) {
        const PictureView& b = pictures[q.piece];
        if (b.width != a.width || b.height != a.height) {
            continue;
        }
        for (int axis = 0; axis < 2; ++axis) {
            const Index size = axis == 0 ? a.height : a.width;
            for (Index lines = std::min(kMaxFlatOverlap, size - 1); lines >= kMinFlatOverlap;
                 --lines) {
                // b's last `lines` lines over a's first, or the other way round.
                if (FlatOverlapAgrees(a, b, axis, lines, wild) ||
                    FlatOverlapAgrees(b, a, axis, lines, wild)) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

bool AmbiguousWithDetail(const PlacementResult& result) {
    return !result.ok() && !result.failures.empty() &&
           result.failures[0].verdict == Verdict::Ambiguous &&
           !result.failures[0].candidates.empty() &&
           result.failures[0].candidates[0].evidence >= kMinEvidence;
}

void GiveReasons(const std::vector<PictureView>& pictures, PlacementResult& result,
                 const PlacementRules& rules) {
    for (PlacementFailure& f : result.failures) {
        const bool weak = f.candidates.empty() || f.candidates[0].evidence < kMinEvidence;
        if (f.verdict == Verdict::Ambiguous && !weak) {
            continue;
        }
        if (f.disagree > 0) {
            // An offset with detail was found around furniture, but too much disagrees there.
            f.verdict = Verdict::NoHit;
        } else if (!f.candidates.empty()) {
            // Offsets fit, but with too little detail to prove anything.
            f.verdict = Verdict::NoDetail;
        } else {
            f.verdict = OverlapsInFlatLines(pictures, result, f.piece, rules) ? Verdict::NoDetail
                                                                              : Verdict::NoHit;
        }
    }
}

PlacementResult ChooseRefusal(PlacementResult exact, PlacementResult loose) {
    if (exact.ok()) {
        return exact;
    }
    const bool looseAmbiguous =
        loose.placed.size() == exact.placed.size() && AmbiguousWithDetail(loose);
    if (loose.ok() || loose.placed.size() > exact.placed.size() || looseAmbiguous) {
        return loose;
    }
    for (PlacementFailure& f : exact.failures) {
        for (const PlacementFailure& g : loose.failures) {
            if (g.piece == f.piece && g.disagree >= 0) {
                f.disagree = g.disagree;
                f.best = g.best;
            }
        }
    }
    return exact;
}
