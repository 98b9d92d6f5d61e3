// Offsets proposed by blocks of detail: every picture's blocks are hashed, a few chosen by
// their hashes alone (the least in their neighbourhood), and blocks alike in two pictures vote
// for the offset that lays one on the other.
#include "joiner/offset_votes.h"

#include <algorithm>
#include <limits>

#include "core/parallel.h"

namespace {

using Index = std::int64_t;

constexpr Index kBlock = 16;           // side of a hashed block
constexpr Index kNeighbourhood = 16;   // a block is chosen when least in a square this wide
constexpr Index kMinBlockEdges = 24;   // blocks with fewer pixels on an edge choose nothing
constexpr std::size_t kMaxAlike = 12;  // blocks alike more often than this vote for nothing
constexpr std::int32_t kMinVotes = 2;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Mix(std::uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    v ^= v >> 33;
    return v;
}

struct Key {
    std::uint64_t hash;
    std::uint32_t picture;
    std::uint16_t x;
    std::uint16_t y;
};

// The chosen blocks of one picture.
std::vector<Key> ChooseBlocks(const PictureView& pic, std::uint32_t index) {
    const Index w = pic.width;
    const Index h = pic.height;
    if (w < kBlock || h < kBlock) {
        return {};
    }
    const Index nw = w - kBlock + 1;
    const Index nh = h - kBlock + 1;
    constexpr std::uint64_t kAcross = 0x9e3779b97f4a7c15ULL;
    constexpr std::uint64_t kDown = 0xbf58476d1ce4e5b9ULL;
    std::uint64_t acrossTop = 1;
    std::uint64_t downTop = 1;
    for (Index i = 0; i < kBlock; ++i) {
        acrossTop *= kAcross;
        downTop *= kDown;
    }
    const auto value = [&](Index i) {
        const std::uint64_t alpha = pic.cover == nullptr ? 255 : pic.cover[i];
        return Mix((std::uint64_t{pic.pixels[i]} | alpha << 24) + 1);
    };
    // Whether pixel i differs from its right or its lower neighbour.
    const auto edge = [&](Index x, Index y) {
        const Index i = y * w + x;
        return (x + 1 < w && (pic.pixels[i] != pic.pixels[i + 1] ||
                              (pic.cover != nullptr && pic.cover[i] != pic.cover[i + 1]))) ||
               (y + 1 < h && (pic.pixels[i] != pic.pixels[i + w] ||
                              (pic.cover != nullptr && pic.cover[i] != pic.cover[i + w])));
    };
    // Row hashes and counts of edge pixels over kBlock pixels, kept for the last kBlock rows.
    std::vector<std::uint64_t> rows(static_cast<std::size_t>(kBlock * nw));
    std::vector<std::uint8_t> rowEdges(static_cast<std::size_t>(kBlock * nw));
    std::vector<std::uint64_t> column(static_cast<std::size_t>(nw), 0);
    std::vector<std::int32_t> columnEdges(static_cast<std::size_t>(nw), 0);
    std::vector<std::uint8_t> edgeAt(static_cast<std::size_t>(w));
    std::vector<std::uint64_t> mixed(static_cast<std::size_t>(w));
    // A block is chosen when its hash is the least of a square of span x span blocks: the
    // least of each row's stretches of span is kept for the last span rows, and each new row
    // settles the squares that end on it.
    const Index span = std::min({kNeighbourhood, nw, nh});
    const Index mw = nw - span + 1;
    std::vector<std::uint64_t> hashRow(static_cast<std::size_t>(nw));
    std::vector<std::uint64_t> leastValue(static_cast<std::size_t>(span * mw));
    std::vector<std::int32_t> leastAt(static_cast<std::size_t>(span * mw));
    std::vector<bool> chosen(static_cast<std::size_t>(nw * nh), false);
    std::vector<Index> downRows(static_cast<std::size_t>(mw * span));
    std::vector<Index> downHead(static_cast<std::size_t>(mw), 0);
    std::vector<Index> downSize(static_cast<std::size_t>(mw), 0);
    std::vector<Key> keys;
    std::vector<Index> window(static_cast<std::size_t>(nw));
    for (Index y = 0; y < h; ++y) {
        std::uint64_t* row = rows.data() + (y % kBlock) * nw;
        std::uint8_t* rowEdge = rowEdges.data() + (y % kBlock) * nw;
        std::uint64_t run = 0;
        std::int32_t edges = 0;
        for (Index x = 0; x < w; ++x) {
            mixed[static_cast<std::size_t>(x)] = value(y * w + x);
        }
        for (Index x = 0; x < w; ++x) {
            run = run * kAcross + mixed[static_cast<std::size_t>(x)];
            edgeAt[static_cast<std::size_t>(x)] = edge(x, y) ? 1 : 0;
            edges += edgeAt[static_cast<std::size_t>(x)];
            if (x >= kBlock) {
                run -= mixed[static_cast<std::size_t>(x - kBlock)] * acrossTop;
                edges -= edgeAt[static_cast<std::size_t>(x - kBlock)];
            }
            if (x >= kBlock - 1) {
                const Index at = x - kBlock + 1;
                std::uint64_t& c = column[static_cast<std::size_t>(at)];
                std::int32_t& ce = columnEdges[static_cast<std::size_t>(at)];
                c = c * kDown + run;
                ce += edges;
                if (y >= kBlock) {
                    c -= row[at] * downTop;  // the row leaving, stored kBlock rows ago
                    ce -= rowEdge[at];
                }
                row[at] = run;
                rowEdge[at] = static_cast<std::uint8_t>(edges);
            }
        }
        if (y < kBlock - 1) {
            continue;
        }
        const Index top = y - kBlock + 1;
        for (Index x = 0; x < nw; ++x) {
            const bool detailed = columnEdges[static_cast<std::size_t>(x)] >= kMinBlockEdges;
            hashRow[static_cast<std::size_t>(x)] =
                detailed ? Mix(column[static_cast<std::size_t>(x)]) : kNone;
        }
        const std::size_t slot = static_cast<std::size_t>((top % span) * mw);
        // The least of each stretch of span along the row, kept in order in a plain array:
        // window[first, last) holds positions of rising hashes.
        Index first = 0, last = 0;
        for (Index x = 0; x < nw; ++x) {
            const std::uint64_t v = hashRow[static_cast<std::size_t>(x)];
            while (last > first && hashRow[static_cast<std::size_t>(window[last - 1])] >= v) {
                --last;
            }
            window[last++] = x;
            if (window[first] <= x - span) {
                ++first;
            }
            if (x >= span - 1) {
                const auto at = static_cast<std::size_t>(x - span + 1);
                leastValue[slot + at] = hashRow[static_cast<std::size_t>(window[first])];
                leastAt[slot + at] = static_cast<std::int32_t>(window[first]);
            }
        }
        for (Index x = 0; x < mw; ++x) {
            // The rows whose least could still be the least of a square, least first.
            Index* rowsOf = downRows.data() + x * span;
            Index& head = downHead[static_cast<std::size_t>(x)];
            Index& size = downSize[static_cast<std::size_t>(x)];
            const auto valueOf = [&](Index r) {
                return leastValue[static_cast<std::size_t>((r % span) * mw + x)];
            };
            if (size > 0 && rowsOf[head] <= top - span) {
                head = (head + 1) % span;
                --size;
            }
            const std::uint64_t v = valueOf(top);
            while (size > 0 && valueOf(rowsOf[(head + size - 1) % span]) >= v) {
                --size;
            }
            rowsOf[(head + size) % span] = top;
            ++size;
            if (top < span - 1) {
                continue;
            }
            const Index bestRow = rowsOf[head];
            const std::uint64_t best = valueOf(bestRow);
            if (best == kNone) {
                continue;
            }
            const Index bx = leastAt[static_cast<std::size_t>((bestRow % span) * mw + x)];
            const auto i = static_cast<std::size_t>(bestRow * nw + bx);
            if (!chosen[i]) {
                chosen[i] = true;
                keys.push_back({best, index, static_cast<std::uint16_t>(bx),
                                static_cast<std::uint16_t>(bestRow)});
            }
        }
    }
    return keys;
}

}  // namespace

