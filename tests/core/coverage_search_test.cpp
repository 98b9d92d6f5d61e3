// The search with pictures that cover only part of their pixels: an uncovered pixel agrees with
// anything and marks its pair as excluded, as the exclusion colour does.
#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/match_engine.h"
#include "core/overlap_search.h"
#include "helpers/literal_scan.h"
#include "helpers/picture_fixtures.h"
#include "helpers/search_setup.h"

namespace twinseam_test {
namespace {

// Page draws only with white and ink, whose red may rise from 20 to 24, so neither the exclusion
// colour nor the black fill occurs in a page by chance.
constexpr COLORREF kWhite = PackColor(255, 255, 255);
constexpr COLORREF kInk = PackColor(20, 20, 30);
constexpr COLORREF kExcl = PackColor(255, 0, 255);
constexpr COLORREF kFill = PackColor(0, 0, 0);

using Mask = std::vector<std::uint8_t>;

// One byte per pixel, row by row; a value of 0 yields a mask that covers nothing.
Mask FullMask(const Picture& p, std::uint8_t value = 1) {
    return Mask(static_cast<std::size_t>(p.width) * p.height, value);
}

// Uncovers the rectangle [left, right) x [top, bottom) of a mask of a picture w wide.
void Uncover(Mask& mask, int w, int left, int top, int right, int bottom) {
    // The right and bottom edges are exclusive, and nothing is clipped: the rectangle must lie
    // within the mask, and w must be the width the mask was made for.
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            mask[static_cast<std::size_t>(y) * w + x] = 0;
        }
    }
}

// A mask in which each pixel is uncovered with the given chance in percent.
Mask RandomMask(const Picture& p, int percentUncovered, std::mt19937& rng) {
    Mask mask = FullMask(p);
    for (std::uint8_t& m : mask) {
        // Covered pixels get any value from 1 to 255, so code that took only 1 as covered would
        // fail. With 0 percent no pixel is uncovered, with 100 percent all are.
        m = static_cast<int>(rng() % 100) < percentUncovered
                ? 0
                : static_cast<std::uint8_t>(rng() % 255 + 1);
    }
    return mask;
}

// A page of white with short dashes of ink.
Picture Page(int w, int h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Picture p = MakePicture(w, h, kWhite);
    // Lines of dashes begin at row 2 and repeat every five rows, and the bounds keep each dash
    // inside the page. Skipping about a third of the dashes and shifting pixels down by 0 or 1 row
    // makes the places on a page distinguishable.
    for (int y = 2; y + 2 < h; y += 5) {
        for (int x = 1; x + 3 < w; x += 4) {
            if (rng() % 3 != 0) {
                for (int dx = 0; dx < 3; ++dx) {
                    SetPixel(p, x + dx, y + static_cast<int>(rng() % 2), kInk + (rng() % 5));
                }
            }
        }
    }
    return p;
}

// A search with coverage: the engine holds the pictures and settings, the masks the coverage
// (empty: every pixel covered).
struct CoveredSearch {
    // The masks belong to the search and must match the sizes of the pictures in the engine. An
    // empty one is passed as a null pointer.
    CMatchEngine engine;
    Mask mask1, mask2;

    // The result points into the mask vectors, so it is made afresh for each call and must not be
    // kept across a change to a mask.
    Coverage Cover() const {
        return {mask1.empty() ? nullptr : mask1.data(), mask2.empty() ? nullptr : mask2.data()};
    }
    SearchInput Input() const { return InputOf(engine, Cover()); }
};

