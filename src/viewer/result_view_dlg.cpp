// The result viewer (placeholder until the viewer window is built).
#include "viewer/result_view_dlg.h"

#include "main/join_dlg.h"
#include "res/resource_ids.h"

CResultViewDlg::CResultViewDlg(CJoinDlg* mainDlg)
    : CDialog(IDD_RESULT_VIEW, mainDlg),
      m_pMainDlg(mainDlg),
      m_pHits(nullptr),
      m_nCanvasWidth(0),
      m_nCanvasHeight(0),
      m_pOldBitmap(nullptr),
      m_pCanvasBitmap(nullptr),
      m_nGap(10),
      m_nPanelHeight(150),
      m_nListWidth(150),
      m_crBackground(0xFFFFFF),
      m_bShowImageBorders(0),
      m_bShowRangeBorders(0),
      m_bTransparent(0),
      m_bImage1OnTop(1),
      m_pImageList1(nullptr),
      m_pImageList2(nullptr),
      m_pMaskBitmap1(nullptr),
      m_pMaskBitmap2(nullptr),
      m_nCurSel(0),
      m_nMargin(0) {}

CResultViewDlg::~CResultViewDlg() = default;

void CResultViewDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
}

BOOL CResultViewDlg::OnInitDialog() {
    return CDialog::OnInitDialog();
}

BEGIN_MESSAGE_MAP(CResultViewDlg, CDialog)
END_MESSAGE_MAP()
