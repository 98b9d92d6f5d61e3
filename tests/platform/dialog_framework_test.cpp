// The dialog framework as the dialogs rely on it: the modal loop and its hook, data exchange and
// its failures, the notification lockout, window DCs over own-drawn children, minimum sizes.
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gui_helpers/gui_fixture.h"
#include "gui_helpers/scripted_interaction.h"
#include "platform/ddx_parse.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

// Small dialogs made from templates registered at run time are driven by injected keys, clicks and
// text, and their fields, messages and pixels are checked. Modal tests install a hook before
// DoModal; it runs while the dialog is open and does the work of the user, and it has to bring
// about the end of the dialog or the loop would go on. Message boxes are recorded by the fixture's
// script and can be inspected afterwards. Modeless tests create the window, let events run before
// reading pixels, and destroy it themselves.
constexpr UINT kFieldsTemplate = 61011;
constexpr UINT kSwatchTemplate = 61012;
constexpr UINT kSwatchClippingTemplate = 61013;
constexpr UINT kSizableTemplate = 61014;
constexpr int kEditA = 200;
constexpr int kEditB = 201;
constexpr int kEditC = 202;
constexpr int kSwatch = 210;

void RegisterTemplates() {
    // WS_VISIBLE is left out here, so a modeless dialog made from the fields template needs
    // ShowWindow, while the swatch templates add the style themselves.
    const DWORD modal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const DWORD edit = WS_BORDER | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL;
    RegisterTestTemplate(DialogTemplate{
        kFieldsTemplate,
        "fields",
        modal,
        0,
        0,
        0,
        150,
        80,
        0,
        "ＭＳ Ｐゴシック",
        9,
        {Control(ControlClass::Edit, kEditA, edit, 10, 10, 40, 12),
         Control(ControlClass::Edit, kEditB, edit, 10, 26, 40, 12),
         Control(ControlClass::Edit, kEditC, edit, 10, 42, 40, 12),
         Control(ControlClass::Button, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 10, 50, 14, "OK"),
         Control(ControlClass::Button, IDCANCEL, WS_TABSTOP, 90, 28, 50, 14, "Cancel")}});
    // The two templates are alike except for WS_CLIPCHILDREN, so a difference in what a DC of the
    // dialog can draw on comes from that style.
    for (const auto& [id, clip] : {std::pair{kSwatchTemplate, DWORD{0}},
                                   std::pair{kSwatchClippingTemplate, WS_CLIPCHILDREN}}) {
        RegisterTestTemplate(
            DialogTemplate{id,
                           "swatch",
                           modal | WS_VISIBLE | clip,
                           0,
                           0,
                           0,
                           120,
                           80,
                           0,
                           "ＭＳ Ｐゴシック",
                           9,
                           {Control(ControlClass::Static, kSwatch, SS_GRAYFRAME, 20, 20, 40, 40)}});
    }
    RegisterTestTemplate(
        DialogTemplate{kSizableTemplate,
                       "sizable",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE,
                       0,
                       0,
                       0,
                       300,
                       200,
                       0,
                       "ＭＳ Ｐゴシック",
                       9,
                       {}});
}

// Three integer fields: a, b (0..255) and c, exchanged in that order; EN_UPDATE of b counted.
class FieldsDialog : public CDialog {
public:
    explicit FieldsDialog(CWnd* parent = nullptr) : CDialog(kFieldsTemplate, parent) {}

    // The starting values differ from each other, so a test can tell which field it reads and
    // whether an exchange has touched it.
    int a = 1;
    int b = 2;
    int c = 3;
    int updates = 0;
    bool initialised = false;
    bool destroyed = false;

