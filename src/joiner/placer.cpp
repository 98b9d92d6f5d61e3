// Placing pictures given in any order, one at a time.
//
// Searching every unplaced picture against the growing composite at every step would cost a
// whole search per picture per step, and searching every pair of pictures once costs the
// square of their number. Instead the pictures that share blocks of detail are paired first
// (neighbours.h), and only those pairs are searched, all at the same time, keeping each pair's
// strongest few hits; a picture with too little detail to be paired this way is searched
// against every other. A step then weighs, for each unplaced picture, the offsets its pairs
// propose onto the pictures already placed, takes the strongest clear one and confirms it
// against every covered pixel placed so far. Only when no proposal survives is a picture
// searched against the composite itself (placer_composite.cpp).
#include "placer.h"

#include <algorithm>
#include <atomic>

#include "core/parallel.h"

namespace placing {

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
    const int threads = Threads();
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
    const int threads = Threads();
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

PlacementResult Placer::Run() {
    maps_.resize(n_);
    RunTasks(n_, Threads(), [&](std::size_t i) {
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

}  // namespace placing

PlacementResult PlaceExactly(const std::vector<PictureView>& pictures,
                             const PlacementRules& rules) {
    if (pictures.empty()) {
        return {};
    }
    return placing::Placer(pictures, rules).Run();
}
