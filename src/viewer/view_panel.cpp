// The viewer's control panel: composite facts, the offset spinners and the three commands.
#include "viewer/view_panel.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "res/resource_ids.h"
#include "settings/render_settings_dlg.h"
#include "viewer/result_view_dlg.h"

namespace {

constexpr int kOffsetLimit = 9999;

// One spinner step. Under the up-down control's default range the up arrow proposes a change of
// 0 or less, which raises the value; only the sign counts, and the value stays within the limits.
void StepOffset(int& value, const NMHDR* nmhdr) {
    const auto* updown = reinterpret_cast<const NMUPDOWN*>(nmhdr);
    if (updown->iDelta <= 0) {
        if (value < kOffsetLimit) {
            ++value;
        }
    } else if (value > -kOffsetLimit) {
        --value;
    }
}

}  // namespace

CViewPanel::CViewPanel()
    : CDialog(IDD_VIEW_PANEL), m_pView(nullptr), m_nOffsetX(0), m_nOffsetY(0) {}

CViewPanel::~CViewPanel() = default;

BOOL CViewPanel::Create(UINT templateId, CWnd* parent) {
    m_pView = dynamic_cast<CResultViewDlg*>(parent);
    return CDialog::Create(templateId, parent);
}

void CViewPanel::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_OFFSET_X, m_nOffsetX);
    DDV_MinMaxInt(dx, m_nOffsetX, -kOffsetLimit, kOffsetLimit);
    DDX_Text(dx, IDC_OFFSET_Y, m_nOffsetY);
    DDV_MinMaxInt(dx, m_nOffsetY, -kOffsetLimit, kOffsetLimit);
    DDX_Text(dx, IDC_BACKGROUND_LINE, m_strBackground);
    DDX_Text(dx, IDC_MARGIN_LINE, m_strMargin);
    DDX_Text(dx, IDC_CANVAS_SIZE, m_strCanvasSize);
}

void CViewPanel::Refresh() {
    m_strCanvasSize.Format("画像サイズ ： %d×%d", m_pView->m_nCanvasWidth,
                           m_pView->m_nCanvasHeight);
    const COLORREF background = m_pView->m_crBackground;
    m_strBackground.Format("R ： %d　G ： %d　B ： %d", GetRValue(background),
                           GetGValue(background), GetBValue(background));
    m_strMargin.Format("余白 ： %d ピクセル", m_pView->m_nMargin);
    UpdateData(FALSE);
}

void CViewPanel::OnSpinX(NMHDR* nmhdr, LRESULT* result) {
    StepOffset(m_nOffsetX, nmhdr);
    UpdateData(FALSE);
    m_pView->RenderComposite(m_nOffsetX, m_nOffsetY);
    *result = 0;
}

void CViewPanel::OnSpinY(NMHDR* nmhdr, LRESULT* result) {
    StepOffset(m_nOffsetY, nmhdr);
    UpdateData(FALSE);
    m_pView->RenderComposite(m_nOffsetX, m_nOffsetY);
    *result = 0;
}

// Each change of an offset's text redraws at once. A refused text leaves both offsets as they
// were, and the render writes them back into the edits.
void CViewPanel::OnOffsetEditUpdate() {
    const int previousX = m_nOffsetX;
    const int previousY = m_nOffsetY;
    if (!UpdateData(TRUE)) {
        m_nOffsetX = previousX;
        m_nOffsetY = previousY;
    }
    m_pView->RenderComposite(m_nOffsetX, m_nOffsetY);
}

void CViewPanel::OnSettings() {
    CRenderSettingsDlg dlg(m_pView);
    dlg.DoModal();
    m_pView->RenderComposite(m_nOffsetX, m_nOffsetY);
}

void CViewPanel::OnSave() {
    CFileDialog dlg(FALSE, "bmp", "*.bmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "bitmap files(*.bmp)|*.bmp||", nullptr);
    dlg.m_ofn.lpstrTitle = "Open Bitmap File";
    if (dlg.DoModal() == IDOK) {
        m_pView->SaveComposite(dlg.GetPathName());
    }
}

// Makes the composite picture 1. A failed save stops here, so that an older "~temp.bmp" is never
// taken for this composite; the viewer then stays open for another try. The file goes to the
// program's folder, or to the user's private scratch folder when the program's folder is not
// writable or is where it was installed; a link of that name is refused, so that whatever it points
// to is never overwritten.
void CViewPanel::OnReprocess() {
    CViewerOwnerDlg* mainDlg = m_pView->m_pMainDlg;
    const std::string scratch = mainDlg->ScratchFolder();
    if (scratch.empty()) {
        m_pView->MessageBox("ファイルを開けませんでした", "ERROR_3", MB_OK);
        return;
    }
    const CString folder(scratch.c_str());
    const CString path = folder + "~temp.bmp";
    std::vector<std::uint8_t> cover;
    if (!m_pView->SaveComposite(path, true, &cover)) {
        return;
    }
    // Loading closes the viewer window, this panel's window with it: only the main dialog is
    // touched from here on. The file holds the composite's empty parts as background; picture
    // 1 keeps them as covered by nothing, so that they match anything next time and lie
    // beneath the next picture.
    mainDlg->LoadPicture1(path, std::move(cover));
    mainDlg->m_editPath1.SetWindowText("~temp.bmp");
}

BEGIN_MESSAGE_MAP(CViewPanel, CDialog)
ON_BN_CLICKED(IDC_PANEL_SAVE, OnSave)
ON_BN_CLICKED(IDC_PANEL_SETTINGS, OnSettings)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_X, OnSpinX)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN_Y, OnSpinY)
ON_EN_UPDATE(IDC_OFFSET_X, OnOffsetEditUpdate)
ON_EN_UPDATE(IDC_OFFSET_Y, OnOffsetEditUpdate)
ON_BN_CLICKED(IDC_PANEL_REPROCESS, OnReprocess)
END_MESSAGE_MAP()
