// The match settings dialog: exclusion colour, judgement ranges, minimum area and list length.
#include "settings/match_settings_dlg.h"

#include <climits>
#include <cstdlib>
#include <utility>

#include "res/resource_ids.h"

namespace {

// Lets the user edit the match settings held by the main dialog's engine. Opening copies the
// engine's values into members and from there into the controls; while the dialog is open, edits
// stay in the controls, and the members serve as the values to fall back on when a group is
// unticked. Only OnOK writes to the engine, after the read-back has passed its checks. The colour
// swatch is painted by hand from the text of the R, G and B edits, so the handlers that alter the
// colour end by repainting it.
bool IsTicked(const CButton& box) {
    return box.GetCheck() == static_cast<int>(BST_CHECKED);
}

// Setting the text of a single-line edit also raises EN_UPDATE, so calling this on a colour edit
// can repaint the swatch through OnColorEditUpdate.
void SetNumber(CWnd& edit, int value) {
    CString text;
    text.Format("%d", value);
    edit.SetWindowText(text);
}

// Writes the three components of a colour into the R, G and B edits.
void SetColorTexts(CWnd& editR, CWnd& editG, CWnd& editB, COLORREF color) {
    SetNumber(editR, GetRValue(color));
    SetNumber(editG, GetGValue(color));
    SetNumber(editB, GetBValue(color));
}

// Lenient reading for the preview only: an empty text gives 0 and "12a" gives 12. The values that
// are stored go through DDX_Text instead.
int TextNumber(const CWnd& edit) {
    CString text;
    edit.GetWindowText(text);
    return std::atoi(text);
}

// Lets the two corners be typed in either order. Each axis is swapped on its own: left 50, top 10,
// right 20, bottom 40 becomes 20, 10, 50, 40.
void Normalise(RECT& rc) {
    if (rc.left > rc.right) {
        std::swap(rc.left, rc.right);
    }
    if (rc.top > rc.bottom) {
        std::swap(rc.top, rc.bottom);
    }
}

}  // namespace

// The zeros are placeholders until OnInitDialog loads the engine's values. The parent pointer is
// kept and used by nearly every handler, so the parent must outlive this dialog.
CMatchSettingsDlg::CMatchSettingsDlg(CEngineOwnerDlg* parent)
    : CDialog(IDD_MATCH_SETTINGS, parent),
      m_nB(0),
      m_nG(0),
      m_nR(0),
      m_nPixelCount(0),
      m_nLeft1(0),
      m_nTop1(0),
      m_nRight1(0),
      m_nBottom1(0),
      m_nLeft2(0),
      m_nTop2(0),
      m_nRight2(0),
      m_nBottom2(0),
      m_nListCount(0),
      m_pMainDlg(parent) {}

CMatchSettingsDlg::~CMatchSettingsDlg() = default;

