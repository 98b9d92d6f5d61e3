// The menu commands that open the settings dialogs (placeholder until they are built).
#include "main/join_dlg.h"

void CJoinDlg::OnMatchSettings() {}

void CJoinDlg::OnRenderSettings() {}
