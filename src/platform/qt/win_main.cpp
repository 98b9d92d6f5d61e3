// The layer's main: the Qt application, then the application object's InitInstance.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/qt/fonts.h"
#include "platform/window_object.h"

namespace {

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

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    bool optionsEnded = false;
    for (qsizetype i = 1; i < all.size(); ++i) {
        // "--" ends the options, so that a picture's name may begin with "-".
        if (!optionsEnded && all[i] == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        arguments.push_back(QFile::encodeName(all[i]).toStdString());
    }
    return arguments;
}
