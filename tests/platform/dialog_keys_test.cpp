// The dialog's keyboard: the arrow keys move the focus through the focused control's WS_GROUP
// group, wrapping around and passing over what cannot take the focus, and choose the automatic
// radio buttons they reach; Tab passes over controls without WS_TABSTOP.
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>
#include <ostream>
#include <string>
#include <vector>

#include "gui_helpers/gui_fixture.h"
#include "gui_helpers/scripted_interaction.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

// Runs one key press per case against a real dialog built from a template of twelve controls. The
// fixture registers the template, creates the dialog, disables one radio button and checks the
// first usable one of both groups, so the cases share one starting state. The test then focuses a
// control, injects the key, and compares the new focus, the checked radio buttons and the clicks
// that KeysDialog recorded on their way through its window procedure.
constexpr UINT kKeysTemplate = 61002;

// Group 1: a check box, a group box, three radio buttons (the third disabled), a label and a
// check box. Group 2: a push button and two radio buttons. Then an edit and a lone button.
enum : int {
    // The ids run on from 200 in the order of the template's control list, so kLone is 211. They
    // come back as the low word of WM_COMMAND's wParam.
    kCheckA = 200,
    kFrame,
    kRadio1,
    kRadio2,
    kRadio3,
    kLabel,
    kCheckB,
    kPush,
    kRadioS1,
    kRadioS2,
    kEdit,
    kLone,
};

void RegisterKeysTemplate() {
    // The radio buttons get neither WS_TABSTOP nor WS_GROUP. The first lets Tab go from kCheckA
    // straight to kCheckB; the second keeps them in the group of the last WS_GROUP control before
    // them. List order therefore matters: moving a control can put it into another group.
    constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
    RegisterTestTemplate(DialogTemplate{
        kKeysTemplate,
        "keys",
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE,
        0,
        0,
        0,
        200,
        200,
        0,
        "ＭＳ Ｐゴシック",
        9,
        {
            Control(ControlClass::Button, kCheckA, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 10, 5,
                    80, 10, "A"),
            Control(ControlClass::Button, kFrame, BS_GROUPBOX, 5, 18, 120, 60, "frame"),
            Control(ControlClass::Button, kRadio1, kRadio, 10, 28, 80, 10, "1"),
            Control(ControlClass::Button, kRadio2, kRadio, 10, 40, 80, 10, "2"),
            Control(ControlClass::Button, kRadio3, kRadio, 10, 52, 80, 10, "3"),
            Control(ControlClass::Static, kLabel, SS_LEFT, 10, 64, 80, 8, "label"),
            Control(ControlClass::Button, kCheckB, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 82, 80, 10,
                    "B"),
            Control(ControlClass::Button, kPush, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 10, 96, 50,
                    14, "push"),
            Control(ControlClass::Button, kRadioS1, kRadio, 70, 96, 40, 10, "s1"),
            Control(ControlClass::Button, kRadioS2, kRadio, 70, 108, 40, 10, "s2"),
            Control(ControlClass::Edit, kEdit, WS_BORDER | WS_TABSTOP | WS_GROUP, 10, 124, 40, 12),
            Control(ControlClass::Button, kLone, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 10, 140, 50,
                    14, "lone"),
        }});
}

class KeysDialog : public CDialog {
public:
    KeysDialog() : CDialog(kKeysTemplate) {}
    std::vector<int> clicked;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            // The id is recorded before the base class handles the message, and the message is
            // still passed on, so recording does not change the dialog's own behaviour.
            clicked.push_back(LOWORD(wParam));
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

struct KeyCase {
    const char* name;
    int from;
    int key;
    int to;
    int checked1;  // the checked radio button of group 1 afterwards
    int checkedS;  // the checked radio button of group 2 afterwards
    // The exact sequence of clicks the key may cause; empty where the focus moves without choosing
    // a radio button.
    std::vector<int> clicked;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        // The template must be registered before Create looks it up by its id.
        RegisterKeysTemplate();
        ASSERT_TRUE(dlg_.Create(kKeysTemplate));
        dlg_.GetDlgItem(kRadio3)->EnableWindow(FALSE);
        // BM_SETCHECK changes the state without a BN_CLICKED, so the recorded list holds nothing
        // from the setup.
        dlg_.GetDlgItem(kRadio1)->SendMessage(BM_SETCHECK, BST_CHECKED);
        dlg_.GetDlgItem(kRadioS1)->SendMessage(BM_SETCHECK, BST_CHECKED);
        ProcessEvents();
    }
    void TearDown() override { dlg_.DestroyWindow(); }

