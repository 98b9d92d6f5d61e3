// The rendering settings dialog: background, margin, stacking order, outlines and transparency.
#include "settings/render_settings_dlg.h"

#include "res/resource_ids.h"

namespace {

constexpr int kMaxMargin = 9999;

bool IsTicked(CWnd* button) {
    return button->SendMessage(BM_GETCHECK) == static_cast<LRESULT>(BST_CHECKED);
}

// The dialog belongs to the viewer's window while it is open, to the main dialog otherwise.
CWnd* OwnerFor(CRenderSettingsOwnerDlg* view) {
    if (view->GetSafeHwnd() != nullptr) {
        return view;
    }
    return view->MainDialog();
}

}  // namespace

CRenderSettingsDlg::CRenderSettingsDlg(CRenderSettingsOwnerDlg* view)
    : CDialog(IDD_RENDER_SETTINGS, OwnerFor(view)),
      m_pView(view),
      m_pRadioImage1(nullptr),
      m_pRadioImage2(nullptr),
      m_nB(0),
      m_nG(0),
      m_nR(0),
      m_nMarginEdit(0) {}

CRenderSettingsDlg::~CRenderSettingsDlg() = default;

void CRenderSettingsDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RS_RANGE_BORDERS, m_chkRangeBorders);
    DDX_Control(dx, IDC_RS_TRANSPARENT, m_chkTransparent);
    DDX_Control(dx, IDC_RS_IMAGE_BORDERS, m_chkImageBorders);
    DDX_Control(dx, IDC_RS_SWATCH, m_stcSwatch);
    DDX_Text(dx, IDC_RS_BACK_B, m_nB);
    DDV_MinMaxInt(dx, m_nB, 0, 255);
    DDX_Text(dx, IDC_RS_BACK_G, m_nG);
    DDV_MinMaxInt(dx, m_nG, 0, 255);
    DDX_Text(dx, IDC_RS_BACK_R, m_nR);
    DDV_MinMaxInt(dx, m_nR, 0, 255);
    DDX_Text(dx, IDC_RS_MARGIN, m_nMarginEdit);
    DDV_MinMaxInt(dx, m_nMarginEdit, 0, kMaxMargin);
}

BOOL CRenderSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pRadioImage1 = GetDlgItem(IDC_RS_IMAGE1_ON_TOP);
    m_pRadioImage2 = GetDlgItem(IDC_RS_IMAGE2_ON_TOP);
    m_pRadioImage1->SendMessage(BM_SETCHECK, static_cast<WPARAM>(m_pView->m_bImage1OnTop));
    m_pRadioImage2->SendMessage(BM_SETCHECK, m_pView->m_bImage1OnTop == 0 ? 1 : 0);
    m_chkImageBorders.SetCheck(m_pView->m_bShowImageBorders);
    m_chkRangeBorders.SetCheck(m_pView->m_bShowRangeBorders);
    m_chkTransparent.SetCheck(m_pView->m_bTransparent);

    const COLORREF background = m_pView->m_crBackground;
    m_nR = GetRValue(background);
    m_nG = GetGValue(background);
    m_nB = GetBValue(background);
    m_nMarginEdit = m_pView->m_nMargin;
    UpdateData(FALSE);
    return TRUE;
}

void CRenderSettingsDlg::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    m_pView->m_bImage1OnTop = IsTicked(m_pRadioImage1) ? 1 : 0;
    m_pView->m_bShowImageBorders = IsTicked(&m_chkImageBorders) ? 1 : 0;
    m_pView->m_bShowRangeBorders = IsTicked(&m_chkRangeBorders) ? 1 : 0;
    m_pView->m_bTransparent = IsTicked(&m_chkTransparent) ? 1 : 0;
    m_pView->m_crBackground = PackColor(m_nR, m_nG, m_nB);
    m_pView->m_nMargin = m_nMarginEdit;
    CDialog::OnOK();
}

// Takes the match exclusion colour, whether or not the search uses it.
void CRenderSettingsDlg::OnUseExclColor() {
    const CMatchEngine& engine = m_pView->MainDialog()->m_engine;
    m_nR = engine.m_nExclR;
    m_nG = engine.m_nExclG;
    m_nB = engine.m_nExclB;
    UpdateData(FALSE);
    PaintSwatch();
}

void CRenderSettingsDlg::OnPickColor() {
    CColorDialog dlg(PackColor(m_nR, m_nG, m_nB), CC_FULLOPEN, this);
    dlg.DoModal();
    const COLORREF color = dlg.GetColor();
    m_nG = GetGValue(color);
    m_nR = GetRValue(color);
    m_nB = GetBValue(color);
    UpdateData(FALSE);
    PaintSwatch();
}

// Every change of a colour edit reads all four values back, with the framework's messages for
// whatever it refuses, and shows the colour read.
void CRenderSettingsDlg::OnColorEditUpdate() {
    UpdateData(TRUE);
    PaintSwatch();
}

// One margin step per notification: the up arrow proposes a change of 0 or less and widens the
// margin, the down arrow narrows it, within 0..9999.
void CRenderSettingsDlg::OnMarginSpin(NMHDR* nmhdr, LRESULT* result) {
    UpdateData(TRUE);
    const auto* updown = reinterpret_cast<const NMUPDOWN*>(nmhdr);
    if (updown->iDelta <= 0) {
        if (m_nMarginEdit < kMaxMargin) {
            ++m_nMarginEdit;
        }
    } else if (m_nMarginEdit > 0) {
        --m_nMarginEdit;
    }
    UpdateData(FALSE);
    *result = 0;
}

void CRenderSettingsDlg::OnPaint() {
    CPaintDC dc(this);
    PaintSwatch();
}

// Fills the swatch inside its grey frame with the colour members, each taken as its low byte.
void CRenderSettingsDlg::PaintSwatch() {
    if (m_stcSwatch.GetSafeHwnd() == nullptr) {
        return;
    }
    CDC* dc = GetDC();
    RECT rc;
    m_stcSwatch.GetWindowRect(&rc);
    rc.left += 1;
    rc.top += 1;
    rc.right -= 1;
    rc.bottom -= 1;
    ScreenToClient(&rc);
    dc->FillSolidRect(&rc, PackColor(m_nR, m_nG, m_nB));
    ReleaseDC(dc);
}

BEGIN_MESSAGE_MAP(CRenderSettingsDlg, CDialog)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_RS_USE_EXCL_COLOR, OnUseExclColor)
ON_BN_CLICKED(IDC_RS_PICK_COLOR, OnPickColor)
ON_EN_UPDATE(IDC_RS_BACK_B, OnColorEditUpdate)
ON_EN_UPDATE(IDC_RS_BACK_G, OnColorEditUpdate)
ON_EN_UPDATE(IDC_RS_BACK_R, OnColorEditUpdate)
ON_NOTIFY(UDN_DELTAPOS, IDC_RS_MARGIN_SPIN, OnMarginSpin)
END_MESSAGE_MAP()
