// Evidence of hits: the detail sums against a pixel-by-pixel count, the ranking of streamed
// hits, and the verdict on joins.
#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/picture_fixtures.h"
#include "joiner/evidence.h"

namespace {

using twinseam_test::Crop;
using twinseam_test::DistinctPicture;
using twinseam_test::MakePicture;
using twinseam_test::PixelAt;
using twinseam_test::SetPixel;

constexpr COLORREF kPaper = PackColor(250, 250, 250);
constexpr COLORREF kInk = PackColor(20, 20, 90);
constexpr COLORREF kMark = PackColor(200, 30, 30);

SearchInput InputFor(const Picture& one, const Picture& two) {
    SearchInput in{};
    in.pixels1 = one.pixels.data();
    in.w1 = one.width;
    in.h1 = one.height;
    in.pixels2 = two.pixels.data();
    in.w2 = two.width;
    in.h2 = two.height;
    return in;
}

PictureView ViewOf(const Picture& p) {
    return {p.pixels.data(), p.width, p.height, nullptr};
}

// Mostly paper, with sparse ink and marks: many offsets agree, some with detail.
Picture SparsePicture(std::int32_t w, std::int32_t h, std::mt19937& rng) {
    Picture p = MakePicture(w, h, kPaper);
    std::uniform_int_distribution<int> roll(0, 99);
    for (COLORREF& c : p.pixels) {
        const int r = roll(rng);
        c = r < 4 ? kInk : r < 7 ? kMark : kPaper;
    }
    return p;
}

// Every hit of the search, with its evidence counted pixel by pixel, strongest first.
std::vector<RankedHit> AllHitsRanked(const SearchInput& in) {
    std::vector<RankedHit> hits;
    const SearchWindow w = ComputeSearchWindow(in);
    for (std::int64_t y = w.firstY; y <= w.lastY; ++y) {
        for (std::int64_t x = w.firstX; x <= w.lastX; ++x) {
            if (ExamineOffset(in, x, y)) {
                hits.push_back({{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)},
                                CountEvidence(in, x, y)});
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const RankedHit& a, const RankedHit& b) {
        return a.evidence > b.evidence;
    });
    return hits;
}

void ExpectSameRanking(const HitRanking& got, const HitRanking& expected) {
    EXPECT_EQ(got.total, expected.total);
    EXPECT_EQ(got.dropped, expected.dropped);
    ASSERT_EQ(got.best.size(), expected.best.size());
    for (std::size_t i = 0; i < got.best.size(); ++i) {
        EXPECT_EQ(got.best[i].hit, expected.best[i].hit) << "place " << i;
        EXPECT_EQ(got.best[i].evidence, expected.best[i].evidence) << "place " << i;
    }
}

TEST(EvidenceTest, CountsTheFewerOfTheEdgesAcrossAndDown) {
    // One ink pixel on paper: two edges across (left and right of it), two down.
    Picture dot = MakePicture(4, 4, kPaper);
    SetPixel(dot, 1, 1, kInk);
    EXPECT_EQ(CountEvidence(InputFor(dot, dot), 0, 0), 2);

    // Only edges whose both pixels lie inside the compared rectangle count: an overlap of one
    // column proves nothing.
    EXPECT_EQ(CountEvidence(InputFor(dot, dot), 3, 0), 0);

    const Picture flat = MakePicture(6, 5, kPaper);
    EXPECT_EQ(CountEvidence(InputFor(flat, flat), 1, 1), 0);

    // A distinct picture: 8 x 7 edges across, 9 x 6 down.
    const Picture distinct = DistinctPicture(9, 7);
    EXPECT_EQ(CountEvidence(InputFor(distinct, distinct), 0, 0), 9 * 6);
    EXPECT_EQ(CountEvidence(InputFor(distinct, Crop(distinct, 2, 3, 5, 4)), 2, 3), 5 * 3);
}

// Rules across the whole width agree with themselves slid sideways: they have edges down but
// none across, and prove nothing until something crosses them.
TEST(EvidenceTest, LinesAlongTheirOwnLengthProveNothing) {
    Picture rules = MakePicture(40, 12, kPaper);
    for (std::int32_t x = 0; x < 40; ++x) {
        SetPixel(rules, x, 3, kInk);
        SetPixel(rules, x, 8, kInk);
    }
    EXPECT_EQ(CountEvidence(InputFor(rules, rules), 7, 0), 0);
    SetPixel(rules, 20, 5, kMark);
    EXPECT_EQ(CountEvidence(InputFor(rules, rules), 0, 0), 2);
}

// Prefix counts keep 16 bits a pixel and recover the rest from a coarser grid: rectangles
// holding far more than 65535 pixels must still count exactly.
TEST(EvidenceTest, PrefixCountsStayExactBeyondSixteenBits) {
    constexpr std::int64_t w = 700, h = 400;
    std::mt19937 rng(3);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(w * h));
    std::bernoulli_distribution dense(0.8);
    for (auto& b : bits) {
        b = dense(rng) ? 1 : 0;
    }
    const auto has = [&](std::int64_t u, std::int64_t v) {
        return bits[static_cast<std::size_t>(v * w + u)] != 0;
    };
    const PrefixCounts counts(w, h, has);
    // Built on several threads, rows first and then bands of columns, the counts are the same.
    const PrefixCounts parallel(w, h, has, 3);
    std::uniform_int_distribution<std::int64_t> ux(0, w), vy(0, h);
    for (int k = 0; k < 300; ++k) {
        std::int64_t u0 = ux(rng), u1 = ux(rng), v0 = vy(rng), v1 = vy(rng);
        if (k == 0) {
            u0 = 0, v0 = 0, u1 = w, v1 = h;
        }
        std::int64_t expected = 0;
        for (std::int64_t v = v0; v < v1; ++v) {
            for (std::int64_t u = u0; u < u1; ++u) {
                expected += bits[static_cast<std::size_t>(v * w + u)];
            }
        }
        ASSERT_EQ(counts.Count(u0, v0, u1, v1), expected)
            << u0 << "," << v0 << " " << u1 << "," << v1;
        ASSERT_EQ(parallel.Count(u0, v0, u1, v1), expected)
            << u0 << "," << v0 << " " << u1 << "," << v1 << " on threads";
    }
}

