// Finding likely neighbours: blocks sampled by a hash of their content, and pictures paired
// where the same block turns up in both.
//
// Every block of K x K pixels is hashed, rolling along rows and then down the columns, and a
// block is sampled when its hash falls in a small fraction of all values. The choice depends
// only on the block's pixels, so where two pictures show the same pixels they sample the same
// blocks, and each block found in both says where one lies on the other.
#include "neighbours.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "core/parallel.h"

namespace {

using Index = std::int64_t;
using Hash = std::uint64_t;

constexpr Hash kAlongRow = 0x100000001B3ull;
constexpr Hash kDownColumn = 0x9E3779B97F4A7C15ull;
// A block found more often than this, in all pictures together, says little about where any
// of them lies: a glyph alone on white, a rule, a pattern that repeats.
constexpr std::size_t kMaxRecurrence = 24;
// How many times more often the offset of a picture's best pair may be found than that of a
// pair found by chance.
constexpr std::int32_t kChanceRatio = 16;

Hash PixelHash(COLORREF c) {
    return (Hash{c} + 1) * 0xD6E8FEB86659FD93ull;
}

// Spreads the rolling hash over every bit, so that its top bits choose the samples.
Hash Mix(Hash h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

Hash Power(Hash base, Index e) {
    Hash r = 1;
    for (Index k = 0; k < e; ++k) {
        r *= base;
    }
    return r;
}

struct Sample {
    Hash hash;
    std::uint32_t picture;
    std::int32_t x;
    std::int32_t y;
};

struct BlockRules {
    Index side;       // K
    int sampledBits;  // a block is sampled when this many top bits of its hash are zero
};

BlockRules RulesFor(const std::vector<PictureView>& pictures) {
    Index smallest = std::numeric_limits<Index>::max();
    for (const PictureView& p : pictures) {
        smallest = std::min<Index>({smallest, p.width, p.height});
    }
    // Blocks small enough for several to fit in the smallest picture, with about one sample
    // for every quarter of a block's area.
    const Index side = std::clamp<Index>(smallest / 8, 4, 16);
    return {side, side >= 16 ? 6 : side >= 8 ? 4 : 2};
}

void SampleBlocks(const PictureView& pic, const DetailMap& map, std::uint32_t index,
                  const BlockRules& rules, std::vector<Sample>& out) {
    const Index k = rules.side;
    const Index w = pic.width;
    const Index h = pic.height;
    if (w < k || h < k) {
        return;
    }
    const Index across = w - k + 1;
    const Hash rowPower = Power(kAlongRow, k - 1);
    const Hash columnPower = Power(kDownColumn, k - 1);
    const auto rowHashes = [&](Index y, Hash* row) {
        const COLORREF* px = pic.pixels + y * w;
        Hash r = 0;
        for (Index i = 0; i < k; ++i) {
            r = r * kAlongRow + PixelHash(px[i]);
        }
        row[0] = r;
        for (Index x = 1; x < across; ++x) {
            r = (r - PixelHash(px[x - 1]) * rowPower) * kAlongRow + PixelHash(px[x + k - 1]);
            row[x] = r;
        }
    };
    std::vector<Hash> rows(static_cast<std::size_t>(k * across));  // the block's k rows
    std::vector<Hash> column(static_cast<std::size_t>(across), 0);
    std::vector<Hash> entering(static_cast<std::size_t>(across));
    for (Index j = 0; j < k; ++j) {
        Hash* row = rows.data() + j * across;
        rowHashes(j, row);
        for (Index x = 0; x < across; ++x) {
            column[x] = column[x] * kDownColumn + row[x];
        }
    }
    const int shift = 64 - rules.sampledBits;
    const bool anyLeftOut = !map.NoneLeftOut();
    for (Index y = 0; y + k <= h; ++y) {
        for (Index x = 0; x < across; ++x) {
            const Hash mixed = Mix(column[x]);
            if ((mixed >> shift) != 0) {
                continue;
            }
            if ((anyLeftOut && map.LeftOut(x, y, x + k, y + k) != 0) ||
                map.Detail(x, y, x + k, y + k) == 0) {
                continue;
            }
            out.push_back(
                {mixed, index, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        }
        if (y + k < h) {
            Hash* leaving = rows.data() + (y % k) * across;
            rowHashes(y + k, entering.data());
            for (Index x = 0; x < across; ++x) {
                column[x] = (column[x] - leaving[x] * columnPower) * kDownColumn + entering[x];
            }
            std::copy(entering.begin(), entering.end(), leaving);
        }
    }
}

struct Vote {
    std::uint32_t i;
    std::uint32_t j;
    std::int64_t x;
    std::int64_t y;
    friend auto operator<=>(const Vote&, const Vote&) = default;
};

// The sampled blocks of every picture, ordered by hash, then picture and place; marks unseen
// the pictures with none.
std::vector<Sample> SortedSamples(const std::vector<PictureView>& pictures,
                                  const std::vector<DetailMap>& maps, int threads,
                                  std::vector<bool>& unseen) {
    const std::size_t n = pictures.size();
    const BlockRules rules = RulesFor(pictures);
    std::vector<std::vector<Sample>> perPicture(n);
    RunTasks(n, threads, [&](std::size_t p) {
        SampleBlocks(pictures[p], maps[p], static_cast<std::uint32_t>(p), rules, perPicture[p]);
    });
    std::vector<Sample> samples;
    for (std::size_t p = 0; p < n; ++p) {
        unseen[p] = perPicture[p].empty();
        samples.insert(samples.end(), perPicture[p].begin(), perPicture[p].end());
        std::vector<Sample>().swap(perPicture[p]);
    }
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
        return std::tie(a.hash, a.picture, a.y, a.x) < std::tie(b.hash, b.picture, b.y, b.x);
    });
    return samples;
}

// A vote of each pair of blocks alike in two pictures for the offset that lays one on the
// other, leaving out blocks that recur too often; sorted.
std::vector<Vote> VotesOfAlike(const std::vector<Sample>& samples) {
    std::vector<Vote> votes;
    for (std::size_t first = 0; first < samples.size();) {
        std::size_t last = first + 1;
        while (last < samples.size() && samples[last].hash == samples[first].hash) {
            ++last;
        }
        if (last - first <= kMaxRecurrence) {
            for (std::size_t a = first; a < last; ++a) {
                for (std::size_t b = a + 1; b < last; ++b) {
                    const Sample& one = samples[a];
                    const Sample& two = samples[b];
                    if (one.picture != two.picture) {
                        // Sorted by picture within the hash: one's picture is the lower.
                        votes.push_back(
                            {one.picture, two.picture, Index{one.x} - two.x, Index{one.y} - two.y});
                    }
                }
            }
        }
        first = last;
    }
    std::sort(votes.begin(), votes.end());
    return votes;
}

// The pairs that the sorted votes name, each with its offsets, most blocks first.
std::vector<NeighbourPair> PairsOf(const std::vector<Vote>& votes) {
    std::vector<NeighbourPair> pairs;
    for (std::size_t first = 0; first < votes.size();) {
        const Vote& v = votes[first];
        if (pairs.empty() || pairs.back().i != v.i || pairs.back().j != v.j) {
            pairs.push_back({v.i, v.j, {}});
        }
        std::size_t last = first + 1;
        while (last < votes.size() && votes[last] == v) {
            ++last;
        }
        pairs.back().offsets.push_back({v.x, v.y, static_cast<std::int32_t>(last - first)});
        first = last;
    }
    for (NeighbourPair& pair : pairs) {
        std::stable_sort(
            pair.offsets.begin(), pair.offsets.end(),
            [](const SharedOffset& a, const SharedOffset& b) { return a.blocks > b.blocks; });
    }
    return pairs;
}

// Blocks turn up by chance in pictures that do not overlap, a few at any one offset, while an
// overlap shows one offset again and again: a pair counts when its offset is found at least a
// fraction as often as that of one of its pictures' best pairs. Drops the others.
void DropChancePairs(std::vector<NeighbourPair>& pairs, std::size_t pictures) {
    std::vector<std::int32_t> strongest(pictures, 0);
    for (const NeighbourPair& pair : pairs) {
        strongest[pair.i] = std::max(strongest[pair.i], pair.offsets[0].blocks);
        strongest[pair.j] = std::max(strongest[pair.j], pair.offsets[0].blocks);
    }
    std::erase_if(pairs, [&](const NeighbourPair& pair) {
        const std::int32_t blocks = pair.offsets[0].blocks;
        return blocks * kChanceRatio < strongest[pair.i] &&
               blocks * kChanceRatio < strongest[pair.j];
    });
}

}  // namespace

Neighbours FindNeighbours(const std::vector<PictureView>& pictures,
                          const std::vector<DetailMap>& maps, int threads) {
    Neighbours result;
    result.unseen.assign(pictures.size(), true);
    if (pictures.size() < 2) {
        return result;
    }
    result.pairs = PairsOf(VotesOfAlike(SortedSamples(pictures, maps, threads, result.unseen)));
    DropChancePairs(result.pairs, pictures.size());
    return result;
}
