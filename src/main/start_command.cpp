// The START command: run the search, then open the viewer with the hits and the first composite.
#include "main/dialog_match_host.h"
#include "main/join_dlg.h"
#include "viewer/result_view_dlg.h"

void CJoinDlg::OnStart() {
    if (m_engine.m_pPixels1 == nullptr) {
        AfxMessageBox("Pic_1が設定されていません", MB_OK);
        return;
    }
    if (m_engine.m_pPixels2 == nullptr) {
        AfxMessageBox("Pic_2が設定されていません", MB_OK);
        return;
    }

    // The viewer reads the old hit list, which the search releases.
    m_pResultView->DestroyWindow();

    CDialogMatchHost host(this);
    if (!RunSearch(host)) {
        return;
    }

    if (m_engine.m_nHitCount == 0) {
        AfxMessageBox("一致箇所がありませんでした", MB_OK);
        return;
    }

    CResultViewDlg& view = *m_pResultView;
    view.Create();
    if (view.GetSafeHwnd() == nullptr) {
        return;
    }
    for (int i = 0; i < m_engine.m_nHitCount; ++i) {
        CString line;
        line.Format("%3d ： (%5d , %5d)", i, m_engine.m_pHits[i].x, m_engine.m_pHits[i].y);
        if (m_bRanked) {
            // Each ranked hit shows its evidence after its offset.
            CString evidence;
            evidence.Format("  %lld", static_cast<long long>(
                                          m_ranking.best[static_cast<std::size_t>(i)].evidence));
            line += evidence;
        }
        view.m_listHits.AddString(line);
    }
    view.m_pHits = m_engine.m_pHits;
    view.m_nCurSel = 0;
    view.m_listHits.SetCurSel(0);

    const MatchHit first = m_engine.m_pHits[0];
    view.RenderComposite(first.x, first.y);

    view.m_panel.m_nOffsetX = first.x;
    view.m_panel.m_nOffsetY = first.y;
    view.m_panel.UpdateData(FALSE);
}
