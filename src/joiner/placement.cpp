// Placing pictures given in any order, and drawing the placed pictures as one composite.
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
#include "joiner/placement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/composite.h"
#include "core/parallel.h"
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
    std::vector<std::array<Index, 2>> ProposedPositions(std::size_t p) const;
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

std::vector<std::array<Index, 2>> Placer::ProposedPositions(std::size_t p) const {
    std::vector<std::array<Index, 2>> positions;
    for (const std::size_t k : linksOf_[p]) {
        const PairLink& link = links_[k];
        const std::size_t other = link.i == p ? link.j : link.i;
        if (!isPlaced_[other]) {
            continue;
        }
        const Position q = where_[other];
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

bool Placer::PlaceFromComposite() {
    const Box box = PlacedBox(pics_, result_.placed);
    const Index cw = box.x1 - box.x0;
    const Index ch = box.y1 - box.y0;
    const bool single = result_.placed.size() == 1;
    if (!single &&
        (cw > kMaxCompositeSide || ch > kMaxCompositeSide || cw * ch > kMaxCompositePixels)) {
        throw std::length_error("the pictures placed so far span " + std::to_string(cw) + " x " +
                                std::to_string(ch) + " pixels, more than a composite can hold");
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
    std::vector<std::size_t> farOff;  // no neighbour placed: searched only if none joins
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
        if (proposed.empty()) {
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

PlacementResult PlacePictures(const std::vector<PictureView>& pictures,
                              const PlacementRules& rules) {
    if (pictures.empty()) {
        return {};
    }
    return Placer(pictures, rules).Run();
}

bool CompositeSize(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                   std::int32_t margin, std::int64_t& width, std::int64_t& height) {
    if (placed.empty()) {
        width = height = 0;
        return false;
    }
    const Box box = PlacedBox(pictures, placed);
    width = box.x1 - box.x0 + 2 * Index{margin};
    height = box.y1 - box.y0 + 2 * Index{margin};
    return width >= 1 && height >= 1 && width <= kMaxCompositeSide && height <= kMaxCompositeSide &&
           width * height <= kMaxCompositePixels;
}

bool DrawComposite(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
                   const DrawRules& rules, bool wantCover, DrawnComposite& out) {
    out = DrawnComposite();
    Index W = 0, H = 0;
    if (!CompositeSize(pictures, placed, rules.margin, W, H)) {
        return false;
    }
    const Box box = PlacedBox(pictures, placed);
    out.width = static_cast<std::int32_t>(W);
    out.height = static_cast<std::int32_t>(H);
    out.originX = rules.margin - box.x0;
    out.originY = rules.margin - box.y0;
    out.pixels.assign(static_cast<std::size_t>(W * H), rules.background);
    if (wantCover) {
        out.cover.assign(static_cast<std::size_t>(W * H), 0);
    }
    // Drawn from the bottom up: the picture on top last.
    std::vector<const Placement*> order;
    for (const Placement& q : placed) {
        order.push_back(&q);
    }
    if (rules.firstPlacedOnTop) {
        std::reverse(order.begin(), order.end());
    }
    for (const Placement* q : order) {
        const PictureView& pic = pictures[q->piece];
        for (Index v = 0; v < pic.height; ++v) {
            const Index row = (q->y + out.originY + v) * W + q->x + out.originX;
            const COLORREF* src = pic.pixels + v * pic.width;
            const std::uint8_t* cov = pic.cover == nullptr ? nullptr : pic.cover + v * pic.width;
            COLORREF* dst = out.pixels.data() + row;
            for (Index u = 0; u < pic.width; ++u) {
                if ((cov != nullptr && cov[u] == 0) ||
                    (rules.transparent && src[u] == rules.transparentColor)) {
                    continue;
                }
                dst[u] = src[u];
                if (wantCover) {
                    out.cover[static_cast<std::size_t>(row + u)] = 1;
                }
            }
        }
    }
    return true;
}
