// The START command (placeholder until the search command is built).
#include "main/join_dlg.h"

void CJoinDlg::OnStart() {}