TEST(EvidenceTest, TheExclusionColourCountsNothingNorMakesItsNeighboursCount) {
    Picture dot = MakePicture(4, 4, kPaper);
    SetPixel(dot, 1, 1, kMark);
    SearchInput in = InputFor(dot, dot);
    in.useExclColor = 1;
    in.exclColor = kMark;
    EXPECT_EQ(CountEvidence(in, 0, 0), 0);
}

struct MeterCase {
    const char* name;
    bool exclusion;       // marks are the exclusion colour
    bool marksInTwoOnly;  // picture 2 carries marks of its own where picture 1 has paper
    bool ranges;
    bool holes;  // both pictures leave some pixels uncovered
};

void PrintTo(const MeterCase& c, std::ostream* os) {
    *os << c.name;
}

const MeterCase kMeterCases[] = {
    {"plain", false, false, false, false},
    {"exclusion colour in both pictures", true, true, false, false},
    {"exclusion colour in picture 1 only", true, false, false, false},
    {"judgement ranges", false, false, true, false},
    {"ranges and exclusion colour", true, true, true, false},
    {"uncovered pixels in both pictures", false, false, false, true},
    {"uncovered pixels and exclusion colour", true, true, false, true},
};

class EvidenceMeterTest : public ::testing::TestWithParam<MeterCase> {};

