// The main dialog as the viewer sees it: both pictures, the engine, and loading picture 1
// again ("再処理"). The main dialog derives from it.
#pragma once

#include "platform/framework.h"
#include "settings/settings_owners.h"

class CViewerOwnerDlg : public CEngineOwnerDlg {
public:
    using CEngineOwnerDlg::CEngineOwnerDlg;

    // Loads the file at path as picture 1, as its open button does.
    virtual void LoadPicture1(const CString& path) = 0;

    int m_nWidth1 = 0;
    int m_nHeight1 = 0;
    int m_nWidth2 = 0;
    int m_nHeight2 = 0;
    CBitmap* m_pBitmap1 = nullptr;
    CBitmap* m_pBitmap2 = nullptr;
    CDC m_memDC1;
    CDC m_memDC2;
    CString m_strAppDir;  // the program's folder, ending in '/'
    CEdit m_editPath1;
};
