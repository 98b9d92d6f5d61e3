// The control wrappers: buttons, list boxes and progress bars, over their window messages.
#include <string>

#include "platform/wnd.h"

// Gives buttons, list boxes and progress bars typed methods that each send window messages to
// m_hWnd and convert the result. The wrappers keep no copy of the state, so a getter asks the
// control anew on each call.
int CButton::GetCheck() const {
    return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0));
}

void CButton::SetCheck(int check) {
    ::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

int CListBox::AddString(LPCSTR text) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CListBox::GetCurSel() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCURSEL, 0, 0));
}

int CListBox::SetCurSel(int index) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int CListBox::GetCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCOUNT, 0, 0));
}

void CListBox::ResetContent() {
    ::SendMessage(m_hWnd, LB_RESETCONTENT, 0, 0);
}

// Asks for the length first, then lets the control write into a buffer of that size.
void CListBox::GetText(int index, CString& text) const {
    const LRESULT length = ::SendMessage(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // A negative length is the list box's error result, as for an index that does not exist; the
    // caller gets an empty string.
    if (length < 0) {
        text.Empty();
        return;
    }
    // The extra byte takes the terminating null that LB_GETTEXT writes; the resize below removes
    // it again.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    ::SendMessage(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(length));
    text = CString(buffer);
}

void CProgressCtrl::SetRange(short lower, short upper) {
    ::SendMessage(
        m_hWnd, PBM_SETRANGE, 0,
        MAKELPARAM(static_cast<unsigned short>(lower), static_cast<unsigned short>(upper)));
}

int CProgressCtrl::SetPos(int pos) {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0));
}

int CProgressCtrl::GetPos() const {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_GETPOS, 0, 0));
}
