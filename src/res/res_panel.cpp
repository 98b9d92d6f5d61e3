// Dialog template 130: the viewer's control panel.
#include "platform/resources.h"
#include "res/resource_ids.h"

namespace {

// Registers the viewer's control panel, a borderless-caption child dialog with offset edits, their
// spinners, three buttons and lines of text, during static initialisation. The order of the
// control list matters, because it sets both the tab order and the pairing of spinners with edits.
constexpr DWORD kOffsetEdit = WS_BORDER | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL;
// UDS_AUTOBUDDY takes the control listed just before the spinner as its partner, so each UpDown
// must directly follow its edit. UDS_SETBUDDYINT is absent, so the spinner does not write numbers
// into the edit itself.
constexpr DWORD kSpinner = UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS;

// Tab visits the reprocess button last, although it is drawn between the other two.
const bool registered = RegisterDialogTemplate(DialogTemplate{
    IDD_VIEW_PANEL,
    "",
    WS_CHILD | WS_VISIBLE | WS_BORDER | DS_SETFONT,
    0,
    0,
    0,
    85,
    97,
    0,
    "ＭＳ Ｐゴシック",
    9,
    {
        {ControlClass::Button, "設定", IDC_PANEL_SETTINGS, BS_PUSHBUTTON | WS_TABSTOP, 0, 3, 79, 24,
         15},
        {ControlClass::Button, "保存", IDC_PANEL_SAVE, BS_PUSHBUTTON | WS_TABSTOP, 0, 57, 79, 24,
         15},
        {ControlClass::Edit, "", IDC_OFFSET_X, kOffsetEdit, 0, 45, 15, 29, 12},
        {ControlClass::UpDown, "Spin1", IDC_SPIN_X, kSpinner, 0, 69, 17, 10, 13},
        {ControlClass::Edit, "", IDC_OFFSET_Y, kOffsetEdit, 0, 45, 30, 29, 12},
        {ControlClass::UpDown, "Spin2", IDC_SPIN_Y, kSpinner, 0, 69, 30, 10, 13},
        {ControlClass::Static, "X ：", IDC_STATIC, SS_LEFT, 0, 33, 17, 12, 8},
        {ControlClass::Static, "Y ：", IDC_STATIC, SS_LEFT, 0, 33, 32, 11, 8},
        {ControlClass::Button, "再処理", IDC_PANEL_REPROCESS, BS_PUSHBUTTON | WS_TABSTOP, 0, 30, 79,
         24, 15},
        {ControlClass::Static, "Offset値", IDC_STATIC, SS_LEFT, 0, 3, 23, 25, 8},
        {ControlClass::Static, "画像サイズ ： 1000×1000", IDC_CANVAS_SIZE, SS_LEFT, 0, 3, 3, 80, 8},
        {ControlClass::Static, "背景色", IDC_STATIC, SS_LEFT, 0, 2, 43, 80, 8},
        {ControlClass::Static, "R ： 255　G ： 255　B ： 255", IDC_BACKGROUND_LINE, SS_LEFT, 0, 5,
         53, 80, 8},
        {ControlClass::Static, "余白 ： 100ピクセル", IDC_MARGIN_LINE, SS_LEFT, 0, 2, 65, 81, 8},
    },
});

}  // namespace
