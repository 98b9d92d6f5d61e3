// Window timers: Qt timers that deliver WM_TIMER to their window while it lives.
#include <QTimer>

#include "platform/window_object.h"

namespace backend {

void SetTimer(HWND hwnd, UINT_PTR id, UINT elapse) {
    if (!IsLive(hwnd)) {
        return;
    }
    QTimer*& timer = hwnd->timers[id];
    if (timer == nullptr) {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [hwnd, id] {
            // The window stops its timers when it is destroyed, so hwnd is still ours here.
            Deliver(hwnd, WM_TIMER, id, 0);
        });
    }
    timer->start(static_cast<int>(elapse));
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    if (!IsLive(hwnd)) {
        return false;
    }
    const auto it = hwnd->timers.find(id);
    if (it == hwnd->timers.end()) {
        return false;
    }
    it->second->stop();
    it->second->deleteLater();
    hwnd->timers.erase(it);
    return true;
}

void KillTimers(HWND hwnd) {
    for (auto& [id, timer] : hwnd->timers) {
        timer->stop();
        timer->deleteLater();
    }
    hwnd->timers.clear();
}

}  // namespace backend
