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

Proposals ProposeOffsets(const std::vector<PictureView>& pictures, const PlacementRules& rules) {
    const int threads = rules.scan.threads > 0 ? rules.scan.threads : UsableThreads();
    Proposals p;
    p.votes = VoteOffsets(pictures, kKeepPerPair, threads, &p.repeats);
    return p;
}

FrameBands ShadedEdges(const std::vector<PictureView>& pictures,
                       const std::vector<OffsetVote>& votes, const PlacementRules& rules) {
    constexpr Index kMaxShade = 16;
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
    const auto compared = [&](const PictureView& p, Index i) {
        return (p.cover == nullptr || p.cover[i] != 0) &&
               (!rules.useExclColor || p.pixels[i] != rules.exclColor);
    };
    // The edges of q, lying at p + (dx, dy), that lie inside the overlap: both pictures have
    // the same shade, and the one further in shows it over content the other shows clear.
    const auto shaded = [&](const PictureView& p, const PictureView& q, Index dx, Index dy,
                            FrameBands& into) {
        const Index u0 = std::max<Index>(0, -dx), u1 = std::min<Index>(q.width, p.width - dx);
        const Index v0 = std::max<Index>(0, -dy), v1 = std::min<Index>(q.height, p.height - dy);
        if (u0 >= u1 || v0 >= v1) {
            return;
        }
        // Whether much of q's line disagrees with p; a row when across.
        const auto mostlyDiffers = [&](bool across, Index line) {
            Index differing = 0, count = 0;
            const Index from = across ? u0 : v0, to = across ? u1 : v1;
            for (Index k = from; k < to; ++k) {
                const Index u = across ? k : line, v = across ? line : k;
                const Index j = v * q.width + u;
                const Index i = (v + dy) * p.width + (u + dx);
                if (compared(p, i) && compared(q, j)) {
                    ++count;
                    differing += p.pixels[i] != q.pixels[j];
                }
            }
            return count > 0 && differing * 4 > count;
        };
        const auto depth = [&](bool across, Index first, Index step, Index limit) {
            Index n = 0;
            while (n < kMaxShade && n < limit && mostlyDiffers(across, first + n * step)) {
                ++n;
            }
            return static_cast<std::int32_t>(n < kMaxShade ? n : 0);
        };
        if (dy > 0) {
            into.top = std::max(into.top, depth(true, 0, 1, v1));
        }
        if (dy < 0) {
            into.bottom = std::max(into.bottom, depth(true, q.height - 1, -1, v1 - v0));
        }
        if (dx > 0) {
            into.left = std::max(into.left, depth(false, 0, 1, u1));
        }
        if (dx < 0) {
            into.right = std::max(into.right, depth(false, q.width - 1, -1, u1 - u0));
        }
    };
    for (const OffsetVote* v : strongest) {
        const PictureView& a = pictures[v->a];
        const PictureView& b = pictures[v->b];
        shaded(a, b, v->dx, v->dy, shade);
        shaded(b, a, -Index{v->dx}, -Index{v->dy}, shade);
    }
    return shade;
}

PlacementResult PlaceAroundFurniture(const std::vector<PictureView>& pictures,
                                     const PlacementRules& rules, const Proposals& proposals) {
    const std::vector<OffsetVote>& votes = proposals.votes;
    PlacementResult result;
    const std::size_t n = pictures.size();
    if (n == 0) {
        return result;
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
    const int threads = rules.scan.threads > 0 ? rules.scan.threads : UsableThreads();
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
            // The offsets proposed and, where the picture repeats itself, those a period from
            // the strongest: rivals it must beat. Weighed at the same time.
            std::vector<Weighed>& weighed = tried[p];
            weighed.clear();
            for (std::size_t k = 0; k < proposed[p].size() && k < kWeighedPerPicture; ++k) {
                weighed.push_back({proposed[p][k].second, Agreement()});
            }
            const MatchHit strongestPos = weighed[0].pos;
            for (const MatchHit& s : proposals.repeats[p]) {
                const MatchHit pos{strongestPos.x + s.x, strongestPos.y + s.y};
                if (std::none_of(weighed.begin(), weighed.end(), [&](const Weighed& w) {
                        return w.pos.x == pos.x && w.pos.y == pos.y;
                    })) {
                    weighed.push_back({pos, Agreement()});
                }
            }
            const auto& picture = pictures[p];
            RunTasks(weighed.size(), threads, [&](std::size_t k) {
                weighed[k].agreement = CompareOnto(picture, weighed[k].pos.x, weighed[k].pos.y,
                                                   under, rules.useExclColor, rules.exclColor);
            });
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
            // A rival need not be acceptable to explain the pictures nearly as well: any that
            // disagrees no more than furniture might counts with its evidence.
            Index runnerUp = 0;
            for (std::size_t k = 1; k < weighed.size(); ++k) {
                if (!weighed[k].agreement.stopped) {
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
            bool acceptable = false;
            for (const Weighed& w : tried[p]) {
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
