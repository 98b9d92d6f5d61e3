// Placing pictures given in any order.
//
// Searching every unplaced picture against the growing composite at every step would cost a
// whole search per picture per step, and searching every pair of pictures once costs the
// square of their number. Instead the pictures that share blocks of detail are paired first
// (neighbours.h), and only those pairs are searched, all at the same time, keeping each pair's
// strongest few hits; a picture with too little detail to be paired this way is searched
// against every other. A step then weighs, for each unplaced picture, the offsets its pairs
// propose onto the pictures already placed, takes the strongest clear one and confirms it
// against every covered pixel placed so far. Only when no proposal survives is a picture
// searched against the composite itself, near where its neighbours put it, which is also what
// joining in the order given does at every step; a picture with no neighbour placed is
// searched against the whole composite, once no picture near its neighbours joins.
//
// Joining in order, each step needs the one before it placed, so the steps would run one after
// another. Instead the pictures still to come are expected where their shared blocks put them,
// and the searches of the next several steps run at once, each onto the pictures before it as
// expected. A step takes its search only when every picture before it lies where that search
// took it to lie: it is then the very search the step would have run. Otherwise the step is
// searched again in its turn, and fewer steps are run ahead after it.
#include "joiner/placement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "core/composite.h"
#include "core/parallel.h"
#include "joiner/furniture.h"
#include "joiner/furniture_placement.h"
#include "joiner/nearby_search.h"
#include "joiner/neighbours.h"

namespace {

using Index = std::int64_t;

constexpr std::size_t kKeepPerPair = 4;
constexpr std::size_t kKeepCandidates = 5;
// The offsets of a pair's shared blocks that propose where to search near.
constexpr std::size_t kSharedOffsetsTried = 8;

SearchInput PairInput(const PictureView& one, const PictureView& two, const PlacementRules& rules) {
    SearchInput in{};
    in.pixels1 = one.pixels;
    in.w1 = one.width;
    in.h1 = one.height;
    in.cover1 = one.cover;
    in.pixels2 = two.pixels;
    in.w2 = two.width;
    in.h2 = two.height;
    in.cover2 = two.cover;
    in.useExclColor = rules.useExclColor ? 1 : 0;
    in.exclColor = rules.exclColor;
    in.minPixels = rules.minPixels;
    in.excludeFull = rules.excludeFull ? 1 : 0;
    return in;
}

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

class Placer {
public:
    Placer(const std::vector<PictureView>& pictures, const PlacementRules& rules)
        : pics_(pictures),
          rules_(rules),
          wild_{rules.exclColor, rules.useExclColor},
          n_(pictures.size()),
          // Ranges belong to the only two pictures, and one pair is soon searched.
          paired_(!rules.exhaustive && pictures.size() > 2 && !rules.useRange),
          // A search near a position sees the composite cut short, where a picture lying
          // wholly inside it would be dropped as lying inside the whole.
          nearby_(paired_ && !rules.excludeFull) {}

