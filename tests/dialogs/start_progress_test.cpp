// The search's progress window: its place, range and position, and the host's scaling of windows
// too tall for the bar's 16-bit range.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QProgressBar>
#include <QWidget>

#include "dialogs/main_dialog_fixture.h"
#include "gui_helpers/scripted_interaction.h"
#include "helpers/picture_fixtures.h"
#include "main/dialog_match_host.h"
#include "main/join_dlg.h"
#include "main/progress_dlg.h"
#include "platform/framework.h"
#include "platform/seams.h"
#include "res/resource_ids.h"

namespace twinseam_test {
namespace {

// Checks the search's progress window in three settings: CProgressDlg by itself, CDialogMatchHost
// in front of it, and a real START. The dialog shifts its rows so that the bar starts at 0; the
// host passes small windows of rows through and scales larger ones to 0..65535. Range and Pos ask
// the bar itself by message, so the tests see what it holds and not only the dialog's members. A
// host is used in the order OpenProgress, SetProgress, CloseProgress.
int Range(const CProgressDlg& dlg, bool lower) {
    return static_cast<int>(
        ::SendMessage(dlg.m_progress.GetSafeHwnd(), PBM_GETRANGE, lower ? TRUE : FALSE, 0));
}

int Pos(const CProgressDlg& dlg) {
    return static_cast<int>(::SendMessage(dlg.m_progress.GetSafeHwnd(), PBM_GETPOS, 0, 0));
}

class ProgressTest : public MainDialogTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp only leaves that function; this stops here before
        // main_ is used.
        ASSERT_NO_FATAL_FAILURE(MainDialogTest::SetUp());
        // A place away from the origin, so that centring over the parent differs from centring at
        // the corner of the screen.
        main_.MoveWindow(37, 21, 640, 480);
    }
};

struct RowsCase {
    const char* name;
    int first;
    int last;
    // Equals last - first: rows -3..5 give 8.
    int upper;  // the bar's upper bound
};

void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressDlgTest : public ProgressTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(ProgressDlgTest, OpensCentredOverItsParentWithTheRowsAsRange) {
    const RowsCase& c = GetParam();
    CProgressDlg dlg(&main_, c.first, c.last);
    ASSERT_NE(dlg.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.m_nMin, c.first);
    EXPECT_EQ(dlg.m_nMax, c.last);

    CString text;
    dlg.GetWindowText(text);
    EXPECT_EQ(text.str(), "");
    dlg.GetDlgItem(IDC_PROGRESS_TEXT)->GetWindowText(text);
    EXPECT_EQ(text.str(), "実行中");

    RECT parent{};
    RECT self{};
    main_.GetWindowRect(&parent);
    dlg.GetWindowRect(&self);
    const int w = self.right - self.left;
    const int h = self.bottom - self.top;
    // The dialog is centred before it is first shown, when the backend does not know the
    // width of its frame yet (2 pixels a side offscreen); the frame then grows around it.
    EXPECT_NEAR(self.left, (parent.left + parent.right) / 2 - w / 2, 2);
    EXPECT_NEAR(self.top, (parent.top + parent.bottom) / 2 - h / 2, 2);

    EXPECT_EQ(Range(dlg, true), 0);
    EXPECT_EQ(Range(dlg, false), c.upper);
    EXPECT_EQ(Pos(dlg), 0);
    // Going to the last row and back to the first shows that the bar can also move backwards.
    dlg.SetPos(c.last);
    EXPECT_EQ(Pos(dlg), c.upper);
    dlg.SetPos(c.first);
    EXPECT_EQ(Pos(dlg), 0);
}

// A single row gives an empty range, where the position stays 0. 65000 and 65535 do not fit a
// signed 16-bit number, so they show that the range is read as unsigned.
INSTANTIATE_TEST_SUITE_P(Rows, ProgressDlgTest,
                         ::testing::Values(RowsCase{"Negative", -3, 5, 8},
                                           RowsCase{"SingleRow", 7, 7, 0},
                                           RowsCase{"Above32767", -40000, 25000, 65000},
                                           RowsCase{"Full16Bits", 0, 65535, 65535}));

struct HostCase {
    const char* name;
    std::int64_t first;
    std::int64_t last;
    // Equal to first and last while the rows fit the bar; otherwise 0 and 65535.
    int min;  // the progress window's m_nMin and m_nMax
    int max;
    std::vector<std::pair<std::int64_t, int>> rows;  // row -> bar position
};

void PrintTo(const HostCase& c, std::ostream* os) {
    *os << c.name;
}

class HostProgressTest : public ProgressTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostProgressTest, BarRunsFromEmptyToFull) {
    const HostCase& c = GetParam();
    CDialogMatchHost host(&main_);
    host.OpenProgress(c.first, c.last);
    // Valid only until CloseProgress, after which the host has no progress window to return.
    const CProgressDlg* dlg = host.Progress();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->m_nMin, c.min);
    EXPECT_EQ(dlg->m_nMax, c.max);
    EXPECT_EQ(Range(*dlg, false), c.max - c.min);
    for (const auto& [row, pos] : c.rows) {
        host.SetProgress(row);
        EXPECT_EQ(Pos(*dlg), pos) << "row " << row;
    }
    host.CloseProgress();
    EXPECT_EQ(host.Progress(), nullptr);
}

