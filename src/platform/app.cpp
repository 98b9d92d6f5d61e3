// The application object of the program.
#include "platform/app.h"

#include "platform/window_object.h"

namespace {

// Remembers the application object constructed last so that AfxGetApp can hand it out, and forgets
// it only if the object being destroyed is still that one.
CWinApp* g_app = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName ? appName : "Twinseam") {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT id) const {
    return backend::IconFromResource(id);
}

CWinApp* AfxGetApp() {
    return g_app;
}
