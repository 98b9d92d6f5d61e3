// Input as the dialogs rely on it: PreTranslateMessage order, mouse routing and capture, dropped
// files, message-map dispatch of notifications, the up-down sign, list boxes, Enter and Escape.
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <ostream>
#include <string>
#include <vector>

#include "gui_helpers/gui_fixture.h"
#include "gui_helpers/scripted_interaction.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

// ProbeDialog's constructor and InputTest::SetUp both use this id, and it must be registered
// before Create looks the template up.
constexpr UINT kProbeTemplate = 61001;
constexpr int kPane = 100;   // a notifying grey frame that accepts files
constexpr int kFrame = 101;  // a black frame without SS_NOTIFY
constexpr int kEdit = 102;
constexpr int kSpin = 103;
constexpr int kList = 104;

// Positions and sizes are in dialog units. The order of the controls matters: UDS_AUTOBUDDY pairs
// the up-down with the control created just before it, so kSpin has to stay right after kEdit. The
// list box leaves out LBS_SORT, which the order test relies on.
void RegisterProbeTemplate() {
    RegisterTestTemplate(DialogTemplate{
        kProbeTemplate,
        "probe",
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE,
        0,
        0,
        0,
        200,
        140,
        0,
        "ＭＳ Ｐゴシック",
        9,
        {
            Control(ControlClass::Static, kPane, SS_GRAYFRAME | SS_NOTIFY, 10, 10, 60, 40, "",
                    WS_EX_ACCEPTFILES),
            Control(ControlClass::Static, kFrame, SS_BLACKFRAME, 80, 10, 40, 40),
            Control(ControlClass::Edit, kEdit, WS_BORDER | WS_TABSTOP | ES_RIGHT, 10, 60, 40, 12),
            Control(ControlClass::UpDown, kSpin, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 45,
                    60, 10, 12),
            Control(ControlClass::ListBox, kList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 10, 80, 60,
                    50),
            Control(ControlClass::Button, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 80, 50, 14,
                    "OK"),
            Control(ControlClass::Button, IDCANCEL, WS_TABSTOP, 140, 100, 50, 14, "Cancel"),
        }});
}

// Gives texts such as "down 5,6". Any message other than the two button ones comes out as "move",
// so callers check IsMouse first. GET_X_LPARAM and GET_Y_LPARAM keep the sign, which the captured
// moves with negative coordinates need.
std::string Describe(UINT message, LPARAM lParam) {
    const char* name = message == WM_LBUTTONDOWN ? "down" : message == WM_LBUTTONUP ? "up" : "move";
    return std::string(name) + " " + std::to_string(GET_X_LPARAM(lParam)) + "," +
           std::to_string(GET_Y_LPARAM(lParam));
}

bool IsMouse(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE;
}

// The pane's wrapper: logs what passes through its PreTranslateMessage and what it receives.
class ProbePane : public CStatic {
public:
    // Points at the owning dialog's log, so pane and dialog entries share one sequence and their
    // order can be compared. It is used without a null check and must be set before a message
    // arrives; ProbeDialog's constructor does so.
    std::vector<std::string>* log = nullptr;
    // The answer PreTranslateMessage gives for every message, not just for clicks; true keeps the
    // message from being dispatched.
    bool take = false;

    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_LBUTTONDOWN) {
            log->push_back("pre pane");
        }
        return take;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (IsMouse(message)) {
            // The suffix " L" records that the message's wParam had the left button down, so a
            // press at 5,6 reads "pane down 5,6 L".
            log->push_back("pane " + Describe(message, lParam) +
                           ((wParam & MK_LBUTTON) ? " L" : ""));
        } else if (message == WM_DROPFILES) {
            // WM_DROPFILES carries the drop handle in wParam. Index 0 fetches the first path, and
            // index 0xFFFFFFFF asks for the number of files instead, so three files give "drop 3 "
            // and the first path.
            auto drop = reinterpret_cast<HDROP>(wParam);
            char first[MAX_PATH];
            DragQueryFileA(drop, 0, first, MAX_PATH);
            log->push_back("drop " + std::to_string(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0)) +
                           " " + first);
        }
        return CStatic::WindowProc(message, wParam, lParam);
    }
};

class ProbeDialog : public CDialog {
public:
    // The body runs after the members are constructed, so the address of log is valid here. As log
    // is declared before pane, it also outlives it.
    ProbeDialog() : CDialog(kProbeTemplate) { pane.log = &log; }

    std::vector<std::string> log;
    ProbePane pane;
    bool take = false;

