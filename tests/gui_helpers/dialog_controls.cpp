// Reading and driving a dialog's controls the way a user does, by control id.
#include "gui_helpers/dialog_controls.h"

#include "platform/seams.h"

namespace twinseam_test {

// Each function looks a control up by its id and then reads its live state or feeds it input
// through the platform's Inject functions. The id must belong to a control of that dialog, because
// the result of GetDlgItem is dereferenced at once.
std::string Text(CWnd& dlg, int id) {
    CString text;
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text.str();
}

bool Enabled(CWnd& dlg, int id) {
    return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE;
}

bool Ticked(CWnd& dlg, int id) {
    return dlg.GetDlgItem(id)->SendMessage(BM_GETCHECK) == static_cast<LRESULT>(BST_CHECKED);
}

std::vector<std::string> ListLines(CListBox& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetText(i, text);
        lines.push_back(text.str());
    }
    return lines;
}

void Click(CWnd& dlg, int id) {
    InjectClick(dlg.GetDlgItem(id)->GetSafeHwnd());
}

void Retype(CWnd& dlg, int id, const std::string& text) {
    HWND edit = dlg.GetDlgItem(id)->GetSafeHwnd();
    SetFocusAndSelectAll(edit);
    InjectText(edit, text);
}

COLORREF SwatchColor(CWnd& dlg, int id) {
    RECT rc;
    dlg.GetDlgItem(id)->GetWindowRect(&rc);
    // GetWindowRect gives screen coordinates, while the pixel is read from the dialog's own
    // window.
    dlg.ScreenToClient(&rc);
    // Pending events run first, so a repaint still waiting in the queue shows in the pixel.
    ProcessEvents();
    return GrabPixel(dlg.GetSafeHwnd(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

}  // namespace twinseam_test
