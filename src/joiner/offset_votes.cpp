// Offsets proposed by blocks of detail: every picture's blocks are hashed, a few chosen by
// their hashes alone (the least in their neighbourhood), and blocks alike in two pictures vote
// for the offset that lays one on the other.
#include "offset_votes.h"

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

// Chooses the blocks of one picture, a row of blocks at a time. Each block's hash is rolled
// from row hashes over kBlock pixels, themselves rolled along the row; a block is chosen when
// its hash is the least of a square of span x span blocks: the least of each row's stretches
// of span is kept for the last span rows, and each new row settles the squares that end on it.
class BlockChooser {
public:
    BlockChooser(const PictureView& pic, std::uint32_t index)
        : pic_(pic),
          index_(index),
          w_(pic.width),
          h_(pic.height),
          nw_(w_ - kBlock + 1),
          nh_(h_ - kBlock + 1),
          span_(std::min({kNeighbourhood, nw_, nh_})),
          mw_(nw_ - span_ + 1),
          rows_(Size(kBlock * nw_)),
          rowEdges_(Size(kBlock * nw_)),
          column_(Size(nw_), 0),
          columnEdges_(Size(nw_), 0),
          edgeAt_(Size(w_)),
          mixed_(Size(w_)),
          hashRow_(Size(nw_)),
          window_(Size(nw_)),
          leastValue_(Size(span_ * mw_)),
          leastAt_(Size(span_ * mw_)),
          chosen_(Size(nw_ * nh_), false),
          downRows_(Size(mw_ * span_)),
          downValues_(Size(mw_ * span_)),
          downAt_(Size(mw_ * span_)),
          downHead_(Size(mw_), 0),
          downSize_(Size(mw_), 0) {
        for (Index i = 0; i < kBlock; ++i) {
            acrossTop_ *= kAcross;
            downTop_ *= kDown;
        }
    }

    std::vector<Key> Run() {
        for (Index y = 0; y < h_; ++y) {
            RollRow(y);
            if (y >= kBlock - 1) {
                const Index top = y - kBlock + 1;
                HashBlocks();
                LeastAlongRow(top);
                ChooseSquaresEndingAt(top);
            }
        }
        return std::move(keys_);
    }

private:
    static constexpr std::uint64_t kAcross = 0x9e3779b97f4a7c15ULL;
    static constexpr std::uint64_t kDown = 0xbf58476d1ce4e5b9ULL;

    static std::size_t Size(Index n) { return static_cast<std::size_t>(n); }

    // The methods below copy the members they use into locals first: a store through a byte
    // or an index could otherwise alias them, and make the compiler load them again each time.

