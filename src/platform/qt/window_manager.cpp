// What the window manager is told about top-level windows: their kind, their owner, an empty
// title and a frame without a close box, and whether anything can minimise them.
#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstring>

#include "platform/qt/backend_internal.h"

#ifdef TWINSEAM_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#endif

namespace backend::internal {

Qt::WindowFlags TopLevelFlags(DWORD style, bool owned) {
    // An owned window is a dialog to the window manager, which then keeps it above its owner
    // (WM_TRANSIENT_FOR), as an owned window is kept on the original platform.
    Qt::WindowFlags flags =
        ((style & WS_THICKFRAME) && !owned ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint;
    if (style & WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
    }
    if (style & WS_SYSMENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (style & WS_MAXIMIZEBOX) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    return flags;
}

#ifdef TWINSEAM_HAVE_XCB

namespace {

xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The motif hints' fields: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kHintFunctions = 1;
constexpr std::uint32_t kHintDecorations = 2;
constexpr std::uint32_t kFunctionResize = 2;
constexpr std::uint32_t kFunctionMove = 4;
constexpr std::uint32_t kDecorationBorder = 2;

}  // namespace

void TellWindowManager(const WindowObject* w) {
    if (!w->widget || !w->widget->testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    xcb_connection_t* c = Connection();
    if (!c) {
        return;
    }
    const auto window = static_cast<xcb_window_t>(w->widget->winId());
    if (w->text.empty()) {
        // Qt gives an untitled window the program's name; the window has no title.
        const xcb_atom_t name = Atom(c, "_NET_WM_NAME");
        const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, name, utf8, 8, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, nullptr);
    }
    if ((w->style & WS_CAPTION) && !(w->style & WS_SYSMENU)) {
        // A caption without a close box. Some window managers put one on every title bar, so
        // the frame is a border only; the window can still be moved.
        const std::uint32_t hints[5] = {
            kHintFunctions | kHintDecorations,
            kFunctionMove | ((w->style & WS_THICKFRAME) ? kFunctionResize : 0u), kDecorationBorder,
            0, 0};
        const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, hints);
    }
    xcb_flush(c);
}

namespace {

// The name the window manager gives itself on its check window; empty without one.
std::string WindowManagerName(xcb_connection_t* c) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply || xcb_get_property_value_length(reply) != 4) {
        std::free(reply);
        return {};
    }
    const xcb_window_t wm = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, wm, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 0, 64),
        nullptr);
    std::string name;
    if (reply) {
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return name;
}

}  // namespace

void TellWindowManagerModal(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->isWindow()) {
        return;
    }
    static const bool openbox = WindowManagerName(c) == "Openbox";
    if (!openbox) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t types[2] = {Atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                 Atom(c, "_NET_WM_WINDOW_TYPE_DIALOG")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 2, types);
    xcb_flush(c);
}

bool CanMinimize() {
    xcb_connection_t* c = Connection();
    if (!c) {
        return true;
    }
    // Without a window manager nothing could show or restore a minimised window. One that
    // follows the desktop conventions names itself on the root window. that follows the desktop
    // conventions names itself on the root window.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    const bool found = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return found;
}

#else

void TellWindowManager(const WindowObject* /*w*/) {}

void TellWindowManagerModal(QWidget* /*window*/) {}

bool CanMinimize() {
    return true;
}

#endif

}  // namespace backend::internal