std::vector<OffsetVote> VoteOffsets(const std::vector<PictureView>& pictures,
                                    std::size_t keepPerPair, int threads,
                                    std::vector<std::vector<MatchHit>>* repeats) {
    std::vector<std::vector<Key>> perPicture(pictures.size());
    RunTasks(pictures.size(), threads, [&](std::size_t i) {
        perPicture[i] = ChooseBlocks(pictures[i], static_cast<std::uint32_t>(i));
    });
    std::vector<Key> keys;
    for (std::vector<Key>& k : perPicture) {
        keys.insert(keys.end(), k.begin(), k.end());
        std::vector<Key>().swap(k);
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.hash < b.hash; });
    // One vote a word: the pair and the offset, so that counting them is sorting integers.
    const auto pack = [](std::uint32_t a, std::uint32_t b, std::int32_t dx, std::int32_t dy) {
        return std::uint64_t{a} << 48 | std::uint64_t{b} << 32 |
               std::uint64_t{static_cast<std::uint16_t>(dy + 32768)} << 16 |
               static_cast<std::uint16_t>(dx + 32768);
    };
    std::vector<std::uint64_t> votes;
    std::vector<OffsetVote> self;  // a == b: a shift within one picture
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j].hash == keys[i].hash) {
            ++j;
        }
        if (repeats != nullptr) {
            // Each block alike with the next few of its own picture: the nearest repeats.
            constexpr std::size_t kNext = 4;
            for (std::size_t p = i; p < j; ++p) {
                std::size_t seen = 0;
                for (std::size_t q = p + 1; q < j && seen < kNext; ++q) {
                    if (keys[q].picture != keys[p].picture) {
                        continue;
                    }
                    ++seen;
                    std::int32_t dx = std::int32_t{keys[q].x} - keys[p].x;
                    std::int32_t dy = std::int32_t{keys[q].y} - keys[p].y;
                    if (dy < 0 || (dy == 0 && dx < 0)) {
                        dx = -dx;
                        dy = -dy;
                    }
                    self.push_back({keys[p].picture, keys[p].picture, dx, dy, 1});
                }
            }
        }
        if (j - i <= kMaxAlike) {
            for (std::size_t p = i; p < j; ++p) {
                for (std::size_t q = p + 1; q < j; ++q) {
                    if (keys[p].picture == keys[q].picture) {
                        continue;
                    }
                    const Key& a = keys[p].picture < keys[q].picture ? keys[p] : keys[q];
                    const Key& b = keys[p].picture < keys[q].picture ? keys[q] : keys[p];
                    votes.push_back(pack(a.picture, b.picture, std::int32_t{a.x} - b.x,
                                         std::int32_t{a.y} - b.y));
                }
            }
        }
        i = j;
    }
    std::vector<Key>().swap(keys);
    if (repeats != nullptr) {
        repeats->assign(pictures.size(), {});
        const auto byPictureAndShift = [](const OffsetVote& u, const OffsetVote& v) {
            if (u.a != v.a)
                return u.a < v.a;
            if (u.dy != v.dy)
                return u.dy < v.dy;
            return u.dx < v.dx;
        };
        std::sort(self.begin(), self.end(), byPictureAndShift);
        std::vector<OffsetVote> shifts;
        for (const OffsetVote& v : self) {
            if (!shifts.empty() && shifts.back().a == v.a && shifts.back().dx == v.dx &&
                shifts.back().dy == v.dy) {
                ++shifts.back().votes;
            } else {
                shifts.push_back(v);
            }
        }
        std::stable_sort(shifts.begin(), shifts.end(),
                         [](const OffsetVote& u, const OffsetVote& v) {
                             return u.a != v.a ? u.a < v.a : u.votes > v.votes;
                         });
        for (const OffsetVote& v : shifts) {
            std::vector<MatchHit>& r = (*repeats)[v.a];
            if (v.votes >= kMinVotes && r.size() < 2 * keepPerPair) {
                r.push_back({v.dx, v.dy});
                r.push_back({-v.dx, -v.dy});
            }
        }
    }
    std::sort(votes.begin(), votes.end());
    // Counted a pair at a time: only each pair's strongest few are kept.
    std::vector<OffsetVote> best;
    std::vector<OffsetVote> pair;
    for (std::size_t i = 0; i < votes.size();) {
        const std::uint64_t pairBits = votes[i] >> 32;
        pair.clear();
        while (i < votes.size() && votes[i] >> 32 == pairBits) {
            std::size_t j = i;
            while (j < votes.size() && votes[j] == votes[i]) {
                ++j;
            }
            const std::uint64_t v = votes[i];
            if (j - i >= static_cast<std::size_t>(kMinVotes)) {
                pair.push_back({static_cast<std::size_t>(v >> 48),
                                static_cast<std::size_t>((v >> 32) & 0xFFFF),
                                static_cast<std::int32_t>(v & 0xFFFF) - 32768,
                                static_cast<std::int32_t>((v >> 16) & 0xFFFF) - 32768,
                                static_cast<std::int32_t>(j - i)});
            }
            i = j;
        }
        std::stable_sort(pair.begin(), pair.end(), [](const OffsetVote& u, const OffsetVote& v) {
            return u.votes > v.votes;
        });
        best.insert(best.end(), pair.begin(),
                    pair.begin() + static_cast<std::ptrdiff_t>(std::min(pair.size(), keepPerPair)));
    }
    return best;
}
