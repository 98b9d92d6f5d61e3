// The main dialog's layout: where each child window goes for a client size, and that resizing
// the dialog (minimising included) moves them there.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/join_dlg.h"
#include "main/main_layout.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"

namespace {

// A place and a size, not two corners. The defaulted comparison checks all four numbers.
struct Box {
    int x, y, cx, cy;
    friend bool operator==(const Box&, const Box&) = default;
};

void PrintTo(const Box& b, std::ostream* os) {
    *os << "(" << b.x << ", " << b.y << ") " << b.cx << "x" << b.cy;
}

// The eight child windows in the order the layout moves them.
struct Placement {
    // Placement is filled by position in the table, in Computed and in Shown, so a change of order
    // here must be made in all three.
    Box pane1, pane2, open1, open2, edit1, edit2, start, panel;
};

// A client size and the places expected for it. The table drives both the pure calculation and the
// real dialog.
struct LayoutCase {
    const char* name;
    int cx, cy;
    Placement expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name << " (client " << c.cx << "x" << c.cy << ")";
}

// The sums for 600x500: each half is 300 wide, a pane is 300 - 20 = 280 wide and 500 - 137 = 363
// high, and pane 2 starts at 300 + 10. The row below the panes lies at 10 + 363 + 10 = 383, with
// an edit of 280 - 45 = 235. START (600 - 100) and the panel's width (600 - 130) use the full
// width, so at 601 they become 501 and 471 while the panes stay as they are.
const std::vector<LayoutCase> kCases = {
    {"usual",
     600,
     500,
     {{10, 10, 280, 363},
      {310, 10, 280, 363},
      {250, 383, 40, 20},
      {550, 383, 40, 20},
      {10, 383, 235, 20},
      {310, 383, 235, 20},
      {500, 450, 80, 30},
      {10, 413, 470, 77}}},
    // HalfWidth and the pane width round down; the extra pixel widens the right margin only.
    {"odd width",
     601,
     500,
     {{10, 10, 280, 363},
      {310, 10, 280, 363},
      {250, 383, 40, 20},
      {550, 383, 40, 20},
      {10, 383, 235, 20},
      {310, 383, 235, 20},
      {501, 450, 80, 30},
      {10, 413, 471, 77}}},
    {"large",
     1001,
     777,
     {{10, 10, 480, 640},
      {510, 10, 480, 640},
      {450, 660, 40, 20},
      {950, 660, 40, 20},
      {10, 660, 435, 20},
      {510, 660, 435, 20},
      {901, 727, 80, 30},
      {10, 690, 871, 77}}},
    // Minimised: a 0 x 0 client gives negative sizes; divisions truncate toward zero.
    {"minimised",
     0,
     0,
     {{10, 10, -20, -137},
      {10, 10, -20, -137},
      {-50, -117, 40, 20},
      {-50, -117, 40, 20},
      {10, -117, -65, 20},
      {10, -117, -65, 20},
      {-100, -50, 80, 30},
      {10, -87, -130, 77}}},
};

// Gathers the layout's members into the table's form. Both panes share one size, as do the two
// buttons and the two edits; START is held as a rectangle, so its size is taken from its corners.
Placement Computed(const CMainLayout& l) {
    const POINT p1 = l.Pane1TopLeft();
    const POINT p2 = l.Pane2TopLeft();
    return Placement{{p1.x, p1.y, l.m_nPaneWidth, l.m_nPaneHeight},
                     {p2.x, p2.y, l.m_nPaneWidth, l.m_nPaneHeight},
                     {l.m_nButton1X, l.m_nButton1Y, l.m_nButtonWidth, l.m_nButtonHeight},
                     {l.m_nButton2X, l.m_nButton2Y, l.m_nButtonWidth, l.m_nButtonHeight},
                     {l.m_nEdit1X, l.m_nEdit1Y, l.m_nEditWidth, l.m_nEditHeight},
                     {l.m_nEdit2X, l.m_nEdit2Y, l.m_nEditWidth, l.m_nEditHeight},
                     {l.m_rcStart.left, l.m_rcStart.top, l.m_rcStart.right - l.m_rcStart.left,
                      l.m_rcStart.bottom - l.m_rcStart.top},
                     {l.m_nPanelX, l.m_nPanelY, l.m_nPanelWidth, l.m_nPanelHeight}};
}

// Each window gets its own labelled check that does not stop the test, so one run shows all the
// windows that are misplaced.
void ExpectPlacement(const Placement& actual, const Placement& expected) {
    EXPECT_EQ(actual.pane1, expected.pane1) << "pane 1";
    EXPECT_EQ(actual.pane2, expected.pane2) << "pane 2";
    EXPECT_EQ(actual.open1, expected.open1) << "open button 1";
    EXPECT_EQ(actual.open2, expected.open2) << "open button 2";
    EXPECT_EQ(actual.edit1, expected.edit1) << "path edit 1";
    EXPECT_EQ(actual.edit2, expected.edit2) << "path edit 2";
    EXPECT_EQ(actual.start, expected.start) << "START";
    EXPECT_EQ(actual.panel, expected.panel) << "status panel";
}

// Tests the calculation alone, without a window, which is why it can include the 0x0 client.
class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, PlacesEveryChildWindow) {
    const LayoutCase& c = GetParam();
    const CMainLayout layout(RECT{0, 0, c.cx, c.cy});
    // Integer division: 601 gives 300.
    EXPECT_EQ(layout.HalfWidth(), c.cx / 2);
    ExpectPlacement(Computed(layout), c.expected);
}