    bool Checked(int id) { return dlg_.GetDlgItem(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }

    // interaction_ is built from the address of script_, so script_ has to be declared first; it
    // is then also destroyed last of the three.
    ScriptedInteraction script_;
    ScopedInteraction interaction_{&script_};
    KeysDialog dlg_;
};

TEST_P(DialogKeys, MoveTheFocusAsTheDialogDoes) {
    const KeyCase& c = GetParam();
    // Focusing by call must not choose a radio button: the case starting on kRadio2 expects
    // kRadio1 to be still checked and no click afterwards.
    dlg_.GetDlgItem(c.from)->SetFocus();
    // Stops here if the focus did not arrive, since the key goes to whichever window holds it.
    ASSERT_EQ(FocusedWindow(), dlg_.GetDlgItem(c.from)->GetSafeHwnd());
    InjectKey(FocusedWindow(), c.key);
    ProcessEvents();
    EXPECT_EQ(FocusedWindow(), dlg_.GetDlgItem(c.to)->GetSafeHwnd());
    for (int radio : {kRadio1, kRadio2, kRadio3}) {
        EXPECT_EQ(Checked(radio), radio == c.checked1) << "radio button " << radio;
    }
    for (int radio : {kRadioS1, kRadioS2}) {
        EXPECT_EQ(Checked(radio), radio == c.checkedS) << "radio button " << radio;
    }
    // Whole lists are compared, so a repeated or additional click fails as well as a lacking one.
    EXPECT_EQ(dlg_.clicked, c.clicked);
}

// Up from kCheckB, for example, passes the label and the disabled kRadio3, lands on kRadio2 and
// clicks it once. Down from kCheckA reaches kRadio1, which is already checked, and still expects
// one click. The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Groups, DialogKeys,
    ::testing::ValuesIn(std::vector<KeyCase>{
        {"DownPassesTheGroupBoxAndChoosesTheRadio",
         kCheckA,
         Qt::Key_Down,
         kRadio1,
         kRadio1,
         kRadioS1,
         {kRadio1}},
        {"DownChoosesTheNextRadio", kRadio1, Qt::Key_Down, kRadio2, kRadio2, kRadioS1, {kRadio2}},
        {"RightIsDown", kRadio1, Qt::Key_Right, kRadio2, kRadio2, kRadioS1, {kRadio2}},
        {"DownPassesDisabledAndStaticToACheckBox",
         kRadio2,
         Qt::Key_Down,
         kCheckB,
         kRadio1,
         kRadioS1,
         {}},
        {"DownWrapsAtTheNextGroup", kCheckB, Qt::Key_Down, kCheckA, kRadio1, kRadioS1, {}},
        {"UpWrapsToTheGroupsEnd", kCheckA, Qt::Key_Up, kCheckB, kRadio1, kRadioS1, {}},
        {"UpChoosesTheRadioBefore", kCheckB, Qt::Key_Up, kRadio2, kRadio2, kRadioS1, {kRadio2}},
        {"LeftIsUp", kRadio1, Qt::Key_Left, kCheckA, kRadio1, kRadioS1, {}},
        {"UpOnTheSecondGroupsStartWrapsToItsEnd",
         kPush,
         Qt::Key_Up,
         kRadioS2,
         kRadio1,
         kRadioS2,
         {kRadioS2}},
        {"DownAtTheSecondGroupsEndWraps", kRadioS2, Qt::Key_Down, kPush, kRadio1, kRadioS1, {}},
        {"AnEditKeepsItsArrows", kEdit, Qt::Key_Down, kEdit, kRadio1, kRadioS1, {}},
        {"AGroupOfOneKeepsTheFocus", kLone, Qt::Key_Right, kLone, kRadio1, kRadioS1, {}},
        {"TabPassesTheRadios", kCheckA, Qt::Key_Tab, kCheckB, kRadio1, kRadioS1, {}},
        {"TabLeavesTheGroup", kCheckB, Qt::Key_Tab, kPush, kRadio1, kRadioS1, {}},
    }),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace twinseam_test
