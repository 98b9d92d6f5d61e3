// The window objects behind HWND and what the backend (platform/qt) offers the rest of the layer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi_internal.h"
#include "platform/resources.h"
#include "platform/wnd.h"

class QWidget;
class QEventLoop;
class QTimer;
class QMenuBar;

enum class WindowClass { Dialog, Button, Edit, Static, ListBox, Progress, UpDown };

struct MenuItem {
    UINT flags;
    UINT id;
    std::string text;
};

// A menu of ours: so far only the system menu, whose items follow the standard ones.
struct MenuObject {
    std::vector<MenuItem> items;
    CMenu wrapper;
};

// Files dropped on a window, as WM_DROPFILES carries them.
struct DropObject {
    std::vector<std::string> paths;
};

struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct WindowObject {
    WindowClass cls = WindowClass::Dialog;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    std::string text;
    WindowObject* parent = nullptr;       // child windows: the parent
    WindowObject* owner = nullptr;        // top-level windows: the owner, if any
    std::vector<WindowObject*> children;  // bottom of the Z order first
    CWnd* wnd = nullptr;                  // the permanent wrapper
    std::unique_ptr<CWnd> tempWrapper;    // handed out by CWnd::FromHandle otherwise

    QWidget* widget = nullptr;  // the whole window (for top-levels the frame with its menu bar)
    QWidget* client = nullptr;  // the widget of the client area (the widget itself for children)
    QMenuBar* menuBar = nullptr;
    int border = 0;  // non-client border width of own-drawn statics, in pixels

    // Own-drawn windows keep their pixels in a surface of the client size.
    bool ownDrawn = false;
    PixelBuffer surface;
    bool dirty = false;
    RECT dirtyRect{0, 0, 0, 0};
    bool painting = false;
    RECT paintRect{0, 0, 0, 0};

    std::vector<CurrentMessage> messages;  // the messages being handled now, innermost last
    int busy = 0;                          // dispatches in progress
    bool dead = false;                     // destroyed; freed once no dispatch is in progress
    int lockout = 0;                       // UpdateData in progress: change notifications held
    bool enabled = true;
    SIZE lastSize{-1, -1};  // the client size last reported with WM_SIZE
    bool minimized = false;
    std::map<UINT_PTR, QTimer*> timers;  // by id; stopped and freed with the window

    // Dialogs.
    const DialogTemplate* tmpl = nullptr;
    SIZE baseUnits{8, 16};
    bool modal = false;
    bool ended = false;
    int result = 0;
    QEventLoop* loop = nullptr;
    std::unique_ptr<MenuObject> sysMenu;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    POINT minTrack{0, 0};

    // Controls.
    bool listProgrammatic = false;
    int listLastSel = -1;
    int progressMin = 0;
    int progressMax = 100;
    int progressPos = 0;
    WindowObject* buddy = nullptr;  // up-down controls
    int upDownMin = 100;
    int upDownMax = 0;
    int upDownPos = 0;
};

// WM_GETTEXTLENGTH, which only the layer itself sends.
inline constexpr UINT kWmGetTextLength = 0x000E;

constexpr WPARAM MakeWParam(UINT low, UINT high) {
    return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

namespace backend {

// Creates the window of a dialog template with its controls, attached to dialog; for a
// WS_CHILD template parent is the parent, otherwise the owner (may be null). No messages yet.
HWND CreateDialogWindow(CDialog* dialog, const DialogTemplate& tmpl, HWND parent);
// Destroys a window and its children (and owned windows), sending WM_DESTROY.
void DestroyWindow(HWND hwnd);
bool IsLive(HWND hwnd);
// Frees a destroyed window object once no dispatch holds it any more.
void Release(HWND hwnd);

// Runs a modal dialog's nested loop until EndDialog (or its destruction); tells the modal hook.
void RunModalLoop(CDialog* dialog, HWND hwnd);
void QuitModalLoop(HWND hwnd);
void SelectAllText(HWND edit);
void AcceptDrops(HWND hwnd, bool accept);
// Timers: WM_TIMER with the id every elapse milliseconds, delivered on the Qt thread.
void SetTimer(HWND hwnd, UINT_PTR id, UINT elapse);
bool KillTimer(HWND hwnd, UINT_PTR id);
void KillTimers(HWND hwnd);

// Delivers a message to the window's wrapper or default procedure.
LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The built-in behaviour of the window's class.
LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends a control notification (WM_COMMAND) to the control's parent, subject to the lockout.
void NotifyParent(HWND control, UINT code);
// Runs the PreTranslateMessage chain; true when a wrapper took the message.
bool PreTranslate(MSG& msg);
// Runs the PreTranslateMessage chain and then dispatches the message.
void RouteMessage(MSG& msg);

// Geometry. Window rectangles of children are in the parent's client coordinates, those of
// top-level windows in screen coordinates.
RECT WindowRect(HWND hwnd);
RECT ClientRect(HWND hwnd);
POINT ClientOrigin(HWND hwnd);  // in screen coordinates
void SetWindowPos(HWND hwnd, bool toTop, int x, int y, int cx, int cy, UINT flags);
bool Show(HWND hwnd, bool show);
bool IsVisible(HWND hwnd);
bool Enable(HWND hwnd, bool enable);
bool IsIconic(HWND hwnd);
void SetFocus(HWND hwnd);
HWND Focus();
void Centre(HWND hwnd, HWND over);
// The screen a window lies on (the primary one for a window not yet placed), null without one;
// and a screen's whole and available areas.
HMONITOR ScreenOf(HWND hwnd);
bool ScreenAreas(HMONITOR screen, RECT& whole, RECT& work);
// Tells the window of its current client size (WM_SIZE) when it changed since the last time.
void CheckSize(HWND hwnd);
void ApplyMinTrackSize(HWND hwnd);

// Painting.
void Invalidate(HWND hwnd, const RECT* rect, bool erase);
void UpdateNow(HWND hwnd);
void RunPaintPass();
void Validate(HWND hwnd);
// Invalidates every shown top-level window with erasing, as a closing modal box uncovers them.
void InvalidateTopLevels();
DcObject* CreateWindowDc(HWND hwnd, bool paint);
void ReleaseWindowDc(DcObject* dc);

// Capture.
void SetCapture(HWND hwnd);
HWND Capture();
void ReleaseCapture();

// The window behind a widget (or one of its inner widgets), or null.
HWND FromWidget(QWidget* widget);
// The nearest top-level dialog of a window (itself for top-levels).
HWND TopLevel(HWND hwnd);

// The system menu shown as a popup at a screen point (the window's top-left when null).
void ShowSystemMenu(HWND hwnd, const POINT* at);
// Up-down controls: one step up or down, as the arrows and arrow keys do it.
void Spin(HWND upDown, bool up);

HICON IconFromResource(UINT id);
// Creates a Qt application when none exists (tests), and the input filter.
void EnsureApplication();
// Loads Qt's own Japanese translations, so that Qt's file, colour and message dialogs speak the
// program's language. Once per application.
void UseJapaneseTranslations();
// Installs the event filter that turns Qt input into messages (once the application exists).
void InstallInput();

}  // namespace backend
