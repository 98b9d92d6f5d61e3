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

class CBatchDlg;
class CResultViewDlg;

class CJoinDlg : public CDialog {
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
    int m_nWidth1;
    int m_nHeight1;
    int m_nWidth2;
    int m_nHeight2;
    CGdiObject* m_pOldBitmap1;
    CGdiObject* m_pOldBitmap2;
    CBitmap* m_pBitmap1;
    CBitmap* m_pBitmap2;
    CDC m_memDC1;
    CDC m_memDC2;
    CMatchEngine m_engine;
    CStatusPanel m_statusPanel;
    CResultViewDlg* m_pResultView;
    CString m_strAppDir;
    CButton m_btnStart;
    CEdit m_editPath1;
    CEdit m_editPath2;
    CButton m_btnOpen2;
    CButton m_btnOpen1;
    CStatic m_stcPane2;
    CStatic m_stcPane1;
    HICON m_hIcon;
    CBatchDlg* m_pBatchDlg = nullptr;  // the window for many captures, once opened

    // 1: START weighs every hit by its evidence and lists the strongest first; 0: it lists the
    // hits in the order found. Edited with the other match settings.
    int m_bRankHits;
    // Which pixels of picture 1 (2) something covers, one byte a pixel, 0 where nothing does;
    // empty when every pixel is covered. A pixel not covered agrees with anything in a search
    // and lies beneath the other picture in a composite.
    std::vector<std::uint8_t> m_cover1;
    std::vector<std::uint8_t> m_cover2;
    // What the last START ranked, when it ranked (m_bRanked): the listed hits strongest first
    // with their evidence, how many hits there were and the strongest left out.
    bool m_bRanked;
    HitRanking m_ranking;

    // The folder (ending in '/') for "~temp.bmp": the program's folder where this user may write
    // in it, unless the program runs from where it was installed; else this user's private
    // scratch folder. Empty when there is none.
    std::string ScratchFolder() const;

    // What a search of the pictures reads: the engine's settings and both coverages.
    SearchInput CurrentSearchInput() const;
    // Picture side (1 or 2): the engine's pixels with the dialog's size and the coverage.
    PictureView PictureOf(int side) const;
    // Loads path as picture 1, as LoadPicture1 does; when that succeeds, the pixels of cover
    // (one byte a pixel, 0: covered by nothing) are picture 1's coverage.
    void LoadPicture1(const CString& path, std::vector<std::uint8_t> cover);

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