// Runs in both directions: UpdateData(FALSE) fills the edits from the members, UpdateData(TRUE)
// reads them back. The first call also ties the control members to their windows, and they cannot
// be used before that.
void CMatchSettingsDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MS_TOP_LEFT2, m_btnTopLeft2);
    DDX_Control(dx, IDC_MS_SWATCH, m_stcSwatch);
    DDX_Control(dx, IDC_MS_BOTTOM2, m_editBottom2);
    DDX_Control(dx, IDC_MS_TOP2, m_editTop2);
    DDX_Control(dx, IDC_MS_RIGHT2, m_editRight2);
    DDX_Control(dx, IDC_MS_LEFT2, m_editLeft2);
    DDX_Control(dx, IDC_MS_BOTTOM1, m_editBottom1);
    DDX_Control(dx, IDC_MS_RIGHT1, m_editRight1);
    DDX_Control(dx, IDC_MS_TOP1, m_editTop1);
    DDX_Control(dx, IDC_MS_LEFT1, m_editLeft1);
    DDX_Control(dx, IDC_MS_PIXEL_COUNT, m_editPixelCount);
    DDX_Control(dx, IDC_MS_WHOLE2, m_btnWhole2);
    DDX_Control(dx, IDC_MS_WHOLE1, m_btnWhole1);
    DDX_Control(dx, IDC_MS_TOP_LEFT1, m_btnTopLeft1);
    DDX_Control(dx, IDC_MS_PICK_COLOR, m_btnPickColor);
    DDX_Control(dx, IDC_MS_EXCL_R, m_editR);
    DDX_Control(dx, IDC_MS_EXCL_G, m_editG);
    DDX_Control(dx, IDC_MS_EXCL_B, m_editB);
    DDX_Control(dx, IDC_MS_USE_RANGE, m_chkRange);
    DDX_Control(dx, IDC_MS_EXCLUDE_FULL, m_chkExcludeFull);
    DDX_Control(dx, IDC_MS_USE_MIN_PIXELS, m_chkMinPixels);
    DDX_Control(dx, IDC_MS_USE_EXCL_COLOR, m_chkExclColor);
    DDX_Control(dx, IDC_MS_RANK_HITS, m_chkRankHits);
    DDX_Text(dx, IDC_MS_EXCL_B, m_nB);
    // A range check must directly follow the exchange of its own field, because a failure puts the
    // focus back on the edit exchanged last.
    DDV_MinMaxInt(dx, m_nB, 0, 255);
    DDX_Text(dx, IDC_MS_EXCL_G, m_nG);
    DDV_MinMaxInt(dx, m_nG, 0, 255);
    DDX_Text(dx, IDC_MS_EXCL_R, m_nR);
    DDV_MinMaxInt(dx, m_nR, 0, 255);
    DDX_Text(dx, IDC_MS_PIXEL_COUNT, m_nPixelCount);
    DDX_Text(dx, IDC_MS_LEFT1, m_nLeft1);
    DDX_Text(dx, IDC_MS_TOP1, m_nTop1);
    DDX_Text(dx, IDC_MS_RIGHT1, m_nRight1);
    DDX_Text(dx, IDC_MS_BOTTOM1, m_nBottom1);
    DDX_Text(dx, IDC_MS_LEFT2, m_nLeft2);
    DDX_Text(dx, IDC_MS_TOP2, m_nTop2);
    DDX_Text(dx, IDC_MS_RIGHT2, m_nRight2);
    DDX_Text(dx, IDC_MS_BOTTOM2, m_nBottom2);
    DDX_Text(dx, IDC_MS_LIST_COUNT, m_nListCount);
    // A search needs room for at least one hit.
    DDV_MinMaxInt(dx, m_nListCount, 1, INT_MAX);
}

// The base call comes first because it attaches the control members that SetCheck needs.
BOOL CMatchSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const CMatchEngine& engine = m_pMainDlg->m_engine;
    m_chkExclColor.SetCheck(engine.m_bUseExclColor);
    m_chkRange.SetCheck(engine.m_bUseRange);
    m_chkMinPixels.SetCheck(engine.m_bUseMinPixels);
    m_chkExcludeFull.SetCheck(engine.m_bExcludeFull);
    m_chkRankHits.SetCheck(m_pMainDlg->m_bRankHits);

    m_nR = engine.m_nExclR;
    m_nG = engine.m_nExclG;
    m_nB = engine.m_nExclB;
    m_nLeft1 = engine.m_rcRange1.left;
    m_nTop1 = engine.m_rcRange1.top;
    m_nRight1 = engine.m_rcRange1.right;
    m_nBottom1 = engine.m_rcRange1.bottom;
    m_nLeft2 = engine.m_rcRange2.left;
    m_nTop2 = engine.m_rcRange2.top;
    m_nRight2 = engine.m_rcRange2.right;
    m_nBottom2 = engine.m_rcRange2.bottom;
    m_nPixelCount = engine.m_nMinPixels;
    m_nListCount = engine.m_nMaxHits;
    // Must precede the three calls below, whose unticked branches rewrite the edits from the same
    // members.
    UpdateData(FALSE);

    // SetCheck sends no click notification, so the handlers are called by hand to bring the
    // enabled states in line with the ticks.
    OnCheckExclColor();
    OnCheckRange();
    OnCheckMinPixels();
    return TRUE;
}

// Enables the colour group by its check box; unticked, the edits show the colour members again
// and the swatch is wiped.
void CMatchSettingsDlg::OnCheckExclColor() {
    const bool on = IsTicked(m_chkExclColor);
    const CMatchEngine& engine = m_pMainDlg->m_engine;
    m_btnPickColor.EnableWindow(on);
    m_editR.EnableWindow(on);
    m_editG.EnableWindow(on);
    m_editB.EnableWindow(on);
    // These buttons read a pixel of their picture, so they also need that picture to be loaded.
    m_btnTopLeft1.EnableWindow(on && engine.m_bLoaded1 != 0);
    m_btnTopLeft2.EnableWindow(on && engine.m_bLoaded2 != 0);
    if (!on) {
        SetNumber(m_editR, m_nR);
        SetNumber(m_editG, m_nG);
        SetNumber(m_editB, m_nB);
        // The swatch rectangle comes in screen coordinates and has to be converted before it can
        // be invalidated. The erase flag clears the old colour, and PaintSwatch then leaves the
        // area empty because the box is unticked.
        RECT swatch;
        m_stcSwatch.GetWindowRect(&swatch);
        ScreenToClient(&swatch);
        InvalidateRect(&swatch, TRUE);
    }
    PaintSwatch();
}

