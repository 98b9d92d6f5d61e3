// The main dialog: set-up and shut-down, the panes, picture loading and the range drag.
#include "main/join_dlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "core/bmp_reader.h"
#include "fileio/private_folder.h"
#include "fileio/regular_file.h"
#include "imageio/bmp_file.h"
#include "imageio/image_file.h"
#include "main/about_box.h"
#include "main/dialog_match_host.h"
#include "main/main_layout.h"
#include "res/resource_ids.h"
#include "viewer/load_messages.h"
#include "viewer/result_view_dlg.h"

namespace {

// Fills a pane at the start of a load.
constexpr COLORREF kLoadingFill = 0x99A8AC;
// Fills the part of a pane that lies outside its picture.
constexpr COLORREF kOutsideFill = 0x808080;

constexpr const char* kLoadFailed = "読み込みに失敗しました";
// Pictures the open dialogs offer: bitmaps first, as always, then PNG files, then both.
constexpr const char* kOpenFilter =
    "bitmap files(*.bmp)|*.bmp|PNG ファイル(*.png)|*.png|すべての画像(*.bmp;*.png)|*.bmp;*.png||";

// A bitmap for a pane holding w x h pixels given in the engine's colour order. The pixels are
// turned into the surface's order in place for the copy and back again.
CBitmap* DisplayBitmap(COLORREF* pixels, int w, int h) {
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::transform(pixels, pixels + count, pixels, PixelFromColor);
    BITMAP description{0, w, h, 4 * w, 1, 32, pixels};
    auto* bitmap = new CBitmap;
    const BOOL made = bitmap->CreateBitmapIndirect(&description);
    std::transform(pixels, pixels + count, pixels, ColorFromPixel);
    if (!made) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

// The message for a picture refused by the image module: what failed, then why.
std::string RefusalText(const ImageError& error) {
    return std::string(kLoadFailed) + "\n" + PictureRefusalText(error);
}

// Reads a PNG file through the image module: the engine takes its pixels as picture `side`,
// cover gets which of them are covered (empty: all), and the pane gets the returned bitmap.
// Null, after telling the user, when the file is refused; the engine is then untouched.
CBitmap* ReadPngPicture(const CString& path, int side, CMatchEngine& engine,
                        std::vector<std::uint8_t>& cover) {
    Image image;
    const ImageError error = ReadImageFile(path.str(), image);
    if (!error.ok()) {
        AfxMessageBox(RefusalText(error).c_str(), MB_OK);
        return nullptr;
    }
    const int w = image.width;
    const int h = image.height;
    std::unique_ptr<COLORREF[]> pixels(new (std::nothrow) COLORREF[image.pixels.size()]);
    if (!pixels) {
        AfxMessageBox(
            (std::string(kLoadFailed) + "\n" + BmpReadErrorText(BmpReadError::OutOfMemory)).c_str(),
            MB_OK);
        return nullptr;
    }
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.get());
    // The search here compares colour alone, so of a pixel's alpha only "covered or not" counts.
    cover.clear();
    if (std::find(image.cover.begin(), image.cover.end(), 0) != image.cover.end()) {
        cover = std::move(image.cover);
        for (std::uint8_t& c : cover) {
            c = c != 0 ? 1 : 0;
        }
    }
    image = Image{};  // one copy of the pixels at a time
    CBitmap* bitmap = DisplayBitmap(pixels.get(), w, h);
    const bool adopted =
        bitmap != nullptr && (side == 1 ? engine.AdoptPicture1(std::move(pixels), w, h)
                                        : engine.AdoptPicture2(std::move(pixels), w, h));
    if (!adopted) {
        // The header read has let the size through, so only memory can be lacking here.
        delete bitmap;
        AfxMessageBox(
            (std::string(kLoadFailed) + "\n" + BmpReadErrorText(BmpReadError::OutOfMemory)).c_str(),
            MB_OK);
        return nullptr;
    }
    return bitmap;
}

// True when the program runs from where it was installed, which holds its desktop entry beside
// the programs' folder; nothing is ever written there, whoever runs it.
bool RunsFromInstalledPlace(const std::string& programFolder) {
    return !programFolder.empty() &&
           access((programFolder + "../share/applications/twinseam.desktop").c_str(), F_OK) == 0;
}

// Deletes the entry at path unless it is a folder; a symbolic link is removed itself, never
// followed. Nothing is reported.
void RemoveScratchFile(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        unlink(path.c_str());
    }
}

