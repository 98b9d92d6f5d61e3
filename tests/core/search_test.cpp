// The overlap search on hand-made cases: which offsets are hits, in what order, the full-list
// message, and the host calls around the search.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/match_engine.h"
#include "helpers/literal_scan.h"
#include "helpers/picture_fixtures.h"
#include "helpers/recording_host.h"
#include "helpers/search_setup.h"

namespace twinseam_test {
namespace {

// The table-driven test lets a case's function fill a fresh engine, runs Search with a recording
// host, and checks the hits and messages against the case before asking LiteralSearch for the same
// answer. A hit is the offset of picture 2's top-left corner in picture 1, x before y, and hits
// are listed row by row from the top. The remaining tests look at the host calls and at the list
// left in the engine. They expect the progress to open before the wait begins and to close after
// it ends, even when a host call throws.
constexpr COLORREF kRed = PackColor(255, 0, 0);
constexpr COLORREF kBlue = PackColor(0, 0, 255);
// Serves as the excluded colour and as the spoilt pixel; the spoilt-pixel cases rely on it
// differing from the pixel it replaces.
constexpr COLORREF kMagenta = PackColor(255, 0, 255);

// Copies the list out of the engine by pointer and count; a count of 0 gives an empty vector.
std::vector<MatchHit> Hits(const CMatchEngine& e) {
    return {e.m_pHits, e.m_pHits + e.m_nHitCount};
}

// Must equal the engine's text to the character, with the number in both lines. The message is due
// as soon as hit n is stored, even if no further hit exists.
std::string FullMessage(int n) {
    return "一致箇所が" + std::to_string(n) + "個超えました\n" + std::to_string(n) +
           "箇所目まで表示します";
}

// The hits are compared as a whole list, so their order counts. fullAt is kept apart from the cap
// in the setup because caps of 0 and below are reported as 1.
struct SearchCase {
    const char* name;
    std::function<void(CMatchEngine&)> setup;
    std::vector<MatchHit> hits;
    int fullAt = 0;  // the cap named by the full-list message; 0 when none is expected
};

// GoogleTest finds this overload through the type's namespace and prints the case name in place of
// raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

// No two pixels of a picture are alike, so a shifted overlap always has a differing pair and (0,
// 0) is the one match.
void SameDistinct3x3(CMatchEngine& e) {
    SetPicture1(e, DistinctPicture(3, 3));
    SetPicture2(e, DistinctPicture(3, 3));
}

// With a single colour each offset that overlaps is a match, (w1 + w2 - 1) * (h1 + h2 - 1) of
// them: 2 x 2 on 2 x 2 gives 3 * 3 = 9.
void Plain(CMatchEngine& e, int w1, int h1, int w2, int h2) {
    SetPicture1(e, MakePicture(w1, h1, kRed));
    SetPicture2(e, MakePicture(w2, h2, kRed));
}

// Picture 2 is picture 1's middle 3 x 3, and the ranges cover exactly that much; one pixel of
// picture 2 is then spoilt, at (sx, sy) of picture 2.
std::function<void(CMatchEngine&)> RangeEdge(int sx, int sy, RECT r2 = {0, 0, 2, 2}) {
    // Captured by value, since the function runs after RangeEdge has returned.
    return [sx, sy, r2](CMatchEngine& e) {
        const Picture one = DistinctPicture(5, 5);
        Picture two = Crop(one, 1, 1, 3, 3);
        // A negative sx leaves picture 2 unspoilt.
        if (sx >= 0) {
            SetPixel(two, sx, sy, kMagenta);
        }
        SetPicture1(e, one);
        SetPicture2(e, two);
        // Picture 1's range is r2 moved by the crop's corner (1, 1), so the two ranges lie exactly
        // on each other at the offset (1, 1): {0, 0, 2, 2} pairs with {1, 1, 3, 3}.
        UseRanges(e, {1 + r2.left, 1 + r2.top, 1 + r2.right, 1 + r2.bottom}, r2);
    };
}

std::vector<SearchCase> Cases() {
    // Two 2 x 2 pictures overlap at offsets from -1 to 1 both ways, listed here in search order
    // with x running fastest.
    const std::vector<MatchHit> all2x2 = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                          {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    return {
        {"identical pictures meet at the origin", SameDistinct3x3, {{0, 0}}},
        {"exclude-full drops the identical match",
         [](CMatchEngine& e) {
             SameDistinct3x3(e);
             e.m_bExcludeFull = 1;
         },
         {}},
        {"exclude-full takes only the value 1",
         [](CMatchEngine& e) {
             SameDistinct3x3(e);
             // The value 2 does not switch the option on, so the identical match stays.
             e.m_bExcludeFull = 2;
         },
         {{0, 0}}},
        {"an excluded pair keeps the full match",
         [](CMatchEngine& e) {
             Picture p = DistinctPicture(3, 3);
             // The excluded middle pixel leaves 8 of the 9 pairs compared. The match then no
             // longer counts as full, and exclude-full keeps it.
             SetPixel(p, 1, 1, kMagenta);
             SetPicture1(e, p);
             SetPicture2(e, p);
             UseExclusion(e, kMagenta);
             e.m_bExcludeFull = 1;
         },
         {{0, 0}}},
        {"an exclusion pixel in one picture only is skipped",
         [](CMatchEngine& e) {
             Picture p = DistinctPicture(3, 3);
             SetPicture1(e, p);
             // Picture 1 is set before this change, so that picture 2 alone carries the excluded
             // colour.
             SetPixel(p, 2, 0, kMagenta);
             SetPicture2(e, p);
             UseExclusion(e, kMagenta);
         },
         {{0, 0}}},
        {"the exclusion colour off compares it like any colour",
         [](CMatchEngine& e) {
             Picture p = DistinctPicture(3, 3);
             SetPicture1(e, p);
             SetPixel(p, 2, 0, kMagenta);
             SetPicture2(e, p);
             UseExclusion(e, kMagenta);
             // Set after UseExclusion, so the colour stays in place while the flag reads as off;
             // the magenta pixel is compared, differs, and the match is lost.
             e.m_bUseExclColor = 2;
         },
         {}},
        {"exclusion colour is the whole 24-bit value",
         [](CMatchEngine& e) {
             Picture p = DistinctPicture(3, 3);
             SetPicture1(e, p);
             SetPixel(p, 2, 0, kMagenta);
             SetPicture2(e, p);
             // Flips the lowest bit of green, which excludes (255, 1, 255). The magenta pixel is
             // one step away from that and is compared like any other.
             UseExclusion(e, kMagenta ^ 0x000100);
         },
         {}},
        {"one colour everywhere: every offset, row by row",
         [](CMatchEngine& e) { Plain(e, 2, 2, 2, 2); }, all2x2},
        {"one colour, cap 3",
         [](CMatchEngine& e) {
             Plain(e, 2, 2, 2, 2);
             e.m_nMaxHits = 3;
         },
         {{-1, -1}, {0, -1}, {1, -1}},
         3},
        {"cap equal to the number of hits still says the list is full",
         [](CMatchEngine& e) {
             Plain(e, 2, 2, 2, 2);
             // All nine offsets fit in the list, yet the message is expected, because it goes by
             // the list being full and not by a tenth hit.
             e.m_nMaxHits = 9;
         },
         all2x2, 9},
        {"cap 0 counts as 1",
         [](CMatchEngine& e) {
             Plain(e, 2, 2, 2, 2);
             // The list keeps its first hit and the message names 1, not 0.
             e.m_nMaxHits = 0;
         },
         {{-1, -1}},
         1},
        {"negative cap counts as 1",
         [](CMatchEngine& e) {
             Plain(e, 2, 2, 2, 2);
             e.m_nMaxHits = -7;
         },
         {{-1, -1}},
         1},
        {"1x1 pictures alike", [](CMatchEngine& e) { Plain(e, 1, 1, 1, 1); }, {{0, 0}}},
        {"1x1 pictures differ",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(1, 1, kRed));
             SetPicture2(e, MakePicture(1, 1, kBlue));
         },
         {}},
        {"picture 2 all exclusion colour",
         [](CMatchEngine& e) {
             SetPicture1(e, MakePicture(3, 2, kMagenta));
             // Every pair involves the excluded colour, so no offset compares anything, and an
             // offset without a compared pair is not a hit.
             SetPicture2(e, MakePicture(2, 2, kMagenta));
             UseExclusion(e, kMagenta);
         },
         {}},
        {"min area equal to the area excludes it",
         [](CMatchEngine& e) {
             Plain(e, 3, 3, 3, 3);
             // The overlap must be larger than the minimum: 9 at (0, 0) is not above 9, and other
             // offsets overlap less.
             e.m_nMinPixels = 9;
         },
         {}},
        {"min area one less lets it pass",
         [](CMatchEngine& e) {
             Plain(e, 3, 3, 3, 3);
             // The full overlap of 9 passes; the next largest, 2 * 3 = 6, does not.
             e.m_nMinPixels = 8;
         },
         {{0, 0}}},
        {"min area 5 keeps the areas of 6 and 9",
         [](CMatchEngine& e) {
             Plain(e, 3, 3, 3, 3);
             // One step sideways or up and down leaves 2 * 3 = 6 pixels, which passes; a diagonal
             // step leaves 2 * 2 = 4, which does not.
             e.m_nMinPixels = 5;
         },
         {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}}},
        {"min area applies with its option unticked or ticked",
         [](CMatchEngine& e) {
             Plain(e, 3, 3, 3, 3);
             e.m_nMinPixels = 5;
             // The case before leaves this field alone and expects the same five hits, so the
             // minimum must not depend on it.
             e.m_bUseMinPixels = 1;
         },
         {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}}},
        {"negative min area passes every offset",
         [](CMatchEngine& e) {
             Plain(e, 2, 2, 2, 2);
             e.m_nMinPixels = -100;
         },
         all2x2},
        {"min area counts the whole overlap, not the ranges",
         [](CMatchEngine& e) {
             Plain(e, 3, 3, 3, 3);
             // The ranges leave one pair to compare, but the overlap is 9 pixels and passes the
             // minimum of 8. Counting the ranges instead would give 1 and drop the hit.
             UseRanges(e, {0, 0, 0, 0}, {0, 0, 0, 0});
             e.m_nMinPixels = 8;
         },
         {{0, 0}}},
        {"one-pixel ranges compare one pair",
         [](CMatchEngine& e) {
             const Picture one = DistinctPicture(4, 4);
             Picture two = MakePicture(5, 3, kBlue);
             // Pixel (4, 0) of picture 2 gets the colour of (2, 3) in picture 1, so the offset is
             // (2 - 4, 3 - 0) = (-2, 3). The blue pixels around it would differ but lie outside
             // the range.
             SetPixel(two, 4, 0, PixelAt(one, 2, 3));
             SetPicture1(e, one);
             SetPicture2(e, two);
             UseRanges(e, {2, 3, 2, 3}, {4, 0, 4, 0});
         },
         {{-2, 3}}},
        {"ranges alike on every edge", RangeEdge(-1, -1), {{1, 1}}},
        {"range top-left corner compared", RangeEdge(0, 0), {}},
        {"range top-right corner compared", RangeEdge(2, 0), {}},
        {"range bottom-left corner compared", RangeEdge(0, 2), {}},
        {"range bottom-right corner compared", RangeEdge(2, 2), {}},
        {"range right edge compared", RangeEdge(2, 1), {}},
        {"pixel outside the range ignored", RangeEdge(2, 2, {0, 0, 1, 1}), {{1, 1}}},
        {"range flag 2 is off",
         [](CMatchEngine& e) {
             SameDistinct3x3(e);
             // Were these ranges in force, the one pair compared would be (0, 0) with (2, 2),
             // which differ, and the list would be empty.
             e.m_bUseRange = 2;
             e.m_rcRange1 = {0, 0, 0, 0};
             e.m_rcRange2 = {2, 2, 2, 2};
         },
         {{0, 0}}},
        {"ranges far outside both pictures find nothing",
         [](CMatchEngine& e) {
             Plain(e, 2, 2, 2, 2);
             // Neither range holds a pixel of its picture, so no pair is left to compare, though
             // the pictures match everywhere.
             UseRanges(e, {50, 50, 60, 60}, {-9, -9, -5, -5});
         },
         {}},
        {"ranges reaching outside compare only shared pixels",
         [](CMatchEngine& e) {
             Plain(e, 2, 2, 2, 2);
             // Within the pictures, range 1 keeps column 0 and range 2 keeps row 1. The x offset
             // is then 0 - 0 or 0 - 1 and the y offset 0 - 1 or 1 - 1, which gives the four hits.
             UseRanges(e, {-3, -3, 0, 4}, {-2, 1, 5, 9});
         },
         {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}},
    };
}

class SearchCaseTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchCaseTest, FindsTheExpectedHits) {
    const SearchCase& c = GetParam();
    CMatchEngine engine;
    c.setup(engine);
    RecordingHost host;
    engine.Search(host);

    EXPECT_EQ(Hits(engine), c.hits) << Describe(engine);
    // Both kinds of message are gathered, so an unexpected one of either kind fails the case.
    const std::vector<std::string> messages = [&] {
        std::vector<std::string> m;
        for (const HostCall& call : host.calls) {
            if (call.kind == HostCall::Kind::AppMessage ||
                call.kind == HostCall::Kind::PlainMessage) {
                m.push_back(call.text);
            }
        }
        return m;
    }();
    if (c.fullAt > 0) {
        // Comparing with a list of one also catches a message shown twice.
        EXPECT_EQ(messages, std::vector<std::string>{FullMessage(c.fullAt)});
    } else {
        EXPECT_TRUE(messages.empty());
    }
    // The reference scan agrees on the hand-made cases too.
    const LiteralSearchResult literal = LiteralSearch(engine);
    // Checked against the written list and not against the engine's result, so a mistake in the
    // reference scan shows up by itself.
    EXPECT_EQ(literal.hits, c.hits);
    EXPECT_EQ(host.Log(), literal.HostLog());
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchCaseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts letters, digits and underscores in a test name,
                             // so "cap 0 counts as 1" becomes cap_0_counts_as_1. Case names must
                             // stay distinct after this replacement, since duplicates are
                             // rejected.
                             for (char& ch : name) {
                                 // The cast is needed because std::isalnum is undefined for
                                 // negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(Search, OpensProgressThenWaitsReportsEachRowThenUnwindsInReverse) {
    CMatchEngine engine;
    SetPicture1(engine, DistinctPicture(3, 2));
    SetPicture2(engine, DistinctPicture(2, 2));
    RecordingHost host;
    engine.Search(host);
    // Both pictures are two high, so the rows run from -1 to 1, and the same two bounds are passed
    // to OpenProgress.
    EXPECT_EQ(host.Log(), (std::vector<std::string>{"OpenProgress(-1,1)", "BeginWait",
                                                    "SetProgress(-1)", "SetProgress(0)",
                                                    "SetProgress(1)", "EndWait", "CloseProgress"}));
}

// The cap is left untouched here, so the test also pins the engine's default of 100.
TEST(Search, StopsAtTheHundredthHitAndSaysSoWhileTheProgressIsOpen) {
    CMatchEngine engine;
    SetPicture1(engine, MakePicture(11, 11, kRed));
    SetPicture2(engine, MakePicture(11, 11, kRed));
    RecordingHost host;
    engine.Search(host);

    // An assertion, because the checks below read the list at index 99.
    ASSERT_EQ(engine.m_nHitCount, 100);
    // 21 offsets a row: the 100th is the 16th of the fifth row.
    EXPECT_EQ(engine.m_pHits[0], (MatchHit{-10, -10}));
    // Four full rows hold 84 hits. The 16th of the next row has x = -10 + 15 = 5 and y = -10 + 4 =
    // -6.
    EXPECT_EQ(engine.m_pHits[99], (MatchHit{5, -6}));
    const std::vector<std::string> log = host.Log();
    // Guards the end() - 4 below.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(log.end() - 4, log.end()),
        (std::vector<std::string>{"SetProgress(-6)",
                                  "AppMessage(一致箇所が100個超えました\n100箇所目まで表示します)",
                                  "EndWait", "CloseProgress"}));
    // Rows after -6 are not reported, as the search ends with the full list.
    EXPECT_EQ(host.ProgressRows(), (std::vector<std::int64_t>{-10, -9, -8, -7, -6}));
}

