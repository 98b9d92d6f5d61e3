// Placing pictures given in any order, and drawing the placed pictures as one composite.
//
// Searching every unplaced picture against the growing composite at every step would cost a
// whole search per picture per step. Instead every pair of pictures is searched once, all
// pairs at the same time, keeping each pair's strongest few hits. A step then weighs, for each
// unplaced picture, the offsets its pairs propose onto the pictures already placed, takes the
// strongest clear one and confirms it against every covered pixel placed so far. Only when no
// proposal survives is a picture searched against the composite itself, which is also what
// joining in the order given does at every step.
#include "joiner/placement.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/composite.h"
#include "core/parallel.h"

namespace {

using Index = std::int64_t;

constexpr std::size_t kKeepPerPair = 4;
constexpr std::size_t kKeepCandidates = 5;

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

class Placer {
public:
    Placer(const std::vector<PictureView>& pictures, const PlacementRules& rules)
        : pics_(pictures),
          rules_(rules),
          wild_{rules.exclColor, rules.useExclColor},
          n_(pictures.size()) {}

    PlacementResult Run();

private:
    // The search of picture j against picture i (i < j): offsets of j relative to i.
    const HitRanking& Pair(std::size_t i, std::size_t j) const { return pairs_[i * n_ + j]; }
    void SearchPairs();
    std::size_t FirstPicture() const;
    bool PlaceFromPairs();
    bool PlaceFromComposite();
    // Whether p agrees with every placed picture at pos; sets evidence against them all.
    bool Confirm(std::size_t p, Position pos, Index& evidence) const;
    void Place(std::size_t p, Position pos, Index evidence, Index runnerUp);
    SearchInput WithRanges(SearchInput in, std::size_t one, std::size_t two) const;

