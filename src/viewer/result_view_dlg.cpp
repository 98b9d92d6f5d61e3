// The result viewer window: hit list, canvas and panel, the masked picture copies and painting.
#include "viewer/result_view_dlg.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "res/resource_ids.h"
#include "viewer/canvas_drawing.h"

namespace {

// A ranked list shows each hit's evidence after its offset, so it is wider, and the verdict
// line of three rows sits above it.
constexpr int kRankedListWidth = 200;
constexpr int kVerdictHeight = 48;

// What the verdict line says of a ranking.
CString VerdictText(const HitRanking& ranking) {
    const bool certain = Judge(ranking) == Verdict::Certain;
    const long long best = ranking.best.empty() ? 0 : ranking.best[0].evidence;
    CString text;
    text.Format("%s\n根拠 %lld ／ 次点 %lld\n全 %lld 箇所中の上位 %d 箇所",
                certain ? "1位は確実な一致です" : "1位は確実ではありません", best,
                static_cast<long long>(RunnerUp(ranking)), static_cast<long long>(ranking.total),
                static_cast<int>(ranking.best.size()));
    return text;
}

// How the window answers a message before its dispatch.
enum class Answer {
    PassOn,   // the message goes on to its window
    Take,     // the message is taken
    Repaint,  // the message is taken, and the view moved
};

// The state of the canvas that the mouse and the keys act on.
struct CanvasInput {
    CWnd& canvas;
    CanvasView& view;
    bool& panning;  // a middle-button drag under way
    POINT& pan;     // where the pointer was last during it
};

// The wheel over the canvas scrolls the view (with Shift sideways), or zooms it with Ctrl.
Answer WheelOnCanvas(const MSG& msg, bool own, CanvasInput& input) {
    const POINT pt = CanvasPointOf(input.canvas, nullptr, msg.lParam);
    if (!own || !IsOnCanvas(input.canvas, pt)) {
        return Answer::PassOn;
    }
    WheelCanvasView(input.view, msg.wParam, pt);
    return Answer::Repaint;
}

// A click on the preview gives it the keys, Home among them.
Answer FocusOnClick(const MSG& msg, bool own, CanvasInput& input) {
    const POINT pt = CanvasPointOf(input.canvas, msg.hwnd, msg.lParam);
    if (own && IsOnCanvas(input.canvas, pt)) {
        input.canvas.SetFocus();
    }
    return Answer::PassOn;
}

// The middle button pressed on the canvas starts a pan, with the mouse captured by window.
Answer StartPan(const MSG& msg, bool own, CanvasInput& input, CWnd& window) {
    const POINT pt = CanvasPointOf(input.canvas, msg.hwnd, msg.lParam);
    if (!own || !IsOnCanvas(input.canvas, pt)) {
        return Answer::PassOn;
    }
    input.canvas.SetFocus();
    input.panning = true;
    input.pan = pt;
    window.SetCapture();
    return Answer::Take;
}

Answer EndPan(CanvasInput& input) {
    if (!input.panning) {
        return Answer::PassOn;
    }
    input.panning = false;
    ReleaseCapture();
    return Answer::Take;
}

// A move during a pan scrolls the view by as far as the pointer went; one without the middle
// button ends the pan.
Answer MovePan(const MSG& msg, CanvasInput& input) {
    if (!input.panning) {
        return Answer::PassOn;
    }
    if ((msg.wParam & MK_MBUTTON) == 0) {
        return EndPan(input);
    }
    const POINT pt = CanvasPointOf(input.canvas, msg.hwnd, msg.lParam);
    input.view.ScrollBy(input.pan.x - pt.x, input.pan.y - pt.y);
    input.pan = pt;
    return Answer::Repaint;
}

// Home returns a moved view to 1:1 at the top-left. The offset edits of panel keep Home for
// their caret, and once the view is home the hit list has it again for its first line.
Answer HomeKey(const MSG& msg, const CWnd& panel, CanvasView& view) {
    const CWnd* editX = panel.GetSafeHwnd() ? panel.GetDlgItem(IDC_OFFSET_X) : nullptr;
    const CWnd* editY = panel.GetSafeHwnd() ? panel.GetDlgItem(IDC_OFFSET_Y) : nullptr;
    const bool inEdit =
        (editX && msg.hwnd == editX->GetSafeHwnd()) || (editY && msg.hwnd == editY->GetSafeHwnd());
    if (msg.wParam != VK_HOME || inEdit || view.IsHome()) {
        return Answer::PassOn;
    }
    view.Reset();
    return Answer::Repaint;
}

}  // namespace