// Fills the whole of a pane's client area with the colour of a load under way.
void FillPaneForLoad(CStatic& pane) {
    CDC* paneDC = pane.GetDC();
    RECT paneRect;
    pane.GetClientRect(&paneRect);
    paneDC->FillSolidRect(&paneRect, kLoadingFill);
    pane.ReleaseDC(paneDC);
}

// True, after telling the user, when path is not a regular file. Only a regular file is read:
// a FIFO or a device would hold the program up for good, and a folder holds no picture.
bool RefuseIrregularFile(const CString& path) {
    const FileErrorCode kind = CheckRegularFile(path.str());
    if (kind != FileErrorCode::NotRegular && kind != FileErrorCode::IsFolder) {
        return false;
    }
    const std::string why =
        kind == FileErrorCode::IsFolder ? "（フォルダです）" : "（通常のファイルではありません）";
    AfxMessageBox((kLoadFailed + why).c_str(), MB_OK);
    return true;
}

// Loads a bitmap file for the pane, and the engine reads its pixels as picture `side` itself.
// Null, after telling the user, when either refuses it: the picture is then refused as a whole,
// so that the pane, the sizes and the engine's pixels always agree.
CBitmap* ReadBmpPicture(const CString& path, int side, CWnd* owner, CMatchEngine& engine) {
    auto loaded = static_cast<HBITMAP>(
        LoadImageA(AfxGetInstanceHandle(), path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (loaded == nullptr) {
        // The reason is the image module's, which reads the whole file to find it.
        Image image;
        const ImageError error = ReadImageFile(path.str(), image);
        AfxMessageBox(error.ok() ? kLoadFailed : RefusalText(error).c_str(), MB_OK);
        return nullptr;
    }
    auto* bitmap = new CBitmap;
    bitmap->Attach(loaded);
    BITMAP info{};
    bitmap->GetObject(sizeof info, &info);
    CDialogMatchHost host(owner);
    const bool read = side == 1
                          ? LoadBmpFile1(engine, path.str(), info.bmWidth, info.bmHeight, host)
                          : LoadBmpFile2(engine, path.str(), info.bmWidth, info.bmHeight, host);
    if (!read) {
        bitmap->DeleteObject();
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

// Reads the picture at path as picture `side`, by the format its header names: the pane's
// bitmap, with cover set to the coverage a PNG file gives. Null, after telling the user, when
// the file is refused; a file whose header is refused is never tried as a bitmap.
CBitmap* ReadPicture(const CString& path, int side, CWnd* owner, CMatchEngine& engine,
                     std::vector<std::uint8_t>& cover) {
    ImageInfo header;
    const ImageError headerError = ReadImageInfo(path.str(), header);
    if (!headerError.ok()) {
        AfxMessageBox(RefusalText(headerError).c_str(), MB_OK);
        return nullptr;
    }
    if (header.format == ImageFormat::Png) {
        return ReadPngPicture(path, side, engine, cover);
    }
    return ReadBmpPicture(path, side, owner, engine);
}

// Selects newBitmap into memDC in place of the previous picture's bitmap, which is deleted.
void ReplacePaneBitmap(CDC& memDC, CBitmap*& bitmap, CGdiObject*& oldBitmap, CBitmap* newBitmap) {
    memDC.SelectObject(oldBitmap);
    bitmap->DeleteObject();
    delete bitmap;
    bitmap = newBitmap;
    oldBitmap = memDC.SelectObject(bitmap);
}

// The coverage kept for a picture of width x height: a composite's given coverage where it fits
// the picture read, else what was read; none when every pixel is covered.
std::vector<std::uint8_t> KeptCover(std::vector<std::uint8_t>* given,
                                    std::vector<std::uint8_t> read, int width, int height) {
    if (given != nullptr && given->size() == static_cast<std::size_t>(width) * height) {
        read = std::move(*given);
    }
    if (std::find(read.begin(), read.end(), 0) == read.end()) {
        read.clear();
    }
    return read;
}

// Resets picture `side`'s range to the whole picture the engine now holds and marks it loaded.
void MarkLoaded(CMatchEngine& engine, int side) {
    if (side == 1) {
        engine.m_rcRange1 = RECT{0, 0, engine.m_nWidth1 - 1, engine.m_nHeight1 - 1};
        engine.m_bLoaded1 = 1;
    } else {
        engine.m_rcRange2 = RECT{0, 0, engine.m_nWidth2 - 1, engine.m_nHeight2 - 1};
        engine.m_bLoaded2 = 1;
    }
}

// Where a move of a range drag is drawn to: inside the pane's client area and the picture.
POINT DragMovePoint(int x, int y, const RECT& client, int width, int height) {
    x = x < client.left ? client.left : x;
    x = x > client.right - 1 ? client.right - 1 : x;
    y = y < client.top ? client.top : y;
    y = y > client.bottom - 1 ? client.bottom - 1 : y;
    x = x > width - 1 ? width - 1 : x;
    y = y > height - 1 ? height - 1 : y;
    return POINT{x, y};
}

// Where a range drag ends: inside the picture, which may reach beyond the pane.
POINT DragEndPoint(int x, int y, int width, int height) {
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    x = x > width - 1 ? width - 1 : x;
    y = y > height - 1 ? height - 1 : y;
    return POINT{x, y};
}

// Outlines the rectangle from start to end of the pane's client area on the dialog's own device
// context with its default pen. The dialog does not clip its children, so the outline lies over
// the pane.
void DrawRubberBand(CWnd& dialog, CStatic& pane, POINT start, POINT end) {
    POINT origin{0, 0};
    pane.MapWindowPoints(&dialog, &origin, 1);
    CDC* dc = dialog.GetDC();
    dc->MoveTo(origin.x + start.x, origin.y + start.y);
    dc->LineTo(origin.x + start.x, origin.y + end.y);
    dc->LineTo(origin.x + end.x, origin.y + end.y);
    dc->LineTo(origin.x + end.x, origin.y + start.y);
    dc->LineTo(origin.x + start.x, origin.y + start.y);
    dialog.ReleaseDC(dc);
}

// The range with corners a and b, left above right and top above bottom.
RECT NormalisedRange(POINT a, POINT b) {
    RECT range{a.x, a.y, b.x, b.y};
    if (range.left > range.right) {
        std::swap(range.left, range.right);
    }
    if (range.top > range.bottom) {
        std::swap(range.top, range.bottom);
    }
    return range;
}

}  // namespace

CJoinDlg::CJoinDlg(CWnd* parent)
    : CViewerOwnerDlg(IDD_JOIN_DIALOG, parent),
      m_ptDragStart{0, 0},
      m_bDragging1(0),
      m_bDragging2(0),
      m_pOldBitmap1(nullptr),
      m_pOldBitmap2(nullptr),
      m_pResultView(nullptr) {
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CJoinDlg::~CJoinDlg() = default;

void CJoinDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_START, m_btnStart);
    DDX_Control(dx, IDC_PATH1, m_editPath1);
    DDX_Control(dx, IDC_PATH2, m_editPath2);
    DDX_Control(dx, IDC_OPEN2, m_btnOpen2);
    DDX_Control(dx, IDC_OPEN1, m_btnOpen1);
    DDX_Control(dx, IDC_PANE2, m_stcPane2);
    DDX_Control(dx, IDC_PANE1, m_stcPane1);
}

BEGIN_MESSAGE_MAP(CJoinDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_OPEN1, OnOpenPicture1)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_BN_CLICKED(IDC_OPEN2, OnOpenPicture2)
ON_BN_CLICKED(IDC_START, OnStart)
ON_WM_GETMINMAXINFO()
ON_COMMAND(ID_OPEN_PICTURE1, OnOpenPicture1)
ON_COMMAND(ID_OPEN_PICTURE2, OnOpenPicture2)
ON_COMMAND(ID_MATCH_SETTINGS, OnMatchSettings)
ON_COMMAND(ID_RENDER_SETTINGS, OnRenderSettings)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_BATCH_JOIN, OnBatchJoin)
END_MESSAGE_MAP()

BOOL CJoinDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    CMenu* sysMenu = GetSystemMenu(FALSE);
    if (sysMenu != nullptr) {
        CString aboutItem;
        LoadStringResource(IDS_ABOUTBOX, aboutItem);
        if (!aboutItem.IsEmpty()) {
            sysMenu->AppendMenu(MF_SEPARATOR);
            sysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutItem);
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    char exePath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exePath, MAX_PATH);
    const CString exe(exePath);
    m_strAppDir = exe.Left(exe.ReverseFind('/') + 1);

    m_statusPanel.Create(IDD_STATUS_PANEL, this);

    RECT client;
    GetClientRect(&client);
    CMainLayout layout(client);
    layout.Apply(this);
    OpenWideEnoughForTheStatusPanel();

    m_pBitmap1 = new CBitmap;
    m_pBitmap2 = new CBitmap;

    CDC* paneDC1 = m_stcPane1.GetDC();
    CDC* paneDC2 = m_stcPane2.GetDC();
    m_memDC1.CreateCompatibleDC(paneDC1);
    m_memDC2.CreateCompatibleDC(paneDC2);
    m_pBitmap1->CreateCompatibleBitmap(paneDC1, 0, 0);
    m_pBitmap2->CreateCompatibleBitmap(paneDC2, 0, 0);
    m_pOldBitmap1 = m_memDC1.SelectObject(m_pBitmap1);
    m_pOldBitmap2 = m_memDC2.SelectObject(m_pBitmap2);
    m_stcPane1.ReleaseDC(paneDC1);
    m_stcPane2.ReleaseDC(paneDC2);

    m_nWidth1 = 0;
    m_nHeight1 = 0;
    m_nWidth2 = 0;
    m_nHeight2 = 0;

    m_pResultView = new CResultViewDlg(this);

    m_bDragging1 = 0;
    m_bDragging2 = 0;
    return TRUE;
}

