// The START command: its refusals, no hit, the hit list with the first composite, selections.
#include <climits>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/composite.h"
#include "dialogs/main_dialog_fixture.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"
#include "viewer/result_view_dlg.h"

namespace twinseam_test {
namespace {

// Presses START on generated pictures whose hits are known beforehand and checks the messages, the
// hit list, the selection, the panel's offsets and the canvas pixels. A load helper fills the
// engine, the test may then narrow the ranges or limits, and OnStart runs the search and updates
// the viewer. The viewer's hit pointer refers to the engine's own array, so lines and offsets are
// compared with that array. Line formats the expected text of a list entry.
std::string Line(int index, int x, int y) {
    CString text;
    text.Format("%3d ： (%5d , %5d)", index, x, y);
    return text.str();
}

class StartTest : public MainDialogTest {
protected:
    // Two pictures made of blocks A B and B A, whose only hits are (-w, 0) and (w, 0) with the
    // different composites B A B and A B A.
    void LoadSwappedBlocks(int w = 30, int h = 20) {
        // Picture 1 is A B and picture 2 is B A. Moved by -w, picture 2 lays its A on picture 1's
        // A; moved by w, it lays its B on B. Either way the composite is three blocks wide.
        const Picture scene = DistinctPicture(2 * w, h);
        const Picture a = Crop(scene, 0, 0, w, h);
        const Picture b = Crop(scene, w, 0, w, h);
        Load1(Beside(a, b));
        Load2(Beside(b, a));
    }

    // One-coloured pictures of 200 x 150 and 20 x 10 searched in range mode: every offset of
    // the window x -12..50, y 130..149 is a hit, listed row by row.
    void LoadUniformInRangeMode() {
        Load1(MakePicture(200, 150, 0x3366AA));
        Load2(MakePicture(20, 10, 0x3366AA));
        main_.m_engine.m_bUseRange = 1;
        // The corners are inclusive, and the two ranges must overlap: x runs from 7 - 19 = -12 to
        // 50 and y from 139 - 9 = 130 to 149. That makes 63 offsets a row in 20 rows, 1260 hits in
        // all.
        main_.m_engine.m_rcRange1 = RECT{7, 139, 50, 149};
        main_.m_engine.m_rcRange2 = RECT{0, 0, 19, 9};
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < view_->m_listHits.GetCount(); ++i) {
            CString text;
            view_->m_listHits.GetText(i, text);
            lines.push_back(text.str());
        }
        return lines;
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const MessageBoxCall& call : script_.messages) {
            texts.push_back(call.text);
        }
        return texts;
    }

    std::string PanelText(int id) const {
        CString text;
        view_->m_panel.GetDlgItem(id)->GetWindowText(text);
        return text.str();
    }

    // Expects the canvas pane to show the composite of (x, y) from its top-left corner.
    void ExpectCanvasShows(int x, int y) {
        // The layout gives the expected size from both pictures, the offset and the viewer's
        // current margin.
        const CompositeLayout layout(one_.width, one_.height, two_.width, two_.height, x, y,
                                     view_->m_nMargin);
        // Sizes come first, because the pixel comparisons below index by them.
        ASSERT_EQ(view_->m_nCanvasWidth, layout.width);
        ASSERT_EQ(view_->m_nCanvasHeight, layout.height);
        const std::vector<COLORREF> expected = BuiltComposite(x, y, main_.m_engine.ExclColor());
        // This checks the viewer's composite; the grab below then checks that the same pixels
        // really reached the screen.
        ASSERT_EQ(Canvas(), expected) << "composite of (" << x << ", " << y << ")";
        const PixelBuffer shown = GrabWindow(view_->m_stcCanvas.GetSafeHwnd());
        // The pane may be larger than the composite but not smaller, or the loops would index
        // beyond the grabbed picture.
        ASSERT_GE(shown.width, layout.width);
        ASSERT_GE(shown.height, layout.height);
        for (int v = 0; v < layout.height; ++v) {
            for (int u = 0; u < layout.width; ++u) {
                // The two buffers have different row lengths, so each index uses its own width.
                // ASSERT stops at the first wrong pixel instead of reporting thousands.
                ASSERT_EQ(ColorFromPixel(shown.pixels[v * shown.width + u]),
                          expected[v * layout.width + u])
                    << "canvas pane at (" << u << ", " << v << ")";
            }
        }
    }
};

