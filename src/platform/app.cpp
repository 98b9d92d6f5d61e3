// The application object and the layer's main: the Qt application, then InitInstance.
#include "platform/app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/fonts.h"
#include "platform/qt/window_object.h"

namespace {

CWinApp* g_app = nullptr;

bool HaveDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) {
        return true;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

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

int AfxWinMain(int argc, char** argv) {
    if (!HaveDisplay()) {
        std::fprintf(stderr,
                     "Twinseam needs a desktop: no display found. Run it under a virtual one "
                     "with: xvfb-run -a twinseam\n");
        return 1;
    }
    // Drawing goes to the screen as it happens, in many small flushes one after another; through
    // shared memory the X server may read a segment after Qt has drawn the next change into it.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    backend::UseJapaneseApplicationFont();
    backend::UseJapaneseTranslations();
    backend::InstallInput();
    CWinApp* app = AfxGetApp();
    if (!app || !app->InitInstance()) {
        return 0;
    }
    return QApplication::exec();
}
