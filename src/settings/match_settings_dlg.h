// The match settings dialog.
#pragma once

#include "platform/framework.h"
#include "settings/settings_owners.h"

// Declares the dialog that edits the match settings held by the main dialog. Each setting has a
// control here and, for the numbers, an int member beside it; UpdateData carries values between
// the two through DoDataExchange. The int members have no default initializers, so each needs a
// value from the constructor before anything reads it. OnPaint is not virtual, and like the click
// handlers it runs on a message only when the message map names it.
class CMatchSettingsDlg : public CDialog {
public:
    explicit CMatchSettingsDlg(CEngineOwnerDlg* parent);
    ~CMatchSettingsDlg() override;

    CButton m_btnTopLeft2;     // 1043
    CStatic m_stcSwatch;       // 1042
    CEdit m_editBottom2;       // 1053
    CEdit m_editTop2;          // 1051
    CEdit m_editRight2;        // 1052
    CEdit m_editLeft2;         // 1050
    CEdit m_editBottom1;       // 1049
    CEdit m_editRight1;        // 1048
    CEdit m_editTop1;          // 1047
    CEdit m_editLeft1;         // 1035
    CEdit m_editPixelCount;    // 1038
    CButton m_btnWhole2;       // 1054
    CButton m_btnWhole1;       // 1036
    CButton m_btnTopLeft1;     // 1044
    CButton m_btnPickColor;    // 1028
    CEdit m_editR;             // 1027
    CEdit m_editG;             // 1031
    CEdit m_editB;             // 1032
    CButton m_chkRange;        // 1030
    CButton m_chkExcludeFull;  // 1039
    CButton m_chkMinPixels;    // 1037
    CButton m_chkExclColor;    // 1026
    CButton m_chkRankHits;     // 1041: the strongest hits first

    int m_nB;
    int m_nG;
    int m_nR;
    int m_nPixelCount;
    int m_nLeft1;
    int m_nTop1;
    int m_nRight1;
    int m_nBottom1;
    int m_nLeft2;
    int m_nTop2;
    int m_nRight2;
    int m_nBottom2;
    int m_nListCount;

    // The settings are not all in one place behind this pointer: most are read from its m_engine,
    // but m_bRankHits is a member of the owner dialog itself.
    CEngineOwnerDlg* m_pMainDlg;

    // Handlers; public so that tests can drive them.
    void OnCheckExclColor();
    void OnCheckMinPixels();
    void OnCheckRange();
    void OnWholeRange1();
    void OnWholeRange2();
    void OnPickColor();
    void OnTopLeft1();
    void OnTopLeft2();
    void OnColorEditUpdate();
    void PaintSwatch();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