// The O(1) evidence of every hit equals the pixel-by-pixel count, and the streamed ranking keeps
// exactly the strongest hits with an honest bound on the rest.
TEST_P(EvidenceMeterTest, AgreesWithThePixelByPixelCount) {
    const MeterCase& c = GetParam();
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        const Picture one = SparsePicture(23, 17, rng);
        Picture two = Crop(one, 5, 4, 14, 11);
        if (c.marksInTwoOnly) {
            for (std::int32_t i = 0; i < 12; ++i) {
                SetPixel(two, (i * 5) % two.width, (i * 7) % two.height, kMark);
            }
        }
        // Holes: a square uncovered in picture 1, every seventh pixel in picture 2.
        std::vector<std::uint8_t> cover1(one.pixels.size(), 1);
        std::vector<std::uint8_t> cover2(two.pixels.size(), 1);
        for (std::int32_t v = 2; v < 9; ++v) {
            for (std::int32_t u = 3; u < 10; ++u) {
                cover1[static_cast<std::size_t>(v * one.width + u)] = 0;
            }
        }
        for (std::size_t i = 0; i < cover2.size(); i += 7) {
            cover2[i] = 0;
        }
        SearchInput in = InputFor(one, two);
        if (c.holes) {
            in.cover1 = cover1.data();
            in.cover2 = cover2.data();
        }
        in.useExclColor = c.exclusion ? 1 : 0;
        in.exclColor = kMark;
        if (c.ranges) {
            in.useRange = 1;
            in.range1 = {2, 1, 20, 15};
            in.range2 = {1, 0, 12, 9};
        }
        const DetailMap map1({one.pixels.data(), one.width, one.height, in.cover1}, c.exclusion,
                             kMark);
        const DetailMap map2({two.pixels.data(), two.width, two.height, in.cover2}, c.exclusion,
                             kMark);
        const EvidenceMeter meter(in, map1, map2);
        const std::vector<RankedHit> all = AllHitsRanked(in);
        ASSERT_GT(all.size(), 20u) << "the fixture should agree at many offsets";
        for (const RankedHit& h : all) {
            bool exact = false;
            const std::int64_t bound = meter.Bound(h.hit.x, h.hit.y, exact);
            EXPECT_GE(bound, h.evidence) << h.hit.x << "," << h.hit.y;
            if (exact) {
                EXPECT_EQ(bound, h.evidence) << h.hit.x << "," << h.hit.y;
            }
            EXPECT_EQ(meter.Evidence(h.hit.x, h.hit.y), h.evidence) << h.hit.x << "," << h.hit.y;
        }

        for (std::size_t keep : {std::size_t{1}, std::size_t{3}, std::size_t{50}}) {
            const HitRanking ranking = RankHits(in, map1, map2, keep);
            EXPECT_EQ(ranking.total, static_cast<std::int64_t>(all.size()));
            ASSERT_EQ(ranking.best.size(), std::min(keep, all.size()));
            for (std::size_t i = 0; i < ranking.best.size(); ++i) {
                EXPECT_EQ(ranking.best[i].evidence, all[i].evidence) << "place " << i;
                EXPECT_TRUE(ExamineOffset(in, ranking.best[i].hit.x, ranking.best[i].hit.y));
            }
            if (all.size() > keep) {
                EXPECT_GE(ranking.dropped, all[keep].evidence) << "keep " << keep;
            }
            // Without maps given, the hits are weighed one by one until the maps pay.
            ExpectSameRanking(RankHits(in, keep), ranking);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, EvidenceMeterTest, ::testing::ValuesIn(kMeterCases));

// Pictures large enough that the ranking without maps counts their hits on threads of the pool,
// in chunks of rows, while the search goes on.
struct LargeRankCase {
    const char* name;
    bool tiled;  // a repeating tile: many hits over most of the pictures, until the maps pay
    int threads;
    std::size_t keep;
    int owners = 1;  // rankings at once, on threads of the pool: their helpers find it busy
};

void PrintTo(const LargeRankCase& c, std::ostream* os) {
    *os << c.name;
}

const LargeRankCase kLargeRankCases[] = {
    {"one large hit, every processor", false, 0, 3},
    {"one large hit, two threads", false, 2, 1},
    {"one large hit, the calling thread alone", false, 1, 1},
    {"many large hits, maps built while hits are counted", true, 0, 5},
    {"many large hits on two threads", true, 2, 5},
    {"one large hit, eight rankings at once", false, 0, 3, 8},
    {"many large hits, eight rankings at once", true, 0, 5, 8},
};

class LargeRankingTest : public ::testing::TestWithParam<LargeRankCase> {};

TEST_P(LargeRankingTest, WeighsEveryHitAsTheMapsDo) {
    const LargeRankCase& c = GetParam();
    std::mt19937 rng(11);
    Picture one;
    if (c.tiled) {
        const Picture tile = SparsePicture(8, 8, rng);
        one = MakePicture(600, 500, kPaper);
        for (std::int32_t y = 0; y < one.height; ++y) {
            for (std::int32_t x = 0; x < one.width; ++x) {
                SetPixel(one, x, y, PixelAt(tile, x % 8, y % 8));
            }
        }
    } else {
        one = SparsePicture(1500, 1400, rng);
    }
    // Picture 2 starts inside picture 1, so that the hits' rectangles start off its left edge.
    const Picture two = c.tiled ? Crop(one, 16, 8, 560, 480) : Crop(one, 37, 23, 1400, 1300);
    SearchInput in = InputFor(one, two);
    in.minPixels = c.tiled ? 200000 : 0;
    const DetailMap map1(ViewOf(one), false, 0);
    const DetailMap map2(ViewOf(two), false, 0);
    const HitRanking expected = RankHits(in, map1, map2, c.keep);
    ASSERT_GE(expected.total, c.tiled ? 20 : 1) << "the fixture should give its hits";
    if (!c.tiled) {
        EXPECT_EQ(expected.best[0].hit, (MatchHit{37, 23}));
    }
    ScanOptions options;
    options.threads = c.threads;
    std::vector<HitRanking> rankings(static_cast<std::size_t>(c.owners));
    RunTasks(rankings.size(), c.owners,
             [&](std::size_t i) { rankings[i] = RankHits(in, c.keep, options); });
    for (const HitRanking& ranking : rankings) {
        ExpectSameRanking(ranking, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, LargeRankingTest, ::testing::ValuesIn(kLargeRankCases));

TEST(RankHitsTest, EqualEvidenceKeepsTheOrderFound) {
    const Picture flat = MakePicture(3, 2, kPaper);
    const DetailMap map(ViewOf(flat), false, 0);
    const HitRanking ranking = RankHits(InputFor(flat, flat), map, map, 3);
    EXPECT_EQ(ranking.total, 5 * 3);
    ASSERT_EQ(ranking.best.size(), 3u);
    EXPECT_EQ(ranking.best[0].hit, (MatchHit{-2, -1}));
    EXPECT_EQ(ranking.best[1].hit, (MatchHit{-1, -1}));
    EXPECT_EQ(ranking.best[2].hit, (MatchHit{0, -1}));
}

struct VerdictCase {
    const char* name;
    Picture one;
    Picture two;
    Verdict verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

// Stripes of ink every `period` rows on paper.
Picture Stripes(std::int32_t w, std::int32_t h, std::int32_t period) {
    Picture p = MakePicture(w, h, kPaper);
    for (std::int32_t y = 0; y < h; y += period) {
        for (std::int32_t x = 0; x < w; ++x) {
            SetPixel(p, x, y, kInk);
        }
    }
    return p;
}

std::vector<VerdictCase> VerdictCases() {
    const Picture scene = DistinctPicture(40, 30);
    Picture sparse = MakePicture(40, 30, kPaper);
    SetPixel(sparse, 20, 10, kInk);
    return {
        {"crops of a detailed scene", Crop(scene, 0, 0, 25, 30), Crop(scene, 10, 5, 30, 25),
         Verdict::Certain},
        {"nothing fits", MakePicture(5, 5, kInk), MakePicture(4, 4, kPaper), Verdict::NoHit},
        {"two flat pictures", MakePicture(30, 20, kPaper), MakePicture(30, 20, kPaper),
         Verdict::Ambiguous},
        {"a period smaller than the overlap", Crop(Stripes(30, 60, 6), 0, 0, 30, 40),
         Crop(Stripes(30, 60, 6), 0, 20, 30, 40), Verdict::Ambiguous},
        {"too little detail to be sure", sparse, Crop(sparse, 15, 5, 20, 20), Verdict::Ambiguous},
    };
}

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, JoinsOnlyAClearlyStrongestHit) {
    const VerdictCase& c = GetParam();
    const DetailMap map1(ViewOf(c.one), false, 0);
    const DetailMap map2(ViewOf(c.two), false, 0);
    const HitRanking ranking = RankHits(InputFor(c.one, c.two), map1, map2, 4);
    EXPECT_EQ(Judge(ranking), c.verdict)
        << "best " << (ranking.best.empty() ? -1 : ranking.best[0].evidence) << ", runner-up "
        << RunnerUp(ranking);
    ExpectSameRanking(RankHits(InputFor(c.one, c.two), 4), ranking);
}

INSTANTIATE_TEST_SUITE_P(Pairs, VerdictTest, ::testing::ValuesIn(VerdictCases()));

}  // namespace