// The 64-bit operand is needed before the shift, as a 32-bit int cannot be shifted by 32.
constexpr std::int64_t kBillions = std::int64_t{1} << 32;

// A span of 65535 still goes through unscaled, a span of 65536 does not. Scaled positions round
// down: row 32768 of 0..65536 gives 32768 * 65535 / 65536 = 32767.5, so 32767, and only the last
// row reaches 65535.
INSTANTIATE_TEST_SUITE_P(
    Windows, HostProgressTest,
    ::testing::Values(
        HostCase{"FitsTheBar", -3, 5, -3, 5, {{-3, 0}, {1, 4}, {5, 8}}},
        HostCase{"Exactly65536Rows", -100, 65435, -100, 65435, {{-100, 0}, {65435, 65535}}},
        HostCase{"OneRowTooMany", 0, 65536, 0, 65535, {{0, 0}, {32768, 32767}, {65536, 65535}}},
        HostCase{"Billions",
                 -kBillions,
                 kBillions,
                 0,
                 65535,
                 {{-kBillions, 0}, {0, 32767}, {kBillions - 1, 65534}, {kBillions, 65535}}}));

// Rows that map onto the position already shown send nothing to the bar.
TEST_F(ProgressTest, ScaledRowsOnTheSamePositionLeaveTheBarAlone) {
    CDialogMatchHost host(&main_);
    host.OpenProgress(0, kBillions);
    const CProgressDlg* dlg = host.Progress();
    ASSERT_NE(dlg, nullptr);
    // Makes 0 the position last shown; the 123 then written straight to the bar is a mark the host
    // knows nothing about.
    host.SetProgress(0);
    ::SendMessage(dlg->m_progress.GetSafeHwnd(), PBM_SETPOS, 123, 0);
    // One position covers about 65537 rows, so rows 1..999 all map to 0. A single update sent to
    // the bar would overwrite the mark.
    for (std::int64_t row = 1; row < 1000; ++row) {
        host.SetProgress(row);
    }
    EXPECT_EQ(Pos(*dlg), 123);
    // Half of the rows gives 32767.5, rounded down; the new position has to reach the bar again.
    host.SetProgress(kBillions / 2);
    EXPECT_EQ(Pos(*dlg), 32767);
}

// Answers message boxes like ScriptedInteraction and notes whether a progress bar was on screen.
class ProgressWatchingInteraction : public ScriptedInteraction {
public:
    // Looks through the widgets at the moment the box would appear, before the scripted answer
    // lets the search go on.
    int MessageBox(const MessageBoxCall& call) override {
        bool shown = false;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QProgressBar* bar : top->findChildren<QProgressBar*>()) {
                shown = shown || bar->isVisible();
            }
        }
        // One entry for each message box, in the order they come.
        progressShown.push_back(shown);
        return ScriptedInteraction::MessageBox(call);
    }
    std::vector<bool> progressShown;
};

TEST(StartProgress, FullListMessageComesWhileTheProgressWindowIsOpen) {
    EnsureApplication();
    ProgressWatchingInteraction script;
    // script has to outlive the dialog: the inner block destroys main and the folder before the
    // previous interaction is put back.
    Interaction* previous = SetInteraction(&script);
    {
        TempDir dir;
        CJoinDlg main;
        ASSERT_TRUE(main.Create(IDD_JOIN_DIALOG));
        // The message about a full list belongs to the unranked search, so ranking is switched
        // off.
        main.m_bRankHits = 0;
        // Two equal flat pictures agree wherever they overlap, so there are far more hits than the
        // limit of 4.
        const Picture picture = MakePicture(12, 9, 0x204060);
        main.LoadPicture1(BmpBuilder(picture).WriteTo(dir.File("one.bmp")).c_str());
        main.LoadPicture2(BmpBuilder(picture).WriteTo(dir.File("two.bmp")).c_str());
        main.m_engine.m_nMaxHits = 4;
        main.OnStart();
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].text, "一致箇所が4個超えました\n4箇所目まで表示します");
        EXPECT_EQ(script.progressShown, std::vector<bool>{true});

        // The window is gone once START has ended.
        script.progressShown.clear();
        // Called directly, only to sample the screen once more; clearing the vector first leaves
        // this one entry.
        script.MessageBox(MessageBoxCall{MessageBoxKind::App, "", "", MB_OK, nullptr});
        EXPECT_EQ(script.progressShown, std::vector<bool>{false});
        main.DestroyWindow();
    }
    SetInteraction(previous);
}

}  // namespace
}  // namespace twinseam_test
