// The match engine's host inside the dialogs: message boxes, wait cursor and progress.
#include "main/dialog_match_host.h"

#include <cstdio>

#include "viewer/load_messages.h"

namespace {

// The notice that the hit list is full.
std::string ListFullText(std::int32_t cap) {
    char text[128];
    std::snprintf(text, sizeof text, "一致箇所が%d個超えました\n%d箇所目まで表示します", cap, cap);
    return text;
}

}  // namespace

CDialogMatchHost::CDialogMatchHost(CWnd* parent) : m_pParent(parent) {}

// A picture the file cannot be opened for gets its message with a line feed; one that is no
// bitmap, a plain message box owned by no window; the rest, the application's message box.
void CDialogMatchHost::ReportError(BmpReadError error) {
    const std::string text = BmpReadErrorText(error);
    switch (error) {
        case BmpReadError::CannotOpen:
            AfxMessageBox((text + "\n").c_str(), MB_OK);
            break;
        case BmpReadError::NotBitmap:
            MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK);
            break;
        default:
            AfxMessageBox(text.c_str(), MB_OK);
            break;
    }
}

void CDialogMatchHost::ReportListFull(std::int32_t cap) {
    AfxMessageBox(ListFullText(cap).c_str(), MB_OK);
}

namespace {

// The largest position the progress bar's 16-bit range holds.
constexpr std::int64_t kProgressSteps = 0xFFFF;

bool FitsInt(std::int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace

void CDialogMatchHost::OpenProgress(std::int64_t first, std::int64_t last) {
    m_pProgress.reset();
    m_nProgressFirst = first;
    m_nProgressSpan = last - first;
    m_nProgressShown = 0;
    m_bProgressScaled = m_nProgressSpan > kProgressSteps || !FitsInt(first) || !FitsInt(last);
    if (m_bProgressScaled) {
        m_pProgress =
            std::make_unique<CProgressDlg>(m_pParent, 0, static_cast<int>(kProgressSteps));
    } else {
        m_pProgress = std::make_unique<CProgressDlg>(m_pParent, static_cast<int>(first),
                                                     static_cast<int>(last));
    }
}

void CDialogMatchHost::SetProgress(std::int64_t y) {
    if (m_pProgress == nullptr) {
        return;
    }
    if (!m_bProgressScaled) {
        m_pProgress->SetPos(static_cast<int>(y));
        return;
    }
    // At most 2^33 rows, so the product stays far inside 64 bits. A window of billions of rows
    // moves the bar only every few thousand rows; the rows between send nothing.
    const std::int64_t pos = (y - m_nProgressFirst) * kProgressSteps / m_nProgressSpan;
    if (pos == m_nProgressShown) {
        return;
    }
    m_nProgressShown = pos;
    m_pProgress->SetPos(static_cast<int>(pos));
}

void CDialogMatchHost::CloseProgress() {
    m_pProgress.reset();
}

void CDialogMatchHost::BeginWait() {
    AfxGetApp()->BeginWaitCursor();
}

void CDialogMatchHost::EndWait() {
    AfxGetApp()->EndWaitCursor();
}
