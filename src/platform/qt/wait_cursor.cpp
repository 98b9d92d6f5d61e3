// The wait cursor, as the application's override cursor.
#include <QCursor>
#include <QGuiApplication>

#include "platform/wnd.h"

void CCmdTarget::BeginWaitCursor() {
    if (qGuiApp) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
}

void CCmdTarget::EndWaitCursor() {
    if (qGuiApp && QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
    }
}
