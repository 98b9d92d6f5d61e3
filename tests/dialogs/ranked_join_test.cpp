// Joining real screenshots through the dialogs with the strongest hits first: every step's
// first line is the true offset, "再処理" keeps the composite's empty parts uncovered, and the
// saved picture is the original.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "helpers/image_fixtures.h"
#include "imageio/image_file.h"
#include "joiner/evidence.h"
#include "main/join_dlg.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

// Cuts a stored screenshot into overlapping pieces, joins them again through the main dialog and
// the viewer, and compares the saved result with the original pixel by pixel. In each step picture
// 1 is the composite so far and picture 2 the next piece; OnReprocess turns the new composite into
// picture 1. The first cut must start at (0, 0), since each later cut's corner is used directly as
// the expected offset.
struct JoinCase {
    const char* name;
    const char* file;
    std::vector<Cut> cuts;  // joined in this order, each as the next picture 2
    int image1OnTop;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name << (c.image1OnTop ? ", picture 1 on top" : ", picture 2 on top");
}

class RankedJoinTest : public MainDialogTest, public ::testing::WithParamInterface<JoinCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainDialogTest::SetUp());
        main_.m_strAppDir = (dir_.path().string() + "/").c_str();
        main_.m_bRankHits = 1;  // as the program starts
    }
};

TEST_P(RankedJoinTest, EveryStepOpensOnTheTrueOffsetAndTheSavedPictureIsTheOriginal) {
    const JoinCase& c = GetParam();
    const Image original =
        ReadImageOrFail(std::string(TWINSEAM_SOURCE_DIR) + "/tests/data/screens/" + c.file);
    // Stops here if no picture was read, before anything is cropped from it.
    ASSERT_GT(original.width, 0);
    std::vector<std::string> pieces;
    for (std::size_t k = 0; k < c.cuts.size(); ++k) {
        pieces.push_back(dir_.File("piece" + std::to_string(k) + ".png"));
        // PNG is lossless, so the pieces keep the exact pixels of the original.
        ASSERT_TRUE(WriteImageFile(pieces.back(), CropImage(original, c.cuts[k])));
    }
    view_->m_bImage1OnTop = c.image1OnTop;

    main_.LoadPicture1(pieces[0].c_str());
    for (std::size_t k = 1; k < c.cuts.size(); ++k) {
        main_.LoadPicture2(pieces[k].c_str());
        main_.OnStart();
        ASSERT_NE(view_->GetSafeHwnd(), nullptr) << "step " << k;
        ASSERT_TRUE(main_.m_bRanked);
        // Picture 1 is the composite of the pieces before, which starts at the first cut's
        // corner, the original's top-left.
        const MatchHit first = main_.m_engine.m_pHits[0];
        EXPECT_EQ(first, (MatchHit{c.cuts[k].x, c.cuts[k].y})) << "step " << k;
        EXPECT_EQ(view_->m_listHits.GetCurSel(), 0);
        EXPECT_EQ(view_->m_panel.m_nOffsetX, c.cuts[k].x);
        EXPECT_EQ(view_->m_panel.m_nOffsetY, c.cuts[k].y);
        EXPECT_EQ(Judge(main_.m_ranking), Verdict::Certain) << "step " << k;
        CString verdict;
        view_->m_stcVerdict.GetWindowText(verdict);
        // rfind with position 0 matches only at the start, so the rest of the verdict may vary.
        EXPECT_EQ(verdict.str().rfind("1位は確実な一致です", 0), 0u) << verdict.str();
        // The last step leaves the viewer open, because the composite is saved from it below.
        if (k + 1 < c.cuts.size()) {
            view_->m_panel.OnReprocess();
            ASSERT_EQ(view_->GetSafeHwnd(), nullptr) << "step " << k;
        }
    }
    EXPECT_TRUE(script_.messages.empty()) << script_.messages[0].text;

    // Both formats must give back the same pixels.
    for (const char* name : {"joined.png", "joined.bmp"}) {
        ASSERT_TRUE(view_->SaveComposite(dir_.File(name).c_str())) << name;
        const Image joined = ReadImageOrFail(dir_.File(name));
        EXPECT_EQ(joined.width, original.width) << name;
        EXPECT_EQ(joined.height, original.height) << name;
        std::int64_t differing = 0;
        // Bounded by both sizes, so a size mismatch reported above cannot cause a read past the
        // end.
        for (std::size_t i = 0; i < joined.pixels.size() && i < original.pixels.size(); ++i) {
            differing += joined.pixels[i] != original.pixels[i];
        }
        EXPECT_EQ(differing, 0) << name;
    }
}

// Neighbouring cuts overlap: the scrolls by 70 and 168 rows, the grid by 198 columns and 118 rows.
// After three grid pieces the composite has an empty corner from (900, 400) on, which the fourth
// must fill.
const JoinCase kJoinCases[] = {
    {"three scrolls of a settings page",
     "settings-page-2.png",
     {{0, 0, 1628, 400}, {0, 330, 1628, 400}, {0, 562, 1628, 400}},
     1},
    {"a table cut as a 2 x 2 grid",
     "datasheet-table.png",
     {{0, 0, 900, 400}, {702, 0, 900, 400}, {0, 282, 900, 400}, {702, 282, 900, 400}},
     1},
    {"a table cut as a 2 x 2 grid",
     "datasheet-table.png",
     {{0, 0, 900, 400}, {702, 0, 900, 400}, {0, 282, 900, 400}, {702, 282, 900, 400}},
     0},
};

// gtest numbers these cases itself; their names contain spaces and two are equal, so they could
// not serve as test names.
INSTANTIATE_TEST_SUITE_P(Screens, RankedJoinTest, ::testing::ValuesIn(kJoinCases));

}  // namespace
}  // namespace twinseam_test
