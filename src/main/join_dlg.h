// The main dialog: both pictures, the engine, the status panel and the result viewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/match_engine.h"
#include "core/overlap_search.h"
#include "joiner/evidence.h"
#include "main/status_panel.h"
#include "platform/framework.h"
#include "viewer/viewer_owner.h"

class CBatchDlg;
class CResultViewDlg;

class CJoinDlg : public CViewerOwnerDlg {
public:
    explicit CJoinDlg(CWnd* parent = nullptr);
    ~CJoinDlg() override;

    void LoadPicture1(const CString& path);
    void LoadPicture2(const CString& path);
    void PaintPane1();
    void PaintPane2();
    BOOL PreTranslateMessage(MSG* msg) override;

    POINT m_ptDragStart;
    int m_bDragging1;
    int m_bDragging2;
    CGdiObject* m_pOldBitmap1;
    CGdiObject* m_pOldBitmap2;
    CStatusPanel m_statusPanel;
    CResultViewDlg* m_pResultView;
    CButton m_btnStart;
    CEdit m_editPath2;
    CButton m_btnOpen2;
    CButton m_btnOpen1;
    CStatic m_stcPane2;
    CStatic m_stcPane1;
    HICON m_hIcon;
    CBatchDlg* m_pBatchDlg = nullptr;  // the window for many captures, once opened

    // The folder (ending in '/') for "~temp.bmp": the program's folder where this user may write
    // in it, unless the program runs from where it was installed; else this user's private
    // scratch folder. Empty when there is none.
    std::string ScratchFolder() const override;

    // What a search of the pictures reads: the engine's settings and both coverages.
    SearchInput CurrentSearchInput() const;
    // Picture side (1 or 2): the engine's pixels with the dialog's size and the coverage.
    PictureView PictureOf(int side) const override;
    // Loads path as picture 1, as LoadPicture1 does; when that succeeds, the pixels of cover
    // (one byte a pixel, 0: covered by nothing) are picture 1's coverage.
    void LoadPicture1(const CString& path, std::vector<std::uint8_t> cover) override;

    // Handlers; public so that tests can drive them like the menu and buttons do.
    void OnOpenPicture1();
    void OnOpenPicture2();
    void OnStart();
    void OnMatchSettings();
    void OnRenderSettings();
    void OnAppAbout();
    // Opens the window that joins many captures.
    void OnBatchJoin();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();
    void OnSize(UINT type, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);

private:
    // Widens the window, as it opens, to the smallest width at which every status line is
    // whole.
    void OpenWideEnoughForTheStatusPanel();
    // Runs START's search into the engine's hit list: ranked with m_bRankHits, else in the
    // order found. False, after telling the user, when it ran out of memory.
    bool RunSearch(MatchHost& host);
    // Picture loading and range dragging shared by both sides (side 1 or 2).
    void LoadPicture(int side, const CString& path, std::vector<std::uint8_t>* cover = nullptr);
    void PaintPane(int side);
    void OnPaneMouse(int side, UINT message, int x, int y, WPARAM keys);
    void CloseBatchWindow();
    DECLARE_MESSAGE_MAP()
};
