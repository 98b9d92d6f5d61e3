// The eight status lines below the picture panes.
#pragma once

#include "platform/framework.h"

class CJoinDlg;

class CStatusPanel : public CDialog {
public:
    CStatusPanel();
    BOOL Create(UINT templateId, CWnd* parent) override;
    // Rebuilds the lines from the main dialog's engine and shows them.
    void Refresh();
    // The client width at which every line shows whole with the widest values it takes in use.
    int WidthForWholeLines();

    CJoinDlg* m_pMainDlg;
    CString m_strSize1;
    CString m_strSize2;
    CString m_strRange1;
    CString m_strRange2;
    CString m_strExclColor;
    CString m_strMinPixels;
    CString m_strExcludeFull;
    CString m_strMaxHits;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
