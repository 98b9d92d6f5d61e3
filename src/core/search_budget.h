// The work a search has wasted and spent on proofs, which decides when an index that costs
// time up front starts paying for itself; and the state of such an index, built once.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/search_geometry.h"

namespace search {

// What one thread has done since it last reported to the budget.
struct ThreadTally {
    Index wasted = 0;    // pairs compared by exact comparisons that failed
    Index examined = 0;  // offsets put to the probes
};

// The counters of all threads together.
class WorkBudget {
public:
    // A tally of at least this many wasted pairs is reported; smaller ones wait.
    static constexpr Index kReportPairs = 4096;
    // Wasted pairs, per pixel of the compared parts, that make building the hashes worth while.
    static constexpr Index kHashCostPairs = 8;
    // Wasted pairs per examined offset above which the hashes' O(1) test costs less.
    static constexpr Index kHashTestPairs = 64;
    // Pairs compared to prove hits, per pixel of picture 1's compared part, that make the
    // shift tables of the proof chain worth building.
    static constexpr Index kChainCostPairs = 4;

    WorkBudget(Index partPixels1, Index partPixels2)
        : hashThreshold_(kHashCostPairs * (partPixels1 + partPixels2)),
          chainThreshold_(kChainCostPairs * partPixels1) {}

    // Whether the tally is worth reporting yet.
    static bool Due(const ThreadTally& tally) { return tally.wasted >= kReportPairs; }
    // Adds the tally and clears it; true when the waste of all threads has come to cost more
    // than building the rectangle hashes, and more per offset than their test.
    bool AddWaste(ThreadTally& tally) {
        const Index total = wasted_.fetch_add(tally.wasted) + tally.wasted;
        const Index examined = examined_.fetch_add(tally.examined) + tally.examined;
        tally = ThreadTally();
        return total >= hashThreshold_ && total >= kHashTestPairs * examined;
    }
    // Adds the pairs that proved a hit; true once proofs have cost what the shift tables do.
    bool AddProof(Index pairs) {
        const Index total = proven_.fetch_add(pairs, std::memory_order_relaxed) + pairs;
        return total >= chainThreshold_;
    }

private:
    std::atomic<Index> wasted_{0};
    std::atomic<Index> examined_{0};
    std::atomic<Index> proven_{0};
    Index hashThreshold_;
    Index chainThreshold_;
};

// An index that the search builds at most once, on whichever thread first finds it worth
// while; the others go on without it meanwhile.
class OnceBuilt {
public:
    bool Untried() const { return state_.load(std::memory_order_relaxed) == kNone; }
    bool Ready() const { return state_.load(std::memory_order_acquire) == kReady; }
    bool ReadyRelaxed() const { return state_.load(std::memory_order_relaxed) == kReady; }
    void Disable() { state_.store(kOff); }
    // Runs build on this thread unless another has started it: it returns whether the index
    // may be used.
    template <class Build>
    void BuildOnce(const Build& build) {
        int expected = kNone;
        if (state_.compare_exchange_strong(expected, kBuilding)) {
            const bool built = build();
            state_.store(built ? kReady : kOff, std::memory_order_release);
        }
    }

private:
    enum : int { kNone, kBuilding, kReady, kOff };
    std::atomic<int> state_{kNone};
};

}  // namespace search