    BOOL PreTranslateMessage(MSG* msg) override {
        // Clicks on the native controls pass here too; the log keeps those of the frames.
        if (msg->message == WM_LBUTTONDOWN && (msg->hwnd == m_hWnd || msg->hwnd == pane.m_hWnd)) {
            log.push_back("pre dialog");
        }
        return take;
    }
    // Logs first and then hands the message on, so the base class still does its default handling
    // and the message map still runs. Unlike the pane, the dialog logs no button state.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (IsMouse(message)) {
            log.push_back("dialog " + Describe(message, lParam));
        } else if (message == WM_SYSCOMMAND) {
            // The id is written in decimal: 0x0010 becomes "syscommand 16".
            log.push_back("syscommand " + std::to_string(wParam));
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

    void OnEditUpdate() { log.push_back("EN_UPDATE"); }
    void OnSelChange() { log.push_back("LBN_SELCHANGE"); }
    // NMHDR is the first member of NMUPDOWN, so the header pointer can be cast to reach iDelta. A
    // result of 0 lets the control accept the change.
    void OnSpin(NMHDR* header, LRESULT* result) {
        log.push_back("spin " + std::to_string(reinterpret_cast<NMUPDOWN*>(header)->iDelta));
        *result = 0;
    }
    // OnOK and OnCancel log before calling the base class, whose default handling hides the
    // dialog; DialogKeyTest checks both effects.
    void OnOK() override {
        log.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override {
        log.push_back("OnCancel");
        CDialog::OnCancel();
    }

protected:
    // Ties pane to the control with id kPane, so that control's messages pass through ProbePane.
    // The other controls have no wrapper of their own here.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kPane, pane); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
ON_EN_UPDATE(kEdit, OnEditUpdate)
ON_LBN_SELCHANGE(kList, OnSelChange)
ON_NOTIFY(UDN_DELTAPOS, kSpin, OnSpin)
END_MESSAGE_MAP()

class InputTest : public ::testing::Test {
protected:
    // The template must be registered before Create. If the ASSERT fails, gtest skips the test
    // body, so the tests can take the window for granted.
    void SetUp() override {
        RegisterProbeTemplate();
        ASSERT_TRUE(dlg_.Create(kProbeTemplate));
        ProcessEvents();
    }
    // Needed even after OnOK or OnCancel, since these only hide the modeless dialog.
    void TearDown() override { dlg_.DestroyWindow(); }

    HWND Item(int id) { return dlg_.GetDlgItem(id)->GetSafeHwnd(); }

    // Where a control's client origin lies in the dialog's client area.
    POINT OriginInDialog(int id) {
        // The control's own client origin is 0,0; mapping it into the dialog gives the offset to
        // add when turning control coordinates into dialog ones.
        POINT pt{0, 0};
        dlg_.GetDlgItem(id)->MapWindowPoints(&dlg_, &pt, 1);
        return pt;
    }

    // The order of these members counts: interaction_ takes the address of script_, and dlg_,
    // declared last, is destroyed first, while the scripted interaction is still in place.
    ScriptedInteraction script_;
    ScopedInteraction interaction_{&script_};
    ProbeDialog dlg_;
};

struct ChainCase {
    const char* name;
    bool paneTakes;
    bool dialogTakes;
    // The exact entries expected, in order, from both the pane and the dialog.
    std::vector<std::string> log;
};

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.name;
}

class PreTranslateTest : public InputTest, public ::testing::WithParamInterface<ChainCase> {};

// The chain runs from the target up through its ancestors and stops at the first TRUE; only an
// untaken message is dispatched.
TEST_P(PreTranslateTest, RunsFromTheTargetUpAndStopsAtTrue) {
    const ChainCase& c = GetParam();
    // Set only now, after SetUp has created the dialog, so creation runs with both flags false.
    dlg_.pane.take = c.paneTakes;
    dlg_.take = c.dialogTakes;
    // The point is in the pane's client coordinates. With only the dialog taking it, the pane logs
    // "pre pane" and returns false, the dialog logs "pre dialog" and returns true, and no "pane
    // down" follows.
    InjectMouse(Item(kPane), WM_LBUTTONDOWN, POINT{5, 6}, MK_LBUTTON);
    EXPECT_EQ(dlg_.log, c.log);
}

// The names contain blanks, which gtest does not allow in test names, so they appear in the output
// through PrintTo instead.
INSTANTIATE_TEST_SUITE_P(
    Chain, PreTranslateTest,
    ::testing::ValuesIn(std::vector<ChainCase>{
        {"nobody takes it", false, false, {"pre pane", "pre dialog", "pane down 5,6 L"}},
        {"the dialog takes it", false, true, {"pre pane", "pre dialog"}},
        {"the target takes it", true, false, {"pre pane"}},
    }));

TEST_F(InputTest, StaticWithoutNotifyLeavesMouseToItsParent) {
    // The click is given in the frame's coordinates but must arrive in the dialog's. With the
    // frame's origin at 140,20, for example, the point 3,4 would be logged as "dialog down
    // 143,24".
    const POINT origin = OriginInDialog(kFrame);
    InjectMouse(Item(kFrame), WM_LBUTTONDOWN, POINT{3, 4}, MK_LBUTTON);
    const std::string expected =
        "dialog down " + std::to_string(origin.x + 3) + "," + std::to_string(origin.y + 4);
    EXPECT_EQ(dlg_.log, (std::vector<std::string>{"pre dialog", expected}));
}

// While the pane holds the capture it gets the mouse messages from anywhere, in its own
// (possibly negative) coordinates; after the release the dialog gets them again.
TEST_F(InputTest, CaptureGetsMessagesOutsideTheWindow) {
    // The mouse points below are in the dialog's coordinates, and the pane should see them less
    // its origin. With an origin of 20,20, for example, 1,2 would become -19,-18.
    const POINT origin = OriginInDialog(kPane);
    dlg_.pane.SetCapture();
    ASSERT_EQ(GetCapture(), Item(kPane));
    InjectMouse(dlg_.GetSafeHwnd(), WM_MOUSEMOVE, POINT{1, 2}, MK_LBUTTON);
    // The button is already up in this message's state, so its log entry has no " L", while the
    // move before it has one.
    InjectMouse(dlg_.GetSafeHwnd(), WM_LBUTTONUP, POINT{1, 2}, 0);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    InjectMouse(dlg_.GetSafeHwnd(), WM_MOUSEMOVE, POINT{1, 2}, 0);
    const std::string at = std::to_string(1 - origin.x) + "," + std::to_string(2 - origin.y);
    EXPECT_EQ(dlg_.log, (std::vector<std::string>{"pane move " + at + " L", "pane up " + at,
                                                  "dialog move 1,2"}));
}

TEST_F(InputTest, DroppedFilesReachOnlyWindowsThatAcceptThem) {
    InjectDropFiles(Item(kFrame), {"/tmp/a.bmp"});
    EXPECT_TRUE(dlg_.log.empty());
    InjectDropFiles(Item(kPane), {"/tmp/a.bmp", "/tmp/b.bmp", "/tmp/c.bmp"});
    EXPECT_EQ(dlg_.log, (std::vector<std::string>{"drop 3 /tmp/a.bmp"}));
}

// The default range runs from 100 down to 0, so "up" proposes a negative change; the control
// never writes its buddy's text.
struct SpinCase {
    const char* name;
    // True presses an arrow key in the buddy edit, which UDS_ARROWKEYS passes to the up-down;
    // false clicks the control's own arrow.
    bool key;
    bool up;
    int delta;
};

void PrintTo(const SpinCase& c, std::ostream* os) {
    *os << c.name;
}

class UpDownTest : public InputTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(UpDownTest, ReportsTheDeltaWithTheDefaultRangesSign) {
    const SpinCase& c = GetParam();
    dlg_.GetDlgItem(kEdit)->SetWindowText("42");
    // Setting the text can itself log an EN_UPDATE through OnEditUpdate, so the log is emptied
    // before the step under test.
    dlg_.log.clear();
    if (c.key) {
        InjectKey(Item(kEdit), c.up ? Qt::Key_Up : Qt::Key_Down);
    } else {
        InjectSpin(Item(kSpin), c.up);
    }
    EXPECT_EQ(dlg_.log, (std::vector<std::string>{"spin " + std::to_string(c.delta)}));
    CString text;
    dlg_.GetDlgItem(kEdit)->GetWindowText(text);
    // The template has no UDS_SETBUDDYINT, so a dialog that wants a new number in the edit has to
    // write it itself from the reported delta.
    EXPECT_EQ(text, "42");
}

INSTANTIATE_TEST_SUITE_P(Arrows, UpDownTest,
                         ::testing::ValuesIn(std::vector<SpinCase>{
                             {"up arrow", false, true, -1},
                             {"down arrow", false, false, 1},
                             {"Up key in the buddy", true, true, -1},
                             {"Down key in the buddy", true, false, 1},
                         }));

TEST_F(InputTest, UpDownSitsAtItsBuddysRightEdge) {
    RECT buddy;
    RECT spin;
    dlg_.GetDlgItem(kEdit)->GetWindowRect(&buddy);
    dlg_.GetDlgItem(kSpin)->GetWindowRect(&spin);
    // In the template the two overlap: the edit spans 10 to 50 and the up-down starts at 45.
    // UDS_ALIGNRIGHT must therefore lay them out anew for the edges to meet. Both rectangles are
    // in screen coordinates.
    EXPECT_EQ(spin.left, buddy.right);
    EXPECT_EQ(spin.top, buddy.top);
    EXPECT_EQ(spin.bottom, buddy.bottom);
}

TEST_F(InputTest, ListBoxKeepsOrderAndNotifiesTheUsersSelectionOnly) {
    CListBox box;  // a wrapper of our own, not attached to the window
    box.m_hWnd = Item(kList);
    CListBox* list = &box;
    EXPECT_EQ(list->GetCurSel(), LB_ERR);
    // Adds "3000" down to "1", so the last index, 2999, holds "1". A sorting list would put "1"
    // first.
    for (int i = 0; i < 3000; ++i) {
        list->AddString(std::to_string(3000 - i).c_str());
    }
    ASSERT_EQ(list->GetCount(), 3000);
    CString text;
    list->GetText(2999, text);
    EXPECT_EQ(text, "1");

    EXPECT_EQ(list->SetCurSel(5), 5);
    EXPECT_EQ(list->GetCurSel(), 5);
    EXPECT_TRUE(dlg_.log.empty()) << "LB_SETCURSEL does not notify";

    // Stands for the user's choice, which notifies the parent once, unlike SetCurSel above.
    InjectListSelect(list->GetSafeHwnd(), 2);
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(dlg_.log, (std::vector<std::string>{"LBN_SELCHANGE"}));
}

struct KeyCase {
    const char* name;
    // The id of the control that gets the key; handler below is the one log entry expected.
    int target;
    int key;
    const char* handler;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogKeyTest : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

// Enter and Escape run the default OK and Cancel, which hide a modeless dialog.
TEST_P(DialogKeyTest, EnterAndEscapeRunOkAndCancel) {
    const KeyCase& c = GetParam();
    // Enter in the edit goes to the default button, OK, but on the Cancel button it presses that
    // button, so the target decides the handler.
    InjectKey(Item(c.target), c.key);
    EXPECT_EQ(dlg_.log, (std::vector<std::string>{c.handler}));
    EXPECT_FALSE(dlg_.IsWindowVisible());
    EXPECT_NE(dlg_.GetSafeHwnd(), nullptr) << "hidden, not destroyed";
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeyTest,
                         ::testing::ValuesIn(std::vector<KeyCase>{
                             {"Enter in an edit", kEdit, Qt::Key_Return, "OnOK"},
                             {"Escape in an edit", kEdit, Qt::Key_Escape, "OnCancel"},
                             {"Enter on the Cancel button", IDCANCEL, Qt::Key_Return, "OnCancel"},
                         }));

// Alt+Space shows the system menu: the standard items, then the appended ones; choosing one
// sends WM_SYSCOMMAND with its id.
TEST_F(InputTest, SystemMenuSendsTheChosenItemsCommand) {
    CMenu* menu = dlg_.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 0x0010, "About");
    // Only the appended entries are listed here, a separator as id 0 with an empty text; the
    // standard items show up in the popup's actions below.
    EXPECT_EQ(SystemMenuItems(dlg_.GetSafeHwnd()),
              (std::vector<std::pair<UINT, std::string>>{{0u, ""}, {0x0010u, "About"}}));

    std::vector<std::string> shown;
    // Queued before the key is injected, so that it can run once the menu is open. It fills shown
    // and picks the item, which the checks after InjectKey depend on. A failed ASSERT leaves only
    // the lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        for (QAction* action : popup->actions()) {
            shown.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            if (action->text() == QStringLiteral("About")) {
                popup->setActiveAction(action);
            }
        }
        // Return triggers the active action, so "About" has to be made active in the loop first.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &enter);
    });
    InjectKey(Item(kEdit), Qt::Key_Space, false, true);
    EXPECT_EQ(shown, (std::vector<std::string>{"元のサイズに戻す(&R)", "最小化(&N)", "最大化(&X)",
                                               "-", "閉じる(&C)", "-", "About"}));
    EXPECT_EQ(dlg_.log, (std::vector<std::string>{"syscommand 16"}));
}

}  // namespace
}  // namespace twinseam_test
