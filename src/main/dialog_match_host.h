// The match engine's host inside the dialogs: message boxes, wait cursor and progress.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/match_host.h"
#include "main/progress_dlg.h"
#include "platform/framework.h"

class CDialogMatchHost : public MatchHost {
public:
    // parent: the window the progress display belongs to.
    explicit CDialogMatchHost(CWnd* parent);

    void ReportError(BmpReadError error) override;
    void ReportListFull(std::int32_t cap) override;
    void OpenProgress(std::int64_t first, std::int64_t last) override;
    void SetProgress(std::int64_t y) override;
    void CloseProgress() override;
    void BeginWait() override;
    void EndWait() override;

    // The progress window while it is open, else null.
    const CProgressDlg* Progress() const { return m_pProgress.get(); }

private:
    CWnd* m_pParent;
    // The open progress display. A window of more rows than the bar's 16-bit range holds is
    // shown scaled onto 0..kProgressSteps; m_nProgressShown is the position last sent then.
    std::unique_ptr<CProgressDlg> m_pProgress;
    bool m_bProgressScaled = false;
    std::int64_t m_nProgressFirst = 0;
    std::int64_t m_nProgressSpan = 0;
    std::int64_t m_nProgressShown = 0;
};
