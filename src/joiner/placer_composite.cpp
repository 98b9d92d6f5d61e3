// Placing a picture onto the composite itself, where no join the pairs propose survives.
//
// Each picture left is searched against the composite near where its neighbours put it; a
// picture with no neighbour placed is searched against the whole composite, once no picture
// near its neighbours joins, which is also what joining in the order given does at every step.
#include <algorithm>
#include <optional>

#include "core/composite.h"
#include "core/parallel.h"
#include "nearby_search.h"
#include "placer.h"

namespace placing {

void CompositeStep::Weigh(std::size_t p, HitRanking ranking) {
    Outcome& o = outcomes[p];
    o.ranking = std::move(ranking);
    o.verdict = Judge(o.ranking);
    if (o.verdict == Verdict::Certain &&
        (!Chosen() || o.ranking.best[0].evidence > outcomes[chosen].ranking.best[0].evidence)) {
        chosen = p;
    }
}

template <typename Search>
void Placer::SearchEach(CompositeStep& step, const std::vector<std::size_t>& which,
                        const Search& search) {
    PlacementRules each = rules_;
    each.scan.threads = which.size() > 1 ? 1 : rules_.scan.threads;
    std::vector<HitRanking> rankings(which.size());
    RunTasks(which.size(), which.size() > 1 ? Threads() : 1,
             [&](std::size_t k) { rankings[k] = search(k, each); });
    for (std::size_t k = 0; k < which.size(); ++k) {
        step.Weigh(which[k], std::move(rankings[k]));
    }
}

bool Placer::PlaceFromComposite() {
    CompositeStep step(n_);
    step.box = PlacedBox(pics_, result_.placed);
    step.single = result_.placed.size() == 1;
    step.anchor = result_.placed[0].piece;
    const Index cw = step.box.x1 - step.box.x0;
    const Index ch = step.box.y1 - step.box.y0;
    if (!step.single &&
        (cw > kMaxCompositeSide || ch > kMaxCompositeSide || cw * ch > kMaxCompositePixels)) {
        result_.tooLarge = {cw, ch};
        return false;
    }
    SortForSearch(step);
    SearchEach(step, step.nearby, [&](std::size_t k, const PlacementRules& each) {
        return SearchNearby(pics_, maps_[step.nearby[k]], step.nearby[k], result_.placed,
                            step.positions[k], each, kKeepCandidates);
    });
    if (!step.Chosen() && rules_.inOrder) {
        // The picture given next fits nowhere near its neighbours: it is searched against the
        // whole composite, as one with no neighbour is, so that nothing a search of all of it
        // would join is missed, and a refusal lists what all of it holds.
        step.farOff.insert(step.farOff.end(), step.nearby.begin(), step.nearby.end());
        step.farOff.insert(step.farOff.end(), step.nearOnly.begin(), step.nearOnly.end());
    }
    if (!step.Chosen() && !step.farOff.empty()) {
        SearchWholeComposite(step);
    }
    return Conclude(step);
}

void Placer::SortForSearch(CompositeStep& step) {
    for (std::size_t p = 0; p < n_; ++p) {
        if (!InTurn(p)) {
            continue;
        }
        if (step.single && !rules_.inOrder) {
            // Onto one picture the composite is that picture: its pair says all.
            HitRanking r = Pair(std::min(step.anchor, p), std::max(step.anchor, p));
            if (step.anchor > p) {
                for (RankedHit& h : r.best) {
                    h.hit = {-h.hit.x, -h.hit.y};
                }
            }
            step.Weigh(p, std::move(r));
            continue;
        }
        std::vector<std::array<Index, 2>> proposed;
        if (nearby_ && !step.single) {
            proposed = ProposedPositions(p);
        }
        std::optional<HitRanking> ahead;
        if (rules_.inOrder && nearby_ && (step.single || !proposed.empty())) {
            ahead = TakeAhead(p);
        }
        if (ahead && step.single) {
            step.Weigh(p, std::move(*ahead));  // the whole composite: the first picture
        } else if (ahead) {
            step.Weigh(p, std::move(*ahead));
            step.nearOnly.push_back(p);
        } else if (proposed.empty()) {
            step.farOff.push_back(p);
        } else {
            step.nearby.push_back(p);
            step.positions.push_back(std::move(proposed));
        }
    }
}

void Placer::SearchWholeComposite(CompositeStep& step) {
    // The whole composite, drawn only when a picture is searched against all of it.
    std::optional<Region> whole;
    std::optional<DetailMap> wholeMap;
    PictureView wholeView;
    if (!step.single) {
        whole = ComposeRegion(pics_, result_.placed, rules_, step.box);
        wholeView = whole->View();
        if (std::find(whole->cover.begin(), whole->cover.end(), 0) == whole->cover.end()) {
            wholeView.cover = nullptr;  // all covered: the search takes its faster way
        }
        wholeMap.emplace(wholeView, rules_.useExclColor, rules_.exclColor);
    }
    const std::size_t anchor = step.anchor;
    SearchEach(step, step.farOff, [&](std::size_t k, const PlacementRules& each) {
        const std::size_t p = step.farOff[k];
        if (step.single) {
            const SearchInput in =
                WithRanges(PairInput(pics_[anchor], pics_[p], rules_), anchor, p);
            return RankHits(in, maps_[anchor], maps_[p], kKeepCandidates, each.scan);
        }
        const SearchInput in = WithRanges(PairInput(wholeView, pics_[p], rules_), anchor, p);
        return RankHits(in, *wholeMap, maps_[p], kKeepCandidates, each.scan);
    });
}

bool Placer::Conclude(const CompositeStep& step) {
    const Index originX = step.single ? where_[step.anchor].x : step.box.x0;
    const Index originY = step.single ? where_[step.anchor].y : step.box.y0;
    if (step.Chosen()) {
        const HitRanking& r = step.outcomes[step.chosen].ranking;
        Place(step.chosen, {originX + r.best[0].hit.x, originY + r.best[0].hit.y},
              r.best[0].evidence, RunnerUp(r));
        return true;
    }
    for (std::size_t p = 0; p < n_; ++p) {
        if (!InTurn(p)) {
            continue;
        }
        PlacementFailure f;
        f.piece = p;
        f.verdict = step.outcomes[p].verdict;
        f.candidates = step.outcomes[p].ranking.best;
        for (RankedHit& h : f.candidates) {
            h.hit = {static_cast<std::int32_t>(originX + h.hit.x),
                     static_cast<std::int32_t>(originY + h.hit.y)};
        }
        f.runnerUp = RunnerUp(step.outcomes[p].ranking);
        result_.failures.push_back(std::move(f));
    }
    return false;
}

}  // namespace placing