// Which pixel arrays the engine lacks when START is pressed.
struct RefusalCase {
    const char* name;
    // drop1 and drop2 say which pixel array is removed between the two STARTs.
    bool drop1;
    bool drop2;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class StartRefusalTest : public StartTest, public ::testing::WithParamInterface<RefusalCase> {};

// The checks look at the pixel arrays, not at the loaded flags, and leave an open viewer as it
// is: no search runs and its list stays.
TEST_P(StartRefusalTest, ShowsOneMessageAndLeavesTheViewerAlone) {
    const RefusalCase& c = GetParam();
    LoadSwappedBlocks();
    // The first START succeeds, so there is an open viewer with a list that the refused one could
    // disturb.
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    const HWND window = view_->GetSafeHwnd();
    const std::vector<std::string> lines = Lines();
    // Only the address is kept, to be compared with the engine's pointer after the refusal.
    const MatchHit* hits = main_.m_engine.m_pHits;
    script_.messages.clear();

    CMatchEngine& engine = main_.m_engine;
    if (c.drop1) {
        // The pointer must be cleared as well: it is what marks the picture as missing, and a
        // stale one would be freed a second time later. Sizes and loaded flags stay as they were.
        delete[] engine.m_pPixels1;
        engine.m_pPixels1 = nullptr;
    }
    if (c.drop2) {
        delete[] engine.m_pPixels2;
        engine.m_pPixels2 = nullptr;
    }
    main_.OnStart();

    // With both pictures missing only the first is named, so the check of picture 1 comes first
    // and ends the command.
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(script_.messages[0].kind, MessageBoxKind::App);
    EXPECT_EQ(view_->GetSafeHwnd(), window);
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(engine.m_pHits, hits) << "a search ran";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, StartRefusalTest,
    ::testing::Values(RefusalCase{"NoPicture", true, true, "Pic_1が設定されていません"},
                      RefusalCase{"OnlyPicture2", true, false, "Pic_1が設定されていません"},
                      RefusalCase{"OnlyPicture1", false, true, "Pic_2が設定されていません"}));

TEST_F(StartTest, BeforeAnyLoadOnlyPicture1IsMissing) {
    // Both pictures are missing here too, this time because none was ever loaded, and no viewer
    // window may be created.
    main_.OnStart();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Pic_1が設定されていません"});
    EXPECT_EQ(view_->GetSafeHwnd(), nullptr);
}

TEST_F(StartTest, NoHitClosesTheViewerAndSaysSo) {
    LoadSwappedBlocks();
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    script_.messages.clear();

    // Two 60 x 20 pictures share at most 1200 pixels, so no offset can reach this minimum.
    main_.m_engine.m_nMinPixels = INT_MAX;
    main_.OnStart();

    EXPECT_EQ(Messages(), std::vector<std::string>{"一致箇所がありませんでした"});
    EXPECT_EQ(script_.messages[0].kind, MessageBoxKind::App);
    EXPECT_EQ(view_->GetSafeHwnd(), nullptr);
    EXPECT_EQ(main_.m_engine.m_nHitCount, 0);
}

TEST_F(StartTest, HitsFillTheListInOrderAndShowTheFirst) {
    LoadUniformInRangeMode();
    main_.m_engine.m_nMaxHits = 70;
    main_.OnStart();

    // The full list is reported by the search itself, and the viewer opens all the same.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"一致箇所が70個超えました\n70箇所目まで表示します"});
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    ASSERT_EQ(main_.m_engine.m_nHitCount, 70);

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 70u);
    for (int i = 0; i < 70; ++i) {
        const MatchHit& hit = main_.m_engine.m_pHits[i];
        EXPECT_EQ(lines[i], Line(i, hit.x, hit.y)) << "line " << i;
    }
    EXPECT_EQ(lines[0], "  0 ： (  -12 ,   130)");
    EXPECT_EQ(lines[7], "  7 ： (   -5 ,   130)");
    EXPECT_EQ(lines[63], " 63 ： (  -12 ,   131)");
    EXPECT_EQ(lines[69], " 69 ： (   -6 ,   131)");

