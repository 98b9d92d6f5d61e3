// The window that joins many captures: choosing and dropping files, following the worker,
// listing the outcome, saving the composite.
#include "batch/batch_dlg.h"

#include <algorithm>
#include <cstdio>

#include "fileio/safe_write.h"
#include "imageio/image_file.h"
#include "joiner/evidence.h"
#include "res/resource_ids.h"
#include "viewer/save_messages.h"

namespace {

// Takes one batch at a time from chosen files to a saved picture. Paths from the file dialog or a
// drop reach StartBatch, which clears the last outcome and starts m_job and a timer. OnTimer polls
// the job and, once it has finished, stores its outcome in m_result, which ShowResult, SetWorking
// and SaveComposite read. SetWorking switches the controls and lays them out again, since the
// progress bar shares a row with the status line. Closing destroys the window but keeps the
// object, so OnDestroy collects a running job and OnInitDialog begins afresh.
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressInterval = 50;  // milliseconds
constexpr int kProgressMax = 1000;      // the bar counts thousandths
// Layout in pixels: gaps around the controls, the list's height.
constexpr int kGap = 10;
constexpr int kListHeight = 120;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;

constexpr const char* kHint = "PNG・BMP画像を選ぶか、ここにドロップしてください";
constexpr const char* kRunning = "実行中";
constexpr const char* kBusy = "実行中です。終わってからもう一度お試しください";
constexpr const char* kChooseTitle = "結合する画像を選択";
constexpr const char* kSaveTitle = "合成画像を保存";
constexpr const char* kOpenFilter =
    "すべての画像(*.png;*.bmp)|*.png;*.bmp|PNG ファイル(*.png)|*.png|bitmap files(*.bmp)|*.bmp||";
constexpr const char* kSaveFilter = "PNG ファイル(*.png)|*.png|bitmap files(*.bmp)|*.bmp||";

std::string NameOf(const std::string& path) {
    // "/a/b.png" gives "b.png"; a path without a slash is returned whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One line of the list: the file's name, then where its picture went or why it did not. A last
// line names the frame of window captures, when one was found.
CString DescribeEntry(const BatchEntry& e) {
    const std::string name = NameOf(e.path);
    // Format reads its arguments by the format string alone, so the numbers are cast to the exact
    // type %lld expects.
    const auto x = static_cast<long long>(e.x);
    const auto y = static_cast<long long>(e.y);
    const auto evidence = static_cast<long long>(e.evidence);
    const auto runnerUp = static_cast<long long>(e.runnerUp);
    CString line;
    switch (e.outcome) {
        case BatchEntry::Outcome::Placed:
            // The first picture has no earlier one to match, so its line shows no evidence.
            if (e.step == 1) {
                line.Format("%s ： (%lld , %lld) 最初に配置", name.c_str(), x, y);
            } else if (e.disagree > 0) {
                // A picture can be placed although some pixels disagree; their number is then
                // shown as the changing part.
                line.Format(
                    "%s ： (%lld , %lld) %d番目に配置 ： 証拠 %lld（次点 %lld、変化する部分 "
                    "%lld 画素）",
                    name.c_str(), x, y, e.step, evidence, runnerUp,
                    static_cast<long long>(e.disagree));
            } else {
                line.Format("%s ： (%lld , %lld) %d番目に配置 ： 証拠 %lld（次点 %lld）",
                            name.c_str(), x, y, e.step, evidence, runnerUp);
            }
            break;
        case BatchEntry::Outcome::Unreadable:
            line.Format("%s ： 読み込めません ： %s", name.c_str(), e.reason.c_str());
            break;
        case BatchEntry::Outcome::NoFit:
            // Here disagree is worded as the count of differing pixels at the best position; at 0
            // the line leaves it out.
            if (e.disagree > 0) {
                line.Format(
                    "%s ： 配置できません ： どこにも一致しません（最も合う位置でも %lld "
                    "画素が異なります）",
                    name.c_str(), static_cast<long long>(e.disagree));
            } else {
                line.Format("%s ： 配置できません ： どこにも一致しません", name.c_str());
            }
            break;
        case BatchEntry::Outcome::NoDetail:
            line.Format("%s ： 配置できません ： 重なる部分が平坦で、一致の根拠になりません",
                        name.c_str());
            break;
        case BatchEntry::Outcome::Ambiguous:
            // Two cases share this outcome. Evidence below kMinEvidence is reported as too little;
            // otherwise the position is reported as undecided, and only then does the runner-up
            // help the reader.
            if (e.evidence < kMinEvidence) {
                line.Format("%s ： 配置できません ： 一致の根拠が足りません（証拠 %lld）",
                            name.c_str(), evidence);
            } else {
                line.Format(
                    "%s ： 配置できません ： 一致する位置が一つに決まりません（証拠 "
                    "%lld、次点 %lld）",
                    name.c_str(), evidence, runnerUp);
            }
            break;
        case BatchEntry::Outcome::Skipped:
            line.Format("%s ： 配置されていません", name.c_str());
            break;
    }
    return line;
}

// The status line after a batch.
CString DescribeResult(const BatchResult& r) {
    const int count = static_cast<int>(r.entries.size());
    CString line;
    // The failures are tested first, so that their cause is shown rather than a count. The test
    // for 0 placed must precede the test for all placed: with no entries both counts are 0, and
    // the line would claim success.
    if (r.outOfMemory) {
        line = "メモリが足りないため結合できませんでした";
    } else if (r.tooLarge) {
        line = "合成画像が大きすぎるため結合できませんでした";
    } else if (r.placed == 0) {
        line = "配置できる画像がありません";
    } else if (r.placed == count) {
        line.Format("%d枚をすべて配置しました ： %d×%d", count, r.composite.width,
                    r.composite.height);
    } else {
        // With 5 pictures and 3 placed, the numbers shown are 5, 3 and 2, then the composite's
        // size.
        line.Format("%d枚中%d枚を配置（%d枚は配置できません） ： %d×%d", count, r.placed,
                    count - r.placed, r.composite.width, r.composite.height);
    }
    return line;
}

}  // namespace

CBatchDlg::CBatchDlg(CWnd* owner) : CDialog(IDD_BATCH, owner), m_pOwner(owner) {}

CBatchDlg::~CBatchDlg() {
    // Done here and not left to the base class: by the time its destructor runs, m_job and
    // m_canvas, which OnDestroy uses, would be gone.
    DestroyWindow();
}

void CBatchDlg::Open() {
    // An existing window is reused, so its list and a running batch stay. Creation can fail, hence
    // the second test before showing.
    if (GetSafeHwnd() == nullptr) {
        CDialog::Create(IDD_BATCH, m_pOwner);
    }
    if (GetSafeHwnd() != nullptr) {
        ShowWindow(SW_SHOW);
    }
}

void CBatchDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BATCH_CHOOSE, m_btnChoose);
    DDX_Control(dx, IDC_BATCH_SAVE, m_btnSave);
    DDX_Control(dx, IDC_BATCH_STATUS, m_stcStatus);
    DDX_Control(dx, IDC_BATCH_PROGRESS, m_progress);
    DDX_Control(dx, IDC_BATCH_CANVAS, m_stcCanvas);
    DDX_Control(dx, IDC_BATCH_LIST, m_listPictures);
}

