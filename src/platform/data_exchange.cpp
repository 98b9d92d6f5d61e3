// Data exchange between a dialog's members and its controls, with the standard validation.
#include <string>

#include "platform/ddx_parse.h"
#include "platform/window_object.h"
#include "platform/wnd.h"

// Moves values between dialog members and controls, in the direction m_bSaveAndValidate gives:
// true reads the controls, false fills them. Each DDX function looks up its control through
// PrepareCtrl, which records it as the last one. When a value is refused, a message is shown and
// Fail uses that record to put the focus back before it throws and so ends the exchange.
CDataExchange::CDataExchange(CWnd* dlg, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}

// A missing control also clears the record, so Fail cannot move the focus to an earlier field.
HWND CDataExchange::PrepareCtrl(int id) {
    CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
    m_hWndLastControl = control ? control->m_hWnd : nullptr;
    return m_hWndLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    return PrepareCtrl(id);
}

void CDataExchange::Fail() {
    if (m_hWndLastControl && backend::IsLive(m_hWndLastControl)) {
        backend::SetFocus(m_hWndLastControl);
        if (m_hWndLastControl->cls == WindowClass::Edit) {
            backend::SelectAllText(m_hWndLastControl);
        }
    }
    throw DataExchangeFailure{};
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // A wrapper that is already bound stays as it is, so the exchange can run repeatedly.
    if (control.m_hWnd) {
        return;
    }
    HWND hwnd = dx->PrepareCtrl(id);
    if (!hwnd) {
        return;
    }
    control.m_hWnd = hwnd;
    hwnd->wnd = &control;
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND hwnd = dx->PrepareEditCtrl(id);
    if (!hwnd) {
        return;
    }
    CWnd* control = CWnd::FromHandle(hwnd);
    if (dx->m_bSaveAndValidate) {
        control->GetWindowText(value);
    } else {
        CString current;
        control->GetWindowText(current);
        // Writes only a text that differs, which leaves an unchanged control untouched.
        if (!(current == value)) {
            control->SetWindowText(value);
        }
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    HWND hwnd = dx->PrepareEditCtrl(id);
    if (!hwnd) {
        return;
    }
    CWnd* control = CWnd::FromHandle(hwnd);
    if (dx->m_bSaveAndValidate) {
        CString text;
        control->GetWindowText(text);
        int parsed = 0;
        if (!ParseDialogInt(text.str(), parsed)) {
            AfxMessageBox(IntegerRequiredMessage().c_str(), MB_OK | MB_ICONEXCLAMATION);
            // Fail throws, so value keeps its old number when the text does not parse.
            dx->Fail();
        }
        value = parsed;
    } else {
        CString text;
        text.Format("%d", value);
        CString current;
        control->GetWindowText(current);
        if (!(current == text)) {
            control->SetWindowText(text);
        }
    }
}

// Has to come right after the DDX_Text of the same field, since Fail returns the focus to the
// control prepared last. By then the member already holds the refused value.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal) {
    if (!dx->m_bSaveAndValidate) {
        return;
    }
    if (value < minVal || value > maxVal) {
        AfxMessageBox(IntegerRangeMessage(minVal, maxVal).c_str(), MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
    }
}