void CJoinDlg::OnDestroy() {
    CloseBatchWindow();
    // The viewer draws from the memory DCs and bitmaps, so it goes first.
    m_pResultView->DestroyWindow();
    delete m_pResultView;
    m_pResultView = nullptr;

    m_memDC1.SelectObject(m_pOldBitmap1);
    m_memDC2.SelectObject(m_pOldBitmap2);
    m_pBitmap1->DeleteObject();
    delete m_pBitmap1;
    m_pBitmap1 = nullptr;
    m_pBitmap2->DeleteObject();
    delete m_pBitmap2;
    m_pBitmap2 = nullptr;
    m_memDC1.DeleteDC();
    m_memDC2.DeleteDC();

    // "再処理" leaves "~temp.bmp" in the program's folder, or in the user's scratch folder when
    // the program's folder is not writable or is where it was installed.
    if (!RunsFromInstalledPlace(m_strAppDir.str())) {
        RemoveScratchFile(m_strAppDir.str() + "~temp.bmp");
    }
    const std::string scratchFolder = PrivateScratchFolder(false);
    if (!scratchFolder.empty() && scratchFolder != m_strAppDir.str()) {
        RemoveScratchFile(scratchFolder + "~temp.bmp");
    }

    CDialog::OnDestroy();
}

