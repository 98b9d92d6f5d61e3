// The menu commands that open the match and rendering settings dialogs.
#include "main/join_dlg.h"
#include "settings/match_settings_dlg.h"
#include "settings/render_settings_dlg.h"
#include "viewer/result_view_dlg.h"

// The status panel follows the engine's settings however the dialog was closed.
void CJoinDlg::OnMatchSettings() {
    CMatchSettingsDlg dlg(this);
    dlg.DoModal();
    m_statusPanel.Refresh();
}

// The preview, if open, shows the new settings at its next render.
void CJoinDlg::OnRenderSettings() {
    CRenderSettingsDlg dlg(m_pResultView);
    dlg.DoModal();
}
