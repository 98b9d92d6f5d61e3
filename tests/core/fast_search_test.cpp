// The fast overlap scanner against the literal scan on adversarial pictures, in every work mode.
#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/match_engine.h"
#include "core/overlap_search.h"
#include "helpers/literal_scan.h"
#include "helpers/picture_fixtures.h"
#include "helpers/recording_host.h"
#include "helpers/search_setup.h"

namespace twinseam_test {
namespace {

// Checks that the overlap scanner returns the same hits, in the same order, as a plain examination
// of the offsets. The parameterised tests share one path: set up a fresh CMatchEngine, take
// LiteralSearch of it as the expected answer, run the scanner through Scan or the engine's own
// Search, and compare the two lists. One table of scenarios feeds both the bare scanner, under the
// strategies from ScanStrategies, and the whole engine with its host calls. The last three tests
// cover what that path does not: a window far too large to search literally, one scanner asked for
// only some rows, and a host that throws. No test passes state to another, and the random pictures
// come from fixed seeds.
constexpr COLORREF kWhite = PackColor(255, 255, 255);
constexpr COLORREF kInk = PackColor(20, 20, 30);
constexpr COLORREF kExcl = PackColor(255, 0, 255);

// Drives the scanner the way the engine does. Fails the test if a row overfills the list.
std::vector<MatchHit> Scan(const CMatchEngine& e, const ScanOptions& options) {
    // Starts out false so that a true value can only come from ScanHits.
    bool overfilled = false;
    std::vector<MatchHit> hits = ScanHits(InputOf(e), e.m_nMaxHits, options, overfilled);
    // An EXPECT rather than an ASSERT, because a fatal assertion returns without a value and would
    // not compile in a function that returns a vector. The hits are still returned, so the
    // caller's comparison is reported as well.
    EXPECT_FALSE(overfilled);
    return hits;
}

// A picture of fill with sparse "letters" of ink: rows of short dashes at a line spacing.
Picture Page(int w, int h, std::uint32_t seed, COLORREF fill = kWhite) {
    // The seed fixes the picture: two calls with the same size, seed and fill give equal pictures,
    // which the INT_MIN scenario relies on.
    std::mt19937 rng(seed);
    Picture p = MakePicture(w, h, fill);
    // The bounds keep the writes inside the picture, since a dash reaches two rows below y and two
    // columns right of x. With h = 16, y takes the values 3 and 10; 17 would need row 19.
    for (int y = 3; y + 2 < h; y += 7) {
        for (int x = 2; x + 3 < w; x += 4) {
            if (rng() % 3 != 0) {
                for (int dx = 0; dx < 3; ++dx) {
                    // The row jitter is drawn per pixel, so a dash is ragged rather than straight.
                    // The colour is one of four neighbouring inks, so overlaps that look alike can
                    // still differ by a single step in one channel.
                    SetPixel(p, x + dx, y + static_cast<int>(rng() % 3), kInk + (rng() % 4));
                }
            }
        }
    }
    return p;
}

// A w x h picture of a tile x tile pattern repeated, each tile pixel distinct.
Picture Tiles(int w, int h, int tile) {
    Picture p = MakePicture(w, h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The colour depends only on x % tile and y % tile, so two such pictures agree exactly
            // at offsets that are multiples of the tile in both directions. With tile 8, pixels
            // (3, 1) and (11, 9) are both PackColor(43, 91, 7). Tiles must stay small enough for
            // the channels not to pass 255.
            SetPixel(p, x, y, PackColor(40 + x % tile, 90 + y % tile, 7));
        }
    }
    return p;
}

// Mostly the exclusion colour, with a scattering of pixels from a two-colour palette.
Picture MostlyExcluded(int w, int h, std::uint32_t seed, int percent) {
    std::mt19937 rng(seed);
    Picture p = MakePicture(w, h, kExcl);
    for (COLORREF& c : p.pixels) {
        // Percent is the chance that a pixel is not the exclusion colour: with 6, about 6 pixels
        // in 100 become white or ink. A second draw is made only for those pixels, so changing
        // percent changes the rest of the picture too.
        if (static_cast<int>(rng() % 100) < percent) {
            c = rng() % 2 ? kWhite : kInk;
        }
    }
    return p;
}

// One case of the table. setUp receives a newly made engine and sets only what the case needs, so
// settings it leaves alone keep the engine's defaults.
struct Scenario {
    const char* name;
    std::function<void(CMatchEngine&)> setUp;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario. The suites give no name generator, so tests are numbered by position, and this text is
// what tells a failing case apart.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Builds the table anew on each call. The two suites made from it number their cases by position,
// so inserting an entry in the middle renumbers those after it in both.
std::vector<Scenario> Scenarios() {
    return {
        {"document crops with a tenth-area minimum",
         [](CMatchEngine& e) {
             const Picture page = Page(90, 110, 1);
             // Picture 2 starts 35 rows below picture 1 on the same page, so at offset (0, 35)
             // they share 90 x 35 = 3150 pixels, well above the minimum of 630.
             SetPicture1(e, Crop(page, 0, 0, 90, 70));
             SetPicture2(e, Crop(page, 0, 35, 90, 70));
             e.m_nMinPixels = 90 * 70 / 10;
         }},
        {"document crops, every hit listed",
         [](CMatchEngine& e) {
             const Picture page = Page(70, 60, 2);
             SetPicture1(e, Crop(page, 0, 0, 50, 40));
             SetPicture2(e, Crop(page, 12, 17, 50, 40));
             // 1 << 20 is 1,048,576, far above the 99 x 79 = 7821 offsets at which these two
             // pictures overlap, so the cap cannot cut the list short and hide a wrong hit near
             // its end.
             e.m_nMaxHits = 1 << 20;
         }},
        {"repeating tiles, every hit listed",
         [](CMatchEngine& e) {
             // The pictures agree at multiples of 8: x from -32 to 40 and y from -24 to 32, which
             // makes 10 x 8 = 80 offsets.
             SetPicture1(e, Tiles(48, 40, 8));
             SetPicture2(e, Tiles(37, 29, 8));
             e.m_nMaxHits = 1 << 20;
         }},
        {"repeating tiles within ranges, every hit listed",
         [](CMatchEngine& e) {
             SetPicture1(e, Tiles(50, 44, 6));
             SetPicture2(e, Tiles(46, 40, 6));
             UseRanges(e, {3, 5, 47, 40}, {-2, 4, 40, 45});
             e.m_nMaxHits = 1 << 20;
         }},
        {"single colour within ranges, every hit listed",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(40, 30, kWhite));
             SetPicture2(e, MakePicture(36, 33, kWhite));
             UseRanges(e, {5, 2, 33, 27}, {1, 6, 30, 40});
             e.m_nMaxHits = 1 << 20;
         }},
        {"repeating tiles with the exclusion colour, every hit listed",
         [](CMatchEngine& e) {
             Picture one = Tiles(56, 40, 8), two = Tiles(41, 29, 8);
             for (Picture* p : {&one, &two}) {
                 // The excluded pixel sits at (5, 2) of every tile in both pictures, so the
                 // pattern still repeats every 8 pixels.
                 for (int y = 2; y < p->height; y += 8) {
                     for (int x = 5; x < p->width; x += 8) {
                         SetPixel(*p, x, y, kExcl);
                     }
                 }
             }
             SetPixel(one, 30, 17, kExcl);  // once only: picture 1 differs from itself shifted
             SetPicture1(e, one);
             SetPicture2(e, two);
             UseExclusion(e, kExcl);
             e.m_nMaxHits = 1 << 20;
         }},
        {"repeating tiles, the other pixels of picture 2 leaving the overlap",
         [](CMatchEngine& e) {
             // Only the right edge of picture 2 is not the exclusion colour: once it has left
             // the overlap, nothing agrees.
             Picture two = Tiles(30, 36, 6);
             for (int y = 0; y < two.height; ++y) {
                 // Columns 0 to 26 are blanked and columns 27 to 29 keep their tiles. From x
                 // offset 27 on, column 27 falls on column 54, just past the right edge of picture
                 // 1, and only excluded pixels are left in the overlap.
                 for (int x = 0; x < two.width - 3; ++x) {
                     SetPixel(two, x, y, kExcl);
                 }
             }
             SetPicture1(e, Tiles(54, 30, 6));
             SetPicture2(e, two);
             UseExclusion(e, kExcl);
             e.m_nMaxHits = 1 << 20;
         }},
        {"repeating tiles with a landmark",
         [](CMatchEngine& e) {
             Picture map = Tiles(80, 64, 4);
             for (int y = 30; y < 34; ++y) {
                 for (int x = 50; x < 55; ++x) {
                     // The 5 x 4 landmark has a different colour at each pixel and a red value
                     // that the tiles never reach, so it can match only itself.
                     SetPixel(map, x, y, PackColor(200, x, y));
                 }
             }
             SetPicture1(e, Crop(map, 0, 0, 60, 48));
             // Both crops contain the landmark, at (50, 30) in picture 1 and (30, 14) in picture
             // 2, which line up at offset (20, 16). Other multiples of 4 also match the tiles, but
             // fail wherever the landmark meets plain tiles.
             SetPicture2(e, Crop(map, 20, 16, 60, 48));
             e.m_nMinPixels = 60 * 48 / 10;
             e.m_nMaxHits = 1 << 20;
         }},
        {"repeating tiles, tile-sized overlaps excluded",
         [](CMatchEngine& e) {
             SetPicture1(e, Tiles(40, 30, 5));
             SetPicture2(e, Tiles(40, 30, 5));
             // 25 is exactly one 5 x 5 tile, the smallest overlap at which these pictures agree,
             // for example at offset (35, 25). The case therefore sits right on the limit of the
             // minimum area.
             e.m_nMinPixels = 25;
             e.m_bExcludeFull = 1;
             e.m_nMaxHits = 1 << 20;
         }},
        {"mostly the exclusion colour",
         [](CMatchEngine& e) {
             SetPicture1(e, MostlyExcluded(36, 24, 3, 6));
             SetPicture2(e, MostlyExcluded(30, 28, 4, 6));
             UseExclusion(e, kExcl);
             e.m_nMaxHits = 1 << 20;
         }},
        {"mostly the exclusion colour, rows of whole words of 64 pixels",
         [](CMatchEngine& e) {
             Picture one = MostlyExcluded(128, 9, 13, 45);
             // 128 columns fill two words of 64 with none left over. The run covers the last 4
             // columns of the first word and the whole of the second.
             for (int x = 60; x < 128; ++x) {
                 SetPixel(one, x, 4, kInk);  // a run across a word's end, to the row's end
             }
             SetPicture1(e, one);
             // Column 37 is not a multiple of 64, so at the matching offset (37, 2) the pixels of
             // picture 2 straddle two words of picture 1.
             SetPicture2(e, Crop(one, 37, 2, 64, 6));
             UseExclusion(e, kExcl);
             e.m_nMaxHits = 1 << 20;
         }},
        {"mostly the exclusion colour, containment excluded",
         [](CMatchEngine& e) {
             const Picture one = MostlyExcluded(40, 30, 5, 4);
             SetPicture1(e, one);
             // Picture 2 is cut from the inside of picture 1, so its true place, (5, 4), is an
             // overlap that contains all of it, the kind m_bExcludeFull is about.
             SetPicture2(e, Crop(one, 5, 4, 20, 16));
             UseExclusion(e, kExcl);
             e.m_bExcludeFull = 1;
             e.m_nMaxHits = 1 << 20;
         }},
        {"wholly the exclusion colour on one side",
         [](CMatchEngine& e) {
             SetPicture1(e, Page(20, 15, 6));
             SetPicture2(e, MakePicture(9, 7, kExcl));
             UseExclusion(e, kExcl);
         }},
        {"exclusion colour on but absent, containment excluded",
         [](CMatchEngine& e) {
             const Picture page = Page(40, 30, 7);
             SetPicture1(e, page);
             SetPicture2(e, Crop(page, 10, 8, 20, 14));
             UseExclusion(e, kExcl);
             e.m_bExcludeFull = 1;
             e.m_nMaxHits = 1 << 20;
         }},
        {"exclusion colour only outside the ranges",
         [](CMatchEngine& e) {
             Picture one = Page(40, 30, 8);
             // Pixel (0, 0) lies outside the first range, which starts at (10, 10), and outside
             // the crop taken for picture 2. The colour is present in picture 1 but not in the
             // part being judged.
             SetPixel(one, 0, 0, kExcl);
             SetPicture1(e, one);
             SetPicture2(e, Crop(one, 6, 5, 30, 22));
             UseExclusion(e, kExcl);
             UseRanges(e, {10, 10, 35, 28}, {3, 4, 29, 21});
             e.m_bExcludeFull = 1;
             e.m_nMaxHits = 1 << 20;
         }},
        {"ranges reaching outside both pictures",
         [](CMatchEngine& e) {
             const Picture page = Page(40, 34, 9);
             SetPicture1(e, Crop(page, 0, 0, 26, 20));
             SetPicture2(e, Crop(page, 9, 11, 31, 23));
             UseRanges(e, {-12, -7, 40, 29}, {-5, -21, 33, 8});
             e.m_nMaxHits = 1 << 20;
         }},
        {"ranges outside both pictures with the exclusion colour",
         [](CMatchEngine& e) {
             SetPicture1(e, MostlyExcluded(25, 18, 10, 30));
             SetPicture2(e, MostlyExcluded(21, 26, 11, 30));
             UseExclusion(e, kExcl);
             UseRanges(e, {-9, 3, 31, 40}, {-30, -4, 6, 27});
             e.m_nMaxHits = 1 << 20;
         }},
        {"ranges wholly beside the pictures",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(12, 10, kWhite));
             SetPicture2(e, MakePicture(12, 10, kWhite));
             // The pictures are 12 columns wide, so the first range lies to their right and the
             // second to their left: neither holds a single pixel.
             UseRanges(e, {30, 2, 50, 8}, {-40, 0, -20, 9});
         }},
        {"ranges given right to left",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(12, 10, kWhite));
             SetPicture2(e, MakePicture(12, 10, kWhite));
             // The first range has its left edge at 9 and its right edge at 3, so it is reversed
             // horizontally while its rows run the usual way.
             UseRanges(e, {9, 2, 3, 8}, {1, 1, 6, 6});
         }},
        {"single colour, cap 1",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(30, 20, kWhite));
             SetPicture2(e, MakePicture(25, 22, kWhite));
             e.m_nMaxHits = 1;
         }},
        {"single colour, cap 2",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(30, 20, kWhite));
             SetPicture2(e, MakePicture(25, 22, kWhite));
             e.m_nMaxHits = 2;
         }},
        {"single colour, cap 0",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(8, 6, kWhite));
             SetPicture2(e, MakePicture(8, 6, kWhite));
             e.m_nMaxHits = 0;
         }},
        {"single colour, default cap",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(60, 40, kWhite));
             SetPicture2(e, MakePicture(60, 40, kWhite));
         }},
        {"single colour, cap reached mid-window",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(40, 30, kWhite));
             SetPicture2(e, MakePicture(35, 33, kWhite));
             e.m_nMinPixels = 600;
             e.m_nMaxHits = 777;
         }},
        {"minimum area INT_MIN",
         [](CMatchEngine& e) {
             SetPicture1(e, Page(20, 16, 12));
             SetPicture2(e, Page(20, 16, 12));
             // The lowest int there is: code that negates it or subtracts from it in 32 bits would
             // overflow.
             e.m_nMinPixels = INT_MIN;
             e.m_nMaxHits = 1 << 20;
         }},
        {"minimum area -1",
         [](CMatchEngine& e) {
             SetPicture1(e, Tiles(14, 12, 3));
             SetPicture2(e, Tiles(11, 13, 3));
             e.m_nMinPixels = -1;
             e.m_nMaxHits = 1 << 20;
         }},
        {"minimum area one below the full overlap",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(12, 9, kWhite));
             SetPicture2(e, MakePicture(7, 11, kWhite));
             // The largest overlap of a 12 x 9 and a 7 x 11 picture is 7 x 9 = 63 pixels. This
             // case asks for 62 and the next for 63, so a comparison off by one shows up in one of
             // them.
             e.m_nMinPixels = 7 * 9 - 1;
             e.m_nMaxHits = 1 << 20;
         }},
        {"minimum area equal to the full overlap",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(12, 9, kWhite));
             SetPicture2(e, MakePicture(7, 11, kWhite));
             e.m_nMinPixels = 7 * 9;
         }},
        {"minimum area INT_MAX",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(12, 9, kWhite));
             SetPicture2(e, MakePicture(12, 9, kWhite));
             e.m_nMinPixels = INT_MAX;
         }},
        {"minimum area above a thin picture's reach",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(60, 4, kWhite));
             SetPicture2(e, MakePicture(3, 50, kWhite));
             // The pictures have 240 and 150 pixels, but they cross in at most 3 x 4 = 12, so a
             // minimum of 20 is out of reach although it is below either area.
             e.m_nMinPixels = 20;
         }},
        {"one-pixel pictures",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(1, 1, kInk));
             SetPicture2(e, MakePicture(1, 1, kInk));
         }},
        {"a row against a column",
         [](CMatchEngine& e) {
             // A row and a column share at most one pixel. They agree at x = 0, 4, ..., 20 and y =
             // 0, -4, ..., -16, which makes 30 offsets.
             SetPicture1(e, Tiles(23, 1, 4));
             SetPicture2(e, Tiles(1, 17, 4));
             e.m_nMaxHits = 1 << 20;
         }},
        {"rows with more hits than a worker holds",
         [](CMatchEngine& e) {
             // Widths 2500 and 2400 overlap at 4899 x offsets in each of the three rows -1, 0 and
             // 1, and all of them agree because there is only one colour.
             SetPicture1(e, MakePicture(2500, 2, kWhite));
             SetPicture2(e, MakePicture(2400, 2, kWhite));
             e.m_nMaxHits = 1 << 20;
         }},
    };
}