void ShowAboutBox() {
    if (auto* host = dynamic_cast<AboutBoxHost*>(AfxGetApp())) {
        host->DoAboutBox();
    }
}

void CJoinDlg::OpenWideEnoughForTheStatusPanel() {
    RECT panel{};
    m_statusPanel.GetClientRect(&panel);
    const int grow = m_statusPanel.WidthForWholeLines() - panel.right;
    if (grow <= 0) {
        return;
    }
    RECT window{};
    GetWindowRect(&window);
    int width = window.right - window.left + grow;
    const int height = window.bottom - window.top;
    int x = window.left;
    int y = window.top;
    // Centred on the screen as before, and no wider than it.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (GetMonitorInfoA(MonitorFromWindow(GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &screen)) {
        const RECT& work = screen.rcWork;
        width = std::min(width, static_cast<int>(work.right - work.left));
        x = std::max(static_cast<int>(work.left), window.left - grow / 2);
        if (x + width > work.right) {
            x = work.right - width;
        }
    }
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER);
}

std::string CJoinDlg::ScratchFolder() const {
    if (RunsFromInstalledPlace(m_strAppDir.str())) {
        return PrivateScratchFolder(true);
    }
    return ChooseScratchFolder(m_strAppDir.str());
}

void CJoinDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        ShowAboutBox();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CJoinDlg::OnAppAbout() {
    ShowAboutBox();
}

void CJoinDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int iconWidth = GetSystemMetrics(SM_CXICON);
        const int iconHeight = GetSystemMetrics(SM_CYICON);
        RECT client;
        GetClientRect(&client);
        const int x = (client.right - client.left - iconWidth + 1) / 2;
        const int y = (client.bottom - client.top - iconHeight + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
        PaintPane1();
        PaintPane2();
    }
}

HCURSOR CJoinDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CJoinDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = 500;
    info->ptMinTrackSize.y = 400;
    CDialog::OnGetMinMaxInfo(info);
}

void CJoinDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    CMainLayout layout(RECT{0, 0, cx, cy});
    if (m_stcPane1.GetSafeHwnd() != nullptr && m_stcPane2.GetSafeHwnd() != nullptr) {
        layout.Apply(this);
    }
}

void CJoinDlg::OnOpenPicture1() {
    CFileDialog dialog(TRUE, "bmp", "*.bmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kOpenFilter,
                       nullptr);
    dialog.m_ofn.lpstrTitle = "Open Bitmap File";
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // The dialog leaves the chosen file's folder current, so the bare name finds the file.
    LoadPicture1(dialog.GetFileName());
    m_editPath1.SetWindowText(dialog.GetPathName());
}

void CJoinDlg::OnOpenPicture2() {
    CFileDialog dialog(TRUE, "bmp", "*.bmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kOpenFilter,
                       nullptr);
    dialog.m_ofn.lpstrTitle = "Open Bitmap File";
    if (dialog.DoModal() != IDOK) {
        return;
    }
    LoadPicture2(dialog.GetFileName());
    m_editPath2.SetWindowText(dialog.GetPathName());
}

void CJoinDlg::LoadPicture1(const CString& path) {
    LoadPicture(1, path);
}

void CJoinDlg::LoadPicture1(const CString& path, std::vector<std::uint8_t> cover) {
    LoadPicture(1, path, &cover);
}

void CJoinDlg::LoadPicture2(const CString& path) {
    LoadPicture(2, path);
}

void CJoinDlg::PaintPane1() {
    PaintPane(1);
}

void CJoinDlg::PaintPane2() {
    PaintPane(2);
}

void CJoinDlg::LoadPicture(int side, const CString& path, std::vector<std::uint8_t>* cover) {
    CStatic& pane = side == 1 ? m_stcPane1 : m_stcPane2;
    CDC& memDC = side == 1 ? m_memDC1 : m_memDC2;
    CBitmap*& bitmap = side == 1 ? m_pBitmap1 : m_pBitmap2;
    CGdiObject*& oldBitmap = side == 1 ? m_pOldBitmap1 : m_pOldBitmap2;
    int& width = side == 1 ? m_nWidth1 : m_nWidth2;
    int& height = side == 1 ? m_nHeight1 : m_nHeight2;

    m_pResultView->DestroyWindow();
    FillPaneForLoad(pane);
    if (RefuseIrregularFile(path)) {
        return;
    }
    std::vector<std::uint8_t> newCover;
    CBitmap* newBitmap = ReadPicture(path, side, this, m_engine, newCover);
    if (newBitmap == nullptr) {
        return;
    }
    ReplacePaneBitmap(memDC, bitmap, oldBitmap, newBitmap);
    BITMAP info{};
    bitmap->GetObject(sizeof info, &info);
    width = info.bmWidth;
    height = info.bmHeight;
    (side == 1 ? m_cover1 : m_cover2) = KeptCover(cover, std::move(newCover), width, height);
    MarkLoaded(m_engine, side);
    PaintPane(side);
    m_statusPanel.Refresh();
}

