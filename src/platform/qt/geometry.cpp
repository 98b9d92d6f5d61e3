// Window and client rectangles, showing, enabling, focus and finding windows.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>

#include "platform/qt/backend_internal.h"

using namespace backend::internal;

namespace {

// The offscreen platform (tests) cannot raise windows and says so each time.
bool CanRaise() {
    // The answer is worked out on the first call and kept, so that call has to come after the
    // application object exists, when the platform name is known.
    static const bool offscreen = QGuiApplication::platformName() == QStringLiteral("offscreen");
    return !offscreen;
}

}  // namespace

namespace backend {

// A top-level window gives its outer frame in screen coordinates, a child its place in the
// parent's client area. A dead window or one without a widget gives an empty rectangle.
RECT WindowRect(HWND hwnd) {
    if (!IsLive(hwnd) || !hwnd->widget) {
        return RECT{0, 0, 0, 0};
    }
    QRect g = IsTopLevel(hwnd) ? hwnd->widget->frameGeometry() : hwnd->widget->geometry();
    // A child whose widget sits at x 12 in a parent with a border of 2 is reported at 10.
    // SetWindowPos adds the border back, so the two must change together.
    if (!IsTopLevel(hwnd) && hwnd->parent) {
        // In the parent's client coordinates, which start inside its border.
        g.translate(-hwnd->parent->border, -hwnd->parent->border);
    }
    // Right and bottom are exclusive, so they are computed from the size; QRect::right() would be
    // one less.
    return RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

RECT ClientRect(HWND hwnd) {
    if (!IsLive(hwnd) || !hwnd->client) {
        return RECT{0, 0, 0, 0};
    }
    // A minimized window counts as empty, which makes CheckSize see a change of size when it is
    // minimized and again when it is restored.
    if (IsTopLevel(hwnd) && hwnd->widget->isMinimized()) {
        return RECT{0, 0, 0, 0};
    }
    const QSize size = SurfaceSize(hwnd);
    return RECT{0, 0, size.width(), size.height()};
}

POINT ClientOrigin(HWND hwnd) {
    if (!IsLive(hwnd) || !hwnd->client) {
        return POINT{0, 0};
    }
    const QPoint p = hwnd->client->mapToGlobal(QPoint(hwnd->border, hwnd->border));
    return POINT{p.x(), p.y()};
}

// For a top-level window cx and cy are the outer size and x and y a screen position; for a child
// they are relative to the parent's client area.
void SetWindowPos(HWND hwnd, bool toTop, int x, int y, int cx, int cy, UINT flags) {
    if (!IsLive(hwnd) || !hwnd->widget) {
        return;
    }
    QWidget* widget = hwnd->widget;
    if (IsTopLevel(hwnd)) {
        const QRect frame = widget->frameGeometry();
        const QRect inner = widget->geometry();
        if (!(flags & SWP_NOSIZE)) {
            // Qt sizes the inside, so the frame's share comes off first: with a frame 316 wide
            // around 300, a cx of 416 resizes the widget to 400.
            const QSize size(std::max(0, cx - (frame.width() - inner.width())),
                             std::max(0, cy - (frame.height() - inner.height())));
            if (hwnd->style & WS_THICKFRAME) {
                widget->resize(size);
            } else {
                widget->setFixedSize(size);
            }
            LayoutFrame(hwnd);
        }
        if (!(flags & SWP_NOMOVE)) {
            widget->move(x, y);
        }
        if (toTop && !(flags & SWP_NOZORDER) && widget->isVisible() && CanRaise()) {
            widget->raise();
        }
    } else {
        const RECT before = WindowRect(hwnd);
        QRect g = widget->geometry();
        if (!(flags & SWP_NOMOVE)) {
            const int b = hwnd->parent ? hwnd->parent->border : 0;
            g.moveTo(x + b, y + b);
        }
        if (!(flags & SWP_NOSIZE)) {
            g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
        }
        widget->setGeometry(g);
        if (toTop && !(flags & SWP_NOZORDER)) {
            widget->raise();
            auto& siblings = hwnd->parent->children;
            // Taking the window out before appending it keeps it in the list once, with the raised
            // child last. Searches that walk children in order meet it after its siblings.
            siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
            siblings.push_back(hwnd);
        }
        const RECT after = WindowRect(hwnd);
        // A parent that draws under its children has to repaint both the place left and the place
        // taken. With WS_CLIPCHILDREN it is not asked to.
        if (std::memcmp(&before, &after, sizeof(RECT)) != 0 && hwnd->parent->ownDrawn &&
            !(hwnd->parent->style & WS_CLIPCHILDREN)) {
            const RECT both = Union(before, after);
            Invalidate(hwnd->parent, &both, true);
        }
    }
    CheckSize(hwnd);
}

// Sends WM_SIZE only when the client size differs from the last one reported, so it can be called
// after any change that might have resized the window.
void CheckSize(HWND hwnd) {
    if (!IsLive(hwnd) || !hwnd->client) {
        return;
    }
    const RECT c = ClientRect(hwnd);
    const SIZE size{c.right, c.bottom};
    if (size.cx == hwnd->lastSize.cx && size.cy == hwnd->lastSize.cy) {
        return;
    }
    // Stored before the message goes out, so a WM_SIZE handler that leads back here with the same
    // size does not get a second message.
    hwnd->lastSize = size;
    if (hwnd->ownDrawn) {
        EnsureSurface(hwnd);
        Invalidate(hwnd, nullptr, true);
    }
    UINT type = SIZE_RESTORED;
    if (IsTopLevel(hwnd)) {
        if (hwnd->widget->isMinimized()) {
            type = SIZE_MINIMIZED;
        } else if (hwnd->widget->isMaximized()) {
            type = SIZE_MAXIMIZED;
        }
    }
    Deliver(hwnd, WM_SIZE, type,
            MAKELPARAM(static_cast<unsigned>(size.cx), static_cast<unsigned>(size.cy)));
}

void ApplyMinTrackSize(HWND hwnd) {
    if (!IsLive(hwnd) || !IsTopLevel(hwnd) || !(hwnd->style & WS_THICKFRAME)) {
        return;
    }
    const QRect frame = hwnd->widget->frameGeometry();
    const QRect inner = hwnd->widget->geometry();
    // minTrack is an outer size while Qt's minimum applies to the inside, hence the same
    // subtraction of the frame as in SetWindowPos.
    const int width = std::max(0, hwnd->minTrack.x - (frame.width() - inner.width()));
    const int height = std::max(0, hwnd->minTrack.y - (frame.height() - inner.height()));
    hwnd->widget->setMinimumSize(width, height);
}

bool Show(HWND hwnd, bool show) {
    if (!IsLive(hwnd) || !hwnd->widget) {
        return false;
    }
    QWidget* widget = hwnd->widget;
    // isHidden() tells the widget's own state. isVisible() would also be false for a shown child
    // of a hidden parent, and the early return below would then misjudge it.
    const bool was = !widget->isHidden();
    if (show) {
        hwnd->style |= WS_VISIBLE;
    } else {
        hwnd->style &= ~WS_VISIBLE;
    }
    if (was == show) {
        return was;
    }
    if (IsTopLevel(hwnd)) {
        if (show) {
            // Qt takes up a change of modality only when the window is next shown, so it is set
            // before show().
            if (hwnd->modal) {
                widget->setWindowModality(Qt::ApplicationModal);
            }
            widget->show();
            if (CanRaise()) {
                widget->raise();
                widget->activateWindow();
            }
        } else {
            widget->hide();
        }
    } else {
        widget->setVisible(show);
        // The parent repaints the child's area, which matters most on hiding, when what lay
        // beneath is uncovered.
        if (hwnd->parent && hwnd->parent->ownDrawn) {
            const RECT r = WindowRect(hwnd);
            Invalidate(hwnd->parent, &r, true);
        }
    }
    if (show && hwnd->ownDrawn) {
        Invalidate(hwnd, nullptr, true);
    }
    return was;
}

bool IsVisible(HWND hwnd) {
    return IsLive(hwnd) && hwnd->widget && hwnd->widget->isVisible();
}

// Returns the state before the call, so a caller can put it back.
bool Enable(HWND hwnd, bool enable) {
    if (!IsLive(hwnd)) {
        return false;
    }
    const bool was = hwnd->enabled;
    hwnd->enabled = enable;
    if (enable) {
        hwnd->style &= ~WS_DISABLED;
    } else {
        hwnd->style |= WS_DISABLED;
    }
    // A top-level widget is not disabled in Qt; only the flag changes, and the input filter
    // swallows input for the whole window by looking at it.
    if (!IsTopLevel(hwnd) && hwnd->widget) {
        hwnd->widget->setEnabled(enable);
    }
    return was;
}

bool IsIconic(HWND hwnd) {
    return IsLive(hwnd) && IsTopLevel(hwnd) && hwnd->widget && hwnd->widget->isMinimized();
}

void SetFocus(HWND hwnd) {
    if (IsLive(hwnd) && hwnd->client) {
        hwnd->client->setFocus(Qt::OtherFocusReason);
    }
}

HWND Focus() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? FromWidget(focus) : nullptr;
}

void SelectAllText(HWND edit) {
    if (IsLive(edit) && edit->cls == WindowClass::Edit) {
        static_cast<QLineEdit*>(edit->widget)->selectAll();
    }
}

void AcceptDrops(HWND hwnd, bool accept) {
    if (IsLive(hwnd) && hwnd->client) {
        hwnd->client->setAcceptDrops(accept);
    }
}

// Centres over another window if that one is visible, otherwise on the primary screen without its
// task bars. A window 200 wide over an area starting at 100 and 600 wide lands at x 300.
void Centre(HWND hwnd, HWND over) {
    if (!IsLive(hwnd) || !IsTopLevel(hwnd)) {
        return;
    }
    QRect area;
    if (IsLive(over) && over->widget && over->widget->isVisible()) {
        area = over->widget->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    const QSize size = hwnd->widget->frameGeometry().size();
    hwnd->widget->move(area.x() + (area.width() - size.width()) / 2,
                       area.y() + (area.height() - size.height()) / 2);
}

namespace {

RECT FromQRect(const QRect& r) {
    return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

}  // namespace

// Picks the screen under the middle of the frame, then the one Qt assigns to the window, then the
// primary one. The handle is the QScreen pointer itself.
HMONITOR ScreenOf(HWND hwnd) {
    QScreen* screen = nullptr;
    if (IsLive(hwnd) && hwnd->widget) {
        QWidget* window = hwnd->widget->window();
        screen = QGuiApplication::screenAt(window->frameGeometry().center());
        if (screen == nullptr) {
            screen = window->screen();
        }
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return reinterpret_cast<HMONITOR>(screen);
}

bool ScreenAreas(HMONITOR monitor, RECT& whole, RECT& work) {
    auto* screen = reinterpret_cast<QScreen*>(monitor);
    // The screen may have been unplugged since ScreenOf returned it, so the pointer is only
    // compared with the current screens before it is used. On failure both rectangles stay
    // untouched.
    if (screen == nullptr || !QGuiApplication::screens().contains(screen)) {
        return false;
    }
    whole = FromQRect(screen->geometry());
    work = FromQRect(screen->availableGeometry());
    return true;
}

// Climbs from a widget, such as an inner part of a control, to the nearest one registered for a
// window. A dead owner gives null instead of its parent.
HWND FromWidget(QWidget* widget) {
    const auto& widgets = Widgets();
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const auto it = widgets.find(w);
        if (it != widgets.end()) {
            return it->second->dead ? nullptr : it->second;
        }
        // Stops at the window's edge, so a Qt popup or dialog is not taken for part of the window
        // that is its parent.
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

HWND TopLevel(HWND hwnd) {
    while (hwnd && hwnd->parent) {
        hwnd = hwnd->parent;
    }
    return hwnd;
}

}  // namespace backend