INSTANTIATE_TEST_SUITE_P(MainLayout, LayoutTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // Test names may not contain spaces, so "odd width" becomes
                                 // "odd_width".
                                 ch = ch == ' ' ? '_' : ch;
                             }
                             return name;
                         });

// Where a child window of the dialog lies, in the dialog's client coordinates.
Box ChildBox(CWnd& dlg, CWnd& child) {
    // GetWindowRect answers in screen coordinates. ScreenToClient moves both corners by the same
    // amount, so the size stays as it was.
    RECT rc;
    child.GetWindowRect(&rc);
    dlg.ScreenToClient(&rc);
    return Box{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
}

// Creates the real dialog for each test, to show that the computed places reach the child windows.
class MainLayoutDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(main_.Create(IDD_JOIN_DIALOG)); }
    void TearDown() override { main_.DestroyWindow(); }

    // Resizes the dialog so that its client area gets the given size.
    void SetClientSize(int cx, int cy) {
        // SetWindowPos takes the outer size, so the frame is measured first as window minus
        // client. If the window is 610 wide around a client of 600, frameX is 10, and a client of
        // 1001 needs a window of 1011. A client rectangle starts at 0, so its right and bottom are
        // its size.
        RECT window;
        RECT client;
        main_.GetWindowRect(&window);
        main_.GetClientRect(&client);
        const int frameX = (window.right - window.left) - client.right;
        const int frameY = (window.bottom - window.top) - client.bottom;
        // SWP_NOMOVE makes the call ignore the position given here.
        main_.SetWindowPos(nullptr, window.left, window.top, cx + frameX, cy + frameY,
                           SWP_NOZORDER | SWP_NOMOVE);
        // Lets pending resize events run before a test looks at the children.
        ProcessEvents();
    }

    Placement Shown() {
        return Placement{ChildBox(main_, main_.m_stcPane1),  ChildBox(main_, main_.m_stcPane2),
                         ChildBox(main_, main_.m_btnOpen1),  ChildBox(main_, main_.m_btnOpen2),
                         ChildBox(main_, main_.m_editPath1), ChildBox(main_, main_.m_editPath2),
                         ChildBox(main_, main_.m_btnStart),  ChildBox(main_, main_.m_statusPanel)};
    }

    CJoinDlg main_;
};

// The template decides the first size, so the expected places are computed from the actual client
// area and not taken from the table.
TEST_F(MainLayoutDialog, FirstLayoutFollowsTheClientAreaOfTheTemplate) {
    RECT client;
    main_.GetClientRect(&client);
    ExpectPlacement(Shown(), Computed(CMainLayout(client)));
}

TEST_F(MainLayoutDialog, ResizingMovesTheChildrenAndKeepsStartAndPanelSizes) {
    for (const LayoutCase& c : kCases) {
        // The 0x0 row cannot be reached by resizing, because the dialog has a minimum size;
        // minimising is covered by the next test.
        if (c.cx == 0) {
            continue;
        }
        // Names the row in failures, since all the sizes share one test.
        SCOPED_TRACE(c.name);
        SetClientSize(c.cx, c.cy);
        RECT client;
        main_.GetClientRect(&client);
        // Stops if the client area did not get the size asked for, as the placements would then
        // fail for the wrong reason.
        ASSERT_EQ(client.right, c.cx);
        ASSERT_EQ(client.bottom, c.cy);
        ExpectPlacement(Shown(), c.expected);
    }
}

TEST_F(MainLayoutDialog, RestoringAfterMinimisingLaysOutAgain) {
    // Starts from the size of the first row, so the layout after restoring can be checked against
    // known numbers.
    SetClientSize(600, 500);
    main_.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ProcessEvents();
    ASSERT_TRUE(main_.IsIconic());
    RECT client;
    main_.GetClientRect(&client);
    EXPECT_EQ(client.right, 0);
    EXPECT_EQ(client.bottom, 0);
    // Shows that minimising did move the children. Without this, the last check would also pass if
    // neither step had laid anything out.
    EXPECT_NE(ChildBox(main_, main_.m_stcPane1), kCases[0].expected.pane1);

    main_.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    ProcessEvents();
    ASSERT_FALSE(main_.IsIconic());
    ExpectPlacement(Shown(), kCases[0].expected);
}

}  // namespace
