// The status panel: its texts right after start, after a load and a drag, and the rule of each
// line as the engine's settings change.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/main_dialog_fixture.h"
#include "helpers/picture_fixtures.h"
#include "main/join_dlg.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"

namespace twinseam_test {
namespace {

// Takes the main dialog through a load, a drag and direct writes to engine fields, and compares
// the lines read by StatusLine with exact texts. After a load or a drag the tests expect the
// dialog to have updated the panel itself; after a direct write they call Refresh. Lines are
// numbered from 1.
class StatusPanelTest : public MainDialogTest {
protected:
    // The tests look only at sizes and ranges, so a picture of one colour is enough.
    void Load1(int width, int height) {
        const std::string path =
            BmpBuilder(MakePicture(width, height, 0x204060)).WriteTo(dir_.File("one.bmp"));
        main_.LoadPicture1(path.c_str());
    }
};

const char* const kSize1Blank = "画像① ：  - × - ";
const char* const kSize2Blank = "画像② ：  - × - ";
const char* const kRange1Blank = "画像① ： ( - ，- )-( - ，- )";
const char* const kRange2Blank = "画像② ： ( - ，- )-( - ，- )";

TEST_F(StatusPanelTest, ShowsTheInitialTextsRightAfterStart) {
    const std::vector<std::string> expected = {
        kSize1Blank, kSize2Blank, kRange1Blank, kRange2Blank,
        "",          "",          "",           "最大出力リスト数 ： 100"};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(StatusLine(n), expected[n - 1]) << "line " << n;
    }
}

TEST_F(StatusPanelTest, LoadShowsTheSizeButNoRangeWhileRangesAreOff) {
    Load1(640, 480);
    EXPECT_EQ(StatusLine(1), "画像① ： 640×480");
    EXPECT_EQ(StatusLine(2), kSize2Blank);
    EXPECT_EQ(StatusLine(3), kRange1Blank);
    EXPECT_EQ(StatusLine(4), kRange2Blank);
}

TEST_F(StatusPanelTest, DragShowsBothRangesAndSwitchingRangesOffBringsTheDashesBack) {
    Load1(100, 80);
    const HWND pane = main_.m_stcPane1.GetSafeHwnd();
    // The drag runs up and to the left, from (50, 40) to (10, 20), yet the text must put the
    // smaller corner first.
    InjectMouse(pane, WM_LBUTTONDOWN, POINT{50, 40}, MK_LBUTTON);
    InjectMouse(pane, WM_MOUSEMOVE, POINT{30, 30}, MK_LBUTTON);
    InjectMouse(pane, WM_LBUTTONUP, POINT{10, 20}, 0);
    EXPECT_EQ(StatusLine(3), "画像① ： (10，20)-(50，40)");
    // Picture 2 was never loaded: its range is still the engine's first one.
    EXPECT_EQ(StatusLine(4), "画像② ： (0，0)-(0，0)");

    // This write bypasses the dialog, so the panel cannot know of it before Refresh.
    main_.m_engine.m_bUseRange = 0;
    main_.m_statusPanel.Refresh();
    EXPECT_EQ(StatusLine(3), kRange1Blank);
    EXPECT_EQ(StatusLine(4), kRange2Blank);
    EXPECT_EQ(StatusLine(1), "画像① ： 100×80") << "a loaded size never goes back to dashes";
}

// One rule of Refresh: what a change to the engine makes line n show.
struct LineCase {
    const char* name;
    // Sets just the fields its rule needs; the others keep their start values.
    std::function<void(CMatchEngine&)> change;
    int line;
    const char* expected;
};

// gtest finds this by argument type and prints the name with a failure.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<LineCase> kLineCases = {
    {"size 2 once loaded",
     [](CMatchEngine& e) {
         // The loaded flag decides, not the width: the next case sets a width alone and still gets
         // dashes.
         e.m_bLoaded2 = 1;
         e.m_nWidth2 = 7;
         e.m_nHeight2 = 3;
     },
     2, "画像② ： 7×3"},
    {"size 2 not loaded keeps the dashes", [](CMatchEngine& e) { e.m_nWidth2 = 7; }, 2,
     kSize2Blank},
    {"range flag other than 1 is off",
     [](CMatchEngine& e) {
         // A plain non-zero test would show (1，2)-(3，4) here.
         e.m_bUseRange = 2;
         e.m_rcRange2 = RECT{1, 2, 3, 4};
     },
     4, kRange2Blank},
    {"negative range numbers",
     [](CMatchEngine& e) {
         e.m_bUseRange = 1;
         // Numbers appear as stored, with no clamping to 0 or to a picture's size.
         e.m_rcRange2 = RECT{-5, 2, 30, 400};
     },
     4, "画像② ： (-5，2)-(30，400)"},
    {"exclusion colour on",
     [](CMatchEngine& e) {
         e.m_bUseExclColor = 1;
         // Three different values reveal swapped channels, and the 0 must still be printed.
         e.m_nExclR = 255;
         e.m_nExclG = 0;
         e.m_nExclB = 128;
     },
     5, "除外カラー  R ： 255　G ： 0　B ： 128"},
    {"exclusion colour off", [](CMatchEngine& e) { e.m_nExclR = 255; }, 5, ""},
    {"minimum pixels on",
     [](CMatchEngine& e) {
         e.m_bUseMinPixels = 1;
         e.m_nMinPixels = 1200;
     },
     6, "最低一致ピクセル ： 1200 ピクセル"},
    {"minimum pixels off whatever the value", [](CMatchEngine& e) { e.m_nMinPixels = 1200; }, 6,
     ""},
    {"exclude full on", [](CMatchEngine& e) { e.m_bExcludeFull = 1; }, 7, "完全一致を除く"},
    {"max hits always", [](CMatchEngine& e) { e.m_nMaxHits = -3; }, 8, "最大出力リスト数 ： -3"},
};

class StatusLineRule : public StatusPanelTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(StatusLineRule, RefreshShowsTheLine) {
    const LineCase& c = GetParam();
    c.change(main_.m_engine);
    main_.m_statusPanel.Refresh();
    EXPECT_EQ(StatusLine(c.line), c.expected);
}

// gtest allows no spaces in test names, so the index replaces the case's name.
INSTANTIATE_TEST_SUITE_P(StatusPanel, StatusLineRule, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace twinseam_test
