// Dialog templates of the result viewer window and of the search's progress window.
#include "platform/resources.h"
#include "res/resource_ids.h"

namespace {

const char* const kFont = "ＭＳ Ｐゴシック";

// The positions of the controls are replaced by the viewer's layout as soon as it opens. The
// verdict line above the list shows only when the hits are ranked.
[[maybe_unused]] const bool viewRegistered = RegisterDialogTemplate(DialogTemplate{
    IDD_RESULT_VIEW,
    "VIEW",
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
        WS_MAXIMIZEBOX | DS_SETFONT,
    0,
    0,
    0,
    286,
    273,
    0,
    kFont,
    9,
    {
        {ControlClass::ListBox, "", IDC_HIT_LIST,
         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0, 7, 7, 100,
         156},
        {ControlClass::Static, "", IDC_CANVAS, SS_BLACKFRAME | SS_SUNKEN | WS_BORDER, 0, 114, 7,
         165, 259},
        {ControlClass::Static, "", IDC_HIT_VERDICT, SS_LEFT, 0, 7, 7, 100, 24},
    },
});

[[maybe_unused]] const bool progressRegistered = RegisterDialogTemplate(DialogTemplate{
    IDD_PROGRESS,
    "",
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    187,
    60,
    0,
    kFont,
    9,
    {
        {ControlClass::Progress, "", IDC_PROGRESS_BAR, WS_BORDER, 0, 7, 32, 173, 21},
        {ControlClass::Static, "実行中", IDC_PROGRESS_TEXT, SS_CENTER | WS_GROUP, 0, 7, 13, 173,
         10},
    },
});

}  // namespace
