// The progress window shown while a search runs: a caption line and one bar over the rows.
#include "main/progress_dlg.h"

#include <cstdint>

#include "res/resource_ids.h"

CProgressDlg::CProgressDlg(CWnd* parent, int first, int last)
    : CDialog(IDD_PROGRESS, parent), m_nMax(last), m_nMin(first), m_pParent(parent) {
    m_strText = "実行中";
    Create(IDD_PROGRESS, parent);

    // Centre over the parent, keeping the dialog's own size.
    RECT rcParent{};
    RECT rcSelf{};
    if (m_pParent != nullptr) {
        m_pParent->GetWindowRect(&rcParent);
    }
    GetWindowRect(&rcSelf);
    const int w = rcSelf.right - rcSelf.left;
    const int h = rcSelf.bottom - rcSelf.top;
    MoveWindow((rcParent.left + rcParent.right) / 2 - w / 2,
               (rcParent.top + rcParent.bottom) / 2 - h / 2, w, h, TRUE);

    ShowWindow(SW_SHOW);
    UpdateWindow();

    // The range's upper bound travels in 16 bits; it is cut to them.
    const std::int64_t span = std::int64_t{m_nMax} - m_nMin;
    m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<unsigned>(span & 0xFFFF)));
    m_progress.SendMessage(PBM_SETPOS, 0);
}

CProgressDlg::~CProgressDlg() {
    DestroyWindow();
}

void CProgressDlg::SetPos(int y) {
    m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(std::int64_t{y} - m_nMin));
}

void CProgressDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS_BAR, m_progress);
    DDX_Text(dx, IDC_PROGRESS_TEXT, m_strText);
}