BOOL CBatchDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The base call above has run DoDataExchange, so m_stcCanvas now has the window that Attach
    // needs.
    m_canvas.Attach(this, &m_stcCanvas);
    m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, kProgressMax));
    m_stcStatus.SetWindowText(kHint);
    // The object can outlive its window and still hold an earlier outcome. It is cleared before
    // SetWorking, which would otherwise enable the save button for it.
    m_result = BatchResult();
    SetWorking(false);
    RECT rc{};
    GetClientRect(&rc);
    LayoutControls(rc.right - rc.left, rc.bottom - rc.top);
    return TRUE;
}

void CBatchDlg::LayoutControls(int cx, int cy) {
    // WM_SIZE can arrive while the dialog is being created, before the controls are attached.
    if (m_stcCanvas.GetSafeHwnd() == nullptr) {
        return;
    }
    // The buttons keep their place at the top-left; the status line and the progress bar fill
    // the rest of that row, the list the bottom and the canvas everything between.
    RECT save{};
    m_btnSave.GetWindowRect(&save);
    ScreenToClient(&save);
    const int rowTop = save.top;
    const int rowHeight = save.bottom - save.top;
    // A quarter of the width, kept within 80 to 200: 640 gives 160, and 1000 gives 200.
    const int barWidth = std::clamp(cx / 4, 80, 200);
    const int statusLeft = save.right + kGap;
    const bool working = m_progress.IsWindowVisible() != FALSE;
    // A hidden bar leaves its place to the status line. At a width of 640 the line ends at 630, or
    // at 460 beside the bar.
    const int statusRight = working ? cx - 2 * kGap - barWidth : cx - kGap;
    RECT status{};
    m_stcStatus.GetWindowRect(&status);
    const int statusHeight = status.bottom - status.top;
    m_stcStatus.SetWindowPos(nullptr, statusLeft, rowTop + (rowHeight - statusHeight) / 2,
                             std::max(statusRight - statusLeft, 0), statusHeight,
                             SWP_NOOWNERZORDER);
    m_progress.SetWindowPos(nullptr, cx - kGap - barWidth, rowTop, barWidth, rowHeight,
                            SWP_NOOWNERZORDER);
    const int canvasTop = save.bottom + kGap;
    // At a height of 480 the list starts at 350 and the canvas ends at 340. In a very low window
    // the list stops below the buttons and loses height instead of covering them.
    const int listTop = std::max(cy - kGap - kListHeight, canvasTop);
    m_stcCanvas.SetWindowPos(nullptr, kGap, canvasTop, std::max(cx - 2 * kGap, 0),
                             std::max(listTop - kGap - canvasTop, 0), SWP_NOOWNERZORDER);
    m_listPictures.SetWindowPos(nullptr, kGap, listTop, std::max(cx - 2 * kGap, 0),
                                std::max(cy - kGap - listTop, 0), SWP_NOOWNERZORDER);
    // Comes last, because it reads the size the canvas has just been given.
    m_canvas.Resized();
}

void CBatchDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutControls(cx, cy);
}

void CBatchDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    // These limits apply to the whole window with its frame, so the client area can be smaller.
    info->ptMinTrackSize.x = kMinWidth;
    info->ptMinTrackSize.y = kMinHeight;
    CDialog::OnGetMinMaxInfo(info);
}

void CBatchDlg::OnPaint() {
    // Constructing the CPaintDC validates the window; without it WM_PAINT would keep coming. The
    // canvas draws through a DC of its own.
    CPaintDC paintDC(this);
    m_canvas.Paint();
}

void CBatchDlg::SetWorking(bool working) {
    m_btnChoose.EnableWindow(working ? FALSE : TRUE);
    // This reads m_result, so a caller must store or clear the outcome before calling.
    m_btnSave.EnableWindow(!working && !m_result.composite.pixels.empty() ? TRUE : FALSE);
    // The bar is shown or hidden before the layout, which looks at its visibility to place the
    // status line.
    m_progress.ShowWindow(working ? SW_SHOW : SW_HIDE);
    RECT rc{};
    GetClientRect(&rc);
    LayoutControls(rc.right - rc.left, rc.bottom - rc.top);
}

void CBatchDlg::OnChoose() {
    CFileDialog dialog(TRUE, "png", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, kOpenFilter,
                       this);
    dialog.m_ofn.lpstrTitle = kChooseTitle;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    std::vector<std::string> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;) {
        paths.push_back(dialog.GetNextPathName(pos).str());
    }
    StartBatch(paths);
}

void CBatchDlg::StartBatch(const std::vector<std::string>& paths) {
    if (paths.empty() || GetSafeHwnd() == nullptr) {
        return;
    }
    // Disabling the choose button does not stop a drop, so a running batch is checked for here.
    if (m_job.Running()) {
        AfxMessageBox(kBusy, MB_OK);
        return;
    }
    m_result = BatchResult();
    std::vector<COLORREF> none;
    // A 0 x 0 composite empties the canvas and repaints it, so the old picture does not stay up
    // during the work.
    m_canvas.SetComposite(none, 0, 0);
    m_listPictures.ResetContent();
    m_stcStatus.SetWindowText(kRunning);
    m_progress.SendMessage(PBM_SETPOS, 0);
    SetWorking(true);
    m_job.Start(paths);
    // OnTimer asks the job for its progress every 50 ms, so the controls are updated on the thread
    // that handles the window's messages.
    SetTimer(kProgressTimer, kProgressInterval);
}

void CBatchDlg::OnTimer(UINT_PTR id) {
    if (id != kProgressTimer) {
        return;
    }
    if (!m_job.Finished()) {
        m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(m_job.Progress().Permille()));
        return;
    }
    // Stopped before the outcome is taken, so that a later tick does not take it again.
    KillTimer(kProgressTimer);
    m_progress.SendMessage(PBM_SETPOS, kProgressMax);
    m_result = m_job.Take();
    ShowResult();
}

