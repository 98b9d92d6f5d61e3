// The progress window shown while a search runs.
#pragma once

#include "platform/framework.h"

class CProgressDlg : public CDialog {
public:
    CProgressDlg(CWnd* parent, int first, int last);
    ~CProgressDlg() override;
    void SetPos(int y);

    int m_nMax;
    int m_nMin;
    CWnd* m_pParent;
    CProgressCtrl m_progress;
    CString m_strText;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
