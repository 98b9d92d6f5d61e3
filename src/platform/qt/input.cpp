// Qt input turned into messages: mouse, keys, dropped files, and the system menu popup.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/qt/backend_internal.h"
#include "platform/window_object.h"

namespace {

// Mouse messages go to statics only with SS_NOTIFY; other statics and group boxes let them
// through to their parent.
bool ReceivesMouse(const WindowObject* w) {
    // Style bits decide who gets the message. MouseFor and WheelFor climb through parents while
    // this is false, so a click on a plain label reaches the dialog behind it.
    if (w->cls == WindowClass::Static) {
        return (w->style & SS_NOTIFY) != 0;
    }
    if (w->cls == WindowClass::Button && (w->style & BS_TYPEMASK) == BS_GROUPBOX) {
        return false;
    }
    return true;
}

// Windows whose input Qt's own widget handles after the message has been routed.
bool IsNative(const WindowObject* w) {
    return !(w->ownDrawn || w->cls == WindowClass::Dialog);
}

// The buttons are those held after the event, so a release no longer includes its own button. A
// left drag with Shift held gives MK_LBUTTON | MK_SHIFT, 1 + 4 = 5.
WPARAM KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton) {
        keys |= MK_LBUTTON;
    }
    if (buttons & Qt::RightButton) {
        keys |= MK_RBUTTON;
    }
    if (buttons & Qt::MiddleButton) {
        keys |= MK_MBUTTON;
    }
    if (modifiers & Qt::ShiftModifier) {
        keys |= MK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        keys |= MK_CONTROL;
    }
    return keys;
}

WPARAM VirtualKey(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
            return VK_TAB;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Home:
            return VK_HOME;
        default:
            break;
    }
    // Qt's codes for digits and capital letters are their ASCII codes, as are the virtual key
    // codes, so Key_A (0x41) passes unchanged.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return static_cast<WPARAM>(key);
    }
    return static_cast<WPARAM>(key & 0xFFFF);
}

// Only the top-level window's flag counts here. A disabled child is handled by Qt itself, since
// Enable disables its widget.
bool WindowEnabled(WindowObject* w) {
    WindowObject* top = backend::TopLevel(w);
    return top && top->enabled;
}

// Searches depth first in the order of the children lists and returns the first match, or null.
// The window it starts from is not tested, and a dead child is skipped with everything below it.
WindowObject* FindDescendant(WindowObject* w, bool (*match)(const WindowObject*)) {
    for (WindowObject* child : w->children) {
        if (child->dead) {
            continue;
        }
        if (match(child)) {
            return child;
        }
        if (WindowObject* found = FindDescendant(child, match)) {
            return found;
        }
    }
    return nullptr;
}

// Keeps only URLs that name local files, as UTF-8 paths. A drag of web links therefore gives an
// empty list, which Drag and Drop treat as nothing to accept.
std::vector<std::string> LocalFiles(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

// Installed on the application, so it sees events before the widgets do. Returning true ends the
// event here; returning false lets the Qt widget handle it.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                return Mouse(object, static_cast<QMouseEvent*>(event));
            case QEvent::Wheel:
                return Wheel(object, static_cast<QWheelEvent*>(event));
            case QEvent::KeyPress:
                return Key(object, static_cast<QKeyEvent*>(event));
            case QEvent::DragEnter:
            case QEvent::DragMove:
                // Drag enter and drag move events derive from QDropEvent, so one handler can take
                // both.
                return Drag(object, static_cast<QDropEvent*>(event));
            case QEvent::Drop:
                return Drop(object, static_cast<QDropEvent*>(event));
            case QEvent::Show:
                // Qt's own message, file and colour dialogs, before they are mapped, so that the
                // window manager frames them so. The program's windows see to it themselves.
                if (auto* dialog = qobject_cast<QDialog*>(object);
                    dialog && dialog->isWindow() && dialog->isModal()) {
                    backend::internal::TellWindowManagerModal(dialog);
                }
                return false;
            default:
                return false;
        }
    }

