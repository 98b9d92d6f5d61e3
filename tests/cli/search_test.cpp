// twinseam-join search: the offsets it prints, its exit statuses and how its options set up
// the search.
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "core/match_engine.h"
#include "core/match_host.h"

namespace twinseam_cli_test {
namespace {

using twinseam_test::Crop;
using twinseam_test::DistinctPicture;
using twinseam_test::MakePicture;
using twinseam_test::RandomPicture;

// Writes small bitmaps into the fixture's folder, runs the program on them and compares its exit
// status, standard output and standard error. The first tests compare with fixed text, which pins
// the sign, order and number of the offsets. The option tests pair command-line arguments with a
// function that makes the same settings directly on a CMatchEngine. EngineHits runs that engine in
// process, and HitLines turns its hits into the lines the program has to print, so a hit out of
// order fails as surely as a missing one.
std::string HitLines(const std::vector<MatchHit>& hits) {
    std::string text;
    for (const MatchHit& hit : hits) {
        text += std::to_string(hit.x) + " " + std::to_string(hit.y) + "\n";
    }
    return text;
}

class SearchTest : public CliTest {};

TEST_F(SearchTest, PrintsTheOnlyOffsetOfTwoCrops) {
    const Picture scene = DistinctPicture(40, 30);
    const std::string a = Write("a.bmp", Crop(scene, 0, 0, 25, 30));
    const std::string b = Write("b.bmp", Crop(scene, 10, 5, 30, 25));

    // Picture 2 starts at (10, 5) of the scene and picture 1 at (0, 0), so the offset is where
    // picture 2's top left corner falls in picture 1. They share 15 x 25 pixels.
    const RunResult r = RunJoin({"search", a, b});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "10 5\n") << r;
    EXPECT_EQ(r.err, "") << r;

    // Swapped, picture 2 lies up and to the left.
    const RunResult swapped = RunJoin({"search", b, a});
    EXPECT_EQ(swapped.out, "-10 -5\n") << swapped;
}

TEST_F(SearchTest, NoOffsetExitsOneSilently) {
    // No red pixel equals a blue one, so even a one-pixel overlap disagrees. Status 1 keeps
    // "nothing found" apart from the 2 of an unreadable picture.
    const std::string a = Write("a.bmp", MakePicture(5, 4, PackColor(200, 0, 0)));
    const std::string b = Write("b.bmp", MakePicture(3, 3, PackColor(0, 0, 200)));

    const RunResult r = RunJoin({"search", a, b});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_EQ(r.err, "") << r;
}

// Two pictures of one colour agree at every offset of the window: 7 x 7 offsets for 4 x 4.
TEST_F(SearchTest, FullListStopsAtTheCapWithTheNoticeOnStderr) {
    const std::string a = Write("a.bmp", MakePicture(4, 4, PackColor(9, 9, 9)));

    const RunResult all = RunJoin({"search", a, a});
    EXPECT_EQ(all.exitCode, 0) << all;
    // At least one pixel has to overlap, so x and y each run from -3 to 3; each hit takes one
    // line.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 49) << all;
    EXPECT_EQ(all.err, "") << "49 hits do not fill the default list of 100";

    const RunResult capped = RunJoin({"search", a, a, "--max-hits", "5"});
    EXPECT_EQ(capped.exitCode, 0) << capped;
    // Hits come row by row with x running fastest, so the first five all have y = -3. A list cut
    // short still counts as success.
    EXPECT_EQ(capped.out, "-3 -3\n-2 -3\n-1 -3\n0 -3\n1 -3\n") << capped;
    EXPECT_NE(capped.err.find("the list is full at 5 offsets; showing the first 5"),
              std::string::npos)
        << capped;
    // --quiet may drop the notice but must not change the offsets or their number.
    const RunResult quiet = RunJoin({"search", a, a, "--max-hits", "5", "--quiet"});
    EXPECT_EQ(quiet.out, capped.out) << quiet;
    EXPECT_EQ(quiet.err, "") << quiet;
}

TEST_F(SearchTest, UnreadablePictureExitsTwoNamingIt) {
    const std::string good = Write("good.bmp", MakePicture(3, 3, 0));
    // Never written, so opening it fails; note.bmp opens but does not begin like a bitmap.
    const std::string missing = dir_.File("missing.bmp");
    const std::string notBitmap = dir_.File("note.bmp");
    twinseam_test::WriteFileBytes(notBitmap, {'h', 'e', 'l', 'l', 'o'});

    // The third string is the path the message has to name. The bad picture comes first in one run
    // and second in the other, so both loads are covered.
    for (const auto& [first, second, bad] :
         {std::tuple{missing, good, missing}, std::tuple{good, notBitmap, notBitmap}}) {
        const RunResult r = RunJoin({"search", first, second});
        EXPECT_EQ(r.exitCode, 2) << r;
        EXPECT_EQ(r.out, "") << r;
        EXPECT_NE(r.err.find(bad), std::string::npos) << r;
    }
}

// Each option is checked against an engine set up by hand with what the option means, on
// pictures where the option changes the hits.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    // Called once both pictures are in the engine, so it may read their sizes.
    std::function<void(CMatchEngine&)> settings;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& arg : c.args) {
        *os << " " << arg;
    }
}