    EXPECT_EQ(view_->m_listHits.GetCurSel(), 0);
    EXPECT_EQ(view_->m_nCurSel, 0);
    // The viewer refers to the engine's array and holds no copy of its own.
    EXPECT_EQ(view_->m_pHits, main_.m_engine.m_pHits);
    EXPECT_EQ(view_->m_panel.m_nOffsetX, -12);
    EXPECT_EQ(view_->m_panel.m_nOffsetY, 130);
    EXPECT_EQ(PanelText(IDC_OFFSET_X), "-12");
    EXPECT_EQ(PanelText(IDC_OFFSET_Y), "130");
    ExpectCanvasShows(-12, 130);
}

TEST_F(StartTest, FirstCompositeAndSelectionDrawTheirHits) {
    LoadSwappedBlocks();
    main_.OnStart();
    ASSERT_NE(view_->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(script_.messages.empty());
    EXPECT_EQ(Lines(), (std::vector<std::string>{Line(0, -30, 0), Line(1, 30, 0)}));
    ExpectCanvasShows(-30, 0);
    // Three blocks of 30 pixels give the width 90; the height is unchanged because both hits have
    // y = 0.
    EXPECT_EQ(PanelText(IDC_CANVAS_SIZE), "画像サイズ ： 90×20");

    InjectListSelect(view_->m_listHits.GetSafeHwnd(), 1);
    EXPECT_EQ(view_->m_nCurSel, 1);
    EXPECT_EQ(view_->m_panel.m_nOffsetX, 30);
    EXPECT_EQ(PanelText(IDC_OFFSET_X), "30");
    ExpectCanvasShows(30, 0);

    // After the offset was moved away from the hits, the first line returns to its hit.
    InjectSpin(view_->m_panel.GetDlgItem(IDC_SPIN_Y)->GetSafeHwnd(), true);
    // (30, 1) is not a hit, so the next selection has to restore both coordinates.
    ASSERT_EQ(view_->m_panel.m_nOffsetY, 1);
    InjectListSelect(view_->m_listHits.GetSafeHwnd(), 0);
    EXPECT_EQ(view_->m_panel.m_nOffsetX, -30);
    EXPECT_EQ(view_->m_panel.m_nOffsetY, 0);
    ExpectCanvasShows(-30, 0);
}

TEST_F(StartTest, SecondStartRebuildsTheList) {
    LoadUniformInRangeMode();
    main_.m_engine.m_nMaxHits = 70;
    main_.OnStart();
    ASSERT_EQ(Lines().size(), 70u);
    // Moves the selection off the first line, so that the second START has to reset it.
    InjectListSelect(view_->m_listHits.GetSafeHwnd(), 40);

    // The window now starts at x = 8 - 19 = -11 and y = 140 - 9 = 131, so lines left over from the
    // first search would show.
    main_.m_engine.m_rcRange1 = RECT{8, 140, 50, 149};
    main_.m_engine.m_nMaxHits = 3;
    main_.OnStart();
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{Line(0, -11, 131), Line(1, -10, 131), Line(2, -9, 131)}));
    EXPECT_EQ(view_->m_listHits.GetCurSel(), 0);
    EXPECT_EQ(view_->m_nCurSel, 0);
    EXPECT_EQ(view_->m_panel.m_nOffsetX, -11);
    EXPECT_EQ(view_->m_panel.m_nOffsetY, 131);
}

TEST_F(StartTest, LineOfALongListShowsItsHit) {
    LoadUniformInRangeMode();
    main_.m_engine.m_nMaxHits = 1200;
    main_.OnStart();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1200u);
    // With 63 hits a row, index 1100 is row 17, column 29: the offset (17, 147). Picture 2 then
    // reaches below picture 1, so the composite is taller than either.
    const MatchHit hit = main_.m_engine.m_pHits[1100];
    // The format's width of 3 is only a minimum; an index of four digits is written in full.
    EXPECT_EQ(lines[1100], Line(1100, hit.x, hit.y));

    InjectListSelect(view_->m_listHits.GetSafeHwnd(), 1100);
    EXPECT_EQ(view_->m_nCurSel, 1100);
    EXPECT_EQ(view_->m_panel.m_nOffsetX, hit.x);
    EXPECT_EQ(view_->m_panel.m_nOffsetY, hit.y);
    ExpectCanvasShows(hit.x, hit.y);
}

}  // namespace
}  // namespace twinseam_test