private:
    // Qt hands an event that a child ignored on to its parents; it is one message only.
    bool Repeated(QEvent* event, QObject* object, ulong timestamp, QPointF global) {
        // An event counts as repeated when address, type, time and position all match and this
        // widget encloses the previous receiver. The address alone would not do, since a later
        // event can reuse it.
        auto* widget = qobject_cast<QWidget*>(object);
        const bool same = event == last_ && event->type() == lastType_ && timestamp == lastTime_ &&
                          global == lastGlobal_ && widget && lastReceiver_ &&
                          widget->isAncestorOf(lastReceiver_);
        // The event is remembered for comparison only and must never be dereferenced, as it is
        // gone once Qt has finished with it.
        last_ = event;
        lastType_ = event->type();
        lastTime_ = timestamp;
        lastGlobal_ = global;
        lastReceiver_ = widget;
        return same;
    }

    bool Mouse(QObject* object, QMouseEvent* event) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) {
            return false;
        }
        // The menu bar needs separate handling: a right press on its empty part opens the system
        // menu, and everything else on it is left to Qt.
        if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::RightButton &&
                !bar->actionAt(event->position().toPoint())) {
                const QPoint at = event->globalPosition().toPoint();
                if (WindowObject* owner = FrameOwner(bar)) {
                    const POINT pt{at.x(), at.y()};
                    backend::ShowSystemMenu(owner, &pt);
                    return true;
                }
            }
            return false;
        }
        WindowObject* target = backend::FromWidget(widget);
        if (!target) {
            return false;
        }
        // A parent gets the answer already given for the child, without the message being sent
        // again.
        if (Repeated(event, object, event->timestamp(), event->globalPosition())) {
            return lastResult_;
        }
        lastResult_ = MouseFor(target, event);
        return lastResult_;
    }

    bool MouseFor(WindowObject* target, QMouseEvent* event) {
        // Input to a disabled top-level window is swallowed, because its Qt widget is still
        // enabled and would otherwise react.
        if (!WindowEnabled(target)) {
            return true;
        }
        UINT message = WM_MOUSEMOVE;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            // The second press of a double click is sent as an ordinary button down, so quick
            // clicking loses no presses.
            case QEvent::MouseButtonDblClick:
                if (event->button() == Qt::LeftButton) {
                    message = WM_LBUTTONDOWN;
                } else if (event->button() == Qt::MiddleButton) {
                    message = WM_MBUTTONDOWN;
                } else {
                    // Other buttons produce no message and go on to Qt.
                    return false;
                }
                break;
            case QEvent::MouseButtonRelease:
                if (event->button() == Qt::LeftButton) {
                    message = WM_LBUTTONUP;
                } else if (event->button() == Qt::MiddleButton) {
                    message = WM_MBUTTONUP;
                } else {
                    return false;
                }
                break;
            default:
                break;
        }
        while (target->parent && !ReceivesMouse(target)) {
            target = target->parent;
        }
        // Capture is checked after the climb and overrides it, so a window that is dragging keeps
        // getting moves and the release while the pointer is elsewhere.
        if (HWND capture = backend::Capture(); capture && capture != target) {
            target = capture;
        }
        const bool native = IsNative(target);
        const QPointF global = event->globalPosition();
        const POINT origin = backend::ClientOrigin(target);
        // Rounding down before subtracting keeps positions left of the origin right: -0.5 becomes
        // -1, where a plain cast gives 0. With capture x can be negative, so the receiver has to
        // read the packed 16-bit halves as signed.
        const int x = static_cast<int>(std::floor(global.x())) - origin.x;
        const int y = static_cast<int>(std::floor(global.y())) - origin.y;
        MSG msg{target, message, KeyState(event->buttons(), event->modifiers()),
                MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y))};
        // A handler may destroy the window. The busy count is held across both calls so that the
        // object can still be examined afterwards, and Release comes only once the count is down
        // again.
        ++target->busy;
        const bool taken = backend::PreTranslate(msg);
        if (!taken && backend::IsLive(target)) {
            backend::Deliver(target, msg.message, msg.wParam, msg.lParam);
        }
        const bool alive = backend::IsLive(target);
        --target->busy;
        backend::Release(target);
        // Qt gets the event only when nobody took it, the target is a native control and it still
        // exists. A push button, for instance, needs it to show itself pressed.
        return taken || !native || !alive;
    }

    bool Wheel(QObject* object, QWheelEvent* event) {
        auto* widget = qobject_cast<QWidget*>(object);
        WindowObject* target = widget ? backend::FromWidget(widget) : nullptr;
        if (!target) {
            return false;
        }
        if (Repeated(event, object, event->timestamp(), event->globalPosition())) {
            return lastResult_;
        }
        lastResult_ = WheelFor(target, event);
        return lastResult_;
    }

    // The vertical wheel becomes WM_MOUSEWHEEL for the window under the pointer, as mouse
    // messages find theirs; a native control that takes no action on it scrolls as Qt's own.
    bool WheelFor(WindowObject* target, QWheelEvent* event) {
        if (!WindowEnabled(target)) {
            return true;
        }
        // The distance travels in the upper 16 bits of wParam, hence the limits. One notch towards
        // the user is -120, packed as 0xFF88.
        const int delta = std::clamp(event->angleDelta().y(), -32768, 32767);
        // A purely horizontal scroll has no message here and stays with Qt.
        if (delta == 0) {
            return false;
        }
        while (target->parent && !ReceivesMouse(target)) {
            target = target->parent;
        }
        const bool native = IsNative(target);
        const QPointF global = event->globalPosition();
        // Wheel messages carry screen coordinates, unlike the client coordinates in MouseFor, so
        // no origin is subtracted. Capture is not consulted either.
        const int x = static_cast<int>(std::floor(global.x()));
        const int y = static_cast<int>(std::floor(global.y()));
        const WPARAM keys = KeyState(event->buttons(), event->modifiers());
        MSG msg{target, WM_MOUSEWHEEL,
                MakeWParam(static_cast<UINT>(keys), static_cast<UINT>(delta)),
                MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y))};
        ++target->busy;
        const bool taken = backend::PreTranslate(msg);
        if (!taken && backend::IsLive(target)) {
            backend::Deliver(target, msg.message, msg.wParam, msg.lParam);
        }
        const bool alive = backend::IsLive(target);
        --target->busy;
        backend::Release(target);
        return taken || !native || !alive;
    }

    // The menu bar belongs to no window object, so the owner is found through a sibling widget in
    // the same frame. Null if no sibling has one.
    static WindowObject* FrameOwner(QMenuBar* bar) {
        QWidget* frame = bar->window();
        for (QObject* child : frame->children()) {
            if (auto* w = qobject_cast<QWidget*>(child); w && w != bar) {
                if (WindowObject* owner = backend::FromWidget(w)) {
                    return backend::TopLevel(owner);
                }
            }
        }
        return nullptr;
    }

    bool Key(QObject* object, QKeyEvent* event) {
        auto* widget = qobject_cast<QWidget*>(object);
        WindowObject* target = widget ? backend::FromWidget(widget) : nullptr;
        if (!target) {
            return false;
        }
        // Key events have no position, so key and modifiers stand in its place to tell one event
        // from another.
        if (Repeated(event, object, event->timestamp(),
                     QPointF(event->key(), event->modifiers()))) {
            return lastResult_;
        }
        lastResult_ = KeyFor(target, widget, event);
        return lastResult_;
    }

    // Offers the key to the PreTranslateMessage chain first, then applies dialog navigation.
    // WM_KEYDOWN is not delivered to a window procedure here; keys without a meaning below return
    // false and reach the Qt widget.
    bool KeyFor(WindowObject* target, QWidget* widget, QKeyEvent* event) {
        if (!WindowEnabled(target)) {
            return true;
        }
        MSG msg{target, WM_KEYDOWN, VirtualKey(event->key()), 1};
        // A handler may have closed the window. True then keeps Qt from passing the key on to a
        // widget that may be gone.
        if (backend::PreTranslate(msg) || !backend::IsLive(target)) {
            return true;
        }
        WindowObject* dialog = backend::TopLevel(target);
        const int key = event->key();
        if (key == Qt::Key_Space && (event->modifiers() & Qt::AltModifier)) {
            backend::ShowSystemMenu(dialog, nullptr);
            return true;
        }
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
            // The arrows turn a spin control when it has the focus itself, or when the focused
            // window is the buddy of a sibling spin control with UDS_ARROWKEYS.
            WindowObject* upDown = target->cls == WindowClass::UpDown ? target : nullptr;
            if (!upDown && target->parent) {
                for (WindowObject* s : target->parent->children) {
                    if (!s->dead && s->cls == WindowClass::UpDown && s->buddy == target &&
                        (s->style & UDS_ARROWKEYS)) {
                        upDown = s;
                    }
                }
            }
            if (upDown) {
                backend::Spin(upDown, key == Qt::Key_Up);
                return true;
            }
            // Without a spin control Up and Down step through the group, Down being forward. The
            // result decides whether Qt still gets the key.
            return backend::internal::MoveInGroup(target, key == Qt::Key_Down);
        }
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && event->modifiers() == Qt::NoModifier) {
            return backend::internal::MoveInGroup(target, key == Qt::Key_Right);
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A focused push button answers Enter itself, ahead of the dialog's default button.
            if (target->cls == WindowClass::Button &&
                ((target->style & BS_TYPEMASK) == BS_PUSHBUTTON ||
                 (target->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)) {
                if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                    button->click();
                }
                return true;
            }
            WindowObject* def = FindDescendant(dialog, [](const WindowObject* w) {
                return w->cls == WindowClass::Button &&
                       (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            });
            // A disabled default button swallows Enter; falling through would send its command all
            // the same.
            if (def && !def->enabled) {
                return true;
            }
            // Without a default button the command is IDOK with a null control, so a dialog that
            // has no such button still hears Enter.
            const UINT id = def ? static_cast<UINT>(def->id) : static_cast<UINT>(IDOK);
            backend::Deliver(dialog, WM_COMMAND, MakeWParam(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(def));
            return true;
        }
        if (key == Qt::Key_Escape) {
            // The command goes out even if no control has the id IDCANCEL; lParam is then null.
            // CloseWindow sends the same command when a dialog is closed.
            WindowObject* cancel =
                FindDescendant(dialog, [](const WindowObject* w) { return w->id == IDCANCEL; });
            backend::Deliver(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(cancel));
            return true;
        }
        return false;
    }

    // The window owning the widget must itself have WS_EX_ACCEPTFILES and an enabled top level.
    // Parents are not tried.
    static WindowObject* DropTarget(QObject* object) {
        auto* widget = qobject_cast<QWidget*>(object);
        WindowObject* target = widget ? backend::FromWidget(widget) : nullptr;
        if (!target || !(target->exStyle & WS_EX_ACCEPTFILES) || !WindowEnabled(target)) {
            return nullptr;
        }
        return target;
    }

    bool Drag(QObject* object, QDropEvent* event) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !backend::FromWidget(widget)) {
            return false;
        }
        if (DropTarget(object) && !LocalFiles(event->mimeData()).empty()) {
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
        // True even when refused, so the answer given here stands and the Qt widget, a line edit
        // for example, does not apply its own drop rules.
        return true;
    }

    bool Drop(QObject* object, QDropEvent* event) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !backend::FromWidget(widget)) {
            return false;
        }
        WindowObject* target = DropTarget(object);
        // Lives on the stack and its address is the message's wParam. That works because
        // RouteMessage returns only after the handlers have run, so a handler must not keep the
        // handle.
        DropObject drop{LocalFiles(event->mimeData())};
        if (!target || drop.paths.empty()) {
            event->ignore();
            return true;
        }
        event->acceptProposedAction();
        MSG msg{target, WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0};
        backend::RouteMessage(msg);
        return true;
    }

    // State of the last mouse, wheel or key event, shared by all three so that Repeated can
    // recognise it on its way up the parents.
    QEvent* last_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    ulong lastTime_ = 0;
    QPointF lastGlobal_;
    // Becomes null by itself if a handler destroys the widget, and the next event then counts as
    // new.
    QPointer<QWidget> lastReceiver_;
    bool lastResult_ = false;
};

}  // namespace

