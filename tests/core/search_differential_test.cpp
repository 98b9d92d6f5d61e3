// The engine's search against the literal scan, over many small random pictures and every
// combination of the match settings.
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/match_engine.h"
#include "helpers/literal_scan.h"
#include "helpers/picture_fixtures.h"
#include "helpers/recording_host.h"

namespace twinseam_test {
namespace {

// For each pairing of an exclusion mode and a range mode, one seeded generator draws 60 picture
// pairs, which are loaded into a fresh engine with that pairing's flags. The pair is then searched
// under 32 mixes of minimum area, exclude-full and cap. LiteralSearch reads the same engine to
// give the expected count, hits and host log, and Search must reproduce them. Pictures, ranges and
// the middle minimum area come from the same generator in turn, so an added or moved draw changes
// what follows it. Counters kept along the way show whether hits and full lists came up at all.
constexpr COLORREF kExcl = PackColor(0x20, 0x40, 0x60);

// FlagTwo stores 2 in the engine's flag while the colour stays set, to show how a value other than
// 0 and 1 is taken. The enumerator's number also goes into the seed.
enum class Exclusion { Off, On, FlagTwo };
enum class Ranges { Off, Inside, ReachingOutside, OnePixel, FlagTwo };

void PrintTo(Exclusion e, std::ostream* os) {
    *os << (e == Exclusion::Off  ? "exclusion off"
            : e == Exclusion::On ? "exclusion on"
                                 : "exclusion flag 2");
}

void PrintTo(Ranges r, std::ostream* os) {
    // Indexed by the enumerator's value, so the names must keep the order of Ranges, and a new
    // enumerator needs its name at the same place.
    const char* names[] = {"ranges off", "ranges inside", "ranges reaching outside",
                           "one-pixel ranges", "range flag 2"};
    *os << names[static_cast<int>(r)];
}

// Both ends can be drawn, and low must not exceed high, so callers make sure that a picture fits
// before they subtract sizes.
int Uniform(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// A normalised rectangle with corners in [low, high] on x and [lowY, highY] on y.
RECT RandomRect(std::mt19937& rng, int lowX, int highX, int lowY, int highY) {
    // Equal draws are fine: the corners are inclusive, so l == r is a range one pixel wide.
    int l = Uniform(rng, lowX, highX), r = Uniform(rng, lowX, highX);
    int t = Uniform(rng, lowY, highY), b = Uniform(rng, lowY, highY);
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

RECT RangeFor(Ranges mode, std::mt19937& rng, int w, int h) {
    switch (mode) {
        case Ranges::Inside:
        case Ranges::FlagTwo:
            return RandomRect(rng, 0, w - 1, 0, h - 1);
        case Ranges::ReachingOutside:
            // w + 2 lies three past the last column, as -3 lies three before the first. A range
            // can therefore miss the picture altogether, for instance with x from -3 to -1.
            return RandomRect(rng, -3, w + 2, -3, h + 2);
        case Ranges::OnePixel: {
            const int x = Uniform(rng, 0, w - 1), y = Uniform(rng, 0, h - 1);
            return {x, y, x, y};
        }
        case Ranges::Off:
            break;
    }
    return {0, 0, w - 1, h - 1};
}

// Picture 2 is random, or cut from picture 1 with a few pixels changed, so that real overlaps
// occur as well as chance ones.
void MakePictures(std::mt19937& rng, bool withExclusion, Picture& one, Picture& two) {
    // Few colours on small pictures make chance matches common; a third colour joins in about half
    // the rounds.
    std::vector<COLORREF> palette = {PackColor(200, 10, 10), PackColor(10, 200, 10)};
    if (Uniform(rng, 0, 1) == 1) {
        palette.push_back(PackColor(10, 10, 200));
    }
    if (withExclusion) {
        palette.push_back(kExcl);
    }
    one = RandomPicture(Uniform(rng, 1, 7), Uniform(rng, 1, 7), palette, rng);
    const int w2 = Uniform(rng, 1, 7), h2 = Uniform(rng, 1, 7);
    // The crop below needs picture 2 to fit inside picture 1, or the upper bounds of its corner
    // draws would be negative. Sizes that do not fit take the random branch, as does one draw in
    // three.
    if (Uniform(rng, 0, 2) == 0 || w2 > one.width || h2 > one.height) {
        two = RandomPicture(w2, h2, palette, rng);
        return;
    }
    two = Crop(one, Uniform(rng, 0, one.width - w2), Uniform(rng, 0, one.height - h2), w2, h2);
    // With no changes picture 2 stays an exact cut. A change may also draw the colour already
    // there.
    for (int changes = Uniform(rng, 0, 2); changes > 0; --changes) {
        SetPixel(two, Uniform(rng, 0, w2 - 1), Uniform(rng, 0, h2 - 1),
                 palette[Uniform(rng, 0, static_cast<int>(palette.size()) - 1)]);
    }
}

class SearchDifferentialTest : public ::testing::TestWithParam<std::tuple<Exclusion, Ranges>> {};

TEST_P(SearchDifferentialTest, MatchesTheLiteralScan) {
    const auto [exclusion, ranges] = GetParam();
    // Ranges stays below 10, so the seeds are distinct: exclusion on with one-pixel ranges gives
    // 1000 + 10 + 3 = 1013.
    std::mt19937 rng(1000 + 10 * static_cast<int>(exclusion) + static_cast<int>(ranges));
    int searches = 0;
    int withHits = 0;
    int full = 0;
    for (int round = 0; round < 60; ++round) {
        Picture one, two;
        MakePictures(rng, exclusion != Exclusion::Off, one, two);
        CMatchEngine engine;
        SetPicture1(engine, one);
        SetPicture2(engine, two);
        if (exclusion != Exclusion::Off) {
            engine.m_bUseExclColor = exclusion == Exclusion::On ? 1 : 2;
            // These three parts must match kExcl, the colour that MakePictures mixes in.
            engine.m_nExclR = 0x20;
            engine.m_nExclG = 0x40;
            engine.m_nExclB = 0x60;
        }
        if (ranges != Ranges::Off) {
            engine.m_bUseRange = ranges == Ranges::FlagTwo ? 2 : 1;
            engine.m_rcRange1 = RangeFor(ranges, rng, one.width, one.height);
            engine.m_rcRange2 = RangeFor(ranges, rng, two.width, two.height);
            if (ranges == Ranges::OnePixel && Uniform(rng, 0, 1) == 1) {
                // Mostly let the one compared pair agree.
                const COLORREF c = PixelAt(one, engine.m_rcRange1.left, engine.m_rcRange1.top);
                // If 20 tries find no pixel of colour c, picture 2 keeps the range drawn above.
                for (int i = 0; i < 20; ++i) {
                    const int x = Uniform(rng, 0, two.width - 1),
                              y = Uniform(rng, 0, two.height - 1);
                    if (PixelAt(two, x, y) == c) {
                        engine.m_rcRange2 = {x, y, x, y};
                        break;
                    }
                }
            }
        }
        // The upper bound is the largest overlap two such pictures can have: 5 x 3 and 2 x 7 give
        // 2 * 3 = 6.
        const int overlapMid = Uniform(
            rng, 1, std::max(1, std::min(one.width, two.width) * std::min(one.height, two.height)));
        // The area must exceed the minimum, so -3 and 0 let any overlap pass, while 1000 is beyond
        // the largest area of 7 * 7 = 49.
        for (int minPixels : {-3, 0, overlapMid, 1000}) {
            for (int excludeFull : {0, 1}) {
                for (int cap : {1, 2, 3, 100}) {
                    // The same engine is searched again with new settings, so anything left over
                    // from the previous search would show as a difference.
                    engine.m_nMinPixels = minPixels;
                    engine.m_bExcludeFull = excludeFull;
                    engine.m_nMaxHits = cap;
                    const LiteralSearchResult expected = LiteralSearch(engine);
                    RecordingHost host;
                    engine.Search(host);
                    // The count is asserted first because the next check uses it as the length of
                    // the list it reads.
                    ASSERT_EQ(engine.m_nHitCount, expected.hitCount)
                        << Describe(engine) << ", round " << round;
                    ASSERT_EQ(
                        std::vector<MatchHit>(engine.m_pHits, engine.m_pHits + engine.m_nHitCount),
                        expected.hits)
                        << Describe(engine) << ", round " << round;
                    ASSERT_EQ(host.Log(), expected.HostLog())
                        << Describe(engine) << ", round " << round;
                    // 60 rounds of 4 * 2 * 4 settings make 1920 searches, so more than 96 of them
                    // must have hits.
                    ++searches;
                    withHits += expected.hitCount > 0;
                    full += expected.listFull;
                }
            }
        }
    }
    // The pictures must be alike often enough for the comparison to mean something.
    EXPECT_GT(withHits, searches / 20);
    // At least one list must have filled, or the full-list outcome would go uncompared.
    EXPECT_GT(full, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SearchDifferentialTest,
    ::testing::Combine(::testing::Values(Exclusion::Off, Exclusion::On, Exclusion::FlagTwo),
                       ::testing::Values(Ranges::Off, Ranges::Inside, Ranges::ReachingOutside,
                                         Ranges::OnePixel, Ranges::FlagTwo)));

}  // namespace
}  // namespace twinseam_test