// Holds a function instead of a finished search, so that each test instance fills a fresh
// CoveredSearch of its own.
struct Scenario {
    const char* name;
    std::function<void(CoveredSearch&)> setUp;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Three pieces of a page laid out as a 2 x 2 grid with the bottom-right piece missing: its
// corner is filled and uncovered. The missing piece overlaps the pieces beside and above it.
void LShapedComposite(CoveredSearch& s, bool withMask) {
    // The filled corner spans x 34..59 and y 28..47. Picture 2 is the page's part from (26, 20),
    // 34 x 28 pixels, so at its true offset 520 of its 952 pairs fall on the corner and 432 remain
    // covered.
    const Picture page = Page(60, 48, 21);
    Picture composite = Crop(page, 0, 0, 60, 48);
    for (int y = 28; y < 48; ++y) {
        for (int x = 34; x < 60; ++x) {
            SetPixel(composite, x, y, kFill);
        }
    }
    SetPicture1(s.engine, composite);
    SetPicture2(s.engine, Crop(page, 26, 20, 34, 28));
    if (withMask) {
        s.mask1 = FullMask(composite);
        Uncover(s.mask1, 60, 34, 28, 60, 48);
    }
    // The floor is 952 / 4 = 238 pixels, which the 432 covered pairs at the true offset exceed.
    s.engine.m_nMinPixels = 34 * 28 / 4;
    // The two pictures can overlap at only 93 x 75 = 6975 offsets, so this cap never cuts the
    // list.
    s.engine.m_nMaxHits = 1 << 20;
}

std::vector<Scenario> Scenarios() {
    return {
        {"L-shaped composite, missing corner uncovered",
         [](CoveredSearch& s) { LShapedComposite(s, true); }},
        {"L-shaped composite, both pictures part-covered",
         [](CoveredSearch& s) {
             LShapedComposite(s, true);
             s.mask2 = FullMask(EnginePicture2(s.engine));
             // The left five columns of picture 2 go uncovered as well, so pairs can be excluded
             // from either side.
             Uncover(s.mask2, 34, 0, 0, 5, 28);
             s.engine.m_nMinPixels = 0;
         }},
        {"mostly uncovered, every hit listed",
         [](CoveredSearch& s) {
             std::mt19937 rng(5);
             const Picture page = Page(40, 30, 5);
             SetPicture1(s.engine, page);
             SetPicture2(s.engine, Crop(page, 8, 6, 28, 20));
             // About 6 in 100 pixels stay covered in each picture, so even a full overlap of 560
             // pairs keeps only some two that are covered on both sides. Many wrong offsets then
             // agree by chance.
             s.mask1 = RandomMask(page, 94, rng);
             s.mask2 = RandomMask(EnginePicture2(s.engine), 94, rng);
             s.engine.m_nMaxHits = 1 << 20;
         }},
        {"mostly uncovered, containment excluded",
         [](CoveredSearch& s) {
             std::mt19937 rng(6);
             const Picture page = Page(36, 28, 6);
             SetPicture1(s.engine, page);
             SetPicture2(s.engine, Crop(page, 5, 4, 20, 16));
             // Only picture 2 has a mask here; its uncovered pixels mark pairs as excluded, which
             // bears on whether a contained offset is dropped.
             s.mask2 = RandomMask(EnginePicture2(s.engine), 90, rng);
             s.engine.m_bExcludeFull = 1;
             s.engine.m_nMaxHits = 1 << 20;
         }},
        {"uncovered pixels and the exclusion colour",
         [](CoveredSearch& s) {
             std::mt19937 rng(7);
             Picture one = Page(34, 26, 7);
             // Picture 2 is cropped after this loop, so it carries the same exclusion pixels as
             // picture 1. With the mask added, a pair can be excluded by colour, by coverage or by
             // both.
             for (int k = 0; k < 200; ++k) {
                 SetPixel(one, static_cast<int>(rng() % 34), static_cast<int>(rng() % 26), kExcl);
             }
             SetPicture1(s.engine, one);
             SetPicture2(s.engine, Crop(one, 7, 3, 25, 21));
             s.mask1 = RandomMask(one, 30, rng);
             UseExclusion(s.engine, kExcl);
             s.engine.m_bExcludeFull = 1;
             s.engine.m_nMaxHits = 1 << 20;
         }},
        {"coverage with ranges reaching outside",
         [](CoveredSearch& s) {
             std::mt19937 rng(8);
             const Picture page = Page(40, 32, 8);
             SetPicture1(s.engine, Crop(page, 0, 0, 28, 22));
             SetPicture2(s.engine, Crop(page, 9, 8, 31, 24));
             s.mask1 = RandomMask(EnginePicture1(s.engine), 40, rng);
             s.mask2 = RandomMask(EnginePicture2(s.engine), 20, rng);
             // Both ranges start at negative coordinates, so the masks must not be read at
             // positions outside the pictures.
             UseRanges(s.engine, {-6, 2, 30, 40}, {-3, -9, 25, 18});
             s.engine.m_nMaxHits = 1 << 20;
         }},
        {"picture 2 wholly uncovered",
         [](CoveredSearch& s) {
             SetPicture1(s.engine, Page(20, 16, 9));
             SetPicture2(s.engine, Page(12, 10, 10));
             // An all-zero mask differs from an empty one: here every pair at every offset is
             // uncovered, while an empty mask would cover everything.
             s.mask2 = FullMask(EnginePicture2(s.engine), 0);
         }},
        {"single colour with an uncovered band, capped",
         [](CoveredSearch& s) {
             SetPicture1(s.engine, MakePicture(30, 20, kWhite));
             SetPicture2(s.engine, MakePicture(25, 22, kWhite));
             s.mask1 = FullMask(EnginePicture1(s.engine));
             // Rows 5 to 8 are uncovered across the full width. With one colour no pair can
             // disagree, so the 54 x 41 = 2214 overlapping offsets far outnumber the cap of 300,
             // and the scanner must cut its list exactly where the literal search does.
             Uncover(s.mask1, 30, 0, 5, 30, 9);
             s.engine.m_bExcludeFull = 1;
             s.engine.m_nMaxHits = 300;
         }},
    };
}

class CoverageScanTest : public ::testing::TestWithParam<std::tuple<Scenario, Strategy>> {};

TEST_P(CoverageScanTest, FindsTheLiteralHitsInOrder) {
    const auto& [scenario, strategy] = GetParam();
    CoveredSearch s;
    scenario.setUp(s);
    // The literal search supplies the expected list from the same engine and masks. The setup has
    // to run first, since the coverage points into masks it fills.
    const LiteralSearchResult expected = LiteralSearch(s.engine, s.Cover());
    bool overfilled = false;
    // Comparing whole vectors checks the order of the hits as well as their set.
    EXPECT_EQ(ScanHits(s.Input(), s.engine.m_nMaxHits, strategy.options, overfilled), expected.hits)
        << Describe(s.engine);
    EXPECT_FALSE(overfilled);
}

// Each scenario runs under each strategy, because the choice of strategy may change the speed but
// not the hits.
INSTANTIATE_TEST_SUITE_P(Scenarios, CoverageScanTest,
                         ::testing::Combine(::testing::ValuesIn(Scenarios()),
                                            ::testing::ValuesIn(ScanStrategies())));

// The missing corner's fill does not belong to the composite, so the missing piece fits at its
// true place only when the corner is uncovered.
TEST(CoverageTest, UncoveredFillLetsTheMissingPieceFit) {
    // Without the mask the black fill is compared with the page's white and ink and disagrees;
    // with it those 520 pairs drop out and the rest match exactly. The expected result therefore
    // equals withMask.
    for (bool withMask : {false, true}) {
        CoveredSearch s;
        LShapedComposite(s, withMask);
        EXPECT_EQ(ExamineOffset(s.Input(), 26, 20), withMask) << "mask " << withMask;
    }
}

// The rules of one offset, by hand: identical 3 x 2 pictures at (0, 0), where both containment
// conditions hold.
struct OffsetCase {
    const char* name;
    // Six bytes in row order, so the third one belongs to pixel (2, 0) at the end of the top row.
    std::vector<std::uint8_t> mask1, mask2;  // empty: covered throughout
    int excludeFull;
    bool hit;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << c.name;
}

class CoverageOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

// Puts the same offset to the literal rule, to the core's examination of one offset and to the
// scanner, which must all give the answer in the table.
TEST_P(CoverageOffsetTest, CountsAnUncoveredPairAsExcluded) {
    const OffsetCase& c = GetParam();
    const Picture picture = DistinctPicture(3, 2);
    CoveredSearch s;
    SetPicture1(s.engine, picture);
    SetPicture2(s.engine, picture);
    s.mask1 = c.mask1;
    s.mask2 = c.mask2;
    s.engine.m_bExcludeFull = c.excludeFull;
    EXPECT_EQ(LiteralIsHit(s.engine, 0, 0, s.Cover()), c.hit);
    EXPECT_EQ(ExamineOffset(s.Input(), 0, 0), c.hit);
    bool overfilled = false;
    const std::vector<MatchHit> hits =
        ScanHits(s.Input(), 100, ScanOptions{1, ScanOptions::Hashing::Adaptive}, overfilled);
    // Only (0, 0) is looked up, as other offsets may be hits too. The pictures overlap at 5 x 3 =
    // 15 offsets, so the cap of 100 cannot push it off the list.
    EXPECT_EQ(std::find(hits.begin(), hits.end(), MatchHit{0, 0}) != hits.end(), c.hit);
}

// In the last row picture 1 is covered only in its bottom row and picture 2 only in its top row,
// so each of the six pairs has an uncovered side and the offset is no hit.
INSTANTIATE_TEST_SUITE_P(
    Rules, CoverageOffsetTest,
    ::testing::Values(
        OffsetCase{"covered, containment kept", {}, {}, 0, true},
        OffsetCase{"covered, containment excluded", {}, {}, 1, false},
        OffsetCase{"one uncovered pixel keeps a contained offset", {1, 1, 0, 1, 1, 1}, {}, 1, true},
        OffsetCase{"uncovered in picture 2 does too", {}, {1, 1, 1, 1, 1, 0}, 1, true},
        OffsetCase{
            "coverage bytes other than 1 count as covered", {7, 255, 2, 9, 1, 128}, {}, 1, false},
        OffsetCase{"no pair left to agree", {0, 0, 0, 1, 1, 1}, {1, 1, 1, 0, 0, 0}, 0, false}));

// Random small pictures and masks under random settings: the fast scanner and the core's own
// literal examination against the literal scan.
class RandomCoverageTest : public ::testing::TestWithParam<Strategy> {};

TEST_P(RandomCoverageTest, FindsTheLiteralHits) {
    // The fixed seed, with no draw depending on the strategy, gives every strategy the same 120
    // rounds.
    std::mt19937 rng(91);
    auto pick = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    const std::vector<COLORREF> palette = {kWhite, kInk, kExcl};
    for (int round = 0; round < 120; ++round) {
        CoveredSearch s;
        // With one to three colours small pictures often agree by chance; the exclusion colour
        // occurs only in rounds that use all three.
        const int colours = pick(1, 3);
        const std::vector<COLORREF> used(palette.begin(), palette.begin() + colours);
        const Picture one = RandomPicture(pick(1, 13), pick(1, 11), used, rng);
        Picture two = RandomPicture(pick(1, 13), pick(1, 11), used, rng);
        // In about half the rounds where it would fit, picture 2 becomes a cutout of picture 1, so
        // that true matches of full size occur too.
        if (pick(0, 1) == 1 && two.width <= one.width && two.height <= one.height) {
            two = Crop(one, pick(0, one.width - two.width), pick(0, one.height - two.height),
                       two.width, two.height);
        }
        SetPicture1(s.engine, one);
        SetPicture2(s.engine, two);
        const int percents[] = {0, 5, 50, 95, 100};
        // One round in four leaves the mask empty and so passes a null pointer; the percentages
        // include both extremes, wholly covered and wholly uncovered.
        if (pick(0, 3) != 0) {
            s.mask1 = RandomMask(one, percents[pick(0, 4)], rng);
        }
        if (pick(0, 3) != 0) {
            s.mask2 = RandomMask(two, percents[pick(0, 4)], rng);
        }
        if (pick(0, 1) == 1) {
            UseExclusion(s.engine, kExcl);
        }
        if (pick(0, 2) == 0) {
            UseRanges(s.engine, {pick(-4, 8), pick(-4, 6), pick(0, 16), pick(0, 14)},
                      {pick(-4, 8), pick(-4, 6), pick(0, 16), pick(0, 14)});
        }
        // The negative and the largest values check that the floor is compared without wrapping
        // round.
        s.engine.m_nMinPixels = std::vector<int>{INT_MIN, -1, 0, 1, 5, 20, INT_MAX}[pick(0, 6)];
        s.engine.m_bExcludeFull = pick(0, 1);
        // Caps of 1 to 3 often cut the list short, while 1 << 20 lies far above the at most 25 x
        // 21 overlapping offsets.
        s.engine.m_nMaxHits = std::vector<int>{1, 2, 3, 100, 1 << 20}[pick(0, 4)];
        const LiteralSearchResult expected = LiteralSearch(s.engine, s.Cover());
        bool overfilled = false;
        ASSERT_EQ(ScanHits(s.Input(), s.engine.m_nMaxHits, GetParam().options, overfilled),
                  expected.hits)
            << "round " << round << ", " << Describe(s.engine);
        ASSERT_FALSE(overfilled);
        // The window is walked in full, so offsets that a small cap kept off the list, and those
        // that are no hits, are also checked one by one.
        const SearchWindow window = ComputeSearchWindow(s.Input());
        for (std::int64_t y = window.firstY; y <= window.lastY; ++y) {
            for (std::int64_t x = window.firstX; x <= window.lastX; ++x) {
                ASSERT_EQ(ExamineOffset(s.Input(), x, y), LiteralIsHit(s.engine, x, y, s.Cover()))
                    << "(" << x << ", " << y << "), round " << round << ", " << Describe(s.engine);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, RandomCoverageTest, ::testing::ValuesIn(ScanStrategies()));

}  // namespace
}  // namespace twinseam_test
