// Joining in order, searched ahead.
//
// Each step needs the one before it placed, so the steps would run one after another. Instead
// the pictures still to come are expected where their shared blocks put them, and the searches
// of the next several steps run at once, each onto the pictures before it as expected. A step
// takes its search only when every picture before it lies where that search took it to lie: it
// is then the very search the step would have run. Otherwise the step is searched again in its
// turn, and fewer steps are run ahead after it.
#include <algorithm>
#include <new>

#include "core/parallel.h"
#include "nearby_search.h"
#include "placer.h"

namespace placing {

void Placer::SearchAhead(std::size_t from) {
    const int threads = Threads();
    if (aheadMost_ == 0) {
        aheadMost_ = 2 * static_cast<std::size_t>(threads);
        aheadSteps_ = aheadMost_;
    }
    const AheadPlan plan = PlanAhead(from);
    const std::vector<std::size_t>& steps = plan.steps;
    PlacementRules each = rules_;
    each.scan.threads = rules_.scan.threads;
    RunTasks(steps.size(), steps.size() > 1 ? threads : 1, [&](std::size_t k) {
        const std::size_t p = steps[k];
        std::vector<Placement> before(p);
        for (std::size_t q = 0; q < p; ++q) {
            before[q] = {q, plan.where[q].x, plan.where[q].y, 0, 0, 0};
        }
        try {
            HitRanking ranking = p == 1 ? RankHits(PairInput(pics_[0], pics_[1], rules_), maps_[0],
                                                   maps_[1], kKeepCandidates, each.scan)
                                        : SearchNearby(pics_, maps_[p], p, before,
                                                       plan.positions[k], each, kKeepCandidates);
            ahead_[p] = Ahead{std::vector<Position>(plan.where.begin(), plan.where.begin() + p),
                              std::move(ranking)};
        } catch (const std::bad_alloc&) {
            ahead_[p].reset();  // searched again in its turn
        }
    });
}

Placer::AheadPlan Placer::PlanAhead(std::size_t from) const {
    AheadPlan plan;
    std::vector<bool> placed(n_, false);
    std::fill(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(from), true);
    plan.where.assign(where_.begin(), where_.begin() + static_cast<std::ptrdiff_t>(from));
    plan.where.resize(n_, {0, 0});
    for (std::size_t p = from; p < n_ && plan.steps.size() < aheadSteps_; ++p) {
        // The second picture is searched against the first alone, wherever it lies.
        std::vector<std::array<Index, 2>> proposed;
        if (p > 1) {
            proposed = ProposedPositions(p, placed, plan.where);
            if (proposed.empty()) {
                break;  // searched against the whole composite, in its turn
            }
        }
        plan.steps.push_back(p);
        plan.positions.push_back(std::move(proposed));
        if (!Expect(p, placed, plan.where)) {
            break;
        }
        placed[p] = true;
    }
    return plan;
}

bool Placer::Expect(std::size_t p, const std::vector<bool>& placed,
                    std::vector<Position>& where) const {
    std::int32_t most = 0;
    for (const std::size_t k : linksOf_[p]) {
        const PairLink& link = links_[k];
        const std::size_t other = link.i == p ? link.j : link.i;
        if (placed[other] && link.shared != nullptr && !link.shared->empty() &&
            link.shared->front().blocks > most) {
            most = link.shared->front().blocks;
            const Index sign = other == link.i ? 1 : -1;
            where[p] = {where[other].x + sign * link.shared->front().x,
                        where[other].y + sign * link.shared->front().y};
        }
    }
    return most > 0;
}

std::optional<HitRanking> Placer::TakeAhead(std::size_t p) {
    if (ahead_.empty()) {
        ahead_.resize(n_);
    }
    const auto lies = [&] {
        return ahead_[p] &&
               std::equal(ahead_[p]->before.begin(), ahead_[p]->before.end(), where_.begin(),
                          where_.begin() + static_cast<std::ptrdiff_t>(p));
    };
    if (ahead_[p] && !lies()) {
        // A picture before p went elsewhere than expected: run fewer steps ahead.
        aheadSteps_ = std::max<std::size_t>(1, aheadSteps_ / 2);
        ahead_[p].reset();
    }
    if (!ahead_[p]) {
        SearchAhead(p);
    }
    if (!ahead_[p] || !lies()) {
        return std::nullopt;
    }
    std::optional<HitRanking> ranking = std::move(ahead_[p]->ranking);
    ahead_[p].reset();
    aheadSteps_ = std::min(aheadSteps_ + 1, aheadMost_);
    return ranking;
}

}  // namespace placing