TEST(Search, AnEmptyWindowStillOpensAndClosesTheProgress) {
    CMatchEngine engine;
    Plain(engine, 2, 2, 2, 2);
    // Ranges typed upside down make the window empty.
    UseRanges(engine, {0, 1, 1, 0}, {0, 1, 1, 0});
    RecordingHost host;
    engine.Search(host);
    EXPECT_EQ(engine.m_nHitCount, 0);
    // An empty result still leaves a list in place, not a null pointer.
    EXPECT_NE(engine.m_pHits, nullptr);
    // The first row is 1 - 0 = 1 and the last is 0 - 1 = -1. With the first above the last no row
    // is visited, hence no SetProgress.
    EXPECT_EQ(host.Log(), (std::vector<std::string>{"OpenProgress(1,-1)", "BeginWait", "EndWait",
                                                    "CloseProgress"}));
}

TEST(Search, ANewSearchReplacesTheListEvenWhenItFindsNothing) {
    CMatchEngine engine;
    Plain(engine, 2, 2, 2, 2);
    SilentHost host;
    engine.Search(host);
    ASSERT_EQ(engine.m_nHitCount, 9);
    // Blue differs from red at every offset, so the nine hits from before must disappear.
    SetPicture2(engine, MakePicture(2, 2, kBlue));
    engine.Search(host);
    EXPECT_EQ(engine.m_nHitCount, 0);
    EXPECT_NE(engine.m_pHits, nullptr);
}

