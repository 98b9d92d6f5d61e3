// Mouse capture.
#include <QApplication>
#include <QWidget>

#include "platform/qt/backend_internal.h"

using namespace backend::internal;

namespace backend::internal {

// Keeps one window as the holder of the mouse and mirrors it in Qt's mouse grab. SetCapture drops
// the old holder before it checks the new one, so a dead handle just releases. Capture checks
// liveness on each read.
WindowObject* g_capture = nullptr;

}  // namespace backend::internal

namespace backend {

void SetCapture(HWND hwnd) {
    if (g_capture == hwnd) {
        return;
    }
    ReleaseCapture();
    if (!IsLive(hwnd)) {
        return;
    }
    g_capture = hwnd;
    if (hwnd->client && hwnd->client->isVisible() &&
        QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        hwnd->client->grabMouse();
    }
}

HWND Capture() {
    return IsLive(g_capture) ? g_capture : nullptr;
}

void ReleaseCapture() {
    WindowObject* held = g_capture;
    g_capture = nullptr;
    // Live() is asked before held is dereferenced, as the window may be gone by now.
    if (held && Live().count(held) && held->client && QWidget::mouseGrabber() == held->client) {
        held->client->releaseMouse();
    }
}

}  // namespace backend
