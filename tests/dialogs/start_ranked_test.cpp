// START with the strongest hits first: the order and evidence of the lines, the verdict above
// them, the list with the box cleared; and pixels that no picture covers, from a PNG's alpha
// and from "再処理".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/composite.h"
#include "dialogs/main_dialog_fixture.h"
#include "helpers/picture_fixtures.h"
#include "imageio/image_file.h"
#include "joiner/evidence.h"
#include "main/join_dlg.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// A white page with a detailed block, and a piece of it whose white top rows also agree with
// the page's white at many offsets that come before the true one in scan order.
struct Page {
    Picture one;
    Picture two;
    MatchHit truth{25, 15};
};

Page MakePage() {
    Picture scene = MakePicture(60, 40, kWhite);
    const Picture block = DistinctPicture(10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            SetPixel(scene, 30 + x, 20 + y, PixelAt(block, x, y));
        }
    }
    return Page{scene, Crop(scene, 25, 15, 20, 20)};
}

std::string Line(CResultViewDlg& view, int i) {
    CString text;
    view.m_listHits.GetText(i, text);
    return text.str();
}

bool WritePngFile(const std::string& path, const Picture& picture,
                  const std::vector<std::uint8_t>& cover) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return false;
    }
    const bool ok = WritePng(fp, picture.width, picture.height, picture.pixels.data(),
                             cover.empty() ? nullptr : cover.data(), !cover.empty());
    return std::fclose(fp) == 0 && ok;
}

class RankedStartTest : public MainDialogTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainDialogTest::SetUp());
        main_.m_strAppDir = (dir_.path().string() + "/").c_str();
    }
};

TEST_F(RankedStartTest, TheBoxIsTickedWhenTheProgramStarts) {
    CJoinDlg fresh;
    EXPECT_EQ(fresh.m_bRankHits, 1);
}

TEST_F(RankedStartTest, StrongestFirstWithTheirEvidenceAndTheVerdictAbove) {
    const Page page = MakePage();
    Load1(page.one);
    Load2(page.two);
    main_.m_bRankHits = 1;
    main_.m_engine.m_nMaxHits = 5;
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(script_.messages.empty()) << "a ranked list is never cut short";

    const CMatchEngine& engine = main_.m_engine;
    ASSERT_EQ(engine.m_nHitCount, 5);
    ASSERT_EQ(view_->m_listHits.GetCount(), 5);
    EXPECT_GT(main_.m_ranking.total, 5);
    EXPECT_EQ(engine.m_pHits[0], page.truth);
    EXPECT_EQ(view_->m_panel.m_nOffsetX, page.truth.x);
    EXPECT_EQ(view_->m_panel.m_nOffsetY, page.truth.y);
    const SearchInput input = main_.CurrentSearchInput();
    for (int i = 0; i < engine.m_nHitCount; ++i) {
        const MatchHit hit = engine.m_pHits[i];
        const std::int64_t evidence = CountEvidence(input, hit.x, hit.y);
        EXPECT_EQ(main_.m_ranking.best[static_cast<std::size_t>(i)].evidence, evidence) << i;
        if (i > 0) {
            EXPECT_LE(evidence, main_.m_ranking.best[static_cast<std::size_t>(i) - 1].evidence);
        }
        char expected[64];
        std::snprintf(expected, sizeof expected, "%3d ： (%5d , %5d)  %lld", i, hit.x, hit.y,
                      static_cast<long long>(evidence));
        EXPECT_EQ(Line(*view_, i), expected);
    }

    CString verdict;
    view_->m_stcVerdict.GetWindowText(verdict);
    EXPECT_TRUE(view_->m_stcVerdict.IsWindowVisible());
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "1位は確実な一致です\n根拠 %lld ／ 次点 %lld\n全 %lld 箇所中の上位 5 箇所",
                  static_cast<long long>(main_.m_ranking.best[0].evidence),
                  static_cast<long long>(RunnerUp(main_.m_ranking)),
                  static_cast<long long>(main_.m_ranking.total));
    EXPECT_EQ(verdict.str(), expected);

    // The list starts below the verdict and the canvas keeps the rest.
    RECT list{};
    view_->m_listHits.GetWindowRect(&list);
    RECT line{};
    view_->m_stcVerdict.GetWindowRect(&line);
    EXPECT_GE(list.top, line.bottom);
    EXPECT_EQ(list.left, line.left);
}

