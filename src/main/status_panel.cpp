// The eight status lines below the picture panes, rebuilt from the match engine.
#include "main/status_panel.h"

#include <algorithm>

#include "main/join_dlg.h"
#include "res/resource_ids.h"

namespace {

constexpr const char* kSize1Blank = "画像① ：  - × - ";
constexpr const char* kSize2Blank = "画像② ：  - × - ";
constexpr const char* kRange1Blank = "画像① ： ( - ，- )-( - ，- )";
constexpr const char* kRange2Blank = "画像② ： ( - ，- )-( - ，- )";

}  // namespace

// m_pMainDlg stays null until Create. The list count is fixed text here, which the first Refresh
// replaces with the engine's value.
CStatusPanel::CStatusPanel()
    : CDialog(IDD_STATUS_PANEL),
      m_pMainDlg(nullptr),
      m_strSize1(kSize1Blank),
      m_strSize2(kSize2Blank),
      m_strRange1(kRange1Blank),
      m_strRange2(kRange2Blank),
      m_strMaxHits("最大出力リスト数 ： 100") {}

// parent must be the CJoinDlg itself, since the cast is unchecked. The pointer is stored first, so
// it is already set while the window is being created.
BOOL CStatusPanel::Create(UINT templateId, CWnd* parent) {
    m_pMainDlg = static_cast<CJoinDlg*>(parent);
    return CDialog::Create(templateId, parent);
}

void CStatusPanel::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_STATUS_SIZE1, m_strSize1);
    DDX_Text(dx, IDC_STATUS_SIZE1 + 1, m_strSize2);
    DDX_Text(dx, IDC_STATUS_SIZE1 + 2, m_strRange1);
    DDX_Text(dx, IDC_STATUS_SIZE1 + 3, m_strRange2);
    DDX_Text(dx, IDC_STATUS_SIZE1 + 4, m_strExclColor);
    DDX_Text(dx, IDC_STATUS_SIZE1 + 5, m_strMinPixels);
    DDX_Text(dx, IDC_STATUS_SIZE1 + 6, m_strExcludeFull);
    DDX_Text(dx, IDC_STATUS_MAXHITS, m_strMaxHits);
}

// Returns the client width in which the widest sample still fits, or 0 when none of the lines is
// found. The panel's window must exist, as the text is measured on its controls.
int CStatusPanel::WidthForWholeLines() {
    // Each line with its widest value: the sizes and ranges of large screenshots, any
    // exclusion colour, a minimum overlap and a list count of seven and five digits.
    static const char* const kWidest[] = {
        "画像① ： 9999×9999",
        "画像② ： 9999×9999",
        "画像① ： (9999，9999)-(9999，9999)",
        "画像② ： (9999，9999)-(9999，9999)",
        "除外カラー  R ： 255　G ： 255　B ： 255",
        "最低一致ピクセル ： 9999999 ピクセル",
        "完全一致を除く",
        "最大出力リスト数 ： 99999",
    };
    int width = 0;
    for (int i = 0; i < 8; ++i) {
        // The eighth sample is looked up as IDC_STATUS_SIZE1 + 7, while DoDataExchange names that
        // line IDC_STATUS_MAXHITS; it is measured only while the two ids are equal.
        CWnd* line = GetDlgItem(IDC_STATUS_SIZE1 + i);
        if (line == nullptr) {
            continue;
        }
        RECT at{};
        line->GetWindowRect(&at);
        ScreenToClient(&at);
        CDC* dc = line->GetDC();
        const CString text(kWidest[i]);
        const SIZE extent = dc->GetTextExtent(text, text.GetLength());
        line->ReleaseDC(dc);
        // A line that starts at 12 with text 230 wide needs 12 + 230 + 1 = 243; the largest need
        // wins.
        width = std::max(width, static_cast<int>(at.left + extent.cx + 1));
    }
    return width;
}

// Call only after Create, which sets m_pMainDlg, and again whenever the engine's settings change,
// as nothing here watches them.
void CStatusPanel::Refresh() {
    const CMatchEngine& engine = m_pMainDlg->m_engine;
    // While a picture is not loaded its size line keeps the text it had, whereas the range, colour
    // and pixel lines below are reset when their setting is off.
    if (engine.m_bLoaded1 == 1) {
        m_strSize1.Format("画像① ： %d×%d", engine.m_nWidth1, engine.m_nHeight1);
    }
    if (engine.m_bLoaded2 == 1) {
        m_strSize2.Format("画像② ： %d×%d", engine.m_nWidth2, engine.m_nHeight2);
    }
    if (engine.m_bUseRange == 1) {
        const RECT& r1 = engine.m_rcRange1;
        const RECT& r2 = engine.m_rcRange2;
        m_strRange1.Format("画像① ： (%d，%d)-(%d，%d)", r1.left, r1.top, r1.right, r1.bottom);
        m_strRange2.Format("画像② ： (%d，%d)-(%d，%d)", r2.left, r2.top, r2.right, r2.bottom);
    } else {
        m_strRange1 = kRange1Blank;
        m_strRange2 = kRange2Blank;
    }
    if (engine.m_bUseExclColor == 1) {
        m_strExclColor.Format("除外カラー  R ： %d　G ： %d　B ： %d", engine.m_nExclR,
                              engine.m_nExclG, engine.m_nExclB);
    } else {
        m_strExclColor.Empty();
    }
    if (engine.m_bUseMinPixels == 1) {
        m_strMinPixels.Format("最低一致ピクセル ： %d ピクセル", engine.m_nMinPixels);
    } else {
        m_strMinPixels.Empty();
    }
    if (engine.m_bExcludeFull == 1) {
        m_strExcludeFull = "完全一致を除く";
    } else {
        m_strExcludeFull.Empty();
    }
    m_strMaxHits.Format("最大出力リスト数 ： %d", engine.m_nMaxHits);
    // FALSE sends the strings to the controls; TRUE would read the old lines back over them.
    UpdateData(FALSE);
}