    // Adds row y to the hashes and edge counts of the columns of kBlock rows ending on it, and
    // keeps its own stretches' for when it leaves them, kBlock rows on.
    void RollRow(Index y) {
        const Index w = w_, h = h_, nw = nw_;
        const COLORREF* px = pic_.pixels;
        const std::uint8_t* cover = pic_.cover;
        const std::uint64_t acrossTop = acrossTop_, downTop = downTop_;
        std::uint64_t* row = rows_.data() + (y % kBlock) * nw;
        std::uint8_t* rowEdge = rowEdges_.data() + (y % kBlock) * nw;
        std::uint64_t* mixed = mixed_.data();
        std::uint8_t* edgeAt = edgeAt_.data();
        std::uint64_t* column = column_.data();
        std::int32_t* columnEdges = columnEdges_.data();
        for (Index x = 0; x < w; ++x) {
            const Index i = y * w + x;
            const std::uint64_t alpha = cover == nullptr ? 255 : cover[i];
            mixed[x] = Mix((std::uint64_t{px[i]} | alpha << 24) + 1);
        }
        std::uint64_t run = 0;
        std::int32_t edges = 0;
        for (Index x = 0; x < w; ++x) {
            run = run * kAcross + mixed[x];
            // Whether the pixel differs from its right or its lower neighbour.
            const Index i = y * w + x;
            const bool edge =
                (x + 1 < w &&
                 (px[i] != px[i + 1] || (cover != nullptr && cover[i] != cover[i + 1]))) ||
                (y + 1 < h &&
                 (px[i] != px[i + w] || (cover != nullptr && cover[i] != cover[i + w])));
            edgeAt[x] = edge ? 1 : 0;
            edges += edgeAt[x];
            if (x >= kBlock) {
                run -= mixed[x - kBlock] * acrossTop;
                edges -= edgeAt[x - kBlock];
            }
            if (x >= kBlock - 1) {
                const Index at = x - kBlock + 1;
                std::uint64_t& c = column[at];
                std::int32_t& ce = columnEdges[at];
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
    }

    // The hashes of the row of blocks the columns now hold; kNone for a block of little detail.
    void HashBlocks() {
        const Index nw = nw_;
        const std::uint64_t* column = column_.data();
        const std::int32_t* columnEdges = columnEdges_.data();
        std::uint64_t* hashRow = hashRow_.data();
        for (Index x = 0; x < nw; ++x) {
            hashRow[x] = columnEdges[x] >= kMinBlockEdges ? Mix(column[x]) : kNone;
        }
    }

    // The least of each stretch of span along the row of blocks at top, and where it lies,
    // kept in order in a plain array: window[first, last) holds positions of rising hashes.
    void LeastAlongRow(Index top) {
        const Index nw = nw_, span = span_;
        const std::uint64_t* hashRow = hashRow_.data();
        Index* window = window_.data();
        std::uint64_t* leastValue = leastValue_.data() + (top % span) * mw_;
        std::int32_t* leastAt = leastAt_.data() + (top % span) * mw_;
        Index first = 0, last = 0;
        for (Index x = 0; x < nw; ++x) {
            const std::uint64_t v = hashRow[x];
            while (last > first && hashRow[window[last - 1]] >= v) {
                --last;
            }
            window[last++] = x;
            if (window[first] <= x - span) {
                ++first;
            }
            if (x >= span - 1) {
                leastValue[x - span + 1] = hashRow[window[first]];
                leastAt[x - span + 1] = static_cast<std::int32_t>(window[first]);
            }
        }
    }

    // Chooses the least block of each square whose last row of blocks is top. Each column of
    // squares keeps, as a ring of span, the rows whose least could still be the least of a
    // square, least first, with that least and where it lies.
    void ChooseSquaresEndingAt(Index top) {
        const Index mw = mw_, nw = nw_, span = span_;
        const std::uint64_t* leastValue = leastValue_.data() + (top % span) * mw;
        const std::int32_t* leastAt = leastAt_.data() + (top % span) * mw;
        const auto wrap = [span](Index slot) { return slot >= span ? slot - span : slot; };
        for (Index x = 0; x < mw; ++x) {
            Index* rowsOf = downRows_.data() + x * span;
            std::uint64_t* valuesOf = downValues_.data() + x * span;
            std::int32_t* atOf = downAt_.data() + x * span;
            Index head = downHead_[Size(x)];
            Index size = downSize_[Size(x)];
            if (size > 0 && rowsOf[head] <= top - span) {
                head = wrap(head + 1);
                --size;
            }
            const std::uint64_t v = leastValue[x];
            while (size > 0 && valuesOf[wrap(head + size - 1)] >= v) {
                --size;
            }
            const Index slot = wrap(head + size);
            rowsOf[slot] = top;
            valuesOf[slot] = v;
            atOf[slot] = leastAt[x];
            ++size;
            downHead_[Size(x)] = head;
            downSize_[Size(x)] = size;
            if (top < span - 1) {
                continue;
            }
            const Index bestRow = rowsOf[head];
            const std::uint64_t best = valuesOf[head];
            if (best == kNone) {
                continue;
            }
            const Index bx = atOf[head];
            const auto i = Size(bestRow * nw + bx);
            if (!chosen_[i]) {
                chosen_[i] = true;
                keys_.push_back({best, index_, static_cast<std::uint16_t>(bx),
                                 static_cast<std::uint16_t>(bestRow)});
            }
        }
    }

    const PictureView& pic_;
    const std::uint32_t index_;
    const Index w_, h_;
    const Index nw_, nh_;  // blocks along a row and down a column
    const Index span_;     // side, in blocks, of the squares a block is the least of
    const Index mw_;       // squares along a row
    std::uint64_t acrossTop_ = 1;
    std::uint64_t downTop_ = 1;
    // Row hashes and counts of edge pixels over kBlock pixels, kept for the last kBlock rows.
    std::vector<std::uint64_t> rows_;
    std::vector<std::uint8_t> rowEdges_;
    std::vector<std::uint64_t> column_;
    std::vector<std::int32_t> columnEdges_;
    std::vector<std::uint8_t> edgeAt_;
    std::vector<std::uint64_t> mixed_;
    std::vector<std::uint64_t> hashRow_;
    std::vector<Index> window_;
    std::vector<std::uint64_t> leastValue_;
    std::vector<std::int32_t> leastAt_;
    std::vector<bool> chosen_;
    std::vector<Index> downRows_;
    std::vector<std::uint64_t> downValues_;
    std::vector<std::int32_t> downAt_;
    std::vector<Index> downHead_;
    std::vector<Index> downSize_;
    std::vector<Key> keys_;
};

// The chosen blocks of one picture.
std::vector<Key> ChooseBlocks(const PictureView& pic, std::uint32_t index) {
    if (pic.width < kBlock || pic.height < kBlock) {
        return {};
    }
    return BlockChooser(pic, index).Run();
}

// The chosen blocks of every picture, ordered by hash.
std::vector<Key> SortedKeys(const std::vector<PictureView>& pictures, int threads) {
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
    return keys;
}

// One vote a word: the pair and the offset, so that counting them is sorting integers.
std::uint64_t PackVote(std::uint32_t a, std::uint32_t b, std::int32_t dx, std::int32_t dy) {
    return std::uint64_t{a} << 48 | std::uint64_t{b} << 32 |
           std::uint64_t{static_cast<std::uint16_t>(dy + 32768)} << 16 |
           static_cast<std::uint16_t>(dx + 32768);
}

OffsetVote UnpackVote(std::uint64_t v, std::int32_t votes) {
    return {static_cast<std::size_t>(v >> 48), static_cast<std::size_t>((v >> 32) & 0xFFFF),
            static_cast<std::int32_t>(v & 0xFFFF) - 32768,
            static_cast<std::int32_t>((v >> 16) & 0xFFFF) - 32768, votes};
}

// The votes of blocks alike, keys [first, last), each pair of them in two pictures voting for
// the offset that lays one on the other; none when they are alike too often.
void VoteAlike(const std::vector<Key>& keys, std::size_t first, std::size_t last,
               std::vector<std::uint64_t>& votes) {
    if (last - first > kMaxAlike) {
        return;
    }
    for (std::size_t p = first; p < last; ++p) {
        for (std::size_t q = p + 1; q < last; ++q) {
            if (keys[p].picture == keys[q].picture) {
                continue;
            }
            const Key& a = keys[p].picture < keys[q].picture ? keys[p] : keys[q];
            const Key& b = keys[p].picture < keys[q].picture ? keys[q] : keys[p];
            votes.push_back(
                PackVote(a.picture, b.picture, std::int32_t{a.x} - b.x, std::int32_t{a.y} - b.y));
        }
    }
}

// The shifts within one picture of blocks alike, keys [first, last): each with the next few of
// its own picture, the nearest repeats, pointing down or right.
void ShiftsAlike(const std::vector<Key>& keys, std::size_t first, std::size_t last,
                 std::vector<OffsetVote>& self) {
    constexpr std::size_t kNext = 4;
    for (std::size_t p = first; p < last; ++p) {
        std::size_t seen = 0;
        for (std::size_t q = p + 1; q < last && seen < kNext; ++q) {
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

// Each picture's strongest few shifts of self, both ways round, up to 2 * keepPerPair.
std::vector<std::vector<MatchHit>> Repeats(std::vector<OffsetVote> self, std::size_t pictures,
                                           std::size_t keepPerPair) {
    std::vector<std::vector<MatchHit>> repeats(pictures);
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
    std::stable_sort(shifts.begin(), shifts.end(), [](const OffsetVote& u, const OffsetVote& v) {
        return u.a != v.a ? u.a < v.a : u.votes > v.votes;
    });
    for (const OffsetVote& v : shifts) {
        std::vector<MatchHit>& r = repeats[v.a];
        if (v.votes >= kMinVotes && r.size() < 2 * keepPerPair) {
            r.push_back({v.dx, v.dy});
            r.push_back({-v.dx, -v.dy});
        }
    }
    return repeats;
}

// The votes counted, a pair at a time: each pair's strongest few offsets with kMinVotes or more.
std::vector<OffsetVote> StrongestPerPair(std::vector<std::uint64_t> votes,
                                         std::size_t keepPerPair) {
    std::sort(votes.begin(), votes.end());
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
            if (j - i >= static_cast<std::size_t>(kMinVotes)) {
                pair.push_back(UnpackVote(votes[i], static_cast<std::int32_t>(j - i)));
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

}  // namespace

std::vector<OffsetVote> VoteOffsets(const std::vector<PictureView>& pictures,
                                    std::size_t keepPerPair, int threads,
                                    std::vector<std::vector<MatchHit>>* repeats) {
    std::vector<Key> keys = SortedKeys(pictures, threads);
    std::vector<std::uint64_t> votes;
    std::vector<OffsetVote> self;  // a == b: a shift within one picture
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j].hash == keys[i].hash) {
            ++j;
        }
        if (repeats != nullptr) {
            ShiftsAlike(keys, i, j, self);
        }
        VoteAlike(keys, i, j, votes);
        i = j;
    }
    std::vector<Key>().swap(keys);
    if (repeats != nullptr) {
        *repeats = Repeats(std::move(self), pictures.size(), keepPerPair);
    }
    return StrongestPerPair(std::move(votes), keepPerPair);
}
