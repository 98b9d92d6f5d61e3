// Placing captures joined in spite of changing furniture: the offsets come from blocks of
// detail that the pictures share, each is weighed against every picture placed so far, and a
// picture joins at the one that is acceptable and clearly stronger than the others proposed.
#include "joiner/furniture_placement.h"

#include <algorithm>
#include <map>
#include <utility>

#include "joiner/furniture.h"
#include "joiner/offset_votes.h"
#include "joiner/run_tasks.h"

namespace {

using Index = std::int64_t;

constexpr std::size_t kKeepPerPair = 4;
constexpr std::size_t kWeighedPerPicture = 5;

// Picture `other` lies at this picture's position + (dx, dy).
struct Link {
    std::size_t other;
    Index dx;
    Index dy;
    std::int32_t votes;
};

struct Weighed {
    MatchHit pos;
    Agreement agreement;
};

}  // namespace

PlacementResult PlaceAroundFurniture(const std::vector<PictureView>& pictures,
                                     const PlacementRules& rules) {
    PlacementResult result;
    const std::size_t n = pictures.size();
    if (n == 0) {
        return result;
    }
    const int threads = rules.scan.threads > 0 ? rules.scan.threads : MachineThreads();
    std::vector<OffsetVote> votes;
    {
        std::vector<DetailMap> maps(n);
        RunTasks(n, threads, [&](std::size_t i) {
            maps[i] = DetailMap(pictures[i], rules.useExclColor, rules.exclColor);
        });
        votes = VoteOffsets(pictures, maps, kKeepPerPair, threads);
    }
    std::vector<std::vector<Link>> links(n);
    std::size_t first = 0;
    std::int32_t strongest = 0;
    for (const OffsetVote& v : votes) {
        links[v.a].push_back({v.b, v.dx, v.dy, v.votes});
        links[v.b].push_back({v.a, -Index{v.dx}, -Index{v.dy}, v.votes});
        if (v.votes > strongest) {
            strongest = v.votes;
            first = v.a;
        }
    }
    std::vector<bool> isPlaced(n, false);
    std::vector<MatchHit> where(n, MatchHit{0, 0});
    std::vector<PlacedView> under;
    const auto place = [&](std::size_t p, MatchHit pos, const Agreement& a, Index runnerUp) {
        isPlaced[p] = true;
        where[p] = pos;
        under.push_back({&pictures[p], pos.x, pos.y});
        result.placed.push_back({p, pos.x, pos.y, a.evidence, runnerUp, a.disagree});
    };
    place(first, {0, 0}, Agreement(), 0);
    std::vector<std::vector<Weighed>> tried(n);
    while (result.placed.size() < n) {
        // The offsets proposed for each picture left, with the votes behind them.
        std::vector<std::pair<std::int32_t, std::size_t>> order;
        std::vector<std::vector<std::pair<std::int32_t, MatchHit>>> proposed(n);
        for (std::size_t p = 0; p < n; ++p) {
            if (isPlaced[p]) {
                continue;
            }
            std::map<std::pair<Index, Index>, std::int32_t> weight;
            for (const Link& link : links[p]) {
                if (isPlaced[link.other]) {
                    weight[{where[link.other].y - link.dy, where[link.other].x - link.dx}] +=
                        link.votes;
                }
            }
            for (const auto& [pos, w] : weight) {
                proposed[p].push_back({w,
                                       {static_cast<std::int32_t>(pos.second),
                                        static_cast<std::int32_t>(pos.first)}});
            }
            std::stable_sort(proposed[p].begin(), proposed[p].end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            if (!proposed[p].empty()) {
                order.push_back({proposed[p][0].first, p});
            }
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        bool joined = false;
        for (const auto& [strength, p] : order) {
            std::vector<Weighed>& weighed = tried[p];
            weighed.clear();
            for (std::size_t k = 0; k < proposed[p].size() && k < kWeighedPerPicture; ++k) {
                const MatchHit pos = proposed[p][k].second;
                weighed.push_back({pos, CompareOnto(pictures[p], pos.x, pos.y, under,
                                                    rules.useExclColor, rules.exclColor)});
            }
            std::stable_sort(weighed.begin(), weighed.end(),
                             [](const Weighed& a, const Weighed& b) {
                                 if (a.agreement.acceptable != b.agreement.acceptable) {
                                     return a.agreement.acceptable;
                                 }
                                 return a.agreement.evidence > b.agreement.evidence;
                             });
            if (!weighed[0].agreement.acceptable) {
                continue;
            }
            Index runnerUp = 0;
            for (std::size_t k = 1; k < weighed.size(); ++k) {
                if (weighed[k].agreement.acceptable) {
                    runnerUp = std::max(runnerUp, weighed[k].agreement.evidence);
                }
            }
            if (ClearlyStronger(weighed[0].agreement.evidence, runnerUp)) {
                place(p, weighed[0].pos, weighed[0].agreement, runnerUp);
                joined = true;
                break;
            }
        }
        if (joined) {
            continue;
        }
        for (std::size_t p = 0; p < n; ++p) {
            if (isPlaced[p]) {
                continue;
            }
            PlacementFailure f;
            f.piece = p;
            for (const Weighed& w : tried[p]) {
                if (w.agreement.acceptable) {
                    f.candidates.push_back({w.pos, w.agreement.evidence});
                }
            }
            f.verdict = f.candidates.empty() ? Verdict::NoHit : Verdict::Ambiguous;
            if (f.candidates.size() > 1) {
                f.runnerUp = f.candidates[1].evidence;
            }
            if (!tried[p].empty()) {
                f.best = tried[p][0].pos;
                f.disagree = tried[p][0].agreement.disagree;
            }
            result.failures.push_back(std::move(f));
        }
        break;
    }
    return result;
}
