// Dialog templates 133 and 134: the match settings and the rendering settings dialogs.
#include "platform/resources.h"
#include "res/resource_ids.h"

namespace {

// Registers the two modal settings dialogs, one for matching and one for rendering, during static
// initialisation. Short style constants and the Ctl helper keep each control to a line or two. The
// templates hold only layout and fixed captions; current values, ticks and enabled states have to
// be set by the dialog classes, which find the controls by identifier.
constexpr DWORD kModal = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// ES_NUMBER is not set, so letters and minus signs can be typed. Checking the text is left to the
// code that reads the edit.
constexpr DWORD kNumberEdit = WS_BORDER | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL;
constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
// The automatic style toggles the tick on a click by itself, so handlers only have to read the new
// state.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// Automatic radio buttons clear the others of their group. No control near the two in the
// rendering dialog starts a new group with WS_GROUP, so a further radio button added there would
// join the same choice.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
// A group box is only a drawn frame. It neither owns the controls inside it nor moves them, so
// they must be repositioned along with it.
constexpr DWORD kGroup = BS_GROUPBOX;
constexpr DWORD kLabel = SS_LEFT;
constexpr const char* kFont = "ＭＳ Ｐゴシック";

// Fixes the extended style at 0, so a control that needs one, for example to accept dropped files,
// has to be written as a full ControlTemplate.
constexpr ControlTemplate Ctl(ControlClass cls, const char* text, int id, DWORD style, short x,
                              short y, short cx, short cy) {
    return ControlTemplate{cls, text, id, style, 0, x, y, cx, cy};
}

// Push buttons, check boxes, radio buttons and group boxes all use this one class; the style
// decides which of them appears.
constexpr ControlClass kButton = ControlClass::Button;
constexpr ControlClass kEdit = ControlClass::Edit;
constexpr ControlClass kStatic = ControlClass::Static;

// The coordinate edits sit over the blank stretches in their label's text: the label starts at 31,
// and the edits at 84 and 116 fill the gaps before and after its comma. Changing the font, the
// spaces or a position means adjusting them together. The first two group boxes have no caption
// because a check box lies on their top edge instead. Tab follows the list, so the two
// corner-pixel buttons, the list length and the ranking box come after Cancel.
const bool matchRegistered = RegisterDialogTemplate(DialogTemplate{
    IDD_MATCH_SETTINGS,
    "一致判定の設定",
    kModal,
    0,
    0,
    0,
    222,
    349,
    0,
    kFont,
    9,
    {
        Ctl(kButton, "", IDC_STATIC, kGroup, 7, 9, 208, 81),
        Ctl(kButton, "除外カラー（背景色）の設定", IDC_MS_USE_EXCL_COLOR, kCheck, 15, 6, 92, 15),
        Ctl(kEdit, "", IDC_MS_EXCL_R, kNumberEdit, 81, 30, 21, 13),
        Ctl(kEdit, "", IDC_MS_EXCL_G, kNumberEdit, 81, 45, 21, 13),
        Ctl(kEdit, "", IDC_MS_EXCL_B, kNumberEdit, 81, 60, 21, 13),
        Ctl(kButton, "カラーダイアログで選択", IDC_MS_PICK_COLOR, kPush, 122, 62, 79, 19),
        Ctl(kButton, "", IDC_STATIC, kGroup, 7, 101, 208, 146),
        Ctl(kButton, "判定範囲指定", IDC_MS_USE_RANGE, kCheck, 15, 100, 53, 12),
        Ctl(kStatic, "左上 ： (X , Y) = (             ，             ) ", IDC_STATIC, kLabel, 31,
            136, 122, 8),
        Ctl(kEdit, "", IDC_MS_LEFT1, kNumberEdit, 84, 134, 24, 12),
        Ctl(kEdit, "", IDC_MS_TOP1, kNumberEdit, 116, 134, 24, 12),
        Ctl(kStatic, "右下 ： (X , Y) = (             ，             ) ", IDC_STATIC, kLabel, 31,
            153, 122, 8),
        Ctl(kEdit, "", IDC_MS_RIGHT1, kNumberEdit, 84, 151, 24, 12),
        Ctl(kEdit, "", IDC_MS_BOTTOM1, kNumberEdit, 116, 151, 24, 12),
        Ctl(kButton, "全体化", IDC_MS_WHOLE1, kPush, 166, 135, 33, 23),
        Ctl(kStatic, "左上 ： (X , Y) = (             ，             ) ", IDC_STATIC, kLabel, 31,
            196, 122, 8),
        Ctl(kEdit, "", IDC_MS_LEFT2, kNumberEdit, 84, 194, 24, 12),
        Ctl(kEdit, "", IDC_MS_TOP2, kNumberEdit, 116, 194, 24, 12),
        Ctl(kStatic, "右下 ： (X , Y) = (             ，             ) ", IDC_STATIC, kLabel, 31,
            213, 122, 8),
        Ctl(kEdit, "", IDC_MS_RIGHT2, kNumberEdit, 84, 211, 24, 12),
        Ctl(kEdit, "", IDC_MS_BOTTOM2, kNumberEdit, 116, 211, 24, 12),
        Ctl(kButton, "全体化", IDC_MS_WHOLE2, kPush, 166, 195, 33, 23),
        Ctl(kButton, "最低一致ピクセル数 ：", IDC_MS_USE_MIN_PIXELS, kCheck, 15, 261, 74, 11),
        Ctl(kEdit, "", IDC_MS_PIXEL_COUNT, kNumberEdit, 93, 260, 29, 13),
        Ctl(kButton, "完全一致を除く", IDC_MS_EXCLUDE_FULL, kCheck, 15, 280, 60, 10),
        Ctl(kButton, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 105, 328, 50, 14),
        Ctl(kButton, "ｷｬﾝｾﾙ", IDCANCEL, kPush, 165, 328, 50, 14),
        Ctl(kStatic, "", IDC_MS_SWATCH, SS_GRAYFRAME, 16, 29, 43, 43),
        Ctl(kStatic, "R ：", IDC_STATIC, kLabel, 65, 32, 10, 8),
        Ctl(kStatic, "G ：", IDC_STATIC, kLabel, 65, 47, 10, 8),
        Ctl(kStatic, "B ：", IDC_STATIC, kLabel, 65, 62, 10, 8),
        Ctl(kButton, "画像①", IDC_STATIC, kGroup, 20, 119, 192, 51),
        Ctl(kButton, "画像②", IDC_STATIC, kGroup, 20, 179, 192, 51),
        Ctl(kStatic, "ピクセル", IDC_STATIC, kLabel, 125, 262, 42, 12),
        Ctl(kButton, "画像②の（0 , 0）", IDC_MS_TOP_LEFT2, kPush | BS_MULTILINE, 165, 21, 33, 35),
        Ctl(kButton, "画像①の（0 , 0）", IDC_MS_TOP_LEFT1, kPush | BS_MULTILINE, 124, 21, 33, 35),
        Ctl(kStatic, "最大出力リスト数 ：", IDC_STATIC, kLabel, 15, 304, 59, 9),
        Ctl(kEdit, "", IDC_MS_LIST_COUNT, kNumberEdit, 74, 301, 29, 13),
        Ctl(kButton, "一致の強い順に並べる", IDC_MS_RANK_HITS, kCheck, 113, 302, 96, 11),
    },
});

// The margin spinner directly follows its edit because UDS_AUTOBUDDY pairs it with the preceding
// control; it then attaches itself to the edit's right edge. IDC_RS_USE_EXCL_COLOR is a push
// button, so it is a one-time action and has no ticked state to read back. This registration is
// independent of the one above: neither result affects the other.
const bool renderRegistered = RegisterDialogTemplate(DialogTemplate{
    IDD_RENDER_SETTINGS,
    "画像化の設定",
    kModal,
    0,
    0,
    0,
    223,
    296,
    0,
    kFont,
    9,
    {
        Ctl(kEdit, "", IDC_RS_MARGIN, kNumberEdit, 68, 252, 27, 12),
        Ctl(ControlClass::UpDown, "Spin1", IDC_RS_MARGIN_SPIN,
            UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 82, 265, 12, 7),
        Ctl(kButton, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 95, 275, 50, 14),
        Ctl(kButton, "ｷｬﾝｾﾙ", IDCANCEL, kPush, 165, 275, 50, 14),
        Ctl(kButton, "背景色の設定 （表示・画像保存）", IDC_STATIC, kGroup, 7, 5, 208, 81),
        Ctl(kEdit, "", IDC_RS_BACK_R, kNumberEdit, 81, 26, 21, 13),
        Ctl(kEdit, "", IDC_RS_BACK_G, kNumberEdit, 81, 41, 21, 13),
        Ctl(kEdit, "", IDC_RS_BACK_B, kNumberEdit, 81, 56, 21, 13),
        Ctl(kButton, "カラーダイアログで選択", IDC_RS_PICK_COLOR, kPush, 111, 54, 87, 19),
        Ctl(kStatic, "", IDC_RS_SWATCH, SS_GRAYFRAME, 16, 25, 38, 41),
        Ctl(kStatic, "R ：", IDC_STATIC, kLabel, 65, 28, 10, 8),
        Ctl(kStatic, "G ：", IDC_STATIC, kLabel, 65, 43, 10, 8),
        Ctl(kStatic, "B ：", IDC_STATIC, kLabel, 65, 58, 10, 8),
        Ctl(kButton, "一致判定時の除外色にする", IDC_RS_USE_EXCL_COLOR, kPush, 111, 22, 87, 19),
        Ctl(kButton, "除外色を透過して表示する", IDC_RS_TRANSPARENT, kCheck | BS_MULTILINE, 31, 147,
            130, 20),
        Ctl(kButton, "表示順 （表示・画像保存）", IDC_STATIC, kGroup, 7, 95, 208, 75),
        Ctl(kButton, "画像①を優先に表示する", IDC_RS_IMAGE1_ON_TOP, kRadio, 30, 113, 124, 10),
        Ctl(kButton, "画像②を優先に表示する", IDC_RS_IMAGE2_ON_TOP, kRadio, 30, 131, 124, 10),
        Ctl(kButton, "境界線 （表示のみ）", IDC_STATIC, kGroup, 7, 181, 208, 61),
        Ctl(kButton, "各画像全体の境界線を表示する", IDC_RS_IMAGE_BORDERS, kCheck, 28, 200, 149,
            12),
        Ctl(kButton, "各画像の選択範囲の境界線を表示する", IDC_RS_RANGE_BORDERS, kCheck, 28, 218,
            149, 12),
        Ctl(kStatic, "上下左右の余白 ：", IDC_STATIC, kLabel, 12, 254, 55, 8),
        Ctl(kStatic, "ピクセル", IDC_STATIC, kLabel, 100, 254, 33, 8),
    },
});

}  // namespace