namespace backend {

void InstallInput() {
    static InputFilter* filter = nullptr;
    // A call before the application exists does nothing and can be made again later. Once
    // installed, further calls return here, as a second filter would process input twice.
    if (filter || !qApp) {
        return;
    }
    filter = new InputFilter;
    qApp->installEventFilter(filter);
    // Closing or hiding the last visible window must not end the event loop on its own.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Shows the menu at a screen point, or at the frame widget's top left corner when at is null, as
// for Alt+Space. Children and windows without WS_SYSMENU have none.
void ShowSystemMenu(HWND hwnd, const POINT* at) {
    if (!IsLive(hwnd) || hwnd->parent || !(hwnd->style & WS_SYSMENU)) {
        return;
    }
    QWidget* frame = hwnd->widget;
    QMenu menu(frame);
    const bool minimized = frame->isMinimized();
    const bool maximized = frame->isMaximized();
    const bool sizable = (hwnd->style & WS_THICKFRAME) != 0;
    struct Standard {
        const char* text;
        UINT id;
        bool enabled;
    };
    // The state at opening decides what can be chosen: Restore needs a minimized or maximized
    // window, while Minimize and Maximize need their style bit and a resizable frame. A null text
    // marks the separator.
    const Standard standard[] = {
        {"元のサイズに戻す(&R)", SC_RESTORE, minimized || maximized},
        {"最小化(&N)", SC_MINIMIZE,
         (hwnd->style & WS_MINIMIZEBOX) && sizable && !minimized && internal::CanMinimize()},
        {"最大化(&X)", SC_MAXIMIZE, (hwnd->style & WS_MAXIMIZEBOX) && sizable && !maximized},
        {nullptr, 0, false},
        {"閉じる(&C)", SC_CLOSE, true},
    };
    // Pairs each action with its command id, since exec() returns only the action. Separators are
    // left out because they cannot be chosen.
    std::vector<std::pair<QAction*, UINT>> actions;
    for (const Standard& item : standard) {
        if (!item.text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        action->setEnabled(item.enabled);
        actions.emplace_back(action, item.id);
    }
    if (hwnd->sysMenu) {
        for (const MenuItem& item : hwnd->sysMenu->items) {
            if (item.flags & MF_SEPARATOR) {
                menu.addSeparator();
            } else {
                actions.emplace_back(menu.addAction(QString::fromStdString(item.text)), item.id);
            }
        }
    }
    const QPoint pos = at ? QPoint(at->x, at->y) : frame->mapToGlobal(QPoint(0, 0));
    // exec() runs its own event loop until the menu closes, so the window may have been destroyed
    // meanwhile and is checked again. Null means the menu was dismissed.
    QAction* chosen = menu.exec(pos);
    if (!chosen || !IsLive(hwnd)) {
        return;
    }
    for (const auto& [action, id] : actions) {
        if (action == chosen) {
            // Goes through the window's own procedure first. Choosing Close sends SC_CLOSE, which
            // by default leads through SystemCommand to WM_CLOSE.
            Deliver(hwnd, WM_SYSCOMMAND, id, 0);
            return;
        }
    }
}

}  // namespace backend