    PlacementResult Run();

private:
    void LinkPairs();
    PairLink& Link(std::size_t i, std::size_t j);
    // The search of picture j against picture i (i < j): offsets of j relative to i.
    const HitRanking& Pair(std::size_t i, std::size_t j);
    void SearchPairs(const std::vector<std::size_t>& which);
    std::size_t FirstPicture() const;
    bool PlaceFromPairs();
    bool PlaceFromComposite();
    // Where the pairs of p with placed pictures put it, relative to the first placed.
    std::vector<std::array<Index, 2>> ProposedPositions(std::size_t p) const {
        return ProposedPositions(p, isPlaced_, where_);
    }
    // The same, had the pictures marked in placed been placed at where.
    std::vector<std::array<Index, 2>> ProposedPositions(std::size_t p,
                                                        const std::vector<bool>& placed,
                                                        const std::vector<Position>& where) const;
    // Joining in order: runs the searches of the steps from picture `from` on, several at
    // once, each onto the pictures before it where their shared blocks say they will lie.
    void SearchAhead(std::size_t from);
    // The search of in-order step p run ahead, if the pictures before p lie where it took them
    // to; it is then the very search the step would run.
    std::optional<HitRanking> TakeAhead(std::size_t p);
    // Whether p agrees with every placed picture at pos; sets evidence against them all.
    bool Confirm(std::size_t p, Position pos, Index& evidence) const;
    void Place(std::size_t p, Position pos, Index evidence, Index runnerUp);
    SearchInput WithRanges(SearchInput in, std::size_t one, std::size_t two) const;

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

SearchInput Placer::WithRanges(SearchInput in, std::size_t one, std::size_t two) const {
    // Ranges are given for the first picture as picture 1 and the second as picture 2.
    if (rules_.useRange && one == 0 && two == 1) {
        in.useRange = 1;
        in.range1 = rules_.range1;
        in.range2 = rules_.range2;
    }
    return in;
}

PairLink& Placer::Link(std::size_t i, std::size_t j) {
    const auto [it, added] = linkOf_.try_emplace({i, j}, links_.size());
    if (added) {
        links_.push_back({i, j, nullptr, false, {}});
        linksOf_[i].push_back(it->second);
        linksOf_[j].push_back(it->second);
    }
    return links_[it->second];
}

void Placer::LinkPairs() {
    linksOf_.assign(n_, {});
    if (!paired_) {
        for (std::size_t i = 0; i < n_; ++i) {
            for (std::size_t j = i + 1; j < n_; ++j) {
                Link(i, j);
            }
        }
        return;
    }
    const int threads = rules_.scan.threads > 0 ? rules_.scan.threads : UsableThreads();
    neighbours_ = FindNeighbours(pics_, maps_, threads);
    links_.reserve(neighbours_.pairs.size());
    for (const NeighbourPair& pair : neighbours_.pairs) {
        Link(pair.i, pair.j).shared = &pair.offsets;
    }
    // Pictures the blocks cannot pair are paired with every other.
    for (std::size_t i = 0; i < n_; ++i) {
        for (std::size_t j = i + 1; j < n_; ++j) {
            if (neighbours_.unseen[i] || neighbours_.unseen[j]) {
                Link(i, j);
            }
        }
    }
    std::sort(links_.begin(), links_.end(), [](const PairLink& a, const PairLink& b) {
        return std::pair(a.i, a.j) < std::pair(b.i, b.j);
    });
    linkOf_.clear();
    linksOf_.assign(n_, {});
    for (std::size_t k = 0; k < links_.size(); ++k) {
        linkOf_[{links_[k].i, links_[k].j}] = k;
        linksOf_[links_[k].i].push_back(k);
        linksOf_[links_[k].j].push_back(k);
    }
}

void Placer::SearchPairs(const std::vector<std::size_t>& which) {
    const int threads = rules_.scan.threads > 0 ? rules_.scan.threads : UsableThreads();
    // Many pairs: one thread each. Few pairs: each search spreads over the threads itself.
    ScanOptions one = rules_.scan;
    one.threads = which.size() >= static_cast<std::size_t>(threads) / 2 ? 1 : rules_.scan.threads;
    const int pairThreads = one.threads == 1 ? threads : 1;
    std::atomic<std::size_t> done{0};
    RunTasks(which.size(), pairThreads, [&](std::size_t k) {
        PairLink& link = links_[which[k]];
        const SearchInput in =
            WithRanges(PairInput(pics_[link.i], pics_[link.j], rules_), link.i, link.j);
        link.ranking = RankHits(in, maps_[link.i], maps_[link.j], kKeepPerPair, one);
        link.searched = true;
        if (rules_.progress) {
            rules_.progress(++done, which.size());
        }
    });
}

const HitRanking& Placer::Pair(std::size_t i, std::size_t j) {
    PairLink& link = Link(i, j);
    if (!link.searched) {
        SearchPairs({linkOf_.at({i, j})});
    }
    return links_[linkOf_.at({i, j})].ranking;
}

std::size_t Placer::FirstPicture() const {
    // The picture with the strongest certain join of all pairs, so that the first step is the
    // surest one; the first given when no pair is certain.
    std::size_t first = 0;
    Index strongest = -1;
    for (const PairLink& link : links_) {
        const HitRanking& r = link.ranking;
        if (Judge(r) == Verdict::Certain && r.best[0].evidence > strongest) {
            strongest = r.best[0].evidence;
            first = link.i;
        }
    }
    return first;
}

void Placer::Place(std::size_t p, Position pos, Index evidence, Index runnerUp) {
    isPlaced_[p] = true;
    where_[p] = pos;
    result_.placed.push_back({p, pos.x, pos.y, evidence, runnerUp});
    if (rules_.placing) {
        rules_.placing(result_.placed.size(), n_);
    }
}

bool Placer::Confirm(std::size_t p, Position pos, Index& evidence) const {
    const PictureView& pic = pics_[p];
    const Index w = pic.width;
    const Index h = pic.height;
    std::vector<std::uint8_t> covered(static_cast<std::size_t>(w * h), 0);
    // The compared rectangle: the picture cut to the bounding box of those placed.
    const Box box = PlacedBox(pics_, result_.placed);
    for (const Placement& q : result_.placed) {
        const PictureView& other = pics_[q.piece];
        const Index u0 = std::max(pos.x, q.x), u1 = std::min(pos.x + w, q.x + other.width);
        const Index v0 = std::max(pos.y, q.y), v1 = std::min(pos.y + h, q.y + other.height);
        for (Index v = v0; v < v1; ++v) {
            const Index rowP = (v - pos.y) * w - pos.x;
            const Index rowQ = (v - q.y) * other.width - q.x;
            for (Index u = u0; u < u1; ++u) {
                if (!wild_.Compared(other.Pixels(), rowQ + u)) {
                    continue;
                }
                covered[static_cast<std::size_t>(rowP + u)] = 1;
                if (wild_.Compared(pic.Pixels(), rowP + u) &&
                    pic.pixels[rowP + u] != other.pixels[rowQ + u]) {
                    return false;
                }
            }
        }
    }
    const Index cu0 = std::max<Index>(0, box.x0 - pos.x), cu1 = std::min(w, box.x1 - pos.x);
    const Index cv0 = std::max<Index>(0, box.y0 - pos.y), cv1 = std::min(h, box.y1 - pos.y);
    const auto compared = [&](Index i) {
        return covered[i] != 0 && wild_.Compared(pic.Pixels(), i);
    };
    Index across = 0;
    Index down = 0;
    for (Index v = cv0; v < cv1; ++v) {
        for (Index u = cu0; u < cu1; ++u) {
            const Index i = v * w + u;
            if (!compared(i)) {
                continue;
            }
            across += u + 1 < cu1 && compared(i + 1) && pic.pixels[i] != pic.pixels[i + 1];
            down += v + 1 < cv1 && compared(i + w) && pic.pixels[i] != pic.pixels[i + w];
        }
    }
    evidence = std::min(across, down);
    return true;
}

bool Placer::PlaceFromPairs() {
    struct Proposal {
        std::size_t piece;
        Position pos;
        Index evidence;
        Index runnerUp;
    };
    std::vector<Proposal> proposals;
    for (std::size_t p = 0; p < n_; ++p) {
        if (isPlaced_[p]) {
            continue;
        }
        std::map<Position, Index> weight;
        Index unlisted = 0;
        for (const std::size_t k : linksOf_[p]) {
            const PairLink& link = links_[k];
            const std::size_t other = link.i == p ? link.j : link.i;
            if (!isPlaced_[other]) {
                continue;
            }
            const Position q = where_[other];
            const Index sign = other == link.i ? 1 : -1;
            for (const RankedHit& h : link.ranking.best) {
                weight[{q.x + sign * h.hit.x, q.y + sign * h.hit.y}] += h.evidence;
            }
            unlisted = std::max(unlisted, link.ranking.dropped);
        }
        Proposal best{p, {0, 0}, -1, unlisted};
        for (const auto& [pos, evidence] : weight) {
            if (evidence > best.evidence) {
                best.runnerUp = std::max(best.runnerUp, best.evidence);
                best.evidence = evidence;
                best.pos = pos;
            } else {
                best.runnerUp = std::max(best.runnerUp, evidence);
            }
        }
        if (best.evidence >= 0 && ClearlyStronger(best.evidence, best.runnerUp)) {
            proposals.push_back(best);
        }
    }
    std::stable_sort(proposals.begin(), proposals.end(),
                     [](const Proposal& a, const Proposal& b) { return a.evidence > b.evidence; });
    for (const Proposal& proposal : proposals) {
        Index evidence = 0;
        if (Confirm(proposal.piece, proposal.pos, evidence) &&
            ClearlyStronger(evidence, proposal.runnerUp)) {
            Place(proposal.piece, proposal.pos, evidence, proposal.runnerUp);
            return true;
        }
    }
    return false;
}

std::vector<std::array<Index, 2>> Placer::ProposedPositions(
    std::size_t p, const std::vector<bool>& placed, const std::vector<Position>& where) const {
    std::vector<std::array<Index, 2>> positions;
    for (const std::size_t k : linksOf_[p]) {
        const PairLink& link = links_[k];
        const std::size_t other = link.i == p ? link.j : link.i;
        if (!placed[other]) {
            continue;
        }
        const Position q = where[other];
        const Index sign = other == link.i ? 1 : -1;
        for (const RankedHit& h : link.ranking.best) {
            positions.push_back({q.x + sign * h.hit.x, q.y + sign * h.hit.y});
        }
        if (link.shared != nullptr) {
            const std::size_t tried = std::min(link.shared->size(), kSharedOffsetsTried);
            for (std::size_t s = 0; s < tried; ++s) {
                const SharedOffset& o = (*link.shared)[s];
                positions.push_back({q.x + sign * o.x, q.y + sign * o.y});
            }
        }
    }
    return positions;
}

void Placer::SearchAhead(std::size_t from) {
    const int threads = rules_.scan.threads > 0 ? rules_.scan.threads : UsableThreads();
    if (aheadMost_ == 0) {
        aheadMost_ = 2 * static_cast<std::size_t>(threads);
        aheadSteps_ = aheadMost_;
    }
    std::vector<bool> placed(n_, false);
    std::fill(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(from), true);
    std::vector<Position> where(where_.begin(), where_.begin() + static_cast<std::ptrdiff_t>(from));
    where.resize(n_, {0, 0});
    std::vector<std::size_t> steps;
    std::vector<std::vector<std::array<Index, 2>>> positions;
    for (std::size_t p = from; p < n_ && steps.size() < aheadSteps_; ++p) {
        // The second picture is searched against the first alone, wherever it lies.
        std::vector<std::array<Index, 2>> proposed;
        if (p > 1) {
            proposed = ProposedPositions(p, placed, where);
            if (proposed.empty()) {
                break;  // searched against the whole composite, in its turn
            }
        }
        steps.push_back(p);
        positions.push_back(std::move(proposed));
        // p is expected where the pair sharing the most blocks with it puts it.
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
        if (most == 0) {
            break;
        }
        placed[p] = true;
    }
    PlacementRules each = rules_;
    each.scan.threads = rules_.scan.threads;
    RunTasks(steps.size(), steps.size() > 1 ? threads : 1, [&](std::size_t k) {
        const std::size_t p = steps[k];
        std::vector<Placement> before(p);
        for (std::size_t q = 0; q < p; ++q) {
            before[q] = {q, where[q].x, where[q].y, 0, 0, 0};
        }
        try {
            HitRanking ranking = p == 1 ? RankHits(PairInput(pics_[0], pics_[1], rules_), maps_[0],
                                                   maps_[1], kKeepCandidates, each.scan)
                                        : SearchNearby(pics_, maps_[p], p, before, positions[k],
                                                       each, kKeepCandidates);
            ahead_[p] =
                Ahead{std::vector<Position>(where.begin(), where.begin() + p), std::move(ranking)};
        } catch (const std::bad_alloc&) {
            ahead_[p].reset();  // searched again in its turn
        }
    });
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

bool Placer::PlaceFromComposite() {
    const Box box = PlacedBox(pics_, result_.placed);
    const Index cw = box.x1 - box.x0;
    const Index ch = box.y1 - box.y0;
    const bool single = result_.placed.size() == 1;
    if (!single &&
        (cw > kMaxCompositeSide || ch > kMaxCompositeSide || cw * ch > kMaxCompositePixels)) {
        result_.tooLarge = {cw, ch};
        return false;
    }
    const std::size_t anchor = result_.placed[0].piece;
    // The whole composite, drawn only when a picture is searched against all of it.
    std::optional<Region> whole;
    std::optional<DetailMap> wholeMap;
    PictureView wholeView;
    const auto searchWhole = [&](std::size_t p, const ScanOptions& scan) {
        if (single) {
            const SearchInput in =
                WithRanges(PairInput(pics_[anchor], pics_[p], rules_), anchor, p);
            return RankHits(in, maps_[anchor], maps_[p], kKeepCandidates, scan);
        }
        const SearchInput in = WithRanges(PairInput(wholeView, pics_[p], rules_), anchor, p);
        return RankHits(in, *wholeMap, maps_[p], kKeepCandidates, scan);
    };

    struct Outcome {
        HitRanking ranking;
        Verdict verdict = Verdict::NoHit;
    };
    std::vector<Outcome> outcomes(n_);
    std::size_t chosen = n_;
    const auto weigh = [&](std::size_t p, HitRanking ranking) {
        Outcome& o = outcomes[p];
        o.ranking = std::move(ranking);
        o.verdict = Judge(o.ranking);
        if (o.verdict == Verdict::Certain &&
            (chosen == n_ ||
             o.ranking.best[0].evidence > outcomes[chosen].ranking.best[0].evidence)) {
            chosen = p;
        }
    };
    std::vector<std::size_t> nearby;
    std::vector<std::vector<std::array<Index, 2>>> positions;
    std::vector<std::size_t> farOff;    // no neighbour placed: searched only if none joins
    std::vector<std::size_t> nearOnly;  // searched ahead, near where its neighbours put it
    for (std::size_t p = 0; p < n_; ++p) {
        if (isPlaced_[p] || (rules_.inOrder && p != result_.placed.size())) {
            continue;
        }
        if (single && !rules_.inOrder) {
            // Onto one picture the composite is that picture: its pair says all.
            HitRanking r = Pair(std::min(anchor, p), std::max(anchor, p));
            if (anchor > p) {
                for (RankedHit& h : r.best) {
                    h.hit = {-h.hit.x, -h.hit.y};
                }
            }
            weigh(p, std::move(r));
            continue;
        }
        std::vector<std::array<Index, 2>> proposed;
        if (nearby_ && !single) {
            proposed = ProposedPositions(p);
        }
        std::optional<HitRanking> ahead;
        if (rules_.inOrder && nearby_ && (single || !proposed.empty())) {
            ahead = TakeAhead(p);
        }
        if (ahead && single) {
            weigh(p, std::move(*ahead));  // the whole composite: the first picture
        } else if (ahead) {
            weigh(p, std::move(*ahead));
            nearOnly.push_back(p);
        } else if (proposed.empty()) {
            farOff.push_back(p);
        } else {
            nearby.push_back(p);
            positions.push_back(std::move(proposed));
        }
    }
    // Several searches: one thread each; one: it spreads over the threads itself.
    const int threads = rules_.scan.threads > 0 ? rules_.scan.threads : UsableThreads();
    const auto searchAll = [&](const std::vector<std::size_t>& which, const auto& search) {
        PlacementRules each = rules_;
        each.scan.threads = which.size() > 1 ? 1 : rules_.scan.threads;
        std::vector<HitRanking> rankings(which.size());
        RunTasks(which.size(), which.size() > 1 ? threads : 1,
                 [&](std::size_t k) { rankings[k] = search(k, each); });
        for (std::size_t k = 0; k < which.size(); ++k) {
            weigh(which[k], std::move(rankings[k]));
        }
    };
    searchAll(nearby, [&](std::size_t k, const PlacementRules& each) {
        return SearchNearby(pics_, maps_[nearby[k]], nearby[k], result_.placed, positions[k], each,
                            kKeepCandidates);
    });
    if (chosen == n_ && rules_.inOrder) {
        // The picture given next fits nowhere near its neighbours: it is searched against the
        // whole composite, as one with no neighbour is, so that nothing a search of all of it
        // would join is missed, and a refusal lists what all of it holds.
        farOff.insert(farOff.end(), nearby.begin(), nearby.end());
        farOff.insert(farOff.end(), nearOnly.begin(), nearOnly.end());
    }
    if (chosen == n_ && !farOff.empty()) {
        if (!single) {
            whole = ComposeRegion(pics_, result_.placed, rules_, box);
            wholeView = whole->View();
            if (std::find(whole->cover.begin(), whole->cover.end(), 0) == whole->cover.end()) {
                wholeView.cover = nullptr;  // all covered: the search takes its faster way
            }
            wholeMap.emplace(wholeView, rules_.useExclColor, rules_.exclColor);
        }
        searchAll(farOff, [&](std::size_t k, const PlacementRules& each) {
            return searchWhole(farOff[k], each.scan);
        });
    }
    const Index originX = single ? where_[anchor].x : box.x0;
    const Index originY = single ? where_[anchor].y : box.y0;
    if (chosen != n_) {
        const HitRanking& r = outcomes[chosen].ranking;
        Place(chosen, {originX + r.best[0].hit.x, originY + r.best[0].hit.y}, r.best[0].evidence,
              RunnerUp(r));
        return true;
    }
    for (std::size_t p = 0; p < n_; ++p) {
        if (isPlaced_[p] || (rules_.inOrder && p != result_.placed.size())) {
            continue;
        }
        PlacementFailure f;
        f.piece = p;
        f.verdict = outcomes[p].verdict;
        f.candidates = outcomes[p].ranking.best;
        for (RankedHit& h : f.candidates) {
            h.hit = {static_cast<std::int32_t>(originX + h.hit.x),
                     static_cast<std::int32_t>(originY + h.hit.y)};
        }
        f.runnerUp = RunnerUp(outcomes[p].ranking);
        result_.failures.push_back(std::move(f));
    }
    return false;
}

PlacementResult Placer::Run() {
    maps_.resize(n_);
    RunTasks(n_, rules_.scan.threads > 0 ? rules_.scan.threads : UsableThreads(),
             [&](std::size_t i) {
                 maps_[i] = DetailMap(pics_[i], rules_.useExclColor, rules_.exclColor);
             });
    isPlaced_.assign(n_, false);
    where_.assign(n_, {0, 0});
    if (!rules_.inOrder || paired_) {
        LinkPairs();
    }
    if (!rules_.inOrder) {
        std::vector<std::size_t> all(links_.size());
        for (std::size_t k = 0; k < all.size(); ++k) {
            all[k] = k;
        }
        SearchPairs(all);
    }
    Place(rules_.inOrder ? 0 : FirstPicture(), {0, 0}, 0, 0);
    while (result_.placed.size() < n_) {
        if (!rules_.inOrder && PlaceFromPairs()) {
            continue;
        }
        if (!PlaceFromComposite()) {
            break;
        }
    }
    return std::move(result_);
}

}  // namespace

PlacementResult PlaceExactly(const std::vector<PictureView>& pictures,
                             const PlacementRules& rules) {
    if (pictures.empty()) {
        return {};
    }
    return Placer(pictures, rules).Run();
}

// Joining window captures: the frame found first, the content placed exactly where it can
// be, and around changing furniture where it cannot.
namespace {

// Whether picture p, aligned with a placed picture of its size along one axis, overlaps it
// in a few flat lines that agree: an overlap that holds no detail.
bool OverlapsInFlatLines(const std::vector<PictureView>& pictures, const PlacementResult& result,
                         std::size_t p, const PlacementRules& rules) {
    constexpr Index kMaxFlatOverlap = 64;
    constexpr Index kMinFlatOverlap = 2;
    const PictureView& a = pictures[p];
    const auto compared = [&](const PictureView& pic, Index i) {
        return (pic.cover == nullptr || pic.cover[i] != 0) &&
               (!rules.useExclColor || pic.pixels[i] != rules.exclColor);
    };
    for (const Placement& q : result.placed) {
        const PictureView& b = pictures[q.piece];
        if (b.width != a.width || b.height != a.height) {
            continue;
        }
        for (int axis = 0; axis < 2; ++axis) {
            const Index size = axis == 0 ? a.height : a.width;
            for (Index lines = std::min(kMaxFlatOverlap, size - 1); lines >= kMinFlatOverlap;
                 --lines) {
                for (int side = 0; side < 2; ++side) {
                    // b's last `lines` lines over a's first, or the other way round.
                    const PictureView& upper = side == 0 ? b : a;
                    const PictureView& lower = side == 0 ? a : b;
                    const Index shift = size - lines;
                    std::vector<Meeting> meetings(
                        static_cast<std::size_t>(lower.width) * lower.height, Meeting::None);
                    bool agree = true;
                    for (Index v = 0; v < (axis == 0 ? lines : a.height) && agree; ++v) {
                        for (Index u = 0; u < (axis == 0 ? a.width : lines) && agree; ++u) {
                            const Index il = v * a.width + u;
                            const Index iu =
                                axis == 0 ? (v + shift) * a.width + u : v * a.width + u + shift;
                            if (!compared(lower, il) || !compared(upper, iu)) {
                                continue;
                            }
                            agree = lower.pixels[il] == upper.pixels[iu];
                            meetings[static_cast<std::size_t>(il)] = Meeting::Agrees;
                        }
                    }
                    if (agree && WeighMeetings(lower, meetings).evidence < kMinEvidence) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// Gives each refusal its reason: offsets that fit but prove too little are an overlap that
// holds no detail, as is an overlap of captures in flat lines that agree; otherwise a picture
// fits nowhere.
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

bool ComparedPixel(const PictureView& p, Index i, const PlacementRules& rules) {
    return (p.cover == nullptr || p.cover[i] != 0) &&
           (!rules.useExclColor || p.pixels[i] != rules.exclColor);
}

// Whether the whole pictures, frame and all, agree exactly where they were placed: then they
// had no frame to leave out.
bool AgreeWhole(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                const PlacementRules& rules) {
    for (std::size_t a = 0; a < placed.size(); ++a) {
        for (std::size_t b = a + 1; b < placed.size(); ++b) {
            const PictureView& pa = pictures[placed[a].piece];
            const PictureView& pb = pictures[placed[b].piece];
            const Index ax = placed[a].x, ay = placed[a].y, bx = placed[b].x, by = placed[b].y;
            const Index u0 = std::max(ax, bx), u1 = std::min(ax + pa.width, bx + pb.width);
            const Index v0 = std::max(ay, by), v1 = std::min(ay + pa.height, by + pb.height);
            for (Index v = v0; v < v1; ++v) {
                for (Index u = u0; u < u1; ++u) {
                    const Index i = (v - ay) * pa.width + (u - ax);
                    const Index j = (v - by) * pb.width + (u - bx);
                    if (ComparedPixel(pa, i, rules) && ComparedPixel(pb, j, rules) &&
                        pa.pixels[i] != pb.pixels[j]) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// The better of an exact placement and one around furniture, where the exact one failed: the
// loose one when it placed every picture or more of them, or found the ambiguity; else the
// exact refusal, told how much disagreed at the best offset found around furniture.
PlacementResult ChooseRefusal(PlacementResult exact, PlacementResult loose) {
    if (exact.ok()) {
        return exact;
    }
    const bool looseAmbiguous = !loose.ok() && loose.placed.size() == exact.placed.size() &&
                                loose.failures[0].verdict == Verdict::Ambiguous &&
                                !loose.failures[0].candidates.empty() &&
                                loose.failures[0].candidates[0].evidence >= kMinEvidence;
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

}  // namespace

PlacementResult PlacePictures(const std::vector<PictureView>& pictures,
                              const PlacementRules& rules) {
    if (pictures.empty()) {
        return {};
    }
    FrameFound frame = rules.findFrame && !rules.useRange ? FindFrame(pictures) : FrameFound();
    std::vector<ContentCopy> copies;
    std::vector<PictureView> content;
    const auto cut = [&] {
        copies.clear();
        content = pictures;
        if (!frame.frame.empty()) {
            copies.resize(pictures.size());
            RunTasks(pictures.size(), rules.scan.threads > 0 ? rules.scan.threads : UsableThreads(),
                     [&](std::size_t i) {
                         copies[i] = CopyContent(pictures[i], frame.still);
                         content[i] = copies[i].View();
                     });
        }
    };
    cut();
    // Joins around furniture, the frame grown by any shade it casts on the content.
    const auto looseJoin = [&] {
        Proposals proposals = ProposeOffsets(content, rules);
        PlacementResult loose = PlaceAroundFurniture(content, rules, proposals);
        if (loose.ok() || frame.frame.empty()) {
            return loose;
        }
        const FrameBands shade = ShadedEdges(content, proposals.votes, rules);
        if (shade.empty()) {
            return loose;
        }
        for (auto band :
             {&FrameBands::top, &FrameBands::right, &FrameBands::bottom, &FrameBands::left}) {
            if (shade.*band > 0) {
                frame.frame.*band = frame.still.*band + shade.*band;
                frame.still.*band = frame.frame.*band;
            }
        }
        cut();
        proposals = ProposeOffsets(content, rules);
        return PlaceAroundFurniture(content, rules, proposals);
    };
    const bool furniture = rules.allowFurniture && !rules.inOrder && !rules.useRange;
    PlacementResult result;
    if (furniture && !frame.frame.empty()) {
        // Window captures: the blocks they share say which of them overlap, so that no pair
        // that does not is searched; exact joins come out the same, with no disagreement.
        result = looseJoin();
        if (!result.ok()) {
            PlacementResult exact = PlaceExactly(content, rules);
            if (exact.overflowed()) {
                return exact;
            }
            result = ChooseRefusal(std::move(exact), std::move(result));
        }
    } else {
        result = PlaceExactly(content, rules);
        if (result.overflowed()) {
            return result;
        }
        if (!result.ok() && furniture) {
            result = ChooseRefusal(std::move(result), looseJoin());
        }
    }
    if (!result.ok() && !frame.frame.empty()) {
        // Lines that only looked still, in content that repeats: what the whole pictures say
        // is the answer, joined or refused as ambiguous.
        PlacementResult whole = PlaceExactly(pictures, rules);
        if (whole.overflowed()) {
            return whole;
        }
        const bool ambiguous = !whole.ok() && whole.failures[0].verdict == Verdict::Ambiguous &&
                               !whole.failures[0].candidates.empty() &&
                               whole.failures[0].candidates[0].evidence >= kMinEvidence;
        if (whole.ok() || ambiguous) {
            return whole;
        }
    }
    if (!result.ok()) {
        GiveReasons(content, result, rules);
    } else if (!frame.frame.empty() && AgreeWhole(pictures, result.placed, rules)) {
        // Lines that only looked still: the pictures join whole, as they always did.
        return PlaceExactly(pictures, rules);
    }
    result.frame = frame;
    return result;
}
