// The search against the literal scan on pages whose background is excluded, laid out as text
// in a ragged left column, across the width, in two columns, as an indented code listing, and
// as sparse sprites: layouts where most offsets compare no pair at all.
#include <algorithm>
#include <ostream>
#include <random>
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

constexpr COLORREF kPaper = PackColor(255, 255, 255);
constexpr COLORREF kInk = PackColor(30, 30, 30);
constexpr COLORREF kGrey = PackColor(150, 150, 150);

enum class Layout { LeftColumn, FullWidth, TwoColumns, CodeListing, Sprites };

void PrintTo(Layout layout, std::ostream* os) {
    const char* names[] = {"ragged left column", "full width", "two columns", "code listing",
                           "sparse sprites"};
    *os << names[static_cast<int>(layout)];
}

int Uniform(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// Writes words of 3 x 4 glyphs, a few of whose pixels are ink or grey, from x to end on line y.
void Words(Picture& page, std::mt19937& rng, int x, int y, int end) {
    while (true) {
        const int letters = Uniform(rng, 1, 5);
        if (x + 4 * letters > end) {
            return;
        }
        for (int k = 0; k < letters; ++k, x += 4) {
            for (int gy = 0; gy < 4; ++gy) {
                for (int gx = 0; gx < 3; ++gx) {
                    const int r = Uniform(rng, 0, 9);
                    if (r < 4) {
                        SetPixel(page, x + gx, y + gy, r == 0 ? kGrey : kInk);
                    }
                }
            }
        }
        x += 4;
    }
}

// A page of the layout, w wide and h high, on the paper colour.
Picture Page(Layout layout, int w, int h, std::mt19937& rng) {
    Picture page = MakePicture(w, h, kPaper);
    if (layout == Layout::Sprites) {
        for (int sprite = 0; sprite < w * h / 300; ++sprite) {
            const int sw = Uniform(rng, 2, 6), sh = Uniform(rng, 2, 6);
            const int x0 = Uniform(rng, 0, w - sw), y0 = Uniform(rng, 0, h - sh);
            const int shade = Uniform(rng, 0, 3);
            for (int y = 0; y < sh; ++y) {
                for (int x = 0; x < sw; ++x) {
                    SetPixel(page, x0 + x, y0 + y, PackColor(40 * shade + x, 20 * y, 90));
                }
            }
        }
        return page;
    }
    int indent = 0;
    for (int y = 2; y + 4 <= h; y += 6) {
        switch (layout) {
            case Layout::LeftColumn:
                Words(page, rng, 2, y, 2 + (w - 4) * Uniform(rng, 10, 40) / 100);
                break;
            case Layout::FullWidth:
                Words(page, rng, 2, y, w - 2 - Uniform(rng, 0, w / 4));
                break;
            case Layout::TwoColumns:
                Words(page, rng, 2, y, w / 2 - 2 - Uniform(rng, 0, w / 8));
                Words(page, rng, w / 2 + 2, y, w - 2 - Uniform(rng, 0, w / 8));
                break;
            case Layout::CodeListing:
                indent = std::clamp(indent + Uniform(rng, -1, 1), 0, 4);
                Words(page, rng, 2 + 6 * indent, y,
                      std::min(w - 2, 2 + 6 * indent + Uniform(rng, 8, 40)));
                break;
            case Layout::Sprites:
                break;
        }
    }
    return page;
}

class WildLayoutSearchTest : public ::testing::TestWithParam<std::tuple<Layout, int>> {};

// Two captures of one page, the second scrolled down by 30 percent, searched with the paper
// excluded under several minimum overlaps and every way of running the scanner.
TEST_P(WildLayoutSearchTest, MatchesTheLiteralScan) {
    const auto [layout, size] = GetParam();
    std::mt19937 rng(7000 + 10 * static_cast<int>(layout) + size);
    const int scroll = size * 3 / 10;
    const Picture page = Page(layout, size, size + scroll, rng);
    CMatchEngine engine;
    SetPicture1(engine, Crop(page, 0, 0, size, size));
    SetPicture2(engine, Crop(page, 0, scroll, size, size));
    UseExclusion(engine, kPaper);
    engine.m_nMaxHits = 1000000;
    int withHits = 0;
    for (const int minPixels : {0, size * size / 10, size * size / 2}) {
        engine.m_nMinPixels = minPixels;
        const LiteralSearchResult expected = LiteralSearch(engine);
        withHits += expected.hitCount > 0;
        for (const Strategy& strategy : ScanStrategies()) {
            bool overfilled = false;
            const std::vector<MatchHit> hits =
                ScanHits(InputOf(engine), engine.m_nMaxHits, strategy.options, overfilled);
            ASSERT_EQ(hits, expected.hits)
                << Describe(engine) << ", " << strategy.name << ", min area " << minPixels;
        }
    }
    // The true join, at least, is found.
    EXPECT_GT(withHits, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WildLayoutSearchTest,
                         ::testing::Combine(::testing::Values(Layout::LeftColumn, Layout::FullWidth,
                                                              Layout::TwoColumns,
                                                              Layout::CodeListing, Layout::Sprites),
                                            ::testing::Values(40, 72)));

}  // namespace
}  // namespace twinseam_test