TEST_F(RankedStartTest, WithTheBoxClearedTheListIsInTheOrderFoundWithoutVerdict) {
    const Page page = MakePage();
    Load1(page.one);
    Load2(page.two);
    main_.m_bRankHits = 0;
    main_.m_engine.m_nMaxHits = 5;
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].text, "一致箇所が5個超えました\n5箇所目まで表示します");
    EXPECT_FALSE(main_.m_bRanked);
    EXPECT_FALSE(view_->m_stcVerdict.IsWindowVisible());
    const CMatchEngine& engine = main_.m_engine;
    ASSERT_EQ(engine.m_nHitCount, 5);
    for (int i = 0; i < engine.m_nHitCount; ++i) {
        EXPECT_NE(engine.m_pHits[i], page.truth);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%3d ： (%5d , %5d)", i, engine.m_pHits[i].x,
                      engine.m_pHits[i].y);
        EXPECT_EQ(Line(*view_, i), expected);
    }
    RECT list{};
    view_->m_listHits.GetWindowRect(&list);
    view_->ScreenToClient(&list);
    EXPECT_EQ(list.top, 10);
    EXPECT_EQ(list.right - list.left, 150);
}

TEST_F(RankedStartTest, FlatPicturesAreNeverCalledCertain) {
    Load1(MakePicture(30, 20, kWhite));
    Load2(MakePicture(20, 10, kWhite));
    main_.m_bRankHits = 1;
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    CString verdict;
    view_->m_stcVerdict.GetWindowText(verdict);
    EXPECT_EQ(verdict.str().rfind("1位は確実ではありません\n根拠 0 ／ 次点 0", 0), 0u)
        << verdict.str();
}

// However many hits a search finds, and however much comparing they cost, START ranks them as
// the joiner's RankHits does: a page with a few hits, a tiled picture with hundreds that overlap
// widely, flat pictures with more than a thousand, with every pixel compared or with an
// exclusion colour.
struct RankCase {
    const char* name;
    Picture one;
    Picture two;
    bool excludeRed = false;
};

constexpr COLORREF kRed = PackColor(255, 0, 0);

// A flat grey picture with a few red pixels.
Picture GreyWithRed() {
    Picture p = MakePicture(40, 40, PackColor(128, 128, 128));
    for (int i = 0; i < 6; ++i) {
        SetPixel(p, 3 + i * 6, 5 + i * 5, kRed);
    }
    return p;
}

void PrintTo(const RankCase& c, std::ostream* os) {
    *os << c.name;
}

Picture Tiled(int width, int height) {
    const Picture tile = DistinctPicture(4, 4);
    Picture out = MakePicture(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            SetPixel(out, x, y, PixelAt(tile, x % 4, y % 4));
        }
    }
    return out;
}

class RankedLikeTheJoinerTest : public RankedStartTest,
                                public ::testing::WithParamInterface<RankCase> {};

TEST_P(RankedLikeTheJoinerTest, ListsWhatRankHitsKeeps) {
    const RankCase& c = GetParam();
    Load1(c.one);
    Load2(c.two);
    main_.m_bRankHits = 1;
    main_.m_engine.m_nMaxHits = 7;
    main_.m_engine.m_bUseExclColor = c.excludeRed ? 1 : 0;
    main_.m_engine.m_nExclR = 255;
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    const SearchInput input = main_.CurrentSearchInput();
    const DetailMap map1(main_.PictureOf(1), c.excludeRed, kRed);
    const DetailMap map2(main_.PictureOf(2), c.excludeRed, kRed);
    const HitRanking expected = RankHits(input, map1, map2, 7);
    const HitRanking& ranking = main_.m_ranking;
    EXPECT_EQ(ranking.total, expected.total);
    EXPECT_EQ(ranking.dropped, expected.dropped);
    ASSERT_EQ(ranking.best.size(), expected.best.size());
    for (std::size_t i = 0; i < expected.best.size(); ++i) {
        EXPECT_EQ(ranking.best[i].hit, expected.best[i].hit) << i;
        EXPECT_EQ(ranking.best[i].evidence, expected.best[i].evidence) << i;
        EXPECT_EQ(main_.m_engine.m_pHits[i], expected.best[i].hit) << i;
    }
    EXPECT_EQ(Judge(ranking), Judge(expected));
}