void CBatchDlg::ShowResult() {
    m_listPictures.ResetContent();
    for (const BatchEntry& entry : m_result.entries) {
        m_listPictures.AddString(DescribeEntry(entry));
    }
    const FrameBands& f = m_result.frame;
    if (!f.empty()) {
        CString line;
        line.Format(
            "ウィンドウの枠 ： 上 %d、右 %d、下 %d、左 %d "
            "ピクセル（比較にも合成画像にも含めません）",
            f.top, f.right, f.bottom, f.left);
        m_listPictures.AddString(line);
    }
    // Not const, because SetComposite converts the pixels in place for a moment. Saving stays
    // possible even if the canvas could not hold the bitmap, since SaveComposite writes from
    // m_result.
    DrawnComposite& c = m_result.composite;
    m_canvas.SetComposite(c.pixels, c.width, c.height);
    m_stcStatus.SetWindowText(DescribeResult(m_result));
    // Must come before the focus is set: the test below reads whether the save button was enabled,
    // and a disabled button cannot take the focus.
    SetWorking(false);
    // The buttons were off during the work, so the focus goes where the user goes next.
    if (m_btnSave.IsWindowEnabled()) {
        m_btnSave.SetFocus();
    } else {
        m_btnChoose.SetFocus();
    }
}

void CBatchDlg::OnSave() {
    if (m_result.composite.pixels.empty()) {
        return;
    }
    CFileDialog dialog(FALSE, "png", "*.png", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveFilter,
                       this);
    dialog.m_ofn.lpstrTitle = kSaveTitle;
    if (dialog.DoModal() == IDOK) {
        SaveComposite(dialog.GetPathName());
    }
}

bool CBatchDlg::SaveComposite(const CString& path) {
    const DrawnComposite& c = m_result.composite;
    if (c.pixels.empty()) {
        return false;
    }
    const bool png = FormatForName(path.str()) == ImageFormat::Png;
    const auto write = [&](std::FILE* fp) {
        return png ? WritePng(fp, c.width, c.height, c.pixels.data())
                   : WriteBmp(fp, c.width, c.height, c.pixels.data());
    };
    // A null message means the file was written; otherwise the text is shown and the caller gets
    // false.
    const char* message = SaveFailureMessage(WriteFileSafely(path.str(), write));
    if (message == nullptr) {
        return true;
    }
    AfxMessageBox(message, MB_OK);
    return false;
}

BOOL CBatchDlg::PreTranslateMessage(MSG* msg) {
    // Messages for child controls pass through here too, before they are dispatched.
    if (msg->message == WM_DROPFILES) {
        const auto drop = reinterpret_cast<HDROP>(msg->wParam);
        std::vector<std::string> paths;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFileA(drop, i, nullptr, 0);
            // The length excludes the closing null, so "/a/b.png" needs 9 bytes and is cut back to
            // 8. A name that cannot be read at its full length is left out.
            std::string path(length + 1, '\0');
            if (DragQueryFileA(drop, i, path.data(), length + 1) == length) {
                path.resize(length);
                paths.push_back(path);
            }
        }
        // The paths are copied by now, so the handle is released before StartBatch, which may hold
        // things up with a message box.
        DragFinish(drop);
        StartBatch(paths);
        return TRUE;
    }
    // The canvas is asked before the base class, or Home and the wheel could go to the focused
    // control instead.
    if (m_canvas.HandleInput(*msg)) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CBatchDlg::OnClose() {
    // Only the window goes; the object stays, and Open can create the window again.
    DestroyWindow();
}

void CBatchDlg::OnDestroy() {
    // The timer goes first, so that no tick competes with the Take below for the outcome.
    KillTimer(kProgressTimer);
    if (m_job.Running()) {
        // A window opened later starts with no batch under way.
        BeginWaitCursor();
        m_result = m_job.Take();
        EndWaitCursor();
    }
    // Frees the bitmap and DC along with the window; OnInitDialog attaches the canvas again for
    // the next one.
    m_canvas.Detach();
    CDialog::OnDestroy();
}

// Drops and the canvas's mouse and Home input have no entries here, because PreTranslateMessage
// takes them earlier.
BEGIN_MESSAGE_MAP(CBatchDlg, CDialog)
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
ON_BN_CLICKED(IDC_BATCH_CHOOSE, OnChoose)
ON_BN_CLICKED(IDC_BATCH_SAVE, OnSave)
END_MESSAGE_MAP()