    const std::vector<PictureView>& pics_;
    const PlacementRules& rules_;
    const WildRule wild_;
    const std::size_t n_;
    std::vector<DetailMap> maps_;
    std::vector<HitRanking> pairs_;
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

void Placer::SearchPairs() {
    pairs_.assign(n_ * n_, HitRanking());
    std::vector<std::pair<std::size_t, std::size_t>> todo;
    for (std::size_t i = 0; i < n_; ++i) {
        for (std::size_t j = i + 1; j < n_; ++j) {
            todo.emplace_back(i, j);
        }
    }
    const int threads = rules_.scan.threads > 0 ? rules_.scan.threads : UsableThreads();
    // Many pairs: one thread each. Few pairs: each search spreads over the threads itself.
    ScanOptions one = rules_.scan;
    one.threads = todo.size() >= static_cast<std::size_t>(threads) / 2 ? 1 : rules_.scan.threads;
    const int pairThreads = one.threads == 1 ? threads : 1;
    std::atomic<std::size_t> done{0};
    RunTasks(todo.size(), pairThreads, [&](std::size_t k) {
        const auto [i, j] = todo[k];
        const SearchInput in = WithRanges(PairInput(pics_[i], pics_[j], rules_), i, j);
        pairs_[i * n_ + j] = RankHits(in, maps_[i], maps_[j], kKeepPerPair, one);
        if (rules_.progress) {
            rules_.progress(++done, todo.size());
        }
    });
}

std::size_t Placer::FirstPicture() const {
    // The picture with the strongest certain join of all pairs, so that the first step is the
    // surest one; the first given when no pair is certain.
    std::size_t first = 0;
    Index strongest = -1;
    for (std::size_t i = 0; i < n_; ++i) {
        for (std::size_t j = i + 1; j < n_; ++j) {
            const HitRanking& r = Pair(i, j);
            if (Judge(r) == Verdict::Certain && r.best[0].evidence > strongest) {
                strongest = r.best[0].evidence;
                first = i;
            }
        }
    }
    return first;
}

void Placer::Place(std::size_t p, Position pos, Index evidence, Index runnerUp) {
    isPlaced_[p] = true;
    where_[p] = pos;
    result_.placed.push_back({p, pos.x, pos.y, evidence, runnerUp});
}

bool Placer::Confirm(std::size_t p, Position pos, Index& evidence) const {
    const PictureView& pic = pics_[p];
    const Index w = pic.width;
    const Index h = pic.height;
    std::vector<std::uint8_t> covered(static_cast<std::size_t>(w * h), 0);
    // The compared rectangle: the picture cut to the bounding box of those placed.
    Index bx0 = std::numeric_limits<Index>::max(), by0 = bx0;
    Index bx1 = std::numeric_limits<Index>::min(), by1 = bx1;
    for (const Placement& q : result_.placed) {
        const PictureView& other = pics_[q.piece];
        bx0 = std::min(bx0, q.x);
        by0 = std::min(by0, q.y);
        bx1 = std::max(bx1, q.x + other.width);
        by1 = std::max(by1, q.y + other.height);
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
    const Index cu0 = std::max<Index>(0, bx0 - pos.x), cu1 = std::min(w, bx1 - pos.x);
    const Index cv0 = std::max<Index>(0, by0 - pos.y), cv1 = std::min(h, by1 - pos.y);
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
        for (const Placement& q : result_.placed) {
            const std::size_t i = std::min(q.piece, p);
            const std::size_t j = std::max(q.piece, p);
            const HitRanking& r = Pair(i, j);
            const Index sign = q.piece == i ? 1 : -1;
            for (const RankedHit& h : r.best) {
                weight[{q.x + sign * h.hit.x, q.y + sign * h.hit.y}] += h.evidence;
            }
            unlisted = std::max(unlisted, r.dropped);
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

bool Placer::PlaceFromComposite() {
    // The composite of those placed as the search sees it: each pixel from the first placed
    // picture that compares it, covered where any does.
    Index x0 = std::numeric_limits<Index>::max(), y0 = x0;
    Index x1 = std::numeric_limits<Index>::min(), y1 = x1;
    for (const Placement& q : result_.placed) {
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x + pics_[q.piece].width);
        y1 = std::max(y1, q.y + pics_[q.piece].height);
    }
    const Index cw = x1 - x0;
    const Index ch = y1 - y0;
    const bool single = result_.placed.size() == 1;
    std::vector<COLORREF> pixels;
    std::vector<std::uint8_t> cover;
    PictureView composite = pics_[result_.placed[0].piece];
    if (!single) {
        if (cw > kMaxCompositeSide || ch > kMaxCompositeSide || cw * ch > kMaxCompositePixels) {
            throw std::length_error("the pictures placed so far span " + std::to_string(cw) +
                                    " x " + std::to_string(ch) +
                                    " pixels, more than a composite can hold");
        }
        pixels.assign(static_cast<std::size_t>(cw * ch), 0);
        cover.assign(pixels.size(), 0);
        for (auto it = result_.placed.rbegin(); it != result_.placed.rend(); ++it) {
            const PictureView& q = pics_[it->piece];
            for (Index v = 0; v < q.height; ++v) {
                const Index out = (it->y - y0 + v) * cw + (it->x - x0);
                for (Index u = 0; u < q.width; ++u) {
                    const Index i = v * q.width + u;
                    if (q.cover == nullptr || q.cover[i] != 0) {
                        const bool real = wild_.Compared(q.Pixels(), i);
                        if (real || cover[out + u] == 0) {
                            pixels[out + u] = q.pixels[i];
                            cover[out + u] = real ? 2 : 1;
                        }
                    }
                }
            }
        }
        composite = {pixels.data(), static_cast<std::int32_t>(cw), static_cast<std::int32_t>(ch),
                     cover.data()};
    }
    const std::size_t anchor = result_.placed[0].piece;
    std::optional<DetailMap> compositeMap;
    if (!single) {
        compositeMap.emplace(composite, rules_.useExclColor, rules_.exclColor);
    }
    const DetailMap& map1 = single ? maps_[anchor] : *compositeMap;

    struct Outcome {
        HitRanking ranking;
        Verdict verdict = Verdict::NoHit;
    };
    std::vector<Outcome> outcomes(n_);
    std::size_t chosen = n_;
    for (std::size_t p = 0; p < n_; ++p) {
        if (isPlaced_[p] || (rules_.inOrder && p != result_.placed.size())) {
            continue;
        }
        Outcome& o = outcomes[p];
        if (single && !rules_.inOrder && !pairs_.empty()) {
            // Onto one picture the composite is that picture: its pair was searched already.
            const HitRanking& r = Pair(std::min(anchor, p), std::max(anchor, p));
            o.ranking = r;
            if (anchor > p) {
                for (RankedHit& h : o.ranking.best) {
                    h.hit = {-h.hit.x, -h.hit.y};
                }
            }
        } else {
            const SearchInput in = WithRanges(PairInput(composite, pics_[p], rules_), anchor, p);
            o.ranking = RankHits(in, map1, maps_[p], kKeepCandidates, rules_.scan);
        }
        o.verdict = Judge(o.ranking);
        if (o.verdict == Verdict::Certain &&
            (chosen == n_ ||
             o.ranking.best[0].evidence > outcomes[chosen].ranking.best[0].evidence)) {
            chosen = p;
        }
    }
    const Index originX = single ? where_[anchor].x : x0;
    const Index originY = single ? where_[anchor].y : y0;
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
    if (!rules_.inOrder) {
        SearchPairs();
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
    Index x0 = std::numeric_limits<Index>::max(), y0 = x0;
    Index x1 = std::numeric_limits<Index>::min(), y1 = x1;
    for (const Placement& q : placed) {
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x + pictures[q.piece].width);
        y1 = std::max(y1, q.y + pictures[q.piece].height);
    }
    if (placed.empty()) {
        width = height = 0;
        return false;
    }
    width = x1 - x0 + 2 * Index{margin};
    height = y1 - y0 + 2 * Index{margin};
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
    Index x0 = std::numeric_limits<Index>::max(), y0 = x0;
    for (const Placement& q : placed) {
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
    }
    out.width = static_cast<std::int32_t>(W);
    out.height = static_cast<std::int32_t>(H);
    out.originX = rules.margin - x0;
    out.originY = rules.margin - y0;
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
