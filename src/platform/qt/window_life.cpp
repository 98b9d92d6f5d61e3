// Creating and destroying windows, the Qt application, and the nested loops of modal dialogs.
#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <algorithm>

#include "platform/qt/backend_internal.h"
#include "platform/qt/fonts.h"

using namespace backend::internal;

void NotifyModalStarted(CDialog& dialog);  // seams.cpp

namespace backend::internal {

// Holds each window object from creation until FreeWindow, so dead windows that are still busy are
// in it too. The set is never deleted, which keeps it usable while static objects are being
// destroyed at exit.
std::unordered_set<WindowObject*>& Live() {
    static auto* live = new std::unordered_set<WindowObject*>;
    return *live;
}

// Client and control widgets, to find the window of an input event.
std::unordered_map<const QObject*, WindowObject*>& Widgets() {
    static auto* widgets = new std::unordered_map<const QObject*, WindowObject*>;
    return *widgets;
}

// Window DCs alive now, with the window each belongs to.
std::unordered_map<DcObject*, WindowObject*>& WindowDcs() {
    static auto* dcs = new std::unordered_map<DcObject*, WindowObject*>;
    return *dcs;
}

void Register(QWidget* widget, WindowObject* w) {
    Widgets()[widget] = w;
}

}  // namespace backend::internal

namespace {

// Searches by value because one window may have several widgets registered. erase returns the next
// iterator, so the walk continues safely past a removed entry.
void Unregister(WindowObject* w) {
    auto& widgets = Widgets();
    for (auto it = widgets.begin(); it != widgets.end();) {
        it = it->second == w ? widgets.erase(it) : std::next(it);
    }
}

void FreeWindow(WindowObject* w) {
    Live().erase(w);
    // A temporary wrapper can outlast the window, so its handle is cleared before the memory goes.
    if (w->tempWrapper) {
        w->tempWrapper->m_hWnd = nullptr;
    }
    delete w;
}

}  // namespace

namespace backend {

bool IsLive(HWND hwnd) {
    // The set is searched before hwnd is dereferenced, so a handle to a freed window gives false
    // without its memory being read.
    return hwnd && Live().count(hwnd) && !hwnd->dead;
}

void Release(HWND hwnd) {
    // Frees a window only once it is dead and no call still holds it through busy. Otherwise
    // nothing happens, and a later Release has to free it.
    if (hwnd && Live().count(hwnd) && hwnd->dead && hwnd->busy <= 0) {
        FreeWindow(hwnd);
    }
}

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Drops the offscreen platform's notes about window features it lacks.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}

}  // namespace

void UseJapaneseTranslations() {
    static QTranslator* translator = nullptr;
    // Runs once per process. A failed load also leaves the pointer set, so it is not tried again.
    if (translator || !qApp) {
        return;
    }
    translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
}

void EnsureApplication() {
    // Sets up the application when a window is created without AfxWinMain having made one.
    if (!qApp) {
        if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) {
            qputenv("QT_XCB_NO_MITSHM", "1");  // see AfxWinMain
        }
        g_previousHandler = qInstallMessageHandler(FilterMessages);
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and not locals.
        static int argc = 1;
        static char name[] = "twinseam";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        UseJapaneseApplicationFont();
        UseJapaneseTranslations();
    }
    InstallInput();
}

