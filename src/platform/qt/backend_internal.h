// What the files of the Qt backend share: the registry of windows, the widgets behind them and
// small helpers. Only the backend's own files include this.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/window_object.h"

class QLabel;

namespace backend::internal {

// Every window object not freed yet, destroyed ones included.
std::unordered_set<WindowObject*>& Live();
// Client and control widgets, to find the window of an input event.
std::unordered_map<const QObject*, WindowObject*>& Widgets();
// Window DCs alive now, with the window each belongs to.
std::unordered_map<DcObject*, WindowObject*>& WindowDcs();
void Register(QWidget* widget, WindowObject* w);

extern WindowObject* g_capture;

inline bool Empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

inline RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

inline RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) {
        return b;
    }
    if (Empty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

inline RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

inline QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline bool IsTopLevel(const WindowObject* w) {
    return w->cls == WindowClass::Dialog && !(w->style & WS_CHILD);
}

inline int StaticType(const WindowObject* w) {
    return static_cast<int>(w->style & SS_TYPEMASK);
}

// widgets.cpp
QWidget* NewFrameWidget(WindowObject* w, QWidget* owner);
QWidget* NewSurfaceWidget(WindowObject* w, QWidget* parent);
QWidget* NewGroupBoxWidget(WindowObject* w, QWidget* parent);
QWidget* NewUpDownWidget(WindowObject* w, QWidget* parent);
// Cuts a destroyed window's widgets loose from it, so that they call nothing back.
void ForgetWidgets(WindowObject* w);
void LayoutFrame(WindowObject* w);
int MenuHeight(const WindowObject* w);

// controls.cpp
QImage IconToQImage(HICON icon);
// Gives a text static its text; a one-line static then shows the whole words that fit.
void SetStaticText(QLabel* label, const QString& text);
void PushProgress(WindowObject* c);
void AddControl(WindowObject* w, const ControlTemplate& ct);
void BuildMenuBar(WindowObject* w, const MenuTemplate& menu);

// dialog_keys.cpp
// An arrow key on a dialog's control: moves the focus to the next (forward) or previous control
// of its WS_GROUP group that can take it, wrapping around, and chooses an automatic radio
// button reached so. False when the control keeps its arrows (edits, list boxes).
bool MoveInGroup(WindowObject* focused, bool forward);

// window_manager.cpp
// The Qt flags of a top-level window of these styles, with or without an owner.
Qt::WindowFlags TopLevelFlags(DWORD style, bool owned);
// Tells the X window manager what Qt's flags cannot: an empty title, and a frame without a
// close box for a caption without a system menu. Runs before the window is mapped and again
// whenever Qt sets its title.
void TellWindowManager(const WindowObject* w);
// Called as a modal window (a modal dialog, a message box, a file or colour dialog) is about
// to show: it gets no minimise or maximise box. Most window managers take that from the
// window's frame hints; openbox, which ignores those for the two boxes, is told that the
// window is a tool window, which it gives neither.
void TellWindowManagerModal(QWidget* window);
// Whether minimising can work: false on an X display without a window manager.
bool CanMinimize();

// painting.cpp
QSize SurfaceSize(const WindowObject* w);
void EnsureSurface(WindowObject* w);

}  // namespace backend::internal