    void OnUpdateB() { ++updates; }
    // The flag is set before the base class handles the message, and the base call is kept so that
    // its own clean-up still runs.
    void OnDestroy() {
        destroyed = true;
        CDialog::OnDestroy();
    }
    // The base class carries out the first exchange, which puts the members into the edit fields.
    // Without that call the fields would open empty.
    BOOL OnInitDialog() override {
        initialised = true;
        return CDialog::OnInitDialog();
    }

protected:
    // The same list serves both directions: members to fields with UpdateData(FALSE), fields to
    // members with UpdateData(TRUE). The range check has to follow the exchange of its own field
    // directly, because it concerns the field exchanged last. A field that fails ends the
    // exchange, so the order here decides which members already have new values.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kEditA, a);
        DDX_Text(dx, kEditB, b);
        DDV_MinMaxInt(dx, b, 0, 255);
        DDX_Text(dx, kEditC, c);
    }
    DECLARE_MESSAGE_MAP()
};

// The handlers are reached only through these entries: without them OnUpdateB would not be called
// and OnDestroy would not set its flag.
BEGIN_MESSAGE_MAP(FieldsDialog, CDialog)
ON_EN_UPDATE(kEditB, OnUpdateB)
ON_WM_DESTROY()
END_MESSAGE_MAP()

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTemplates(); }

    // The control must exist: GetDlgItem's result is used without a check.
    std::string Text(CWnd& dlg, int id) {
        CString text;
        dlg.GetDlgItem(id)->GetWindowText(text);
        return text.str();
    }
    // The old text is selected first, so what is typed replaces it and is not added to it.
    void Retype(CWnd& dlg, int id, const std::string& text) {
        HWND edit = dlg.GetDlgItem(id)->GetSafeHwnd();
        SetFocusAndSelectAll(edit);
        InjectText(edit, text);
    }

    // script_ is declared before interaction_, which holds its address. Members are destroyed in
    // reverse order, so the pointer is dropped before the script goes.
    ScriptedInteraction script_;
    ScopedInteraction interaction_{&script_};
};