struct ThrowCase {
    const char* name;
    HostCall::Kind throwOn;
};

void PrintTo(const ThrowCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchThrowTest : public ::testing::TestWithParam<ThrowCase> {};

// A host call that throws still leaves the wait cursor ended and then the progress closed.
TEST_P(SearchThrowTest, EndsTheWaitThenClosesTheProgress) {
    CMatchEngine engine;
    Plain(engine, 3, 3, 3, 3);
    // The 25 matching offsets would not reach the default cap. A cap of 4 fills the list, so the
    // AppMessage case gets its call to throw on.
    engine.m_nMaxHits = 4;
    RecordingHost host;
    const HostCall::Kind throwOn = GetParam().throwOn;
    host.onCall = [throwOn](const HostCall& call) {
        if (call.kind == throwOn) {
            throw std::runtime_error("host failure");
        }
    };
    EXPECT_THROW(engine.Search(host), std::runtime_error);
    const std::vector<std::string> log = host.Log();
    // Guards the index two from the end.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "EndWait");
    EXPECT_EQ(log.back(), "CloseProgress");
    // The order at the end of the log does not rule out an earlier duplicate; these counts do.
    EXPECT_EQ(host.Count(HostCall::Kind::EndWait), 1);
    EXPECT_EQ(host.Count(HostCall::Kind::CloseProgress), 1);
}

// SetProgress throws while rows are being searched, AppMessage once the list has filled.
INSTANTIATE_TEST_SUITE_P(Calls, SearchThrowTest,
                         ::testing::Values(ThrowCase{"SetProgress", HostCall::Kind::SetProgress},
                                           ThrowCase{"AppMessage", HostCall::Kind::AppMessage}));

TEST(Search, AWaitCursorThatFailsToStartStillClosesTheProgress) {
    CMatchEngine engine;
    Plain(engine, 2, 2, 2, 2);
    RecordingHost host;
    host.onCall = [](const HostCall& call) {
        if (call.kind == HostCall::Kind::BeginWait) {
            throw std::runtime_error("no cursor");
        }
    };
    EXPECT_THROW(engine.Search(host), std::runtime_error);
    // The log has no EndWait, because a wait that failed to begin must not be ended. BeginWait
    // itself is listed since the host records a call before running onCall.
    EXPECT_EQ(host.Log(),
              (std::vector<std::string>{"OpenProgress(-1,1)", "BeginWait", "CloseProgress"}));
}

}  // namespace
}  // namespace twinseam_test