// Enables the range edits and both whole-picture buttons by the check box. Unticking drops typed
// values and shows the members again.
void CMatchSettingsDlg::OnCheckRange() {
    const bool on = IsTicked(m_chkRange);
    // This list and the one below must keep the same order, as the loop at the end pairs them by
    // index.
    CEdit* const edits[] = {&m_editLeft1, &m_editTop1, &m_editRight1, &m_editBottom1,
                            &m_editLeft2, &m_editTop2, &m_editRight2, &m_editBottom2};
    const int values[] = {m_nLeft1, m_nTop1, m_nRight1, m_nBottom1,
                          m_nLeft2, m_nTop2, m_nRight2, m_nBottom2};
    for (CEdit* edit : edits) {
        edit->EnableWindow(on);
    }
    m_btnWhole1.EnableWindow(on);
    m_btnWhole2.EnableWindow(on);
    if (!on) {
        for (int i = 0; i < 8; ++i) {
            SetNumber(*edits[i], values[i]);
        }
    }
}

// Same pattern as the range box: unticked, the edit is disabled and shows the member again in
// place of what was typed.
void CMatchSettingsDlg::OnCheckMinPixels() {
    const bool on = IsTicked(m_chkMinPixels);
    m_editPixelCount.EnableWindow(on);
    if (!on) {
        SetNumber(m_editPixelCount, m_nPixelCount);
    }
}

// Ranges include their last pixel, hence the - 1: a picture 640 wide gives 0 to 639. Unlike typed
// values, these go into the members at once, so unticking the range box afterwards keeps the whole
// picture and does not return to the range the dialog opened with.
void CMatchSettingsDlg::OnWholeRange1() {
    const CMatchEngine& engine = m_pMainDlg->m_engine;
    m_nLeft1 = 0;
    m_nTop1 = 0;
    m_nRight1 = engine.m_nWidth1 - 1;
    m_nBottom1 = engine.m_nHeight1 - 1;
    m_editLeft1.SetWindowText("0");
    m_editTop1.SetWindowText("0");
    SetNumber(m_editRight1, m_nRight1);
    SetNumber(m_editBottom1, m_nBottom1);
}

void CMatchSettingsDlg::OnWholeRange2() {
    const CMatchEngine& engine = m_pMainDlg->m_engine;
    m_nLeft2 = 0;
    m_nTop2 = 0;
    m_nRight2 = engine.m_nWidth2 - 1;
    m_nBottom2 = engine.m_nHeight2 - 1;
    m_editLeft2.SetWindowText("0");
    m_editTop2.SetWindowText("0");
    SetNumber(m_editRight2, m_nRight2);
    SetNumber(m_editBottom2, m_nBottom2);
}

// The colour dialog starts from the colour members, which only OK's read-back changes: that is
// the colour this dialog opened with, not what has been typed since.
void CMatchSettingsDlg::OnPickColor() {
    CColorDialog dlg(PackColor(m_nR, m_nG, m_nB), CC_FULLOPEN, this);
    dlg.DoModal();
    SetColorTexts(m_editR, m_editG, m_editB, dlg.GetColor());
    PaintSwatch();
}

// Takes the first pixel of picture 1 as the exclusion colour. Only the edits change; the members
// follow when OK reads them back. Without pixel data nothing happens.
void CMatchSettingsDlg::OnTopLeft1() {
    const CMatchEngine& engine = m_pMainDlg->m_engine;
    if (engine.m_pPixels1 == nullptr) {
        return;
    }
    SetColorTexts(m_editR, m_editG, m_editB, engine.m_pPixels1[0]);
    PaintSwatch();
}

