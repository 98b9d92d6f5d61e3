// The menu command that opens the window for many captures, and its end with the main dialog.
#include "batch/batch_dlg.h"
#include "main/join_dlg.h"

void CJoinDlg::OnBatchJoin() {
    if (m_pBatchDlg == nullptr) {
        m_pBatchDlg = new CBatchDlg(this);
    }
    m_pBatchDlg->Open();
}

void CJoinDlg::CloseBatchWindow() {
    delete m_pBatchDlg;
    m_pBatchDlg = nullptr;
}
