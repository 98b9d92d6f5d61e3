// The rendering settings dialog.
#pragma once

#include "platform/framework.h"
#include "settings/settings_owners.h"

// Edits copies of the viewer's six rendering settings. OnInitDialog loads them into the controls
// and members, the handlers change only these, and OnOK writes all six back once UpdateData
// accepts the input, so cancelling leaves the viewer as it was.
class CRenderSettingsDlg : public CDialog {
public:
    explicit CRenderSettingsDlg(CRenderSettingsOwnerDlg* view);
    ~CRenderSettingsDlg() override;

    CRenderSettingsOwnerDlg* m_pView;
    // Null until OnInitDialog looks it up; OnOK reads the tick through it.
    CWnd* m_pRadioImage1;       // 1048
    CWnd* m_pRadioImage2;       // 1049
    CButton m_chkRangeBorders;  // 1051
    CButton m_chkTransparent;   // 1047
    CButton m_chkImageBorders;  // 1050
    CStatic m_stcSwatch;        // 1053
    int m_nB;
    int m_nG;
    int m_nR;
    int m_nMarginEdit;

    // Handlers; public so that tests can drive them.
    void OnUseExclColor();
    void OnPickColor();
    void OnColorEditUpdate();
    void OnMarginSpin(NMHDR* nmhdr, LRESULT* result);
    void PaintSwatch();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