class FastSearchTest : public ::testing::TestWithParam<std::tuple<Scenario, Strategy>> {};

// Comparing whole vectors checks the number of hits and their order as well as their positions, so
// a strategy that finds the right hits out of order still fails.
TEST_P(FastSearchTest, FindsTheLiteralHitsInOrder) {
    const auto& [scenario, strategy] = GetParam();
    CMatchEngine engine;
    scenario.setUp(engine);
    const LiteralSearchResult expected = LiteralSearch(engine);
    EXPECT_EQ(Scan(engine, strategy.options), expected.hits) << Describe(engine);
}

INSTANTIATE_TEST_SUITE_P(Adversarial, FastSearchTest,
                         ::testing::Combine(::testing::ValuesIn(Scenarios()),
                                            ::testing::ValuesIn(ScanStrategies())));

// The engine's own search with the scanner as it comes: hits, the full-list message and every
// host call, each made on the calling thread.
class FastEngineSearchTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(FastEngineSearchTest, MakesTheLiteralHostCalls) {
    CMatchEngine engine;
    GetParam().setUp(engine);
    // Taken before Search runs, so the expected answer cannot depend on anything Search writes
    // into the engine.
    const LiteralSearchResult expected = LiteralSearch(engine);
    RecordingHost host;
    const std::thread::id caller = std::this_thread::get_id();
    int foreignCalls = 0;
    // get_id runs inside the callback and so names the thread that makes the host call. The
    // comparison is done before the addition, so each call from another thread adds 1.
    host.onCall = [&](const HostCall&) { foreignCalls += std::this_thread::get_id() != caller; };
    engine.Search(host);
    // Only the first m_nHitCount entries of the hit array are the list, so the copy stops there.
    EXPECT_EQ(std::vector<MatchHit>(engine.m_pHits, engine.m_pHits + engine.m_nHitCount),
              expected.hits)
        << Describe(engine);
    EXPECT_EQ(host.Log(), expected.HostLog()) << Describe(engine);
    EXPECT_EQ(foreignCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Adversarial, FastEngineSearchTest, ::testing::ValuesIn(Scenarios()));

// Flat pictures that differ in one pixel only, placed at every position in turn, on either
// picture; with the exclusion colour that pixel may be the colour itself.
struct OddPixel {
    bool inPicture2;
    COLORREF color;
    // Whether the exclusion colour kExcl is switched on. It is separate from color, because one
    // case switches it on while the odd pixel is plain ink.
    bool exclusion;
    const char* name;
};

void PrintTo(const OddPixel& c, std::ostream* os) {
    *os << c.name;
}

class OddPixelTest : public ::testing::TestWithParam<std::tuple<OddPixel, Strategy>> {};

// Picture 1 has 9 x 7 = 63 positions and picture 2 has 6 x 5 = 30, each tried with and without
// full overlaps. Small sizes keep this exhaustive loop cheap while still leaving 4 x 3 = 12
// offsets where picture 2 lies wholly inside picture 1.
TEST_P(OddPixelTest, FindsTheLiteralHitsForEveryPosition) {
    const auto& [odd, strategy] = GetParam();
    constexpr int kW1 = 9, kH1 = 7, kW2 = 6, kH2 = 5;
    const int w = odd.inPicture2 ? kW2 : kW1, h = odd.inPicture2 ? kH2 : kH1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Picture one = MakePicture(kW1, kH1, kWhite), two = MakePicture(kW2, kH2, kWhite);
            SetPixel(odd.inPicture2 ? two : one, x, y, odd.color);
            for (int excludeFull : {0, 1}) {
                CMatchEngine engine;
                SetPicture1(engine, one);
                SetPicture2(engine, two);
                if (odd.exclusion) {
                    UseExclusion(engine, kExcl);
                }
                engine.m_bExcludeFull = excludeFull;
                engine.m_nMaxHits = 1 << 20;
                const LiteralSearchResult expected = LiteralSearch(engine);
                // An ASSERT, so the first wrong position ends the test instead of repeating much
                // the same failure for the positions after it.
                ASSERT_EQ(Scan(engine, strategy.options), expected.hits)
                    << "odd pixel at (" << x << ", " << y << "), " << Describe(engine);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPosition, OddPixelTest,
    ::testing::Combine(
        ::testing::Values(OddPixel{false, kInk, false, "ink in picture 1"},
                          OddPixel{true, kInk, false, "ink in picture 2"},
                          OddPixel{false, kExcl, true, "exclusion colour in picture 1"},
                          OddPixel{true, kExcl, true, "exclusion colour in picture 2"},
                          OddPixel{true, kInk, true, "ink in picture 2, exclusion on"}),
        ::testing::ValuesIn(ScanStrategies())));

// Random pictures of few colours, where chance agreements abound, under random settings.
class RandomSettingsTest : public ::testing::TestWithParam<Strategy> {};

TEST_P(RandomSettingsTest, FindsTheLiteralHits) {
    // A single generator runs through all the rounds, so replaying a later round needs the earlier
    // ones to be drawn first. Adding or removing a pick changes the rounds that follow.
    std::mt19937 rng(77);
    auto pick = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    const std::vector<COLORREF> palette = {kWhite, kInk, kExcl};
    for (int round = 0; round < 150; ++round) {
        CMatchEngine engine;
        const int colours = pick(1, 3);
        // One colour gives pure white, two add ink, and only three bring in the exclusion colour.
        // Exclusion is switched on separately below, so it also meets pictures without that
        // colour.
        const std::vector<COLORREF> used(palette.begin(), palette.begin() + colours);
        const Picture one = RandomPicture(pick(1, 14), pick(1, 12), used, rng);
        Picture two = RandomPicture(pick(1, 14), pick(1, 12), used, rng);
        // Picture 2 is cut from picture 1 only when it fits, which keeps the upper bounds of the
        // picks below from going negative. Without this, larger pictures would rarely agree over
        // more than a few pixels.
        if (pick(0, 1) == 1 && two.width <= one.width && two.height <= one.height) {
            two = Crop(one, pick(0, one.width - two.width), pick(0, one.height - two.height),
                       two.width, two.height);
        }
        SetPicture1(engine, one);
        SetPicture2(engine, two);
        if (pick(0, 1) == 1) {
            UseExclusion(engine, kExcl);
        }
        if (pick(0, 2) == 0) {
            // The edges are drawn independently, so a range may come out reversed, such as left 8
            // and right 0, or reach past the picture.
            UseRanges(engine, {pick(-4, 8), pick(-4, 6), pick(0, 18), pick(0, 15)},
                      {pick(-4, 8), pick(-4, 6), pick(0, 18), pick(0, 15)});
        }
        // The highest index picked must stay one below the number of values listed, here 6 for 7
        // values. The same holds for the caps below.
        engine.m_nMinPixels = std::vector<int>{INT_MIN, -1, 0, 1, 5, 20, INT_MAX}[pick(0, 6)];
        engine.m_bExcludeFull = pick(0, 1);
        engine.m_nMaxHits = std::vector<int>{1, 2, 3, 100, 1 << 20}[pick(0, 4)];
        const LiteralSearchResult expected = LiteralSearch(engine);
        ASSERT_EQ(Scan(engine, GetParam().options), expected.hits)
            << "round " << round << ", " << Describe(engine);
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, RandomSettingsTest, ::testing::ValuesIn(ScanStrategies()));

// Pictures wide enough that rows of offsets are filtered by probes before the offsets one by one:
// paper with ink, where probes find only paper on some rows and overlaps near the window's
// edges are narrow, and crops with a pixel or two changed, under random settings.
class RandomPlainPicturesTest : public ::testing::TestWithParam<Strategy> {};

TEST_P(RandomPlainPicturesTest, FindsTheLiteralHits) {
    std::mt19937 rng(91);
    auto pick = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    for (int round = 0; round < 40; ++round) {
        CMatchEngine engine;
        // On ink paper, a letter pixel that draws the first of the four inks has the paper's own
        // colour and disappears, which leaves fainter letters than on white.
        const COLORREF paper = pick(0, 1) == 1 ? kWhite : kInk;
        const Picture page =
            Page(pick(40, 90), pick(20, 60), static_cast<std::uint32_t>(round), paper);
        const int w2 = pick(33, page.width), h2 = pick(1, page.height);
        const Picture one = Crop(page, 0, 0, pick(33, page.width), pick(1, page.height));
        // w2 and h2 were picked no larger than the page, so both upper bounds are at least 0 and
        // the crop stays on the page.
        Picture two = Crop(page, pick(0, page.width - w2), pick(0, page.height - h2), w2, h2);
        for (int changes = pick(0, 2); changes > 0; --changes) {
            // Neither paper nor letters have a green value of 1, so the write does change the
            // pixel, unless a second change happens to repeat the first.
            SetPixel(two, pick(0, w2 - 1), pick(0, h2 - 1), PackColor(pick(0, 255), 1, 2));
        }
        SetPicture1(engine, one);
        SetPicture2(engine, two);
        if (pick(0, 3) == 0) {
            UseRanges(engine, {pick(-4, 20), pick(-4, 10), pick(20, 95), pick(0, 65)},
                      {pick(-4, 20), pick(-4, 10), pick(20, 95), pick(0, 65)});
        }
        engine.m_nMinPixels = std::vector<int>{0, 10, 200, one.width * one.height / 10}[pick(0, 3)];
        engine.m_bExcludeFull = pick(0, 1);
        engine.m_nMaxHits = std::vector<int>{1, 3, 100, 1 << 20}[pick(0, 3)];
        const LiteralSearchResult expected = LiteralSearch(engine);
        ASSERT_EQ(Scan(engine, GetParam().options), expected.hits)
            << "round " << round << ", " << Describe(engine);
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, RandomPlainPicturesTest,
                         ::testing::ValuesIn(ScanStrategies()));

// Judgement ranges typed far beyond the pictures: a window of millions of rows and columns of
// offsets, nearly all without a shared pixel. Hits can only lie where the pictures overlap, so
// the literal answer is the literal examination of those offsets.
TEST(FastSearchWindowTest, HugeRangesCostOnlyTheOffsetsThatOverlap) {
    CMatchEngine engine;
    const Picture page = Page(30, 26, 14);
    SetPicture1(engine, Crop(page, 0, 0, 24, 20));
    SetPicture2(engine, Crop(page, 5, 4, 22, 18));
    // These ranges allow about 4 million offsets in each direction, some 16 million million in
    // all, so the whole window cannot be searched literally as in the other tests.
    UseRanges(engine, {-1000000, -1000000, 1000000, 1000000}, {-999999, -1000000, 1000000, 999999});
    engine.m_nMaxHits = 1 << 20;
    std::vector<MatchHit> expected;
    // The bounds take in exactly the offsets with a shared pixel: y from -17 to 19 and x from -21
    // to 23, or 37 x 45 = 1665. Going row by row and left to right gives the order in which the
    // scanner must list its hits.
    for (int y = 1 - engine.m_nHeight2; y < engine.m_nHeight1; ++y) {
        for (int x = 1 - engine.m_nWidth2; x < engine.m_nWidth1; ++x) {
            if (LiteralIsHit(engine, x, y)) {
                expected.push_back({x, y});
            }
        }
    }
    // Guards against an empty expectation, which a scanner that finds nothing would satisfy.
    ASSERT_FALSE(expected.empty());
    for (const Strategy& strategy : ScanStrategies()) {
        EXPECT_EQ(Scan(engine, strategy.options), expected) << strategy.name;
    }
}

// Rows may be skipped as long as they are asked for in ascending order; workers that ran
// ahead on skipped rows must not confuse the rows asked for.
TEST(FastSearchWindowTest, SkippedRowsLeaveTheOthersIntact) {
    CMatchEngine engine;
    SetPicture1(engine, Tiles(60, 50, 6));
    SetPicture2(engine, Tiles(50, 40, 6));
    engine.m_nMaxHits = 1 << 20;
    const LiteralSearchResult all = LiteralSearch(engine);
    for (const Strategy& strategy : ScanStrategies()) {
        const SearchInput in = InputOf(engine);
        const SearchWindow window = ComputeSearchWindow(in);
        // One scanner serves all the rows asked for under a strategy, so anything its workers
        // prepared for earlier or skipped rows is still there when the next row is requested.
        OverlapScanner scanner(in, window, strategy.options);
        std::vector<MatchHit> hits, expected;
        for (std::int64_t y = window.firstY; y <= window.lastY; y += 1 + (y & 3)) {
            scanner.ScanRow(y, 1 << 20, hits);
            // copy_if keeps the literal order within the row, and the rows are added in the order
            // they are asked for, so both lists grow in step and can be compared once at the end.
            std::copy_if(all.hits.begin(), all.hits.end(), std::back_inserter(expected),
                         [y](const MatchHit& hit) { return hit.y == y; });
        }
        EXPECT_EQ(hits, expected) << strategy.name;
    }
}

// A host that fails part-way through a search: the scanner's workers stop and the search
// unwinds through the wait cursor and the progress display as usual.
TEST(FastSearchFailureTest, HostFailureMidSearchUnwindsCleanly) {
    CMatchEngine engine;
    const Picture page = Page(200, 160, 13);
    SetPicture1(engine, Crop(page, 0, 0, 160, 120));
    SetPicture2(engine, Crop(page, 30, 25, 160, 120));
    engine.m_nMinPixels = 160 * 120 / 10;
    engine.m_nMaxHits = 1 << 20;
    RecordingHost host;
    host.onCall = [](const HostCall& call) {
        // Throws only when the progress value is 10, so the search has already begun its host
        // calls and the error has to pass through a search under way.
        if (call.kind == HostCall::Kind::SetProgress && call.a == 10) {
            throw std::runtime_error("host gave up");
        }
    };
    EXPECT_THROW(engine.Search(host), std::runtime_error);
    const std::vector<std::string> log = host.Log();
    // Must be fatal: with fewer than two entries, log.size() - 2 would wrap round to a huge index
    // in the next check.
    ASSERT_GE(log.size(), 2u);
    // The wait cursor must end before the progress display closes, and nothing may be sent to the
    // host after that.
    EXPECT_EQ(log[log.size() - 2], "EndWait");
    EXPECT_EQ(log.back(), "CloseProgress");

    // The same engine and host are used again with the failing callback removed. A complete log
    // equal to the literal one shows that the aborted search left nothing behind that alters the
    // next.
    host.calls.clear();
    host.onCall = nullptr;
    engine.Search(host);
    EXPECT_EQ(host.Log(), LiteralSearch(engine).HostLog());
}

}  // namespace
}  // namespace twinseam_test