// If red and blue were swapped while parsing, the excluded colour would occur nowhere and the hits
// would differ from the expected ones.
constexpr COLORREF kRust = PackColor(10, 20, 30);  // its mirror 30,20,10 is not in the palette

const OptionCase kOptionCases[] = {
    {"exclusion colour",
     {"--exclude-color", "10,20,30"},
     [](CMatchEngine& e) {
         e.m_bUseExclColor = 1;
         e.m_nExclR = 10;
         e.m_nExclG = 20;
         e.m_nExclB = 30;
     }},
    {"range on picture 1",
     {"--range1", "1,0,4,3"},
     [](CMatchEngine& e) {
         e.m_bUseRange = 1;
         e.m_rcRange1 = {1, 0, 4, 3};
         // A range given for one picture leaves the other whole. Right and bottom are inclusive,
         // hence the - 1.
         e.m_rcRange2 = {0, 0, e.m_nWidth2 - 1, e.m_nHeight2 - 1};
     }},
    {"range on picture 2",
     {"--range2", "0,1,2,3"},
     [](CMatchEngine& e) {
         e.m_bUseRange = 1;
         e.m_rcRange1 = {0, 0, e.m_nWidth1 - 1, e.m_nHeight1 - 1};
         e.m_rcRange2 = {0, 1, 2, 3};
     }},
    {"both ranges, corners in any order",
     {"--range1", "5,4,2,1", "--range2=3,0,1,2"},
     [](CMatchEngine& e) {
         e.m_bUseRange = 1;
         // Corners are sorted per axis: 5,4,2,1 becomes left 2, top 1, right 5, bottom 4. The
         // second option also covers the --name=value form.
         e.m_rcRange1 = {2, 1, 5, 4};
         e.m_rcRange2 = {1, 0, 3, 2};
     }},
    {"minimum overlap", {"--min-pixels", "6"}, [](CMatchEngine& e) { e.m_nMinPixels = 6; }},
    {"exclude full containment", {"--exclude-full"}, [](CMatchEngine& e) { e.m_bExcludeFull = 1; }},
    {"exclude full with an exclusion colour",
     {"--exclude-full", "--exclude-color", "10,20,30"},
     [](CMatchEngine& e) {
         e.m_bExcludeFull = 1;
         e.m_bUseExclColor = 1;
         e.m_nExclR = 10;
         e.m_nExclG = 20;
         e.m_nExclB = 30;
     }},
    {"short list", {"--max-hits", "2"}, [](CMatchEngine& e) { e.m_nMaxHits = 2; }},
};

class SearchOptionTest : public CliTest, public ::testing::WithParamInterface<OptionCase> {};

// The pictures go in before the settings because the range cases read the engine's sizes. A null
// settings function searches with the defaults. The hits are copied into the returned vector,
// which therefore outlives the local engine.
std::vector<MatchHit> EngineHits(const Picture& a, const Picture& b,
                                 const std::function<void(CMatchEngine&)>& settings) {
    CMatchEngine engine;
    twinseam_test::SetPicture1(engine, a);
    twinseam_test::SetPicture2(engine, b);
    if (settings) {
        settings(engine);
    }
    SilentHost host;
    engine.Search(host);
    return {engine.m_pHits, engine.m_pHits + engine.m_nHitCount};
}

TEST_P(SearchOptionTest, HitsMatchTheEngineSetUpByHand) {
    const OptionCase& c = GetParam();
    // The fixed seed repeats the same pictures on every run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    Picture a = RandomPicture(7, 6, {PackColor(1, 1, 1), PackColor(2, 2, 2)}, rng);
    // This pixel falls inside the crop below, at its corner (3, 3); the one at (0, 5) stays
    // outside it. Both pictures thus hold the excluded colour.
    twinseam_test::SetPixel(a, 5, 4, kRust);
    twinseam_test::SetPixel(a, 0, 5, kRust);
    // Picture 2 is a part of picture 1, so that it lies wholly inside it at one hit.
    const Picture b = Crop(a, 2, 1, 4, 4);

    const std::vector<MatchHit> expected = EngineHits(a, b, c.settings);
    // If the option left the hits unchanged, a program that ignored it would pass, so such a case
    // counts as badly chosen.
    ASSERT_NE(expected, EngineHits(a, b, nullptr)) << "the case changes nothing";

    std::vector<std::string> args = {"search", Write("a.bmp", a), Write("b.bmp", b)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunJoin(args);
    EXPECT_EQ(r.out, HitLines(expected)) << r;
    EXPECT_EQ(r.exitCode, expected.empty() ? 1 : 0) << r;
}

INSTANTIATE_TEST_SUITE_P(Options, SearchOptionTest, ::testing::ValuesIn(kOptionCases));

}  // namespace
}  // namespace twinseam_cli_test