void CMatchSettingsDlg::OnTopLeft2() {
    const CMatchEngine& engine = m_pMainDlg->m_engine;
    if (engine.m_pPixels2 == nullptr) {
        return;
    }
    SetColorTexts(m_editR, m_editG, m_editB, engine.m_pPixels2[0]);
    PaintSwatch();
}

void CMatchSettingsDlg::OnColorEditUpdate() {
    PaintSwatch();
}

// The CPaintDC has to be created even though nothing is drawn through it: it marks the window as
// painted, and without it WM_PAINT would keep coming back.
void CMatchSettingsDlg::OnPaint() {
    CPaintDC dc(this);
    PaintSwatch();
}

// Fills the swatch inside its grey frame with the typed colour, each component modulo 256;
// nothing while the exclusion colour is switched off.
void CMatchSettingsDlg::PaintSwatch() {
    // The check box has no window until the first data exchange has attached it, so a message that
    // arrives earlier ends here.
    if (m_chkExclColor.GetSafeHwnd() == nullptr || !IsTicked(m_chkExclColor)) {
        return;
    }
    CDC* dc = GetDC();
    RECT rc;
    m_stcSwatch.GetWindowRect(&rc);
    ScreenToClient(&rc);
    // One pixel is left free on each side so that the fill does not cover the control's grey
    // frame.
    rc.left += 1;
    rc.top += 1;
    rc.right -= 1;
    rc.bottom -= 1;
    // A typed 300 is previewed as 44 (300 - 256), while OK refuses it because the range check
    // allows 0 to 255.
    dc->FillSolidRect(&rc,
                      PackColor(TextNumber(m_editR), TextNumber(m_editG), TextNumber(m_editB)));
    ReleaseDC(dc);
}

// Reads and checks every field before touching the engine, so a refused value leaves the dialog
// open and the engine as it was. The check boxes are not part of the data exchange and are read
// directly.
void CMatchSettingsDlg::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    CMatchEngine& engine = m_pMainDlg->m_engine;
    engine.m_bUseExclColor = IsTicked(m_chkExclColor) ? 1 : 0;
    engine.m_bUseRange = IsTicked(m_chkRange) ? 1 : 0;
    engine.m_bUseMinPixels = IsTicked(m_chkMinPixels) ? 1 : 0;
    engine.m_bExcludeFull = IsTicked(m_chkExcludeFull) ? 1 : 0;
    m_pMainDlg->m_bRankHits = IsTicked(m_chkRankHits) ? 1 : 0;
    engine.m_nExclR = m_nR;
    engine.m_nExclG = m_nG;
    engine.m_nExclB = m_nB;
    // RECT takes left, top, right, bottom, in that order. The corners are stored as typed and put
    // in order by Normalise below.
    engine.m_rcRange1 = RECT{m_nLeft1, m_nTop1, m_nRight1, m_nBottom1};
    engine.m_rcRange2 = RECT{m_nLeft2, m_nTop2, m_nRight2, m_nBottom2};
    engine.m_nMinPixels = m_nPixelCount;
    engine.m_nMaxHits = m_nListCount;
    Normalise(engine.m_rcRange1);
    Normalise(engine.m_rcRange2);
    // Comes last because it closes the dialog.
    CDialog::OnOK();
}

// Only the colour edits report updates, since they alone have a live preview. The boxes for
// excluding full matches and for ranking have no entry: they switch no other control and are read
// in OnOK.
BEGIN_MESSAGE_MAP(CMatchSettingsDlg, CDialog)
ON_BN_CLICKED(IDC_MS_USE_EXCL_COLOR, OnCheckExclColor)
ON_BN_CLICKED(IDC_MS_USE_MIN_PIXELS, OnCheckMinPixels)
ON_BN_CLICKED(IDC_MS_USE_RANGE, OnCheckRange)
ON_BN_CLICKED(IDC_MS_WHOLE1, OnWholeRange1)
ON_BN_CLICKED(IDC_MS_WHOLE2, OnWholeRange2)
ON_BN_CLICKED(IDC_MS_PICK_COLOR, OnPickColor)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_MS_TOP_LEFT1, OnTopLeft1)
ON_BN_CLICKED(IDC_MS_TOP_LEFT2, OnTopLeft2)
ON_EN_UPDATE(IDC_MS_EXCL_B, OnColorEditUpdate)
ON_EN_UPDATE(IDC_MS_EXCL_G, OnColorEditUpdate)
ON_EN_UPDATE(IDC_MS_EXCL_R, OnColorEditUpdate)
END_MESSAGE_MAP()
