// The window that joins many captures at once: choose or drop PNG and BMP files, and it places
// them in any order, lists where each went (or why not), shows the composite and saves it.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_canvas.h"
#include "batch/batch_job.h"
#include "platform/framework.h"

class CBatchDlg : public CDialog {
public:
    // The window is owned by owner (the main dialog), above which it stays.
    explicit CBatchDlg(CWnd* owner);
    // Destroys the window first, waiting for a batch still running.
    ~CBatchDlg() override;

    // Creates the window when there is none, and shows it.
    void Open();
    // Reads, places and draws the files on a worker thread; the window follows its progress and
    // shows the outcome when it ends. Refused (with a message) while a batch runs.
    void StartBatch(const std::vector<std::string>& paths);
    // Writes the composite to path, as PNG when the name ends in ".png" and as a 24-bit BMP
    // otherwise; false, after telling the user, when nothing was saved.
    bool SaveComposite(const CString& path);
    // True while a batch runs.
    bool Busy() const { return m_job.Running(); }

    CButton m_btnChoose;
    CButton m_btnSave;
    CStatic m_stcStatus;
    CProgressCtrl m_progress;
    CStatic m_stcCanvas;
    CListBox m_listPictures;

    // Handlers; public so that tests can drive them.
    void OnChoose();
    void OnSave();
    void OnTimer(UINT_PTR id);
    void OnPaint();
    BOOL PreTranslateMessage(MSG* msg) override;
    // The outcome of the batch last run.
    const BatchResult& Result() const { return m_result; }
    const CBatchCanvas& Canvas() const { return m_canvas; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnDestroy();
    void OnGetMinMaxInfo(MINMAXINFO* info);

private:
    using CDialog::Create;

    void LayoutControls(int cx, int cy);
    // Shows m_result: the list, the status line and the composite.
    void ShowResult();
    void SetWorking(bool working);

    CWnd* m_pOwner;
    BatchJob m_job;
    BatchResult m_result;
    CBatchCanvas m_canvas;
    DECLARE_MESSAGE_MAP()
};
