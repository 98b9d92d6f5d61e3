// The application object: runs the main dialog modally for the whole run.
#include "app/join_app.h"

#include "app/about_dlg.h"
#include "app/command_line_dlg.h"
#include "core/parallel.h"
#include "fileio/processors.h"

BEGIN_MESSAGE_MAP(CJoinApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CJoinApp::CJoinApp() = default;

BOOL CJoinApp::InitInstance() {
    SetUsableThreads(AllowedProcessors());
    AfxEnableControlContainer();
    Enable3dControls();

    CCommandLineDlg dlg(CommandLineArguments());
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog has closed: end the program rather than start a message loop.
    return FALSE;
}

void CJoinApp::DoAboutBox() {
    CAboutDlg about;
    about.DoModal();
}
