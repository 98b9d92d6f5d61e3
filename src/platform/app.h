// The application object and the program's entry.
#pragma once

#include <string>
#include <vector>

#include "platform/wnd.h"

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    // Runs once the Qt application exists; returning FALSE ends the program.
    virtual BOOL InitInstance();
    HICON LoadIcon(UINT id) const;
    void Enable3dControls() {}

    CWnd* m_pMainWnd = nullptr;
    LPCSTR m_pszAppName;

protected:
    void OnHelp() {}
    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();

// The layer's main: creates the Qt application and runs InitInstance of the one CWinApp.
int AfxWinMain(int argc, char** argv);
// The program's arguments after its name, without the ones the toolkit takes for itself.
std::vector<std::string> CommandLineArguments();