INSTANTIATE_TEST_SUITE_P(Searches, RankedLikeTheJoinerTest,
                         ::testing::Values(RankCase{"FewHits", MakePage().one, MakePage().two},
                                           RankCase{"WideTiles", Tiled(48, 48), Tiled(48, 48)},
                                           RankCase{"ManyFlat", MakePicture(40, 40, kWhite),
                                                    MakePicture(40, 40, kWhite)},
                                           RankCase{"ManyFlatRedExcluded", GreyWithRed(),
                                                    MakePicture(40, 40, PackColor(128, 128, 128)),
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Picture 2 is a PNG whose middle is transparent and holds a colour that picture 1 lacks
// there: those pixels agree with anything, and picture 1 shows through them whatever lies on
// top, in the preview and in the saved file.
TEST_F(RankedStartTest, TransparentPixelsOfAPngAgreeWithAnythingAndShowWhatIsBeneath) {
    const Picture scene = DistinctPicture(40, 30);
    const Picture one = Crop(scene, 0, 0, 30, 30);
    Picture two = Crop(scene, 20, 5, 20, 20);
    std::vector<std::uint8_t> cover(20 * 20, 1);
    for (int y = 5; y < 15; ++y) {
        for (int x = 2; x < 8; ++x) {
            SetPixel(two, x, y, 0x0000FF);
            cover[static_cast<std::size_t>(y * 20 + x)] = 0;
        }
    }
    Load1(one);
    const std::string png = dir_.File("two.png");
    ASSERT_TRUE(WritePngFile(png, two, cover));
    main_.LoadPicture2(png.c_str());
    ASSERT_EQ(main_.m_cover2, cover);

    for (const int rank : {1, 0}) {
        for (const int image1OnTop : {1, 0}) {
            main_.m_bRankHits = rank;
            view_->m_bImage1OnTop = image1OnTop;
            main_.OnStart();
            ASSERT_NE(view_->GetSafeHwnd(), nullptr) << rank;
            EXPECT_EQ(main_.m_engine.m_pHits[0], (MatchHit{20, 5})) << rank;
            // Over picture 1 the hole shows picture 1; beyond it, the background.
            const CompositeLayout layout(30, 30, 20, 20, 20, 5, 0);
            std::vector<COLORREF> expected(static_cast<std::size_t>(layout.width) * layout.height,
                                           kWhite);
            for (int y = 0; y < layout.height; ++y) {
                for (int x = 0; x < layout.width; ++x) {
                    const int u = x - 20;
                    const int v = y - 5;
                    const bool onTwo = u >= 0 && v >= 0 && u < 20 && v < 20 &&
                                       cover[static_cast<std::size_t>(v * 20 + u)] != 0;
                    const bool onOne = x < 30;
                    COLORREF& px = expected[static_cast<std::size_t>(y * layout.width + x)];
                    if (onOne && (image1OnTop == 1 || !onTwo)) {
                        px = PixelAt(one, x, y);
                    } else if (onTwo) {
                        px = PixelAt(two, u, v);
                    }
                }
            }
            EXPECT_EQ(Canvas(), expected) << rank << image1OnTop;
            ASSERT_TRUE(view_->SaveComposite(dir_.File("saved.bmp").c_str()));
            Picture saved;
            ASSERT_EQ(ReadBmp24(dir_.File("saved.bmp"), saved), BmpReadError::None);
            EXPECT_EQ(saved.pixels, expected) << rank << image1OnTop;
        }
    }
}

// Two pieces side by side, offset downwards: "再処理" writes the composite with its empty
// corners in the background colour, and picture 1 keeps those corners as covered by nothing.
TEST_F(RankedStartTest, ReprocessKeepsTheEmptyCornersUncovered) {
    const Picture scene = DistinctPicture(50, 40);
    Load1(Crop(scene, 0, 0, 30, 30));
    Load2(Crop(scene, 20, 10, 30, 30));
    main_.m_bRankHits = 1;
    view_->m_crBackground = 0x00FF00;
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    const std::vector<COLORREF> composite = BuiltComposite(20, 10, main_.m_engine.ExclColor());
    view_->m_panel.OnReprocess();
    Picture temp;
    ASSERT_EQ(ReadBmp24(dir_.File("~temp.bmp"), temp), BmpReadError::None);
    EXPECT_EQ(temp.pixels, composite);
    ASSERT_EQ(main_.m_nWidth1, 50);
    ASSERT_EQ(main_.m_cover1.size(), 50u * 40u);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            const bool covered = (x < 30 && y < 30) || (x >= 20 && y >= 10);
            EXPECT_EQ(main_.m_cover1[static_cast<std::size_t>(y * 50 + x)] != 0, covered)
                << x << ", " << y;
        }
    }
    // A picture loaded again from a file is covered everywhere.
    Load1(scene);
    EXPECT_TRUE(main_.m_cover1.empty());
}

}  // namespace
}  // namespace twinseam_test
