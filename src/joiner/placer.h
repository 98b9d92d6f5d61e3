// Placing pictures one at a time, each at its one certain offset onto those placed: the steps
// that PlaceExactly runs, from the searches of pairs, onto the composite, and ahead in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/overlap_search.h"
#include "core/types.h"
#include "joiner/evidence.h"
#include "joiner/placement.h"
#include "neighbours.h"
#include "placed_box.h"
#include "search_input.h"

namespace placing {

using Index = std::int64_t;

// The strongest hits kept of each pair's search, and of each search onto the composite.
inline constexpr std::size_t kKeepPerPair = 4;
inline constexpr std::size_t kKeepCandidates = 5;
// The offsets of a pair's shared blocks that propose where to search near.
inline constexpr std::size_t kSharedOffsetsTried = 8;

struct Position {
    Index x;
    Index y;
    friend auto operator<=>(const Position&, const Position&) = default;
};

// Two pictures that may overlap: their shared blocks, and their search once it is run.
struct PairLink {
    std::size_t i;  // i < j; offsets are of j relative to i
    std::size_t j;
    const std::vector<SharedOffset>* shared = nullptr;
    bool searched = false;
    HitRanking ranking;
};

// One step of placing onto the composite: how each picture left is searched, what each found,
// and the picture with the strongest certain join.
struct CompositeStep {
    struct Outcome {
        HitRanking ranking;
        Verdict verdict = Verdict::NoHit;
    };

    explicit CompositeStep(std::size_t pictures) : outcomes(pictures), chosen(pictures) {}
    bool Chosen() const { return chosen != outcomes.size(); }
    // Keeps what p's search found, and chooses p when its join is certain and the strongest.
    void Weigh(std::size_t p, HitRanking ranking);

    Box box{};                        // of the pictures placed
    bool single = false;              // one picture placed: the composite is that picture
    std::size_t anchor = 0;           // the picture placed first
    std::vector<Outcome> outcomes;    // of each picture
    std::size_t chosen;               // outcomes.size() while none is
    std::vector<std::size_t> nearby;  // searched near where its neighbours put it,
    std::vector<std::vector<std::array<Index, 2>>> positions;  // each at these positions
    std::vector<std::size_t> farOff;    // no neighbour placed: searched only if none joins
    std::vector<std::size_t> nearOnly;  // searched ahead, near where its neighbours put it
};

class Placer {
public:
    Placer(const std::vector<PictureView>& pictures, const PlacementRules& rules)
        : pics_(pictures),
          rules_(rules),
          wild_(WildOf(rules)),
          n_(pictures.size()),
          // Ranges belong to the only two pictures, and one pair is soon searched.
          paired_(!rules.exhaustive && pictures.size() > 2 && !rules.useRange),
          // A search near a position sees the composite cut short, where a picture lying
          // wholly inside it would be dropped as lying inside the whole.
          nearby_(paired_ && !rules.excludeFull) {}

    PlacementResult Run();

private:
    int Threads() const { return PlacementThreads(rules_); }
    // Whether p is to be placed at this step: any picture left, or the next one in order.
    bool InTurn(std::size_t p) const {
        return !isPlaced_[p] && (!rules_.inOrder || p == result_.placed.size());
    }

    // From the searches of pairs.
    void LinkPairs();
    PairLink& Link(std::size_t i, std::size_t j);
    // The search of picture j against picture i (i < j): offsets of j relative to i.
    const HitRanking& Pair(std::size_t i, std::size_t j);
    void SearchPairs(const std::vector<std::size_t>& which);
    std::size_t FirstPicture() const;
    bool PlaceFromPairs();
    // Where the pairs of p with placed pictures put it, relative to the first placed.
    std::vector<std::array<Index, 2>> ProposedPositions(std::size_t p) const {
        return ProposedPositions(p, isPlaced_, where_);
    }
    // The same, had the pictures marked in placed been placed at where.
    std::vector<std::array<Index, 2>> ProposedPositions(std::size_t p,
                                                        const std::vector<bool>& placed,
                                                        const std::vector<Position>& where) const;
    // Whether p agrees with every placed picture at pos; sets evidence against them all.
    bool Confirm(std::size_t p, Position pos, Index& evidence) const;
    void Place(std::size_t p, Position pos, Index evidence, Index runnerUp);
    SearchInput WithRanges(SearchInput in, std::size_t one, std::size_t two) const;

    // Onto the composite.
    bool PlaceFromComposite();
    // Weighs the pictures left whose outcome needs no search of its own, and sorts the others
    // by where they are to be searched.
    void SortForSearch(CompositeStep& step);
    // Runs search(k, rules) for each picture which[k] and weighs what it finds: several
    // searches on one thread each, one spread over the threads itself.
    template <typename Search>
    void SearchEach(CompositeStep& step, const std::vector<std::size_t>& which,
                    const Search& search);
    // Searches the pictures step.farOff against the whole composite.
    void SearchWholeComposite(CompositeStep& step);
    // Places the picture chosen, or else lists every picture left as refused.
    bool Conclude(const CompositeStep& step);

    // Ahead, in order.
    // Joining in order: runs the searches of the steps from picture `from` on, several at
    // once, each onto the pictures before it where their shared blocks say they will lie.
    void SearchAhead(std::size_t from);
    // The steps from `from` on that can be searched ahead, each with the positions it is
    // searched near and where every picture before it is expected to lie.
    struct AheadPlan {
        std::vector<std::size_t> steps;
        std::vector<std::vector<std::array<Index, 2>>> positions;
        std::vector<Position> where;
    };
    AheadPlan PlanAhead(std::size_t from) const;
    // Sets where[p] to where the pair sharing the most blocks with p puts it, onto the
    // pictures marked in placed; false when no such pair shares a block.
    bool Expect(std::size_t p, const std::vector<bool>& placed, std::vector<Position>& where) const;
    // The search of in-order step p run ahead, if the pictures before p lie where it took them
    // to; it is then the very search the step would run.
    std::optional<HitRanking> TakeAhead(std::size_t p);

    const std::vector<PictureView>& pics_;
    const PlacementRules& rules_;
    const WildRule wild_;
    const std::size_t n_;
    const bool paired_;
    const bool nearby_;
    std::vector<DetailMap> maps_;
    Neighbours neighbours_;
    std::vector<PairLink> links_;  // ascending (i, j)
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> linkOf_;
    std::vector<std::vector<std::size_t>> linksOf_;  // of each picture
    std::vector<bool> isPlaced_;
    std::vector<Position> where_;
    PlacementResult result_;
    // Searches of in-order steps run ahead of their turn: where the pictures before each were
    // taken to lie, and what it found.
    struct Ahead {
        std::vector<Position> before;
        HitRanking ranking;
    };
    std::vector<std::optional<Ahead>> ahead_;
    std::size_t aheadSteps_ = 0;  // how many steps the next run ahead covers
    std::size_t aheadMost_ = 0;   // and the most it covers
};

}  // namespace placing