CResultViewDlg::CResultViewDlg(CViewerOwnerDlg* mainDlg)
    : CRenderSettingsOwnerDlg(IDD_RESULT_VIEW, mainDlg),
      m_pMainDlg(mainDlg),
      m_pHits(nullptr),
      m_nCanvasWidth(0),
      m_nCanvasHeight(0),
      m_pOldBitmap(nullptr),
      m_pCanvasBitmap(nullptr),
      m_nGap(0),
      m_nPanelHeight(0),
      m_nListWidth(0),
      m_pImageList1(nullptr),
      m_pImageList2(nullptr),
      m_pMaskBitmap1(nullptr),
      m_pMaskBitmap2(nullptr),
      m_nCurSel(0) {}

CResultViewDlg::~CResultViewDlg() {
    // The main dialog closes the window first; this only guards against a window left open,
    // so that its resources are still released by this class's OnDestroy.
    DestroyWindow();
}

BOOL CResultViewDlg::Create() {
    return CDialog::Create(IDD_RESULT_VIEW, m_pMainDlg);
}

void CResultViewDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_HIT_LIST, m_listHits);
    DDX_Control(dx, IDC_CANVAS, m_stcCanvas);
    DDX_Control(dx, IDC_HIT_VERDICT, m_stcVerdict);
}

BOOL CResultViewDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    m_nListWidth = 150;
    m_nPanelHeight = 150;
    m_nGap = 10;
    m_nVerdictHeight = 0;
    if (m_pMainDlg->m_bRanked) {
        // The window grows by what the list gains, so that the canvas keeps its size.
        RECT window{};
        GetWindowRect(&window);
        SetWindowPos(nullptr, 0, 0, window.right - window.left + kRankedListWidth - m_nListWidth,
                     window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER);
        m_nListWidth = kRankedListWidth;
        m_nVerdictHeight = kVerdictHeight;
        m_stcVerdict.SetWindowText(VerdictText(m_pMainDlg->m_ranking));
    } else {
        m_stcVerdict.ShowWindow(SW_HIDE);
    }

    m_panel.Create(IDD_VIEW_PANEL, this);

    m_nCanvasWidth = 0;
    m_nCanvasHeight = 0;
    m_view = CanvasView();
    m_bPanning = false;

    RECT rc{};
    GetClientRect(&rc);
    LayoutControls(rc.right - rc.left, rc.bottom - rc.top);

    m_pCanvasBitmap = new CBitmap;
    CDC* canvasDC = m_stcCanvas.GetDC();
    m_memDC.CreateCompatibleDC(canvasDC);
    m_pCanvasBitmap->CreateCompatibleBitmap(canvasDC, 0, 0);
    m_pOldBitmap = m_memDC.SelectObject(m_pCanvasBitmap);
    m_nBitmapWidth = 0;
    m_nBitmapHeight = 0;
    m_stcCanvas.ReleaseDC(canvasDC);

    m_pMaskBitmap1 = new CBitmap;
    m_pMaskBitmap2 = new CBitmap;
    m_pImageList1 = new CImageList;
    m_pImageList2 = new CImageList;

    // The masks belong to this window and to the exclusion colour of this moment. They are
    // built when a render first draws transparently: large pictures would otherwise hold two
    // more copies each, and spend the time to make them, in every window that never uses them.
    // The pictures cannot change while the window is open (loading closes it), so the masks
    // come out the same as if they had been built here.
    m_crMaskColor = m_pMainDlg->m_engine.ExclColor();
    m_bMasksBuilt = false;
    PlaceBesideMainWindow();
    return TRUE;
}

