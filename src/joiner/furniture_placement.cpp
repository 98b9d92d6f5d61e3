// Placing captures joined in spite of changing furniture: the offsets come from blocks of
// detail that the pictures share, each is weighed against every picture placed so far, and a
// picture joins at the one that is acceptable and clearly stronger than the others proposed.
#include "furniture_placement.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/parallel.h"
#include "joiner/furniture.h"
#include "offset_votes.h"
#include "search_input.h"

namespace {

using Index = std::int64_t;

constexpr std::size_t kKeepPerPair = 4;
constexpr std::size_t kWeighedPerPicture = 5;
// The deepest shade an edge casts, in lines.
constexpr Index kMaxShade = 16;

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

// Lines of q, lying at p + (dx, dy), that disagree with p: q's columns [u0, u1) and rows
// [v0, v1) lie over p.
struct ShadeProbe {
    const PictureView& p;
    const PictureView& q;
    Index dx, dy;
    WildRule wild;
    Index u0, u1, v0, v1;

    ShadeProbe(const PictureView& pp, const PictureView& qq, Index x, Index y, WildRule w)
        : p(pp),
          q(qq),
          dx(x),
          dy(y),
          wild(w),
          u0(std::max<Index>(0, -x)),
          u1(std::min<Index>(qq.width, pp.width - x)),
          v0(std::max<Index>(0, -y)),
          v1(std::min<Index>(qq.height, pp.height - y)) {}

    bool Empty() const { return u0 >= u1 || v0 >= v1; }

    // Whether much of q's line disagrees with p; a row when across.
    bool MostlyDiffers(bool across, Index line) const {
        Index differing = 0, count = 0;
        const Index from = across ? u0 : v0, to = across ? u1 : v1;
        for (Index k = from; k < to; ++k) {
            const Index u = across ? k : line, v = across ? line : k;
            const Index j = v * q.width + u;
            const Index i = (v + dy) * p.width + (u + dx);
            if (wild.Compared(p.Pixels(), i) && wild.Compared(q.Pixels(), j)) {
                ++count;
                differing += p.pixels[i] != q.pixels[j];
            }
        }
        return count > 0 && differing * 4 > count;
    }

    // How many lines from first on, step by step, mostly differ: 0 when kMaxShade do or more.
    std::int32_t Depth(bool across, Index first, Index step, Index limit) const {
        Index n = 0;
        while (n < kMaxShade && n < limit && MostlyDiffers(across, first + n * step)) {
            ++n;
        }
        return static_cast<std::int32_t>(n < kMaxShade ? n : 0);
    }

    // Grows into by the edges of q that lie inside the overlap and are shaded there: both
    // pictures have the same shade, and the one further in shows it over content the other
    // shows clear.
    void AddShade(FrameBands& into) const {
        if (Empty()) {
            return;
        }
        if (dy > 0) {
            into.top = std::max(into.top, Depth(true, 0, 1, v1));
        }
        if (dy < 0) {
            into.bottom = std::max(into.bottom, Depth(true, q.height - 1, -1, v1 - v0));
        }
        if (dx > 0) {
            into.left = std::max(into.left, Depth(false, 0, 1, u1));
        }
        if (dx < 0) {
            into.right = std::max(into.right, Depth(false, q.width - 1, -1, u1 - u0));
        }
    }
};

// The offsets that blocks shared with other pictures propose for a picture, with the votes
// behind each.
using Proposed = std::pair<std::int32_t, MatchHit>;

// Places the pictures one at a time, each at an offset proposed onto those placed so far.
class FurniturePlacer {
public:
    FurniturePlacer(const std::vector<PictureView>& pictures, const PlacementRules& rules,
                    const Proposals& proposals);
    PlacementResult Run();

private:
    // The offsets proposed for p onto the pictures placed, most votes first.
    std::vector<Proposed> ProposedFor(std::size_t p) const;
    // Joins the first picture of order whose strongest offset is acceptable and clearly
    // stronger than its rivals; false when none is.
    bool JoinOne(const std::vector<std::pair<std::int32_t, std::size_t>>& order,
                 const std::vector<std::vector<Proposed>>& proposed);
    // Weighs at once the strongest offsets proposed for p and, where p repeats itself, those a
    // period from the strongest: rivals it must beat. Keeps them in tried_[p], acceptable and
    // then the strongest first.
    void WeighOffsets(std::size_t p, const std::vector<Proposed>& proposed);
    void Place(std::size_t p, MatchHit pos, const Agreement& a, Index runnerUp);
    // Lists every picture left as refused, with the offsets it was tried at.
    void RefuseRest();