// The hook sees the dialog initialised and shown, with its owner disabled; ending it returns
// the result, destroys the window and enables the owner again.
TEST_F(FrameworkTest, ModalLoopTellsTheHookAndDisablesTheOwner) {
    FieldsDialog owner;
    ASSERT_TRUE(owner.Create(kFieldsTemplate));
    // The fields template is not visible by itself, so the owner is shown explicitly.
    owner.ShowWindow(SW_SHOW);
    FieldsDialog dlg(&owner);
    int calls = 0;
    // The hook runs inside DoModal below, which is why it is installed first and may refer to dlg.
    // The counter proves that it ran; otherwise the checks inside it could be skipped unnoticed.
    ScopedModalHook hook([&](CDialog& running) {
        ++calls;
        EXPECT_EQ(&running, &dlg);
        EXPECT_TRUE(dlg.initialised);
        EXPECT_TRUE(dlg.IsWindowVisible());
        EXPECT_EQ(Text(dlg, kEditB), "2") << "OnInitDialog shows the fields";
        // The owner is looked at while the dialog is still running; after DoModal it must be
        // enabled again.
        EXPECT_FALSE(owner.IsWindowEnabled());
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dlg.destroyed);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
    owner.DestroyWindow();  // no window any more: nothing happens
}

// key holds a Qt key code, and result is what DoModal must return.
struct EndCase {
    const char* name;
    int key;  // 0: the close box
    int result;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ModalEndTest : public FrameworkTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ModalEndTest, KeysAndCloseBoxEndTheModalDialog) {
    const EndCase& c = GetParam();
    FieldsDialog dlg;
    ScopedModalHook hook([&](CDialog&) {
        if (c.key) {
            // The key goes to an edit field and not to the dialog itself, so this also checks that
            // Enter and Escape pass from a control to the dialog.
            InjectKey(dlg.GetDlgItem(kEditA)->GetSafeHwnd(), c.key);
        } else {
            dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
        }
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
}

INSTANTIATE_TEST_SUITE_P(Ends, ModalEndTest,
                         ::testing::ValuesIn(std::vector<EndCase>{
                             {"Enter", Qt::Key_Return, IDOK},
                             {"Escape", Qt::Key_Escape, IDCANCEL},
                             {"close box", 0, IDCANCEL},
                         }));

// b is the text typed into the second field; message is the full text that must appear.
struct RefusalCase {
    const char* name;
    const char* b;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class DataExchangeRefusalTest : public FrameworkTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

// A refused field: the application message, the focus on that field, FALSE, the fields before
// it keep their new values and the ones after it are not read.
TEST_P(DataExchangeRefusalTest, ShowsTheMessageFocusesTheFieldAndKeepsEarlierOnes) {
    const RefusalCase& c = GetParam();
    FieldsDialog dlg;
    // The first field gets a valid new value, the second the refused text and the third another
    // valid value, so the members show afterwards how far the exchange went.
    ScopedModalHook hook([&](CDialog&) {
        Retype(dlg, kEditA, "7");
        Retype(dlg, kEditB, c.b);
        Retype(dlg, kEditC, "9");
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        EXPECT_EQ(FocusedWindow(), dlg.GetDlgItem(kEditB)->GetSafeHwnd());
        // UpdateData only reports the refusal and does not close the dialog, so the hook ends it.
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    // Exactly one message is expected, so a refused field must not be reported twice.
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].text, c.message);
    EXPECT_EQ(script_.messages[0].kind, MessageBoxKind::App);
    EXPECT_EQ(script_.messages[0].caption, "Twinseam");
    EXPECT_EQ(dlg.a, 7);
    // The field showed 9, but the exchange stopped before it, so the member still has its starting
    // value of 3.
    EXPECT_EQ(dlg.c, 3);
}

INSTANTIATE_TEST_SUITE_P(Fields, DataExchangeRefusalTest,
                         ::testing::ValuesIn(std::vector<RefusalCase>{
                             {"not an integer", "12x", IntegerRequiredMessage()},
                             {"empty", "", IntegerRequiredMessage()},
                             {"out of range", "256", IntegerRangeMessage(0, 255)},
                         }));

TEST_F(FrameworkTest, OkReadsTheFieldsBackAndEndsOnlyWhenTheyAreValid) {
    FieldsDialog dlg;
    ScopedModalHook hook([&](CDialog&) {
        // The first click on OK meets a text that is no integer, so the dialog must survive it and
        // let the field be corrected.
        Retype(dlg, kEditB, "x");
        InjectClick(dlg.GetDlgItem(IDOK)->GetSafeHwnd());
        EXPECT_TRUE(dlg.IsWindowVisible()) << "refused: the dialog stays open";
        // The blanks, the minus before zero and the plus sign below are accepted forms, read as 0
        // and 44.
        Retype(dlg, kEditB, " -0 ");
        Retype(dlg, kEditC, "+44");
        // This click ends the modal loop by itself, so the hook needs no call of EndDialog.
        InjectClick(dlg.GetDlgItem(IDOK)->GetSafeHwnd());
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.b, 0);
    EXPECT_EQ(dlg.c, 44);
}

// Text the dialog writes while it exchanges data is not acted on; programmatic text outside
// an exchange and every typed change are.
TEST_F(FrameworkTest, NotificationsAreHeldWhileDataIsExchanged) {
    FieldsDialog dlg;
    ScopedModalHook hook([&](CDialog&) {
        dlg.b = 77;
        // The new text does reach the field, which the next check confirms, so a count of 0 means
        // that the notification was held back and not that nothing was written.
        dlg.UpdateData(FALSE);
        EXPECT_EQ(Text(dlg, kEditB), "77");
        EXPECT_EQ(dlg.updates, 0);
        dlg.UpdateData(TRUE);
        EXPECT_EQ(dlg.updates, 0);
        // Outside an exchange a text set by the program counts once, whatever its length.
        dlg.GetDlgItem(kEditB)->SetWindowText("5");
        EXPECT_EQ(dlg.updates, 1);
        Retype(dlg, kEditB, "123");
        // Each typed character counts once: the count goes from 1 to 4 for the three digits.
        // Replacing the selected text with the first digit gives no extra notification.
        EXPECT_EQ(dlg.updates, 4);
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    // Closing the dialog must not add a notification.
    EXPECT_EQ(dlg.updates, 4);
}

// drawnOnTheChild tells whether drawing through the dialog's DC is expected to show on the swatch.
struct SwatchCase {
    const char* name;
    UINT tmpl;
    bool drawnOnTheChild;
};

void PrintTo(const SwatchCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowDcTest : public FrameworkTest, public ::testing::WithParamInterface<SwatchCase> {};

// A dialog's DC draws at once over its own-drawn frame child unless it clips its children;
// invalidating the area repaints the child and wipes the drawing.
TEST_P(WindowDcTest, DrawsOverOwnDrawnChildrenUntilInvalidated) {
    const SwatchCase& c = GetParam();
    CDialog dlg(c.tmpl);
    ASSERT_TRUE(dlg.Create(c.tmpl));
    ProcessEvents();
    CWnd* swatch = dlg.GetDlgItem(kSwatch);
    // The rectangle is converted from screen to dialog coordinates, since the dialog's DC draws in
    // those. middle is relative to the swatch, as its pixel is read from the swatch's own window.
    RECT rc;
    swatch->GetWindowRect(&rc);
    dlg.ScreenToClient(&rc);
    const POINT middle{(rc.right - rc.left) / 2, (rc.bottom - rc.top) / 2};
    const COLORREF before = GrabPixel(swatch->GetSafeHwnd(), middle.x, middle.y);
    const COLORREF red = RGB(255, 0, 0);
    // If the swatch were red to begin with, the later comparisons would prove nothing.
    ASSERT_NE(before, red);

    CDC* dc = dlg.GetDC();
    RECT box;
    EXPECT_EQ(dc->GetClipBox(&box), SIMPLEREGION);
    dc->FillSolidRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, red);
    dlg.ReleaseDC(dc);
    // The pixel is read before any events are processed, so the drawing has to show without
    // waiting for a repaint.
    EXPECT_EQ(GrabPixel(swatch->GetSafeHwnd(), middle.x, middle.y),
              c.drawnOnTheChild ? red : before);
    // The point lies 2 pixels up and left of the swatch. It can be compared with before because
    // the inside of the swatch and the dialog around it have the same colour.
    EXPECT_EQ(GrabPixel(dlg.GetSafeHwnd(), rc.left - 2, rc.top - 2), before)
        << "nothing is drawn outside the rectangle";

    dlg.InvalidateRect(&rc, TRUE);
    // Invalidating only marks the area; the repaint happens while the events are processed, so the
    // pixel is read after that.
    ProcessEvents();
    EXPECT_EQ(GrabPixel(swatch->GetSafeHwnd(), middle.x, middle.y), before);

    dlg.ShowWindow(SW_HIDE);
    CClientDC hidden(&dlg);
    // A hidden window has no visible area, so its clip box is empty, in contrast to the simple
    // region found above while it was shown.
    EXPECT_EQ(hidden.GetClipBox(&box), NULLREGION);
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Children, WindowDcTest,
                         ::testing::ValuesIn(std::vector<SwatchCase>{
                             {"parent without WS_CLIPCHILDREN", kSwatchTemplate, true},
                             {"parent with WS_CLIPCHILDREN", kSwatchClippingTemplate, false},
                         }));

// Closing a message box uncovers the windows it lay over: they repaint, and whatever was drawn
// on them outside painting is gone, whichever way the box was asked for.
struct UncoverCase {
    // The name becomes part of the test name. ask opens the box and receives the dialog, which
    // only the owned kind uses.
    const char* name;
    std::function<void(CWnd& owner)> ask;
};

void PrintTo(const UncoverCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageBoxUncoverTest : public FrameworkTest,
                              public ::testing::WithParamInterface<UncoverCase> {};

TEST_P(MessageBoxUncoverTest, WindowsUnderTheBoxRepaintWhenItCloses) {
    CDialog dlg(kSwatchTemplate);
    ASSERT_TRUE(dlg.Create(kSwatchTemplate));
    ProcessEvents();
    CWnd* swatch = dlg.GetDlgItem(kSwatch);
    RECT rc;
    swatch->GetWindowRect(&rc);
    dlg.ScreenToClient(&rc);
    const POINT middle{(rc.right - rc.left) / 2, (rc.bottom - rc.top) / 2};
    const COLORREF before = GrabPixel(swatch->GetSafeHwnd(), middle.x, middle.y);
    const COLORREF red = RGB(255, 0, 0);
    CDC* dc = dlg.GetDC();
    dc->FillSolidRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, red);
    dlg.ReleaseDC(dc);
    // The red must be on the swatch before the box opens; without this check the last comparison
    // would pass even if nothing had been drawn.
    ASSERT_EQ(GrabPixel(swatch->GetSafeHwnd(), middle.x, middle.y), red);

    // The call returns once the box is closed, and the events processed next carry out the
    // repaint. One recorded message confirms that a box was asked for.
    GetParam().ask(dlg);
    ProcessEvents();
    ASSERT_EQ(script_.messages.size(), 1u);
    // No call invalidates the swatch in this test, so the return of the old colour must come from
    // the box closing.
    EXPECT_EQ(GrabPixel(swatch->GetSafeHwnd(), middle.x, middle.y), before);
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxUncoverTest,
    ::testing::Values(
        UncoverCase{"Application", [](CWnd&) { AfxMessageBox("application", MB_OK); }},
        UncoverCase{"Plain", [](CWnd&) { MessageBoxA(nullptr, "plain", nullptr, MB_OK); }},
        UncoverCase{"Owned", [](CWnd& owner) { owner.MessageBox("owned", "ERROR_3", MB_OK); }}),
    [](const auto& info) { return std::string(info.param.name); });

// This dialog sets a minimum size of 500 x 400 for its window and records the client size from
// each WM_SIZE in sizes, the latest at the end.
class SizableDialog : public CDialog {
public:
    SizableDialog() : CDialog(kSizableTemplate) {}
    std::vector<SIZE> sizes;

protected:
    // The limits apply to the whole window with its frame and caption, not to the client area.
    void OnGetMinMaxInfo(MINMAXINFO* info) {
        info->ptMinTrackSize.x = 500;
        info->ptMinTrackSize.y = 400;
        CDialog::OnGetMinMaxInfo(info);
    }
    void OnSize(UINT type, int cx, int cy) {
        CDialog::OnSize(type, cx, cy);
        sizes.push_back(SIZE{cx, cy});
    }
    DECLARE_MESSAGE_MAP()
};

// The two handlers are called through this map; without the entries there would be no minimum and
// no recorded size.
BEGIN_MESSAGE_MAP(SizableDialog, CDialog)
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
END_MESSAGE_MAP()

// The minimum window size holds the whole window; WM_SIZE reports each new client size.
TEST_F(FrameworkTest, MinimumTrackSizeBoundsTheWindowAndSizeReportsTheClient) {
    SizableDialog dlg;
    ASSERT_TRUE(dlg.Create(kSizableTemplate));
    // 100 x 100 is below the minimum in both directions, so the window must come out at least 500
    // x 400.
    dlg.MoveWindow(0, 0, 100, 100);
    RECT window;
    dlg.GetWindowRect(&window);
    EXPECT_GE(window.right - window.left, 500);
    EXPECT_GE(window.bottom - window.top, 400);
    // 640 x 480 is above the minimum, so the width is taken exactly. The client area is smaller
    // than the window, and the last recorded size must match the client rectangle.
    dlg.MoveWindow(0, 0, 640, 480);
    RECT client;
    dlg.GetClientRect(&client);
    ASSERT_FALSE(dlg.sizes.empty());
    EXPECT_EQ(dlg.sizes.back().cx, client.right);
    EXPECT_EQ(dlg.sizes.back().cy, client.bottom);
    dlg.GetWindowRect(&window);
    EXPECT_EQ(window.right - window.left, 640);
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace twinseam_test