void CResultViewDlg::PlaceBesideMainWindow() {
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (!GetMonitorInfoA(MonitorFromWindow(m_pMainDlg->GetSafeHwnd(), MONITOR_DEFAULTTONEAREST),
                         &screen)) {
        return;
    }
    RECT main{};
    m_pMainDlg->GetWindowRect(&main);
    RECT own{};
    GetWindowRect(&own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const RECT& work = screen.rcWork;
    int x = main.right;
    int y = main.top;
    if (x + width > work.right) {
        x = main.left;
        y = main.bottom;
    }
    x = std::clamp(x, work.left, std::max(work.left, work.right - width));
    y = std::clamp(y, work.top, std::max(work.top, work.bottom - height));
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CResultViewDlg::BuildMasks() {
    if (m_bMasksBuilt) {
        return;
    }
    m_bMasksBuilt = true;
    BuildMaskedCopy(1);
    BuildMaskedCopy(2);
}

void CResultViewDlg::BuildMaskedCopy(int side) {
    CBitmap* source = side == 1 ? m_pMainDlg->m_pBitmap1 : m_pMainDlg->m_pBitmap2;
    CBitmap* copy = side == 1 ? m_pMaskBitmap1 : m_pMaskBitmap2;
    CImageList* list = side == 1 ? m_pImageList1 : m_pImageList2;
    const int width = side == 1 ? m_pMainDlg->m_nWidth1 : m_pMainDlg->m_nWidth2;
    const int height = side == 1 ? m_pMainDlg->m_nHeight1 : m_pMainDlg->m_nHeight2;

    BITMAP bm{};
    source->GetObject(sizeof(bm), &bm);
    {
        // Whole rows, padding included, so that no row of the copy is left unfilled. The
        // scratch buffer goes before the image list is made, so that it never adds to the peak.
        const std::int64_t count = std::int64_t{bm.bmWidthBytes} * bm.bmHeight;
        std::vector<BYTE> scratch(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        source->GetBitmapBits(static_cast<DWORD>(scratch.size()), scratch.data());
        copy->CreateBitmapIndirect(&bm);
        copy->SetBitmapBits(static_cast<DWORD>(scratch.size()), scratch.data());
    }

    list->Create(width, height, ILC_COLOR24 | ILC_MASK, 0, 1);
    // The copy, never the shown bitmap: adding with a mask turns the masked pixels black.
    ImageList_AddMasked(*list, *copy, m_crMaskColor);
}

void CResultViewDlg::LayoutControls(int cx, int cy) {
    const int g = m_nGap;
    const int p = m_nPanelHeight;
    const int l = m_nListWidth;
    const int v = m_nVerdictHeight;
    if (v > 0 && m_stcVerdict.GetSafeHwnd() != nullptr) {
        m_stcVerdict.SetWindowPos(nullptr, g, g, l, v, SWP_NOOWNERZORDER);
    }
    if (m_listHits.GetSafeHwnd() != nullptr) {
        m_listHits.SetWindowPos(nullptr, g, g + v, l, std::max(cy - 3 * g - p - v, 0),
                                SWP_NOOWNERZORDER);
    }
    if (m_stcCanvas.GetSafeHwnd() != nullptr) {
        m_stcCanvas.SetWindowPos(nullptr, l + 2 * g, g, std::max(cx - 3 * g - l, 0),
                                 std::max(cy - 2 * g, 0), SWP_NOOWNERZORDER);
        RECT canvas{};
        m_stcCanvas.GetClientRect(&canvas);
        m_view.SetCanvas(canvas.right, canvas.bottom);
    }
    if (m_panel.GetSafeHwnd() != nullptr) {
        m_panel.SetWindowPos(nullptr, g, cy - g - p, l, p, SWP_NOOWNERZORDER);
    }
}

void CResultViewDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutControls(cx, cy);
}

void CResultViewDlg::OnPaint() {
    CPaintDC paintDC(this);
    if (m_stcCanvas.GetSafeHwnd() == nullptr) {
        return;
    }
    CDC* dc = m_stcCanvas.GetDC();
    RECT client{};
    m_stcCanvas.GetClientRect(&client);
    const int w = client.right;
    const int h = client.bottom;

    RECT clip{};
    const int region = dc->GetClipBox(&clip);
    m_view.SetCanvas(w, h);
    if (region != ERROR && region != NULLREGION && !m_view.IsHome()) {
        PaintView(dc, w, h);
    } else if (region != ERROR && region != NULLREGION) {
        // Grey beyond the bitmap actually held: the composite, or nothing when it was too
        // large to hold.
        if (m_nBitmapHeight <= h) {
            dc->FillSolidRect(0, m_nBitmapHeight, w, h - m_nBitmapHeight, kCanvasGrey);
        } else {
            clip.bottom = h;
        }
        if (m_nBitmapWidth <= w) {
            dc->FillSolidRect(m_nBitmapWidth, 0, w - m_nBitmapWidth, h, kCanvasGrey);
        } else {
            clip.right = w;
        }
        dc->BitBlt(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, &m_memDC,
                   clip.left, clip.top, SRCCOPY);
    }
    if (region != ERROR && region != NULLREGION && m_nBitmapWidth == 0 && m_nCanvasWidth > 0 &&
        m_nCanvasHeight > 0) {
        // A composite too large to hold: say so, on the grey.
        CString line;
        line.Format("大きすぎて表示できません ： %d×%d", m_nCanvasWidth, m_nCanvasHeight);
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(4, 4, line, line.GetLength());
    }
    m_stcCanvas.ReleaseDC(dc);
}

void CResultViewDlg::PaintView(CDC* dc, int width, int height) {
    PaintCanvasView(dc, width, height, m_view, m_memDC, m_nBitmapWidth, m_nBitmapHeight);
}

POINT CResultViewDlg::CanvasPoint(HWND hwnd, LPARAM lParam) const {
    return CanvasPointOf(m_stcCanvas, hwnd, lParam);
}

bool CResultViewDlg::OnCanvas(POINT pt) const {
    return IsOnCanvas(m_stcCanvas, pt);
}

BOOL CResultViewDlg::PreTranslateMessage(MSG* msg) {
    if (m_stcCanvas.GetSafeHwnd() == nullptr) {
        return CDialog::PreTranslateMessage(msg);
    }
    const bool own = msg->hwnd == GetSafeHwnd();
    CanvasInput input{m_stcCanvas, m_view, m_bPanning, m_ptPan};
    Answer answer = Answer::PassOn;
    switch (msg->message) {
        case WM_MOUSEWHEEL:
            answer = WheelOnCanvas(*msg, own, input);
            break;
        case WM_LBUTTONDOWN:
            answer = FocusOnClick(*msg, own, input);
            break;
        case WM_MBUTTONDOWN:
            answer = StartPan(*msg, own, input, *this);
            break;
        case WM_MOUSEMOVE:
            answer = MovePan(*msg, input);
            break;
        case WM_MBUTTONUP:
            answer = EndPan(input);
            break;
        case WM_KEYDOWN:
            answer = HomeKey(*msg, m_panel, m_view);
            break;
        default:
            break;
    }
    if (answer == Answer::Repaint) {
        OnPaint();
    }
    return answer == Answer::PassOn ? CDialog::PreTranslateMessage(msg) : TRUE;
}

void CResultViewDlg::OnSelChangeHits() {
    const int sel = m_listHits.GetCurSel();
    if (sel < 0 || m_pHits == nullptr) {
        return;
    }
    m_nCurSel = sel;
    const MatchHit hit = m_pHits[m_nCurSel];
    m_panel.m_nOffsetX = hit.x;
    m_panel.m_nOffsetY = hit.y;
    m_panel.UpdateData(FALSE);
    RenderComposite(hit.x, hit.y);
}

void CResultViewDlg::OnClose() {
    DestroyWindow();
}

void CResultViewDlg::OnDestroy() {
    if (m_pOldBitmap != nullptr) {
        m_memDC.SelectObject(m_pOldBitmap);
        m_pOldBitmap = nullptr;
    }
    if (m_pCanvasBitmap != nullptr) {
        m_pCanvasBitmap->DeleteObject();
    }
    if (m_memDC.GetSafeHdc() != nullptr) {
        m_memDC.DeleteDC();
    }
    if (m_pImageList1 != nullptr) {
        m_pImageList1->DeleteImageList();
    }
    if (m_pMaskBitmap1 != nullptr) {
        m_pMaskBitmap1->DeleteObject();
    }
    delete m_pMaskBitmap1;
    m_pMaskBitmap1 = nullptr;
    delete m_pMaskBitmap2;
    m_pMaskBitmap2 = nullptr;
    delete m_pImageList1;
    m_pImageList1 = nullptr;
    delete m_pImageList2;
    m_pImageList2 = nullptr;
    delete m_pCanvasBitmap;
    m_pCanvasBitmap = nullptr;
    m_nBitmapWidth = 0;
    m_nBitmapHeight = 0;
    m_bMasksBuilt = false;
    if (m_bPanning) {
        m_bPanning = false;
        ReleaseCapture();
    }
    CDialog::OnDestroy();
}

void CResultViewDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = 500;
    info->ptMinTrackSize.y = 400;
    CDialog::OnGetMinMaxInfo(info);
}

BEGIN_MESSAGE_MAP(CResultViewDlg, CDialog)
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_LBN_SELCHANGE(IDC_HIT_LIST, OnSelChangeHits)
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()
