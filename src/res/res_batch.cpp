// Dialog template of the window that joins many captures at once.
#include "platform/resources.h"
#include "res/resource_ids.h"

namespace {

// Pictures may be dropped on the window's own client area, the canvas or the list. It has no
// minimise box: a window manager minimises an owned window together with its owner, and
// nothing but a task bar brings them back.
[[maybe_unused]] const bool batchRegistered = RegisterDialogTemplate(DialogTemplate{
    IDD_BATCH,
    "複数画像の結合",
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | DS_SETFONT,
    WS_EX_ACCEPTFILES,
    0,
    0,
    470,
    330,
    0,
    "ＭＳ Ｐゴシック",
    9,
    {
        {ControlClass::Button, "画像を選択", IDC_BATCH_CHOOSE, BS_PUSHBUTTON | WS_TABSTOP, 0, 7, 7,
         50, 14},
        {ControlClass::Button, "保存", IDC_BATCH_SAVE, BS_PUSHBUTTON | WS_TABSTOP, 0, 61, 7, 36,
         14},
        {ControlClass::Static, "", IDC_BATCH_STATUS, SS_LEFT, 0, 104, 10, 216, 8},
        {ControlClass::Progress, "", IDC_BATCH_PROGRESS, WS_BORDER, 0, 322, 7, 91, 14},
        {ControlClass::Static, "", IDC_BATCH_CANVAS, SS_BLACKFRAME | SS_SUNKEN | WS_BORDER,
         WS_EX_ACCEPTFILES, 7, 27, 406, 190},
        {ControlClass::ListBox, "", IDC_BATCH_LIST,
         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, WS_EX_ACCEPTFILES,
         7, 222, 406, 71},
    },
});

}  // namespace
