// The viewer's control panel: composite facts, the offset spinners and the three commands.
#pragma once

#include "platform/framework.h"

class CResultViewDlg;

class CViewPanel : public CDialog {
public:
    CViewPanel();
    ~CViewPanel() override;
    BOOL Create(UINT templateId, CWnd* parent) override;
    // Rebuilds the three info lines from the viewer and shows every field.
    void Refresh();

    CResultViewDlg* m_pView;
    int m_nOffsetX;
    int m_nOffsetY;
    CString m_strBackground;
    CString m_strMargin;
    CString m_strCanvasSize;

    // Handlers; public so that tests can drive them.
    void OnSave();
    void OnSettings();
    void OnSpinX(NMHDR* nmhdr, LRESULT* result);
    void OnSpinY(NMHDR* nmhdr, LRESULT* result);
    void OnOffsetEditUpdate();
    void OnReprocess();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    DECLARE_MESSAGE_MAP()
};