HWND CreateDialogWindow(CDialog* dialog, const DialogTemplate& tmpl, HWND parent) {
    EnsureApplication();
    auto* w = new WindowObject;
    Live().insert(w);
    w->cls = WindowClass::Dialog;
    w->style = tmpl.style;
    w->exStyle = tmpl.exStyle;
    w->text = tmpl.caption ? tmpl.caption : "";
    // Only the address is kept, so the template must stay in place for as long as the window uses
    // it.
    w->tmpl = &tmpl;
    w->ownDrawn = true;
    w->wnd = dialog;
    dialog->m_hWnd = w;
    w->baseUnits = DialogBaseUnits(tmpl.fontName, tmpl.pointSize);
    const RECT r = MapDialogRect(w->baseUnits, tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
    const int width = std::max(0, r.right - r.left);
    const int height = std::max(0, r.bottom - r.top);
    const QFont font = TemplateFont(tmpl.fontName, tmpl.pointSize);

    // A child dialog needs a live parent, since parent is dereferenced here without a test. For a
    // top-level dialog the parent is only an owner and may be null.
    if (tmpl.style & WS_CHILD) {
        w->parent = parent;
        parent->children.push_back(w);
        // A child dialog with WS_BORDER has a one-pixel frame around its client area.
        w->border = (tmpl.style & WS_BORDER) ? 1 : 0;
        auto* client = NewSurfaceWidget(w, parent->client);
        client->hide();
        w->widget = w->client = client;
        client->setFont(font);
        // Widget coordinates start outside the parent's border, so its width is added to the
        // position. The child's own border is added on both sides: a client 100 wide with a border
        // of 1 makes a widget 102 wide.
        client->setGeometry(r.left + parent->border, r.top + parent->border, width + 2 * w->border,
                            height + 2 * w->border);
    } else {
        w->owner = IsLive(parent) ? parent : nullptr;
        auto* frame = NewFrameWidget(w, w->owner ? w->owner->widget : nullptr);
        frame->setWindowFlags(TopLevelFlags(tmpl.style, w->owner != nullptr));
        frame->setWindowTitle(FromUtf8(w->text));
        w->widget = frame;
        // The menu bar has to exist before the frame is sized, because its height is added to the
        // client's.
        if (tmpl.menuId) {
            if (const MenuTemplate* menu = FindMenuTemplate(tmpl.menuId)) {
                BuildMenuBar(w, *menu);
            }
        }
        auto* client = NewSurfaceWidget(w, frame);
        client->setFont(font);
        w->client = client;
        const QSize size(width, height + MenuHeight(w));
        if (tmpl.style & WS_THICKFRAME) {
            frame->resize(size);
        } else {
            frame->setFixedSize(size);
        }
        // Qt holds back resize events while a widget is hidden, so the layout is done directly
        // here. The client then has its final size before the controls are added and the surface
        // is made.
        LayoutFrame(w);
        Centre(w, w->owner);
    }
    Register(w->client, w);
    for (const ControlTemplate& ct : tmpl.controls) {
        AddControl(w, ct);
    }
    EnsureSurface(w);
    return w;
}

namespace {

void SendDestroy(WindowObject* w) {
    if (Live().count(w) == 0) {
        return;
    }
    // WM_DESTROY goes to the parent first, then to its children. The count keeps w allocated if a
    // handler leads to Release, and the walk uses a copy because handlers may change the list.
    ++w->busy;
    Deliver(w, WM_DESTROY, 0, 0);
    const std::vector<WindowObject*> children = w->children;
    for (WindowObject* child : children) {
        if (!child->dead) {
            SendDestroy(child);
        }
    }
    --w->busy;
}

// Marks w and all its descendants dead and cuts their ties to timers, loops, wrappers and DCs. It
// sends no WM_DESTROY and frees nothing; the windows are gathered in killed for DestroyWindow to
// finish.
void Kill(WindowObject* w, std::vector<WindowObject*>& killed) {
    if (w->dead) {
        return;
    }
    w->dead = true;
    killed.push_back(w);
    KillTimers(w);
    if (g_capture == w) {
        ReleaseCapture();
    }
    if (w->loop) {
        w->loop->quit();
    }
    if (w->wnd) {
        // The CWnd may be attached to another window by now, and that handle must be left alone.
        if (w->wnd->m_hWnd == w) {
            w->wnd->m_hWnd = nullptr;
        }
        w->wnd = nullptr;
    }
    if (w->tempWrapper) {
        w->tempWrapper->m_hWnd = nullptr;
    }
    Unregister(w);
    ForgetWidgets(w);
    // All window DCs are checked, not just this window's, since another window's DC may also draw
    // into this surface. The surface is part of w and goes with it. owner is a reference, so
    // setting it to null updates the map while the DC itself lives on.
    for (auto& [dc, owner] : WindowDcs()) {
        auto& targets = dc->windowTargets;
        targets.erase(std::remove_if(targets.begin(), targets.end(),
                                     [w](const DcTarget& t) { return t.buffer == &w->surface; }),
                      targets.end());
        if (owner == w) {
            dc->windowClipValid = false;
            owner = nullptr;
        }
    }
    for (WindowObject* child : w->children) {
        Kill(child, killed);
    }
}

}  // namespace

void DestroyWindow(HWND hwnd) {
    if (!IsLive(hwnd)) {
        return;
    }
    // Gathered first, because destroying a window removes it from Live and would upset a loop over
    // that set.
    std::vector<WindowObject*> owned;
    for (WindowObject* o : Live()) {
        if (o->owner == hwnd && !o->dead) {
            owned.push_back(o);
        }
    }
    for (WindowObject* o : owned) {
        DestroyWindow(o);
    }
    // A WM_DESTROY handler of an owned window may have destroyed this one as well.
    if (!IsLive(hwnd)) {
        return;
    }
    ++hwnd->busy;
    if (hwnd->widget) {
        hwnd->widget->hide();
    }
    if (hwnd->parent && !hwnd->parent->dead) {
        // The rectangle is read while the widget still exists, so the parent can repaint the area
        // that is uncovered.
        const RECT r = WindowRect(hwnd);
        Invalidate(hwnd->parent, &r, true);
    }
    SendDestroy(hwnd);
    std::vector<WindowObject*> killed;
    Kill(hwnd, killed);
    if (hwnd->parent) {
        auto& siblings = hwnd->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    }
    if (hwnd->widget) {
        // Deferred because this call may come from one of the widget's own event handlers. Child
        // widgets are deleted along with it, so the pointers in all killed windows are cleared
        // below.
        hwnd->widget->deleteLater();
    }
    for (WindowObject* w : killed) {
        w->widget = nullptr;
        w->client = nullptr;
        w->menuBar = nullptr;
        w->children.clear();
    }
    // The first pass covered only windows owned by hwnd itself. Those owned by its children
    // survive, and must not keep a pointer to a freed owner.
    for (WindowObject* w : killed) {
        for (WindowObject* o : Live()) {
            if (o->owner == w) {
                o->owner = nullptr;
            }
        }
    }
    // Dropped before the Release calls, or hwnd would never be freed by them. Windows still busy
    // further up the call stack stay in Live until their holder releases them.
    --hwnd->busy;
    for (WindowObject* w : killed) {
        Release(w);
    }
}

// The loop lives on this stack frame, and hwnd->loop is cleared after it ends, even if the window
// died meanwhile. The caller must therefore keep hwnd from being freed until this returns.
void RunModalLoop(CDialog* dialog, HWND hwnd) {
    QEventLoop loop;
    hwnd->loop = &loop;
    // The zero timer fires once the loop processes events, so the dialog is reported as started
    // only when it is really running. With the loop as context, the call is dropped if the loop is
    // never entered.
    QTimer::singleShot(0, &loop, [dialog, hwnd] {
        if (IsLive(hwnd) && !hwnd->ended) {
            NotifyModalStarted(*dialog);
        }
    });
    // A quit sent before exec has no effect, so a dialog that ended or died during its setup must
    // skip the loop or it would wait forever.
    if (!hwnd->ended && !hwnd->dead) {
        loop.exec(QEventLoop::DialogExec);
    }
    hwnd->loop = nullptr;
}

void QuitModalLoop(HWND hwnd) {
    if (hwnd->loop) {
        hwnd->loop->quit();
    }
}

}  // namespace backend