void CJoinDlg::PaintPane(int side) {
    CStatic& pane = side == 1 ? m_stcPane1 : m_stcPane2;
    CDC& memDC = side == 1 ? m_memDC1 : m_memDC2;
    const int width = side == 1 ? m_nWidth1 : m_nWidth2;
    const int height = side == 1 ? m_nHeight1 : m_nHeight2;

    CDC* dc = pane.GetDC();
    RECT client;
    pane.GetClientRect(&client);
    const int cw = client.right;
    const int ch = client.bottom;
    RECT clip;
    const int region = dc->GetClipBox(&clip);
    if (region == ERROR || region == NULLREGION) {
        pane.ReleaseDC(dc);
        return;
    }
    RECT copy = clip;
    if (height > ch) {
        copy.bottom = ch;
    } else {
        dc->FillSolidRect(0, height, cw, ch - height, kOutsideFill);
    }
    if (width > cw) {
        copy.right = cw;
    } else {
        dc->FillSolidRect(width, 0, cw - width, ch, kOutsideFill);
    }
    dc->BitBlt(copy.left, copy.top, copy.right - copy.left, copy.bottom - copy.top, &memDC,
               copy.left, copy.top, SRCCOPY);
    pane.ReleaseDC(dc);
}

BOOL CJoinDlg::PreTranslateMessage(MSG* msg) {
    const bool onPane1 = msg->hwnd != nullptr && msg->hwnd == m_stcPane1.GetSafeHwnd();
    const bool onPane2 = msg->hwnd != nullptr && msg->hwnd == m_stcPane2.GetSafeHwnd();
    if (onPane1 || onPane2) {
        switch (msg->message) {
            case WM_DROPFILES: {
                char path[MAX_PATH] = {};
                if (DragQueryFileA(reinterpret_cast<HDROP>(msg->wParam), 0, path, MAX_PATH) == 0) {
                    // The platform refuses a path longer than the buffer rather than cut it
                    // into the name of another file.
                    const CString text = "ファイルのパスが長すぎるため読み込めません（" +
                                         CString(std::to_string(MAX_PATH - 1)) + " バイトまで）";
                    AfxMessageBox(text, MB_OK);
                    break;
                }
                if (onPane1) {
                    LoadPicture1(path);
                    m_editPath1.SetWindowText(path);
                } else {
                    LoadPicture2(path);
                    m_editPath2.SetWindowText(path);
                }
                break;
            }
            case WM_LBUTTONDOWN:
            case WM_MOUSEMOVE:
            case WM_LBUTTONUP:
                OnPaneMouse(onPane1 ? 1 : 2, msg->message, GET_X_LPARAM(msg->lParam),
                            GET_Y_LPARAM(msg->lParam), msg->wParam);
                break;
            default:
                break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CJoinDlg::OnPaneMouse(int side, UINT message, int x, int y, WPARAM keys) {
    CStatic& pane = side == 1 ? m_stcPane1 : m_stcPane2;
    int& dragging = side == 1 ? m_bDragging1 : m_bDragging2;
    const int width = side == 1 ? m_nWidth1 : m_nWidth2;
    const int height = side == 1 ? m_nHeight1 : m_nHeight2;
    RECT client;
    pane.GetClientRect(&client);

    if (message == WM_LBUTTONDOWN) {
        PaintPane(side);
        const POINT pt{x, y};
        if (PtInRect(&client, pt) && x <= width - 1 && y <= height - 1) {
            pane.SetCapture();
            dragging = 1;
            m_ptDragStart = pt;
        }
    } else if (message == WM_MOUSEMOVE) {
        if (keys == MK_LBUTTON && dragging == 1) {
            PaintPane(side);
            DrawRubberBand(*this, pane, m_ptDragStart, DragMovePoint(x, y, client, width, height));
        }
    } else if (message == WM_LBUTTONUP && dragging == 1) {
        dragging = 0;
        ReleaseCapture();
        const POINT end = DragEndPoint(x, y, width, height);
        m_engine.m_bUseRange = 1;
        (side == 1 ? m_engine.m_rcRange1 : m_engine.m_rcRange2) =
            NormalisedRange(m_ptDragStart, end);
        PaintPane(side);
        m_statusPanel.Refresh();
    }
}