    const std::vector<PictureView>& pictures_;
    const PlacementRules& rules_;
    const Proposals& proposals_;
    const std::size_t n_;
    const int threads_;
    std::vector<std::vector<Link>> links_;  // of each picture
    std::size_t first_ = 0;
    std::vector<bool> isPlaced_;
    std::vector<MatchHit> where_;
    std::vector<PlacedView> under_;
    std::vector<std::vector<Weighed>> tried_;
    PlacementResult result_;
};

FurniturePlacer::FurniturePlacer(const std::vector<PictureView>& pictures,
                                 const PlacementRules& rules, const Proposals& proposals)
    : pictures_(pictures),
      rules_(rules),
      proposals_(proposals),
      n_(pictures.size()),
      threads_(PlacementThreads(rules)),
      links_(n_),
      isPlaced_(n_, false),
      where_(n_, MatchHit{0, 0}),
      tried_(n_) {
    // The first placed is the picture with the pair of most votes.
    std::int32_t strongest = 0;
    for (const OffsetVote& v : proposals.votes) {
        links_[v.a].push_back({v.b, v.dx, v.dy, v.votes});
        links_[v.b].push_back({v.a, -Index{v.dx}, -Index{v.dy}, v.votes});
        if (v.votes > strongest) {
            strongest = v.votes;
            first_ = v.a;
        }
    }
}

PlacementResult FurniturePlacer::Run() {
    Place(first_, {0, 0}, Agreement(), 0);
    while (result_.placed.size() < n_) {
        // The offsets proposed for each picture left, the pictures with the most votes first.
        std::vector<std::pair<std::int32_t, std::size_t>> order;
        std::vector<std::vector<Proposed>> proposed(n_);
        for (std::size_t p = 0; p < n_; ++p) {
            if (!isPlaced_[p]) {
                proposed[p] = ProposedFor(p);
                if (!proposed[p].empty()) {
                    order.push_back({proposed[p][0].first, p});
                }
            }
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        if (!JoinOne(order, proposed)) {
            RefuseRest();
            break;
        }
    }
    return std::move(result_);
}

std::vector<Proposed> FurniturePlacer::ProposedFor(std::size_t p) const {
    std::map<std::pair<Index, Index>, std::int32_t> weight;
    for (const Link& link : links_[p]) {
        if (isPlaced_[link.other]) {
            weight[{where_[link.other].y - link.dy, where_[link.other].x - link.dx}] += link.votes;
        }
    }
    std::vector<Proposed> proposed;
    for (const auto& [pos, w] : weight) {
        proposed.push_back(
            {w, {static_cast<std::int32_t>(pos.second), static_cast<std::int32_t>(pos.first)}});
    }
    std::stable_sort(proposed.begin(), proposed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return proposed;
}

bool FurniturePlacer::JoinOne(const std::vector<std::pair<std::int32_t, std::size_t>>& order,
                              const std::vector<std::vector<Proposed>>& proposed) {
    for (const auto& [strength, p] : order) {
        WeighOffsets(p, proposed[p]);
        const std::vector<Weighed>& weighed = tried_[p];
        if (!weighed[0].agreement.acceptable) {
            continue;
        }
        // A rival need not be acceptable to explain the pictures nearly as well: any that
        // disagrees no more than furniture might counts with its evidence.
        Index runnerUp = 0;
        for (std::size_t k = 1; k < weighed.size(); ++k) {
            if (!weighed[k].agreement.stopped) {
                runnerUp = std::max(runnerUp, weighed[k].agreement.evidence);
            }
        }
        if (ClearlyStronger(weighed[0].agreement.evidence, runnerUp)) {
            Place(p, weighed[0].pos, weighed[0].agreement, runnerUp);
            return true;
        }
    }
    return false;
}

void FurniturePlacer::WeighOffsets(std::size_t p, const std::vector<Proposed>& proposed) {
    std::vector<Weighed>& weighed = tried_[p];
    weighed.clear();
    for (std::size_t k = 0; k < proposed.size() && k < kWeighedPerPicture; ++k) {
        weighed.push_back({proposed[k].second, Agreement()});
    }
    const MatchHit strongestPos = weighed[0].pos;
    for (const MatchHit& s : proposals_.repeats[p]) {
        const MatchHit pos{strongestPos.x + s.x, strongestPos.y + s.y};
        if (std::none_of(weighed.begin(), weighed.end(),
                         [&](const Weighed& w) { return w.pos.x == pos.x && w.pos.y == pos.y; })) {
            weighed.push_back({pos, Agreement()});
        }
    }
    const auto& picture = pictures_[p];
    RunTasks(weighed.size(), threads_, [&](std::size_t k) {
        weighed[k].agreement = CompareOnto(picture, weighed[k].pos.x, weighed[k].pos.y, under_,
                                           rules_.useExclColor, rules_.exclColor);
    });
    std::stable_sort(weighed.begin(), weighed.end(), [](const Weighed& a, const Weighed& b) {
        if (a.agreement.acceptable != b.agreement.acceptable) {
            return a.agreement.acceptable;
        }
        return a.agreement.evidence > b.agreement.evidence;
    });
}

void FurniturePlacer::Place(std::size_t p, MatchHit pos, const Agreement& a, Index runnerUp) {
    isPlaced_[p] = true;
    where_[p] = pos;
    under_.push_back({&pictures_[p], pos.x, pos.y});
    result_.placed.push_back({p, pos.x, pos.y, a.evidence, runnerUp, a.disagree});
}

void FurniturePlacer::RefuseRest() {
    for (std::size_t p = 0; p < n_; ++p) {
        if (isPlaced_[p]) {
            continue;
        }
        PlacementFailure f;
        f.piece = p;
        bool acceptable = false;
        for (const Weighed& w : tried_[p]) {
            acceptable = acceptable || w.agreement.acceptable;
            if (!w.agreement.stopped) {
                f.candidates.push_back({w.pos, w.agreement.evidence});
            }
        }
        std::stable_sort(
            f.candidates.begin(), f.candidates.end(),
            [](const RankedHit& a, const RankedHit& b) { return a.evidence > b.evidence; });
        if (f.candidates.size() > kWeighedPerPicture) {
            f.candidates.resize(kWeighedPerPicture);
        }
        f.verdict = acceptable ? Verdict::Ambiguous : Verdict::NoHit;
        if (f.candidates.size() > 1) {
            f.runnerUp = f.candidates[1].evidence;
        }
        if (!tried_[p].empty()) {
            f.best = tried_[p][0].pos;
            f.disagree = tried_[p][0].agreement.disagree;
        }
        result_.failures.push_back(std::move(f));
    }
}

}  // namespace

Proposals ProposeOffsets(const std::vector<PictureView>& pictures, const PlacementRules& rules) {
    Proposals p;
    p.votes = VoteOffsets(pictures, kKeepPerPair, PlacementThreads(rules), &p.repeats);
    return p;
}

FrameBands ShadedEdges(const std::vector<PictureView>& pictures,
                       const std::vector<OffsetVote>& votes, const PlacementRules& rules) {
    // The strongest few proposals of distinct pictures; a capture taken twice shows no edge
    // inside the overlap, and a capture at the very top of a page may cast no shade there.
    constexpr std::size_t kLooked = 4;
    std::vector<const OffsetVote*> strongest;
    for (const OffsetVote& v : votes) {
        if (v.dx != 0 || v.dy != 0) {
            strongest.push_back(&v);
        }
    }
    std::stable_sort(strongest.begin(), strongest.end(),
                     [](const OffsetVote* a, const OffsetVote* b) { return a->votes > b->votes; });
    strongest.resize(std::min(strongest.size(), kLooked));
    FrameBands shade;
    const WildRule wild = WildOf(rules);
    for (const OffsetVote* v : strongest) {
        const PictureView& a = pictures[v->a];
        const PictureView& b = pictures[v->b];
        ShadeProbe(a, b, v->dx, v->dy, wild).AddShade(shade);
        ShadeProbe(b, a, -Index{v->dx}, -Index{v->dy}, wild).AddShade(shade);
    }
    return shade;
}

PlacementResult PlaceAroundFurniture(const std::vector<PictureView>& pictures,
                                     const PlacementRules& rules, const Proposals& proposals) {
    if (pictures.empty()) {
        return {};
    }
    return FurniturePlacer(pictures, rules, proposals).Run();
}
