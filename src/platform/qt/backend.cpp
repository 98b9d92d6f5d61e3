// The Qt backend: window objects mapped to widgets, geometry, painting and window DCs.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/app.h"
#include "platform/qt/fonts.h"
#include "platform/qt/window_object.h"

void NotifyModalStarted(CDialog& dialog);  // seams.cpp

namespace {

// Holds window objects until FreeWindow removes them, so dead ones that are still busy are in it
// too. IsLive and Release look a pointer up here before they read through it. The set is not
// destroyed at exit, so late calls still find it.
std::unordered_set<WindowObject*>& Live() {
    static auto* live = new std::unordered_set<WindowObject*>;
    return *live;
}

// Client and control widgets, to find the window of an input event.
std::unordered_map<const QObject*, WindowObject*>& Widgets() {
    // An entry must go before its WindowObject does; Kill sees to that through Unregister.
    static auto* widgets = new std::unordered_map<const QObject*, WindowObject*>;
    return *widgets;
}

// Window DCs alive now, with the window each belongs to.
std::unordered_map<DcObject*, WindowObject*>& WindowDcs() {
    // Kill walks this map to cut DCs off from a dying window and sets the owner to null; the DC
    // itself lives on until its holder gives it up.
    static auto* dcs = new std::unordered_map<DcObject*, WindowObject*>;
    return *dcs;
}

// The window holding the mouse capture, or null. Read it through Capture(), which also checks that
// the window is live.
WindowObject* g_capture = nullptr;
// True from the moment a pass is queued until it starts, so that many invalidations share one
// pass.
bool g_paintScheduled = false;
// True while PaintWindows runs. A pass that a nested event loop starts meanwhile is put off
// instead of painting inside the other.
bool g_inPaintPass = false;

bool Empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Rectangles that do not meet give a result with its edges crossed, so test it with Empty before
// using it.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// The bounding box of both. An empty side is left out, as its coordinates would stretch the
// result: 0,0,0,0 joined with 50,50,60,60 must give the second one alone.
RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) {
        return b;
    }
    if (Empty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The background of dialogs, as a surface pixel.
std::uint32_t BackgroundPixel() {
    const QColor c = QApplication::palette().color(QPalette::Window);
    return PixelFromColor(RGB(c.red(), c.green(), c.blue()));
}

// The offscreen platform (tests) cannot raise windows and says so each time.
bool CanRaise() {
    // The answer is kept from the first call, so that call has to come after the application
    // object exists.
    static const bool offscreen = QGuiApplication::platformName() == QStringLiteral("offscreen");
    return !offscreen;
}

// A top-level dialog has a FrameWidget around a separate client widget; a WS_CHILD dialog uses one
// widget for both. Geometry, enabling and showing differ between the two.
bool IsTopLevel(const WindowObject* w) {
    return w->cls == WindowClass::Dialog && !(w->style & WS_CHILD);
}

int StaticType(const WindowObject* w) {
    return static_cast<int>(w->style & SS_TYPEMASK);
}

// Types 4 to 6 are filled by Erase, while 7 to 9 and 0x12 get a line from PaintBorder. Both sorts
// live in a SurfaceWidget with pixels of its own, where the other statics are plain labels.
bool IsFrameStatic(DWORD style) {
    const DWORD type = style & SS_TYPEMASK;
    return (type >= 4 && type <= 9) || type == 0x12;
}

int ButtonType(const WindowObject* w) {
    return static_cast<int>(w->style & BS_TYPEMASK);
}

// Icon pixels mark transparency with a high byte that is not zero, the reverse of alpha in ARGB32,
// so it is turned round here: 0xFF000000 becomes 0 and 0x00112233 becomes 0xFF112233.
QImage IconToQImage(HICON icon) {
    if (!icon) {
        return {};
    }
    const PixelBuffer& p = icon->pixels;
    QImage image(p.width, p.height, QImage::Format_ARGB32);
    for (int y = 0; y < p.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t v = p.pixels[static_cast<std::size_t>(y * p.width + x)];
            line[x] = (v & 0xFF000000u) ? 0u : (v | 0xFF000000u);
        }
    }
    return image;
}

// Queues one pass for when the event loop next runs. Without an application object nothing is
// queued and the windows just stay marked dirty.
void SchedulePaint() {
    if (g_paintScheduled || !qApp) {
        return;
    }
    g_paintScheduled = true;
    QTimer::singleShot(0, qApp, [] { backend::RunPaintPass(); });
}

void EnsureSurface(WindowObject* w);
void LayoutFrame(WindowObject* w);

// ---- Widgets ------------------------------------------------------------------------------

// The top-level window: an optional menu bar above the client widget.
class FrameWidget : public QWidget {
public:
    explicit FrameWidget(WindowObject* w, QWidget* owner) : QWidget(owner), w_(w) {}
    void Forget() { w_ = nullptr; }

protected:
    // The layout comes first, because CheckSize measures the client widget and sends WM_SIZE with
    // what it finds.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (w_ && !w_->dead) {
            LayoutFrame(w_);
            backend::CheckSize(w_);
        }
    }
    // Qt must not close the window on its own. The request travels as WM_SYSCOMMAND to
    // DefaultProc, then as WM_CLOSE, and ends as an IDCANCEL command the dialog can act on or
    // refuse. A disabled window drops it.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (w_ && !w_->dead && w_->enabled) {
            backend::Deliver(w_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && w_ && !w_->dead) {
            const bool minimized = isMinimized();
            // ClientRect is 0 x 0 while minimized, so going there and coming back both change the
            // size, and CheckSize sends WM_SIZE each way. The other branch serves changes such as
            // maximizing.
            if (minimized != w_->minimized) {
                w_->minimized = minimized;
                backend::CheckSize(w_);
                if (!minimized) {
                    backend::Invalidate(w_, nullptr, true);
                }
            } else {
                backend::CheckSize(w_);
            }
        }
    }
    // The minimum size is reckoned from the margins of the window frame, so it is worked out again
    // once the window is shown.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (w_ && !w_->dead) {
            backend::ApplyMinTrackSize(w_);
        }
    }

private:
    WindowObject* w_;
};

// A window whose pixels live in its surface: dialog backgrounds and static frames.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(WindowObject* w, QWidget* parent) : QWidget(parent), w_(w) {
        // paintEvent covers its area itself, so Qt need not clear the background first. Mouse
        // tracking brings move events even with no button held.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }
    void Forget() { w_ = nullptr; }

protected:
    // Only copies finished pixels to the screen and sends no WM_PAINT; the drawing was done
    // earlier by the paint pass or through a DC. Once forgotten, the widget shows the plain
    // background until Qt deletes it.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (!w_ || w_->dead) {
            painter.fillRect(event->rect(), palette().color(QPalette::Window));
            return;
        }
        // Brings the surface to the widget's present size, as the copy below reaches no further
        // than the surface does.
        EnsureSurface(w_);
        const PixelBuffer& s = w_->surface;
        const int b = w_->border;
        // Widget coordinates start outside the border and surface coordinates inside it: with b =
        // 1, widget pixel (1, 1) shows surface pixel (0, 0).
        const QRect area = event->rect() & QRect(b, b, s.width, s.height);
        if (!area.isEmpty()) {
            QImage image(area.size(), QImage::Format_RGB32);
            for (int y = 0; y < area.height(); ++y) {
                const std::uint32_t* src = &s.pixels[static_cast<std::size_t>(
                    (area.y() - b + y) * s.width + area.x() - b)];
                auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
                for (int x = 0; x < area.width(); ++x) {
                    // Surface pixels keep a zero high byte, while Format_RGB32 expects 0xFF there.
                    dst[x] = src[x] | 0xFF000000u;
                }
            }
            painter.drawImage(area.topLeft(), image);
        }
        if (b > 0) {
            PaintBorder(painter);
        }
    }
    // The paint pass skips windows that are not visible, so a window that appears has to be
    // painted in full.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (w_ && !w_->dead) {
            backend::Invalidate(w_, nullptr, true);
        }
    }

private:
    // The non-client edges of a static: a black border outside, a sunken edge inside.
    void PaintBorder(QPainter& painter) {
        // Each line drawn takes one pixel and shrinks r for the next. CreateStatic counts the same
        // lines into border, so a change here needs the matching change there, or the edge and the
        // surface would overlap.
        QRect r = rect();
        if (w_->style & WS_BORDER) {
            painter.setPen(Qt::black);
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            r.adjust(1, 1, -1, -1);
        }
        if (w_->cls != WindowClass::Static) {
            return;
        }
        if (w_->style & SS_SUNKEN) {
            painter.setPen(QColor(128, 128, 128));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(Qt::white);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
            r.adjust(1, 1, -1, -1);
        }
        const int type = static_cast<int>(w_->style & SS_TYPEMASK);
        if ((type >= 7 && type <= 9) || type == 0x12) {
            const QColor frame = type == 7   ? QColor(0, 0, 0)
                                 : type == 9 ? QColor(255, 255, 255)
                                             : QColor(128, 128, 128);
            painter.setPen(frame);
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

    WindowObject* w_;
};

// A group box: an etched frame with an optional title.
class GroupBoxWidget : public QWidget {
public:
    GroupBoxWidget(WindowObject* w, QWidget* parent) : QWidget(parent), w_(w) {
        // The box may lie over other controls, so mouse events pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void Forget() { w_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QString title = w_ ? FromUtf8(w_->text) : QString();
        const QFontMetrics metrics(font());
        // The upper edge runs through the middle of the title: a font 14 pixels high puts it at y
        // = 7. The -2 leaves room for the white copy drawn one pixel to the right and down, which
        // makes the line look etched.
        const int top = metrics.height() / 2;
        const QRect frame = rect().adjusted(0, top, -2, -2);
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(frame);
        painter.setPen(Qt::white);
        painter.drawRect(frame.translated(1, 1));
        if (!title.isEmpty()) {
            const int x = 8;
            const int width = metrics.horizontalAdvance(title) + 4;
            // The fill cuts a gap into the frame for the title, so it has to come after the frame
            // and before the text.
            painter.fillRect(QRect(x - 2, 0, width, metrics.height()),
                             palette().color(QPalette::Window));
            painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText));
            painter.drawText(QRect(x, 0, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             title);
        }
    }

private:
    WindowObject* w_;
};

// An up-down control: an up arrow above a down arrow.
class UpDownWidget : public QWidget {
public:
    UpDownWidget(WindowObject* w, QWidget* parent) : QWidget(parent), w_(w) {
        repeat_.setInterval(100);
        // A press sets the interval to 400 ms and each tick then sets it to 80, so a held arrow
        // waits once and repeats quickly after that.
        QObject::connect(&repeat_, &QTimer::timeout, this, [this] {
            repeat_.setInterval(80);
            if (w_ && !w_->dead) {
                backend::Spin(w_, up_);
            }
        });
    }
    void Forget() { w_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int half = height() / 2;
        const QRect parts[2] = {QRect(0, 0, width(), half),
                                QRect(0, half, width(), height() - half)};
        for (int i = 0; i < 2; ++i) {
            QStyleOptionButton button;
            button.initFrom(this);
            button.rect = parts[i];
            button.state |=
                (pressed_ && (up_ == (i == 0))) ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = parts[i].adjusted(1, 1, -1, -1);
            style()->drawPrimitive(
                i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow,
                &painter, this);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !w_ || w_->dead) {
            return;
        }
        // The half is chosen at the press and kept while the button is held, even if the pointer
        // moves onto the other arrow.
        up_ = event->position().y() < height() / 2.0;
        pressed_ = true;
        update();
        repeat_.setInterval(400);
        repeat_.start();
        // The first step comes at once, without waiting for the timer. Spin runs the parent's
        // handler, which may destroy this control and clear w_, so code added after it must test
        // w_ again.
        backend::Spin(w_, up_);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        pressed_ = false;
        repeat_.stop();
        update();
    }

private:
    WindowObject* w_;
    QTimer repeat_;
    bool up_ = true;
    bool pressed_ = false;
};

void Register(QWidget* widget, WindowObject* w) {
    Widgets()[widget] = w;
}

// Searches by window rather than by widget, and takes the iterator that erase returns so the walk
// stays valid.
void Unregister(WindowObject* w) {
    auto& widgets = Widgets();
    for (auto it = widgets.begin(); it != widgets.end();) {
        it = it->second == w ? widgets.erase(it) : std::next(it);
    }
}

// The widgets of a frame window laid out: the menu bar on top, the client below it.
void LayoutFrame(WindowObject* w) {
    // A child window is its own client and has no frame to divide.
    if (!w->widget || w->widget == w->client) {
        return;
    }
    const int menuHeight = w->menuBar ? w->menuBar->sizeHint().height() : 0;
    const QSize size = w->widget->size();
    if (w->menuBar) {
        w->menuBar->setGeometry(0, 0, size.width(), menuHeight);
    }
    w->client->setGeometry(0, menuHeight, size.width(), std::max(0, size.height() - menuHeight));
}

int MenuHeight(const WindowObject* w) {
    return w->menuBar ? w->menuBar->sizeHint().height() : 0;
}

// The size of a window's surface: its client widget less the non-client border.
QSize SurfaceSize(const WindowObject* w) {
    // The border lies on both sides: a widget 100 wide with a border of 1 has a surface 98 wide. A
    // widget smaller than its border gets an empty surface, not a negative size.
    const QSize size = w->client->size();
    return QSize(std::max(0, size.width() - 2 * w->border),
                 std::max(0, size.height() - 2 * w->border));
}

void FillSurface(PixelBuffer& s, const RECT& rect, std::uint32_t pixel) {
    const RECT r = Intersect(rect, RECT{0, 0, s.width, s.height});
    if (Empty(r)) {
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* line = s.pixels.data() + static_cast<std::size_t>(y) * s.width;
        std::fill(line + r.left, line + r.right, pixel);
    }
}

// The background of a dialog erased through the own-drawn descendants it does not clip.
void EraseThrough(WindowObject* top, WindowObject* w, const RECT& rect, std::uint32_t pixel) {
    // rect stays in top's client coordinates through the whole recursion and is moved by the
    // difference of the two global origins. With top at x = 100 and a child at x = 130, columns
    // 40..60 become the child's 10..30.
    const POINT topOrigin = backend::ClientOrigin(top);
    for (WindowObject* child : w->children) {
        if (child->dead || !child->widget || child->widget->isHidden()) {
            continue;
        }
        if (child->ownDrawn && child->cls == WindowClass::Static) {
            EnsureSurface(child);
            const POINT o = backend::ClientOrigin(child);
            FillSurface(child->surface, Offset(rect, topOrigin.x - o.x, topOrigin.y - o.y), pixel);
        }
        // A child dialog erases its own background, so the walk does not go into it.
        if (child->cls != WindowClass::Dialog) {
            EraseThrough(top, child, rect, pixel);
        }
    }
}

// Paints the built-in look of an own-drawn window into part of its surface. A dialog paints
// its background, also under the static frames it does not clip; a frame static leaves its
// inside as it is (its frame lies around the surface), so the parent's painting shows through.
void Erase(WindowObject* w, const RECT& rect) {
    PixelBuffer& s = w->surface;
    const RECT r = Intersect(rect, RECT{0, 0, s.width, s.height});
    if (Empty(r)) {
        return;
    }
    if (w->cls == WindowClass::Dialog) {
        const std::uint32_t background = BackgroundPixel();
        FillSurface(s, r, background);
        if (!(w->style & WS_CLIPCHILDREN)) {
            EraseThrough(w, w, r, background);
        }
        return;
    }
    switch (StaticType(w)) {
        case 4:
            FillSurface(s, r, 0x000000);
            break;
        case 5:
            FillSurface(s, r, 0x808080);
            break;
        case 6:
            FillSurface(s, r, 0xFFFFFF);
            break;
        default:
            break;
    }
}

// Makes the surface fit the client widget. On a change of size the old pixels are dropped and the
// built-in look is painted anew; at an equal size it returns at once, so it can be called before
// each use of the pixels. The PixelBuffer object stays where it is, so DC targets keep a good
// pointer, and ClipOf cuts their older clip to the new bounds.
void EnsureSurface(WindowObject* w) {
    if (!w->ownDrawn || !w->client) {
        return;
    }
    const QSize size = SurfaceSize(w);
    if (size.width() == w->surface.width && size.height() == w->surface.height) {
        return;
    }
    w->surface.width = size.width();
    w->surface.height = size.height();
    w->surface.pixels.assign(static_cast<std::size_t>(size.width()) * size.height(),
                             BackgroundPixel());
    // Erase cuts to the surface's width and height, so these have to be set by now.
    Erase(w, RECT{0, 0, size.width(), size.height()});
    // Erasing gives only the built-in look; the dirty mark brings WM_PAINT, in which the window
    // draws its own content again.
    w->dirty = true;
    w->dirtyRect = RECT{0, 0, size.width(), size.height()};
    SchedulePaint();
}

// A dirtyRect left from earlier counts only while the flag is set, so clearing the flag is enough
// to validate a window.
void MarkDirty(WindowObject* w, const RECT& r) {
    w->dirtyRect = w->dirty ? Union(w->dirtyRect, r) : r;
    w->dirty = true;
}

// Shows part of a surface at once.
void Present(WindowObject* w, const RECT& changed) {
    if (w->dead || !w->client || !w->client->isVisible()) {
        return;
    }
    // repaint, unlike update, paints before it returns, so what a DC draws is seen even while no
    // events are handled. Adding the border turns surface coordinates into widget coordinates.
    w->client->repaint(QRect(changed.left + w->border, changed.top + w->border,
                             changed.right - changed.left, changed.bottom - changed.top));
}

// The part of a window's client area that is not cut away by its ancestors, in its own client
// coordinates; empty when it cannot be seen.
RECT VisibleClientRect(WindowObject* w) {
    if (!w->client || !w->client->isVisible() || backend::IsIconic(backend::TopLevel(w))) {
        return RECT{0, 0, 0, 0};
    }
    // Windows are compared in global coordinates and the result is moved back at the end. A child
    // 50 wide at x = 90 in a parent 100 wide is visible in columns 0..10 of its own client.
    // Siblings lying on top are not taken off.
    const POINT origin = backend::ClientOrigin(w);
    RECT visible = Offset(backend::ClientRect(w), origin.x, origin.y);
    for (WindowObject* a = w->parent; a; a = a->parent) {
        const POINT o = backend::ClientOrigin(a);
        visible = Intersect(visible, Offset(backend::ClientRect(a), o.x, o.y));
    }
    if (Empty(visible)) {
        return RECT{0, 0, 0, 0};
    }
    return Offset(visible, -origin.x, -origin.y);
}

// The targets of the own-drawn descendants a DC of `top` draws over.
void AddDescendantTargets(DcObject* dc, WindowObject* top, WindowObject* w, const RECT& clip) {
    const POINT topOrigin = backend::ClientOrigin(top);
    for (WindowObject* child : w->children) {
        if (child->dead || !child->widget || child->widget->isHidden()) {
            continue;
        }
        if (child->ownDrawn) {
            EnsureSurface(child);
            const POINT o = backend::ClientOrigin(child);
            const int dx = o.x - topOrigin.x;
            const int dy = o.y - topOrigin.y;
            DcTarget target;
            target.buffer = &child->surface;
            // The DC speaks in top's coordinates, so the origin on the child's surface is
            // negative: a child at (30, 10) gets (-30, -10), and the DC's pixel (35, 12) falls on
            // the child's pixel (5, 2).
            target.origin = POINT{-dx, -dy};
            target.clip = Intersect(Offset(clip, -dx, -dy),
                                    RECT{0, 0, child->surface.width, child->surface.height});
            // The raw pointer holds because Kill removes the targets that draw on a dying window's
            // surface.
            target.flush = [child](const RECT& changed) { Present(child, changed); };
            if (!Empty(target.clip)) {
                dc->windowTargets.push_back(target);
            }
        }
        // Unlike EraseThrough, this walk goes into child dialogs too.
        AddDescendantTargets(dc, top, child, clip);
    }
}

// Puts a parent before its children, so that children paint over what the parent drew across their
// surfaces. A dead window is left out together with what lies below it.
void Collect(WindowObject* w, std::vector<WindowObject*>& out) {
    if (w->dead) {
        return;
    }
    out.push_back(w);
    for (WindowObject* child : w->children) {
        Collect(child, out);
    }
}

// Erases, then paints (WM_PAINT), the dirty visible windows of a list in parent-first order.
void PaintWindows(const std::vector<WindowObject*>& order) {
    // Erasing is finished for the whole list before the first WM_PAINT goes out. If a child were
    // erased after its parent's handler ran, what the parent had drawn across the child's surface
    // would be lost.
    std::vector<WindowObject*> dirty;
    for (WindowObject* w : order) {
        if (!w->dead && w->dirty && w->client && w->client->isVisible()) {
            EnsureSurface(w);
            if (w->ownDrawn) {
                Erase(w, w->dirtyRect);
            }
            dirty.push_back(w);
            // Keeps the object in memory while handlers run, so that a window destroyed by one of
            // them is found dead below rather than freed.
            ++w->busy;
        }
    }
    for (WindowObject* w : dirty) {
        // Asked again, because the handler of an earlier window may have destroyed or validated
        // this one.
        if (!w->dead && w->dirty) {
            w->painting = true;
            // The area moves to paintRect, where CreateWindowDc finds it, and the flag is cleared
            // before the message. An Invalidate during the handler then marks the window afresh
            // for another pass.
            w->paintRect = w->dirtyRect;
            w->dirty = false;
            backend::Deliver(w, WM_PAINT, 0, 0);
            w->painting = false;
            if (!w->dead && w->client) {
                // Erasing changed the surface without showing it, so the area is sent to the
                // screen even if the handler drew nothing.
                const RECT r = w->paintRect;
                w->client->update(QRect(r.left + w->border, r.top + w->border, r.right - r.left,
                                        r.bottom - r.top));
            }
        }
    }
    // The counts fall only after the last use of the list; Release then frees the windows that
    // died on the way.
    for (WindowObject* w : dirty) {
        --w->busy;
        backend::Release(w);
    }
}

// The pointer leaves Live before the object goes, so later checks on it fail. A temporary wrapper
// loses its handle for the same reason.
void FreeWindow(WindowObject* w) {
    Live().erase(w);
    if (w->tempWrapper) {
        w->tempWrapper->m_hWnd = nullptr;
    }
    delete w;
}

// ---- Controls -----------------------------------------------------------------------------

void ClickAutoRadio(WindowObject* c) {
    WindowObject* parent = c->parent;
    auto& siblings = parent->children;
    const auto it = std::find(siblings.begin(), siblings.end(), c);
    if (it == siblings.end()) {
        return;
    }
    std::size_t first = static_cast<std::size_t>(it - siblings.begin());
    // A group starts at the nearest WS_GROUP control at or before c, or at the first child, and
    // ends before the next one with that style. With the style on children 0 and 4, a click on
    // child 2 clears the other auto radio buttons among 0 to 3.
    while (first > 0 && !(siblings[first]->style & WS_GROUP)) {
        --first;
    }
    for (std::size_t i = first; i < siblings.size(); ++i) {
        WindowObject* s = siblings[i];
        if (i > first && (s->style & WS_GROUP)) {
            break;
        }
        if (s != c && s->cls == WindowClass::Button && ButtonType(s) == BS_AUTORADIOBUTTON) {
            auto* radio = static_cast<QAbstractButton*>(s->widget);
            const QSignalBlocker block(radio);
            radio->setChecked(false);
        }
    }
    // With autoExclusive off, a click in Qt toggles the button, so a second click on the chosen
    // one would clear it. It is checked again here.
    auto* radio = static_cast<QAbstractButton*>(c->widget);
    const QSignalBlocker block(radio);
    radio->setChecked(true);
}

QWidget* CreateButton(WindowObject* c, QWidget* parent) {
    const int type = ButtonType(c);
    const QString text = FromUtf8(c->text);
    if (type == BS_GROUPBOX) {
        // A group box is no QAbstractButton and reports no clicks, which is why SetText and the
        // check messages test the widget's type with qobject_cast.
        return new GroupBoxWidget(c, parent);
    }
    QAbstractButton* button = nullptr;
    if (type == 2 || type == BS_AUTOCHECKBOX || type == 5 || type == 6) {
        button = new QCheckBox(text, parent);
        button->setAutoFillBackground(true);
    } else if (type == 4 || type == BS_AUTORADIOBUTTON) {
        auto* radio = new QRadioButton(text, parent);
        // Qt would treat the radio buttons of one parent as a single group; ClickAutoRadio divides
        // them by WS_GROUP instead.
        radio->setAutoExclusive(false);
        radio->setAutoFillBackground(true);
        button = radio;
    } else {
        auto* push = new QPushButton(parent);
        push->setAutoDefault(false);
        push->setDefault(type == BS_DEFPUSHBUTTON);
        if (c->style & BS_MULTILINE) {
            // A QPushButton does not wrap its text, so a label laid over it shows the lines.
            // Clicks pass through the label, and SetText finds it by its object name.
            auto* label = new QLabel(text, push);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setObjectName(QStringLiteral("twinseam_multiline"));
            auto* layout = new QHBoxLayout(push);
            layout->setContentsMargins(3, 3, 3, 3);
            layout->addWidget(label);
        } else {
            push->setText(text);
        }
        button = push;
    }
    // Without WS_TABSTOP the button still takes the focus on a click but is left out of the Tab
    // order.
    button->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    QObject::connect(button, &QAbstractButton::clicked, button, [c] {
        if (c->dead) {
            return;
        }
        // The handler may destroy the button; busy keeps c in memory until the last line. The
        // radio group is settled first, so that the parent already reads the new checks in its
        // handler.
        ++c->busy;
        if (ButtonType(c) == BS_AUTORADIOBUTTON) {
            ClickAutoRadio(c);
        }
        backend::NotifyParent(c, BN_CLICKED);
        --c->busy;
        backend::Release(c);
    });
    return button;
}

QWidget* CreateEdit(WindowObject* c, QWidget* parent) {
    auto* edit = new QLineEdit(FromUtf8(c->text), parent);
    edit->setReadOnly(c->style & ES_READONLY);
    edit->setAlignment(((c->style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    edit->setFrame((c->style & WS_BORDER) || (c->exStyle & WS_EX_CLIENTEDGE));
    edit->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    // textEdited comes from the user's editing and not from setText, which is why SetText sends
    // the same two notifications itself. The first of them may destroy the control, so dead is
    // tested before the second.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [c] {
        if (c->dead) {
            return;
        }
        ++c->busy;
        backend::NotifyParent(c, EN_UPDATE);
        if (!c->dead) {
            backend::NotifyParent(c, EN_CHANGE);
        }
        --c->busy;
        backend::Release(c);
    });
    return edit;
}

// Takes the first run of digits in the text, so "#130" gives 130. A text without digits gives 128.
int IconIdOf(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] < '0' || text[i] > '9')) {
        ++i;
    }
    return i < text.size() ? std::atoi(text.c_str() + i) : 128;
}

QWidget* CreateStatic(WindowObject* c, QWidget* parent) {
    const int type = StaticType(c);
    QWidget* widget = nullptr;
    if (type == SS_ICON) {
        auto* label = new QLabel(parent);
        label->setPixmap(QPixmap::fromImage(
            IconToQImage(backend::IconFromResource(static_cast<UINT>(IconIdOf(c->text))))));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
    } else if (IsFrameStatic(c->style)) {
        c->ownDrawn = true;
        const bool frame = (type >= 7 && type <= 9) || type == 0x12;
        // One pixel for each line PaintBorder draws: a type 7 static with WS_BORDER and SS_SUNKEN
        // has a border of 3.
        c->border =
            ((c->style & WS_BORDER) ? 1 : 0) + ((c->style & SS_SUNKEN) ? 1 : 0) + (frame ? 1 : 0);
        widget = new SurfaceWidget(c, parent);
    } else {
        auto* label = new QLabel(FromUtf8(c->text), parent);
        label->setTextFormat(Qt::PlainText);
        // These types wrap for now; AddControl turns wrapping off again if the control is less
        // than two lines high.
        label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
        Qt::Alignment align = Qt::AlignLeft;
        if (type == SS_CENTER) {
            align = Qt::AlignHCenter;
        } else if (type == SS_RIGHT) {
            align = Qt::AlignRight;
        }
        label->setAlignment(align | Qt::AlignTop);
        widget = label;
    }
    // Without SS_NOTIFY the static lets clicks through to the window behind it.
    if (!(c->style & SS_NOTIFY)) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return widget;
}

QWidget* CreateListBox(WindowObject* c, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShape((c->style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    list->setFrameShadow(QFrame::Plain);
    list->setFocusPolicy((c->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [c, list] {
        // ListMessage raises listProgrammatic around its own changes, and listLastSel filters out
        // repeats of the same row. What is left is a selection the user moved, with -1 for none,
        // and only that is reported.
        if (c->dead || c->listProgrammatic) {
            return;
        }
        const auto selected = list->selectedItems();
        const int row = selected.isEmpty() ? -1 : list->row(selected.front());
        if (row == c->listLastSel) {
            return;
        }
        c->listLastSel = row;
        if (c->style & LBS_NOTIFY) {
            ++c->busy;
            backend::NotifyParent(c, LBN_SELCHANGE);
            --c->busy;
            backend::Release(c);
        }
    });
    return list;
}

void PushProgress(WindowObject* c) {
    auto* bar = static_cast<QProgressBar*>(c->widget);
    // An empty or reversed range is shown as an empty bar. Passing it on could give Qt the range 0
    // to 0, which it draws as a moving busy indicator.
    if (c->progressMax > c->progressMin) {
        bar->setRange(c->progressMin, c->progressMax);
        bar->setValue(c->progressPos);
    } else {
        bar->setRange(0, 1);
        bar->setValue(0);
    }
}

QWidget* CreateControl(WindowObject* c, QWidget* parent) {
    switch (c->cls) {
        case WindowClass::Button:
            return CreateButton(c, parent);
        case WindowClass::Edit:
            return CreateEdit(c, parent);
        case WindowClass::Static:
            return CreateStatic(c, parent);
        case WindowClass::ListBox:
            return CreateListBox(c, parent);
        case WindowClass::Progress: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
        case WindowClass::UpDown:
            return new UpDownWidget(c, parent);
        case WindowClass::Dialog:
            break;
    }
    // A plain widget as a fallback; ClassOf does not yield a class that ends up here.
    return new QWidget(parent);
}

WindowClass ClassOf(ControlClass cls) {
    switch (cls) {
        case ControlClass::Button:
            return WindowClass::Button;
        case ControlClass::Edit:
            return WindowClass::Edit;
        case ControlClass::Static:
            return WindowClass::Static;
        case ControlClass::ListBox:
            return WindowClass::ListBox;
        case ControlClass::Progress:
            return WindowClass::Progress;
        case ControlClass::UpDown:
            return WindowClass::UpDown;
    }
    return WindowClass::Static;
}

void AddControl(WindowObject* w, const ControlTemplate& ct) {
    auto* c = new WindowObject;
    Live().insert(c);
    c->cls = ClassOf(ct.cls);
    // WS_VISIBLE is added whatever the template says, so a control starts out shown and has to be
    // hidden through Show.
    c->style = ct.style | WS_CHILD | WS_VISIBLE;
    c->exStyle = ct.exStyle;
    c->id = ct.id;
    c->text = ct.text ? ct.text : "";
    c->parent = w;
    c->baseUnits = w->baseUnits;
    c->enabled = !(c->style & WS_DISABLED);
    // Positions are in the parent's client area, which lies inside its border.
    RECT r = MapDialogRect(w->baseUnits, ct.x, ct.y, ct.cx, ct.cy);
    r = RECT{r.left + w->border, r.top + w->border, r.right + w->border, r.bottom + w->border};
    if (c->cls == WindowClass::UpDown && (c->style & UDS_AUTOBUDDY) && !w->children.empty()) {
        // The buddy is simply the control added just before, so the order in the template matters.
        c->buddy = w->children.back();
        if (c->style & UDS_ALIGNRIGHT) {
            // The buddy gives up its right end to the arrows, which sit inside its old rectangle.
            const QRect b = c->buddy->widget->geometry();
            // A buddy at x = 100 and 60 wide, with arrows 12 wide, keeps a width of 48, and the
            // arrows take 148 to 160. Only the width comes from the template rectangle, at most
            // the buddy's own; position and height are the buddy's.
            const int width = std::min(r.right - r.left, b.width());
            r = RECT{b.x() + b.width() - width, b.y(), b.x() + b.width(), b.y() + b.height()};
            c->buddy->widget->setGeometry(b.x(), b.y(), b.width() - width, b.height());
        }
    }
    QWidget* widget = CreateControl(c, w->client);
    c->widget = widget;
    c->client = widget;
    widget->setGeometry(r.left, r.top, std::max(0, r.right - r.left),
                        std::max(0, r.bottom - r.top));
    widget->setEnabled(c->enabled);
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
        // A one-line static shows what fits rather than wrapping the rest out of sight.
        const int line = QFontMetrics(w->client->font()).height();
        label->setWordWrap(widget->height() >= 2 * line);
    }
    if (c->exStyle & WS_EX_ACCEPTFILES) {
        widget->setAcceptDrops(true);
    }
    Register(widget, c);
    // The order of this list carries meaning: radio groups, buddies and painting follow it.
    // SetWindowPos moves a raised child to its end.
    w->children.push_back(c);
}

void BuildMenuBar(WindowObject* w, const MenuTemplate& menu) {
    w->menuBar = new QMenuBar(w->widget);
    // A native menu bar could lie outside the window, but LayoutFrame sets aside room for it
    // inside.
    w->menuBar->setNativeMenuBar(false);
    // A std::function with a name, because it calls itself for nested popups. It captures by
    // reference and must not be kept after this function returns.
    std::function<void(QMenu*, const std::vector<MenuItemTemplate>&)> fill =
        [&](QMenu* target, const std::vector<MenuItemTemplate>& items) {
            for (const MenuItemTemplate& item : items) {
                // An item without text is a separator, so this test comes before the text is used.
                if (!item.text) {
                    target->addSeparator();
                } else if (!item.popup.empty()) {
                    fill(target->addMenu(QString::fromUtf8(item.text)), item.popup);
                } else {
                    const UINT id = item.id;
                    QAction* action = target->addAction(QString::fromUtf8(item.text));
                    QObject::connect(action, &QAction::triggered, w->menuBar, [w, id] {
                        if (!w->dead && w->enabled) {
                            // The high word is 0, which DefaultProc requires before it accepts
                            // ID_APP_EXIT. A disabled window ignores its menu, as Enable does not
                            // disable the top-level widget.
                            backend::Deliver(w, WM_COMMAND, MakeWParam(id, 0), 0);
                        }
                    });
                }
            }
        };
    for (const MenuItemTemplate& popup : menu.items) {
        QMenu* m = w->menuBar->addMenu(QString::fromUtf8(popup.text ? popup.text : ""));
        fill(m, popup.popup);
    }
}

}  // namespace

// ---- Window life ----------------------------------------------------------------------------

namespace backend {

// Looks the pointer up before reading through it, so a handle whose window was freed gives false.
bool IsLive(HWND hwnd) {
    return hwnd && Live().count(hwnd) && !hwnd->dead;
}

// Frees a dead window once nobody works on it. Code that raises busy lowers it again and then
// calls this, so the last one out does the freeing. For a live or busy window, and for one already
// freed, it does nothing.
void Release(HWND hwnd) {
    if (hwnd && Live().count(hwnd) && hwnd->dead && hwnd->busy <= 0) {
        FreeWindow(hwnd);
    }
}

namespace {

// The handler that was in place before ours; messages that are not dropped go on to it.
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

void EnsureApplication() {
    if (!qApp) {
        // A value the user has set is respected. This and the message filter must both be in place
        // before the QApplication loads its platform plugin.
        if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) {
            qputenv("QT_XCB_NO_MITSHM", "1");  // see AfxWinMain
        }
        g_previousHandler = qInstallMessageHandler(FilterMessages);
        // Static, because QApplication holds on to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "twinseam";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        UseJapaneseApplicationFont();
    }
    InstallInput();
}

// Builds the window object, then its widgets, then its controls in template order, and leaves the
// window hidden. A WS_CHILD template needs a live parent, as its widget is created inside the
// parent's client; for other templates the parent is only the owner and may be null.
HWND CreateDialogWindow(CDialog* dialog, const DialogTemplate& tmpl, HWND parent) {
    EnsureApplication();
    auto* w = new WindowObject;
    Live().insert(w);
    w->cls = WindowClass::Dialog;
    w->style = tmpl.style;
    w->exStyle = tmpl.exStyle;
    w->text = tmpl.caption ? tmpl.caption : "";
    // Only the address is kept, so the template has to outlive the window.
    w->tmpl = &tmpl;
    w->ownDrawn = true;
    w->wnd = dialog;
    dialog->m_hWnd = w;
    w->baseUnits = DialogBaseUnits(tmpl.fontName, tmpl.pointSize);
    const RECT r = MapDialogRect(w->baseUnits, tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
    const int width = std::max(0, r.right - r.left);
    const int height = std::max(0, r.bottom - r.top);
    const QFont font = TemplateFont(tmpl.fontName, tmpl.pointSize);

    if (tmpl.style & WS_CHILD) {
        w->parent = parent;
        parent->children.push_back(w);
        // A child dialog with WS_BORDER has a one-pixel frame around its client area.
        w->border = (tmpl.style & WS_BORDER) ? 1 : 0;
        auto* client = new SurfaceWidget(w, parent->client);
        // A child hidden explicitly stays hidden when its parent is shown, so a child dialog
        // appears only through Show.
        client->hide();
        w->widget = w->client = client;
        client->setFont(font);
        // The template gives the size of the client area, and the border goes around it: 200 x 100
        // with a border of 1 makes a widget of 202 x 102.
        client->setGeometry(r.left + parent->border, r.top + parent->border, width + 2 * w->border,
                            height + 2 * w->border);
    } else {
        // An owner is not a parent: DestroyWindow takes the owned window along, but TopLevel does
        // not climb to the owner, and coordinates stay those of the screen.
        w->owner = IsLive(parent) ? parent : nullptr;
        auto* frame = new FrameWidget(w, w->owner ? w->owner->widget : nullptr);
        Qt::WindowFlags flags =
            ((tmpl.style & WS_THICKFRAME) ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint;
        // CustomizeWindowHint switches off Qt's default title bar, so each part is asked for by
        // its style bit. The minimize and maximize buttons need WS_SYSMENU as well.
        if (tmpl.style & WS_CAPTION) {
            flags |= Qt::WindowTitleHint;
        }
        if (tmpl.style & WS_SYSMENU) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (tmpl.style & WS_MINIMIZEBOX) {
                flags |= Qt::WindowMinimizeButtonHint;
            }
            if (tmpl.style & WS_MAXIMIZEBOX) {
                flags |= Qt::WindowMaximizeButtonHint;
            }
        }
        frame->setWindowFlags(flags);
        frame->setWindowTitle(FromUtf8(w->text));
        // Set before BuildMenuBar, which makes the bar a child of this widget. In the same way
        // client has to be set before LayoutFrame places it.
        w->widget = frame;
        if (tmpl.menuId) {
            if (const MenuTemplate* menu = FindMenuTemplate(tmpl.menuId)) {
                BuildMenuBar(w, *menu);
            }
        }
        auto* client = new SurfaceWidget(w, frame);
        client->setFont(font);
        w->client = client;
        // The template size covers the client alone, so the menu bar's height comes on top.
        // Without WS_THICKFRAME the size is then fixed, and the user cannot drag it.
        const QSize size(width, height + MenuHeight(w));
        if (tmpl.style & WS_THICKFRAME) {
            frame->resize(size);
        } else {
            frame->setFixedSize(size);
        }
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

// Sends WM_DESTROY to a window before its children, while they still exist, so a dialog's handler
// can read its controls one last time. It walks a copy of the list, as a handler may change the
// original.
void SendDestroy(WindowObject* w) {
    if (Live().count(w) == 0) {
        return;
    }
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

// Marks a window and its descendants dead and cuts what still leads to them: capture, modal loop,
// wrappers, widget map, the widgets' back pointers and DC targets. It frees nothing; DestroyWindow
// releases the collected objects once the whole tree is marked.
void Kill(WindowObject* w, std::vector<WindowObject*>& killed) {
    if (w->dead) {
        return;
    }
    // Set first, so that IsLive is already false for whatever the steps below set off. It also
    // makes a second Kill return at once.
    w->dead = true;
    killed.push_back(w);
    // ReleaseCapture asks whether the object is in Live, not whether it is dead, so it can still
    // let go of the mouse here.
    if (g_capture == w) {
        ReleaseCapture();
    }
    if (w->loop) {
        w->loop->quit();
    }
    if (w->wnd) {
        // The handle is cleared only if it still names this window, as the dialog object may hold
        // another one by now.
        if (w->wnd->m_hWnd == w) {
            w->wnd->m_hWnd = nullptr;
        }
        w->wnd = nullptr;
    }
    if (w->tempWrapper) {
        w->tempWrapper->m_hWnd = nullptr;
    }
    Unregister(w);
    // Qt deletes the widgets later than the window object goes, and they may still get events
    // until then. With the back pointer cleared they ignore them.
    if (auto* f = dynamic_cast<FrameWidget*>(w->widget)) {
        f->Forget();
    }
    if (auto* s = dynamic_cast<SurfaceWidget*>(w->client)) {
        s->Forget();
    }
    if (auto* g = dynamic_cast<GroupBoxWidget*>(w->widget)) {
        g->Forget();
    }
    if (auto* u = dynamic_cast<UpDownWidget*>(w->widget)) {
        u->Forget();
    }
    for (auto& [dc, owner] : WindowDcs()) {
        auto& targets = dc->windowTargets;
        // Matched by surface, since a DC of an ancestor may also have this window's surface among
        // its targets.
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

// The order matters: owned windows go first, WM_DESTROY runs through the tree while it is whole,
// Kill marks it dead, then the links are cut, and the objects are released last. Handlers
// therefore do not meet a tree that is half taken apart.
void DestroyWindow(HWND hwnd) {
    if (!IsLive(hwnd)) {
        return;
    }
    // Gathered into a list first, because destroying a window changes Live, which must not happen
    // while it is being walked.
    std::vector<WindowObject*> owned;
    for (WindowObject* o : Live()) {
        if (o->owner == hwnd && !o->dead) {
            owned.push_back(o);
        }
    }
    for (WindowObject* o : owned) {
        DestroyWindow(o);
    }
    // A handler of an owned window may have destroyed this one in the meantime.
    if (!IsLive(hwnd)) {
        return;
    }
    ++hwnd->busy;
    if (hwnd->widget) {
        hwnd->widget->hide();
    }
    // The parent repaints what the window covered. This comes before Kill, as WindowRect gives an
    // empty rectangle for a dead window.
    if (hwnd->parent && !hwnd->parent->dead) {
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
    // Deferred, because this may run inside an event of that same widget. Its child widgets go
    // with it, so the pointers in the killed objects are cleared below.
    if (hwnd->widget) {
        hwnd->widget->deleteLater();
    }
    for (WindowObject* w : killed) {
        w->widget = nullptr;
        w->client = nullptr;
        w->menuBar = nullptr;
        w->children.clear();
    }
    // A handler may have created a window with one of these as its owner during the teardown; it
    // must not keep a pointer to an object about to be freed.
    for (WindowObject* w : killed) {
        for (WindowObject* o : Live()) {
            if (o->owner == w) {
                o->owner = nullptr;
            }
        }
    }
    // Up to here the count kept hwnd in memory through the Release calls that nested messages
    // make.
    --hwnd->busy;
    for (WindowObject* w : killed) {
        Release(w);
    }
}

// ---- Messages -------------------------------------------------------------------------------

LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLive(hwnd)) {
        return 0;
    }
    // Messages can nest, so the current one is the last entry on a stack. The raised count keeps a
    // window that its own handler destroys in memory until the outermost Deliver is done, and
    // result is a local because hwnd may be gone after Release.
    ++hwnd->busy;
    hwnd->messages.push_back(CurrentMessage{message, wParam, lParam});
    LRESULT result = 0;
    if (hwnd->wnd) {
        result = hwnd->wnd->WindowProc(message, wParam, lParam);
    } else {
        result = DefaultProc(hwnd, message, wParam, lParam);
    }
    hwnd->messages.pop_back();
    --hwnd->busy;
    Release(hwnd);
    return result;
}

void NotifyParent(HWND control, UINT code) {
    WindowObject* parent = control->parent;
    if (!IsLive(parent)) {
        return;
    }
    // While the parent's lockout is above zero it hears of no changes, but clicks still get
    // through. LBN_SELCHANGE counts only from a list box, as its number may mean something else
    // for another class.
    const bool change = code == EN_UPDATE || code == EN_CHANGE ||
                        (control->cls == WindowClass::ListBox && code == LBN_SELCHANGE);
    if (change && parent->lockout > 0) {
        return;
    }
    Deliver(parent, WM_COMMAND, MakeWParam(static_cast<UINT>(control->id), code),
            reinterpret_cast<LPARAM>(control));
}

bool PreTranslate(MSG& msg) {
    std::vector<WindowObject*> chain;
    // The message is offered to the target first and then to each ancestor in turn. The chain is
    // gathered and held busy before the first call, since a handler may destroy windows in the
    // middle of the walk.
    for (WindowObject* h = msg.hwnd; h && !h->dead; h = h->parent) {
        chain.push_back(h);
    }
    for (WindowObject* h : chain) {
        ++h->busy;
    }
    bool taken = false;
    for (WindowObject* h : chain) {
        // An ancestor's death takes the target along, so RouteMessage then finds the target dead
        // and delivers nothing.
        if (h->dead) {
            break;
        }
        if (h->wnd && h->wnd->PreTranslateMessage(&msg)) {
            taken = true;
            break;
        }
    }
    for (WindowObject* h : chain) {
        --h->busy;
    }
    for (WindowObject* h : chain) {
        Release(h);
    }
    return taken;
}

void RouteMessage(MSG& msg) {
    if (!IsLive(msg.hwnd)) {
        return;
    }
    WindowObject* target = msg.hwnd;
    // Held across both steps, because PreTranslate releases the target at its end and one of its
    // handlers may have destroyed it.
    ++target->busy;
    if (!PreTranslate(msg) && IsLive(target)) {
        Deliver(target, msg.message, msg.wParam, msg.lParam);
    }
    --target->busy;
    Release(target);
}

namespace {

std::string TextOf(WindowObject* w) {
    // Typing does not update w->text, so an edit control is asked for its current text.
    if (w->cls == WindowClass::Edit && w->widget) {
        return static_cast<QLineEdit*>(w->widget)->text().toStdString();
    }
    return w->text;
}

void SetText(WindowObject* w, const char* text) {
    w->text = text ? text : "";
    const QString qtext = FromUtf8(w->text);
    switch (w->cls) {
        case WindowClass::Dialog:
            if (IsTopLevel(w)) {
                w->widget->setWindowTitle(qtext);
            }
            break;
        case WindowClass::Button:
            // The label is tried first, since a multi-line button shows its text there and leaves
            // its own empty. A group box reaches the last branch and draws its title from w->text.
            if (auto* label = w->widget->findChild<QLabel*>(QStringLiteral("twinseam_multiline"))) {
                label->setText(qtext);
            } else if (auto* button = qobject_cast<QAbstractButton*>(w->widget)) {
                button->setText(qtext);
            } else {
                w->widget->update();
            }
            break;
        case WindowClass::Edit: {
            auto* edit = static_cast<QLineEdit*>(w->widget);
            {
                const QSignalBlocker block(edit);
                edit->setText(qtext);
            }
            // The parent is told of text set by code just as of typing. A handler that sets the
            // same control's text comes back here, so it has to stop the circle itself or raise
            // lockout.
            ++w->busy;
            NotifyParent(w, EN_UPDATE);
            if (!w->dead) {
                NotifyParent(w, EN_CHANGE);
            }
            --w->busy;
            break;
        }
        case WindowClass::Static:
            // The label of an icon static holds a picture, which setText would replace.
            if (auto* label = qobject_cast<QLabel*>(w->widget); label && StaticType(w) != SS_ICON) {
                label->setText(qtext);
            }
            break;
        default:
            break;
    }
}

LRESULT ListMessage(WindowObject* w, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = static_cast<QListWidget*>(w->widget);
    // Taken before the message acts, so LB_ADDSTRING can return it as the new item's index: with
    // three items present, the new one is number 3.
    const int count = list->count();
    switch (message) {
        case LB_ADDSTRING:
            list->addItem(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
            return count;
        case LB_RESETCONTENT: {
            // clear() makes the list signal a change of selection; the flag keeps that from the
            // parent.
            w->listProgrammatic = true;
            list->clear();
            w->listProgrammatic = false;
            w->listLastSel = -1;
            return 0;
        }
        case LB_SETCURSEL: {
            // wParam is unsigned, and the two casts bring -1 back as a negative index. An index
            // out of range clears the selection and returns LB_ERR.
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            w->listProgrammatic = true;
            if (index < 0 || index >= count) {
                list->clearSelection();
                w->listLastSel = -1;
                w->listProgrammatic = false;
                return LB_ERR;
            }
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(list->item(index));
            w->listLastSel = index;
            w->listProgrammatic = false;
            return index;
        }
        case LB_GETCURSEL: {
            const auto selected = list->selectedItems();
            return selected.isEmpty() ? LB_ERR : list->row(selected.front());
        }
        case LB_GETCOUNT:
            return count;
        case LB_GETTEXTLEN:
        case LB_GETTEXT: {
            const int index = static_cast<int>(wParam);
            if (index < 0 || index >= count) {
                return LB_ERR;
            }
            const QByteArray text = list->item(index)->text().toUtf8();
            // The terminating zero is copied too, so the buffer must hold the length from
            // LB_GETTEXTLEN plus one. Lengths count UTF-8 bytes, not characters.
            if (message == LB_GETTEXT && lParam) {
                std::memcpy(reinterpret_cast<char*>(lParam), text.constData(),
                            static_cast<std::size_t>(text.size()) + 1);
            }
            return text.size();
        }
        default:
            return 0;
    }
}

LRESULT ProgressMessage(WindowObject* w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETRANGE: {
            // The old range is returned packed as lParam is: minimum in the low word, maximum in
            // the high word. New limits therefore lie between 0 and 65535.
            const LRESULT old = MAKELPARAM(static_cast<unsigned>(w->progressMin),
                                           static_cast<unsigned>(w->progressMax));
            w->progressMin = LOWORD(static_cast<std::uintptr_t>(lParam));
            w->progressMax = HIWORD(static_cast<std::uintptr_t>(lParam));
            // std::clamp needs its lower bound not to exceed the upper one. For a reversed range
            // such as 50 to 10 the upper bound is raised to 50, which pins the position there.
            w->progressPos = std::clamp(w->progressPos, w->progressMin,
                                        std::max(w->progressMin, w->progressMax));
            PushProgress(w);
            w->widget->repaint();
            return old;
        }
        case PBM_SETPOS: {
            const int old = w->progressPos;
            w->progressPos = std::clamp(static_cast<int>(wParam), w->progressMin,
                                        std::max(w->progressMin, w->progressMax));
            if (w->progressPos != old) {
                PushProgress(w);
                // A search runs without processing events: show the new position now.
                w->widget->repaint();
            }
            return old;
        }
        case PBM_GETPOS:
            return w->progressPos;
        case PBM_GETRANGE:
            return wParam ? w->progressMin : w->progressMax;
        default:
            return 0;
    }
}

}  // namespace

LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLive(hwnd)) {
        return 0;
    }
    switch (message) {
        case WM_SETTEXT:
            SetText(hwnd, reinterpret_cast<const char*>(lParam));
            return TRUE;
        case WM_GETTEXT: {
            const std::string text = TextOf(hwnd);
            if (wParam == 0 || !lParam) {
                return 0;
            }
            // wParam is the buffer's size including the zero: "Hello" into a size of 4 copies
            // three bytes and the zero, and returns 3. A size of 0 was turned away above, so the
            // subtraction cannot wrap.
            const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
            std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
            reinterpret_cast<char*>(lParam)[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case kWmGetTextLength:
            return static_cast<LRESULT>(TextOf(hwnd).size());
        case WM_SETICON: {
            HICON icon = reinterpret_cast<HICON>(lParam);
            HICON& slot = wParam == ICON_BIG ? hwnd->iconBig : hwnd->iconSmall;
            HICON previous = slot;
            slot = icon;
            if (IsTopLevel(hwnd) && icon) {
                // The big icon is the base if there is one, otherwise the icon just set. A
                // different small icon is added beside it, so Qt can choose by size.
                QIcon qicon(QPixmap::fromImage(IconToQImage(hwnd->iconBig ? hwnd->iconBig : icon)));
                if (hwnd->iconSmall && hwnd->iconSmall != hwnd->iconBig) {
                    qicon.addPixmap(QPixmap::fromImage(IconToQImage(hwnd->iconSmall)));
                }
                hwnd->widget->setWindowIcon(qicon);
            }
            return reinterpret_cast<LRESULT>(previous);
        }
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(hwnd->iconBig);
        case WM_CLOSE:
            if (hwnd->cls == WindowClass::Dialog) {
                HWND cancel = nullptr;
                for (WindowObject* c : hwnd->children) {
                    if (c->id == IDCANCEL) {
                        cancel = c;
                    }
                }
                // Closing a dialog only sends its Cancel command, and the dialog's handler decides
                // what follows. lParam names the control with that id, or is null if there is
                // none. Windows of another class are destroyed outright.
                Deliver(hwnd, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
            } else {
                DestroyWindow(hwnd);
            }
            return 0;
        case WM_SYSCOMMAND:
            if (!IsTopLevel(hwnd)) {
                return 0;
            }
            // The low four bits of a system command are for the system's own use and are masked
            // off, so 0xF061 counts as 0xF060.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    Deliver(hwnd, WM_CLOSE, 0, 0);
                    break;
                // The new state comes back through FrameWidget::changeEvent, which sends WM_SIZE.
                case SC_MINIMIZE:
                    hwnd->widget->showMinimized();
                    break;
                case SC_MAXIMIZE:
                    hwnd->widget->showMaximized();
                    break;
                case SC_RESTORE:
                    hwnd->widget->showNormal();
                    break;
                default:
                    break;
            }
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == ID_APP_EXIT && HIWORD(wParam) == 0) {
                CWinApp* app = AfxGetApp();
                // Exit closes the main window by WM_CLOSE, so it goes the same way as closing by
                // hand. Without a live main window the top-level window of the one addressed takes
                // its place.
                HWND main = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : TopLevel(hwnd);
                Deliver(IsLive(main) ? main : TopLevel(hwnd), WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_PAINT:
            // In a paint pass the flag was already cleared before this message, so a mark found
            // now is new and must survive. A WM_PAINT from elsewhere validates the window here.
            if (!hwnd->painting) {
                Validate(hwnd);
            }
            return 0;
        case BM_GETCHECK:
            if (auto* button = qobject_cast<QAbstractButton*>(hwnd->widget)) {
                return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
            }
            return BST_UNCHECKED;
        case BM_SETCHECK:
            // A push button is not checkable and ignores the message.
            if (auto* button = qobject_cast<QAbstractButton*>(hwnd->widget);
                button && button->isCheckable()) {
                const QSignalBlocker block(button);
                button->setChecked(wParam == BST_CHECKED);
            }
            return 0;
        default:
            break;
    }
    // Control messages come last and only for the class they belong to, as other windows may give
    // the same numbers another meaning.
    if (hwnd->cls == WindowClass::ListBox && message >= LB_ADDSTRING && message <= LB_GETCOUNT) {
        return ListMessage(hwnd, message, wParam, lParam);
    }
    if (hwnd->cls == WindowClass::Progress && (message == PBM_SETRANGE || message == PBM_SETPOS ||
                                               message == PBM_GETPOS || message == PBM_GETRANGE)) {
        return ProgressMessage(hwnd, message, wParam, lParam);
    }
    return 0;
}

// ---- Geometry -------------------------------------------------------------------------------

RECT WindowRect(HWND hwnd) {
    if (!IsLive(hwnd) || !hwnd->widget) {
        return RECT{0, 0, 0, 0};
    }
    // A top-level window is measured with its frame in screen coordinates, a child in its parent's
    // client coordinates.
    QRect g = IsTopLevel(hwnd) ? hwnd->widget->frameGeometry() : hwnd->widget->geometry();
    if (!IsTopLevel(hwnd) && hwnd->parent) {
        // In the parent's client coordinates, which start inside its border.
        g.translate(-hwnd->parent->border, -hwnd->parent->border);
    }
    return RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

RECT ClientRect(HWND hwnd) {
    if (!IsLive(hwnd) || !hwnd->client) {
        return RECT{0, 0, 0, 0};
    }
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
    // The global position of surface pixel (0, 0), which lies inside the border.
    const QPoint p = hwnd->client->mapToGlobal(QPoint(hwnd->border, hwnd->border));
    return POINT{p.x(), p.y()};
}

void SetWindowPos(HWND hwnd, bool toTop, int x, int y, int cx, int cy, UINT flags) {
    if (!IsLive(hwnd) || !hwnd->widget) {
        return;
    }
    QWidget* widget = hwnd->widget;
    if (IsTopLevel(hwnd)) {
        const QRect frame = widget->frameGeometry();
        const QRect inner = widget->geometry();
        if (!(flags & SWP_NOSIZE)) {
            // cx and cy include the window frame, while Qt sizes the inside. With margins of 8 in
            // total, cx = 208 gives an inner width of 200.
            const QSize size(std::max(0, cx - (frame.width() - inner.width())),
                             std::max(0, cy - (frame.height() - inner.height())));
            if (hwnd->style & WS_THICKFRAME) {
                widget->resize(size);
            } else {
                // The fixed size has to be set anew; a plain resize would be held to the old
                // limits.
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
            // The list runs from the lowest sibling to the topmost, so a raised child moves to the
            // end and is painted after the others.
            auto& siblings = hwnd->parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
            siblings.push_back(hwnd);
        }
        const RECT after = WindowRect(hwnd);
        // A child that moved uncovers part of its parent, so the old and the new place are
        // repainted together.
        if (std::memcmp(&before, &after, sizeof(RECT)) != 0 && hwnd->parent->ownDrawn &&
            !(hwnd->parent->style & WS_CLIPCHILDREN)) {
            const RECT both = Union(before, after);
            Invalidate(hwnd->parent, &both, true);
        }
    }
    // Does nothing if only the position changed.
    CheckSize(hwnd);
}

void CheckSize(HWND hwnd) {
    if (!IsLive(hwnd) || !hwnd->client) {
        return;
    }
    const RECT c = ClientRect(hwnd);
    const SIZE size{c.right, c.bottom};
    // lastSize is the size last reported. One resize may lead here several times, through Qt's
    // event and through SetWindowPos, and must give a single WM_SIZE.
    if (size.cx == hwnd->lastSize.cx && size.cy == hwnd->lastSize.cy) {
        return;
    }
    // Stored before the message goes out, because its handler may resize the window and come back
    // here.
    hwnd->lastSize = size;
    if (hwnd->ownDrawn) {
        // The surface already fits when WM_SIZE arrives, so the handler can draw at the new size.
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
    // minTrack counts the whole window with its frame, setMinimumSize only the inside: 300 with
    // margins of 8 gives 292.
    const int width = std::max(0, hwnd->minTrack.x - (frame.width() - inner.width()));
    const int height = std::max(0, hwnd->minTrack.y - (frame.height() - inner.height()));
    hwnd->widget->setMinimumSize(width, height);
}

bool Show(HWND hwnd, bool show) {
    if (!IsLive(hwnd) || !hwnd->widget) {
        return false;
    }
    QWidget* widget = hwnd->widget;
    // isHidden looks at this widget alone, so a child of a hidden dialog still reports its own
    // state, where isVisible would give false. This old state is also the result.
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
            // Qt takes a change of modality into account only when the widget is shown, so it is
            // set before show().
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
        if (hwnd->parent && hwnd->parent->ownDrawn) {
            // The parent repaints the place that the child now covers or uncovers.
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
    // A top-level widget is left enabled in Qt, which would otherwise grey out its controls as
    // well. The enabled flag does the work there, as the close event and the menu actions test it.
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

void Centre(HWND hwnd, HWND over) {
    if (!IsLive(hwnd) || !IsTopLevel(hwnd)) {
        return;
    }
    QRect area;
    // A visible window to centre over is used with its frame; otherwise it is the part of the
    // primary screen that is free for windows.
    if (IsLive(over) && over->widget && over->widget->isVisible()) {
        area = over->widget->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    const QSize size = hwnd->widget->frameGeometry().size();
    // The difference may be negative: a window 400 wide over one 300 wide starts 50 pixels to its
    // left.
    hwnd->widget->move(area.x() + (area.width() - size.width()) / 2,
                       area.y() + (area.height() - size.height()) / 2);
}

HWND FromWidget(QWidget* widget) {
    const auto& widgets = Widgets();
    // Climbs from an inner widget, such as the viewport of a list, to the nearest registered one.
    // It stops at the window's edge, so a popup menu is not taken for the window that owns it.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const auto it = widgets.find(w);
        if (it != widgets.end()) {
            return it->second->dead ? nullptr : it->second;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

HWND TopLevel(HWND hwnd) {
    // Follows parents and not owners, so an owned dialog is its own top level.
    while (hwnd && hwnd->parent) {
        hwnd = hwnd->parent;
    }
    return hwnd;
}

// ---- Painting -------------------------------------------------------------------------------

void Invalidate(HWND hwnd, const RECT* rect, bool erase) {
    if (!IsLive(hwnd) || !hwnd->client) {
        return;
    }
    // A control without a surface is redrawn whole by Qt, whatever rect says.
    if (!hwnd->ownDrawn) {
        hwnd->widget->update();
        return;
    }
    // The surface must have its present size before rect is cut to it.
    EnsureSurface(hwnd);
    const RECT whole{0, 0, hwnd->surface.width, hwnd->surface.height};
    const RECT r = rect ? Intersect(*rect, whole) : whole;
    if (Empty(r)) {
        return;
    }
    MarkDirty(hwnd, r);
    // This window's painting goes through its children, so those that overlap the area have to
    // paint again on top of it.
    if (!(hwnd->style & WS_CLIPCHILDREN)) {
        for (WindowObject* child : hwnd->children) {
            if (child->dead || !child->widget || child->widget->isHidden()) {
                continue;
            }
            const RECT cr = WindowRect(child);
            const RECT overlap = Intersect(cr, r);
            if (Empty(overlap)) {
                continue;
            }
            if (child->ownDrawn) {
                // cr is in this window's client coordinates and includes the child's border, so
                // both are taken off. For a child at x = 20 with a border of 1, columns 25..30
                // become 4..9.
                const RECT local =
                    Offset(overlap, -cr.left - child->border, -cr.top - child->border);
                Invalidate(child, &local, erase);
            } else {
                child->widget->update();
            }
        }
    }
    SchedulePaint();
}

void Validate(HWND hwnd) {
    if (IsLive(hwnd)) {
        hwnd->dirty = false;
    }
}

void RunPaintPass() {
    // Cleared first, so that a window invalidated during this pass can queue the next one.
    g_paintScheduled = false;
    // A handler that runs an event loop of its own leads here in the middle of a pass; the work is
    // queued again for later.
    if (g_inPaintPass) {
        SchedulePaint();
        return;
    }
    g_inPaintPass = true;
    std::vector<WindowObject*> order;
    std::vector<WindowObject*> roots;
    // Live is read to the end before any handler runs, as handlers may create and destroy windows.
    for (WindowObject* w : Live()) {
        if (!w->dead && !w->parent) {
            roots.push_back(w);
        }
    }
    for (WindowObject* root : roots) {
        Collect(root, order);
    }
    PaintWindows(order);
    g_inPaintPass = false;
}

void UpdateNow(HWND hwnd) {
    if (!IsLive(hwnd)) {
        return;
    }
    std::vector<WindowObject*> order;
    Collect(hwnd, order);
    // This may be called from a WM_PAINT handler inside a pass, so the former value is put back
    // rather than false.
    const bool nested = g_inPaintPass;
    g_inPaintPass = true;
    PaintWindows(order);
    g_inPaintPass = nested;
    if (!IsLive(hwnd) || !hwnd->widget || !hwnd->widget->isVisible()) {
        return;
    }
    if (IsTopLevel(hwnd)) {
        // A window shown just now reaches the screen once the window system exposes it.
        QWindow* window = hwnd->widget->windowHandle();
        if (window && !window->isExposed()) {
            QElapsedTimer timer;
            timer.start();
            // Waits at most 500 ms and holds user input back, so no click is handled in the middle
            // of the caller's work. Other events still run and may destroy the window, hence the
            // test and the handle fetched anew on each turn.
            while (window && !window->isExposed() && timer.elapsed() < 500) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
                if (!IsLive(hwnd) || !hwnd->widget) {
                    return;
                }
                window = hwnd->widget->windowHandle();
            }
        }
    }
    // PaintWindows only queued its updates with Qt; this puts them on the screen before returning.
    hwnd->widget->repaint();
}

DcObject* CreateWindowDc(HWND hwnd, bool paint) {
    auto* dc = new DcObject;
    dc->memory = false;
    WindowDcs()[dc] = IsLive(hwnd) ? hwnd : nullptr;
    // A window that is gone still gets a DC, but one without targets and with an invalid clip, so
    // that drawing on it has no effect.
    if (!IsLive(hwnd) || !hwnd->client) {
        dc->windowClipValid = false;
        return dc;
    }
    EnsureSurface(hwnd);
    RECT clip = VisibleClientRect(hwnd);
    // A painting DC may touch only the part that is due. Within a paint pass that is paintRect,
    // which has been erased already; outside one the dirty area is erased here. A window with
    // nothing due gets an empty clip.
    if (paint) {
        RECT update{0, 0, 0, 0};
        if (hwnd->painting) {
            update = hwnd->paintRect;
        } else if (hwnd->dirty) {
            update = hwnd->dirtyRect;
            if (hwnd->ownDrawn) {
                Erase(hwnd, update);
            }
        }
        clip = Intersect(clip, update);
        // The DC has taken over the dirty area; were the flag left set, the next pass would send
        // WM_PAINT for it again.
        Validate(hwnd);
    }
    if (Empty(clip)) {
        clip = RECT{0, 0, 0, 0};
    }
    dc->windowClip = clip;
    dc->windowClipValid = true;
    // A control that Qt draws has no surface here, so its DC has a clip box but no targets.
    if (hwnd->ownDrawn) {
        DcTarget own;
        own.buffer = &hwnd->surface;
        own.origin = POINT{0, 0};
        own.clip = clip;
        own.flush = [hwnd](const RECT& changed) { Present(hwnd, changed); };
        dc->windowTargets.push_back(own);
        if (!(hwnd->style & WS_CLIPCHILDREN) && !Empty(clip)) {
            AddDescendantTargets(dc, hwnd, hwnd, clip);
        }
    }
    return dc;
}

// Takes the DC off the list that Kill walks and does not free it. It must be called before the DC
// object is deleted, or Kill would write to freed memory.
void ReleaseWindowDc(DcObject* dc) {
    WindowDcs().erase(dc);
}

// ---- Capture --------------------------------------------------------------------------------

void SetCapture(HWND hwnd) {
    if (g_capture == hwnd) {
        return;
    }
    ReleaseCapture();
    if (!IsLive(hwnd)) {
        return;
    }
    g_capture = hwnd;
    // Qt's own grab is left out for a hidden window and on the offscreen platform, but g_capture
    // is set all the same, so Capture() names the holder.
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
    // The mouse is let go only if this client still holds it, as another widget may have grabbed
    // it since.
    if (held && Live().count(held) && held->client && QWidget::mouseGrabber() == held->client) {
        held->client->releaseMouse();
    }
}

// ---- Modal loops ----------------------------------------------------------------------------

void RunModalLoop(CDialog* dialog, HWND hwnd) {
    // The loop lives in this stack frame, and hwnd->loop points to it only as long as the call
    // lasts; QuitModalLoop and Kill end it through that pointer.
    QEventLoop loop;
    hwnd->loop = &loop;
    // Runs once the loop handles events. With the loop as its context the call is dropped if the
    // loop object goes first, and the test skips a dialog that ended early.
    QTimer::singleShot(0, &loop, [dialog, hwnd] {
        if (IsLive(hwnd) && !hwnd->ended) {
            NotifyModalStarted(*dialog);
        }
    });
    // The dialog may have ended before this point. A quit() ahead of exec() would have no effect
    // and the loop would then not stop, so exec is not entered at all.
    if (!hwnd->ended && !hwnd->dead) {
        loop.exec(QEventLoop::DialogExec);
    }
    // hwnd is read after the loop, in which the window may have been destroyed, so the caller has
    // to hold it busy.
    hwnd->loop = nullptr;
}

void QuitModalLoop(HWND hwnd) {
    if (hwnd->loop) {
        hwnd->loop->quit();
    }
}

// ---- Up-down controls -----------------------------------------------------------------------

void Spin(HWND upDown, bool up) {
    if (!IsLive(upDown) || !upDown->enabled) {
        return;
    }
    // Up always heads for upDownMax, also when the range is reversed: with a minimum of 100 and a
    // maximum of 0 the up arrow gives a delta of -1.
    const bool rising = upDown->upDownMax >= upDown->upDownMin;
    NMUPDOWN change{};
    change.hdr.hwndFrom = upDown;
    change.hdr.idFrom = static_cast<UINT>(upDown->id);
    change.hdr.code = UDN_DELTAPOS;
    change.iPos = upDown->upDownPos;
    change.iDelta = (up == rising) ? 1 : -1;
    // The parent hears of the step before it is taken. A result other than zero refuses it, and a
    // changed iDelta is used as the parent left it. Without a live parent the step just happens.
    LRESULT refused = 0;
    if (IsLive(upDown->parent)) {
        refused = Deliver(upDown->parent, WM_NOTIFY, static_cast<WPARAM>(upDown->id),
                          reinterpret_cast<LPARAM>(&change));
    }
    // The handler may have destroyed the control. The limits are sorted below because std::clamp
    // needs the lower one first.
    if (!refused && IsLive(upDown)) {
        const int low = std::min(upDown->upDownMin, upDown->upDownMax);
        const int high = std::max(upDown->upDownMin, upDown->upDownMax);
        upDown->upDownPos = std::clamp(upDown->upDownPos + change.iDelta, low, high);
    }
}

// ---- Icons ----------------------------------------------------------------------------------

HICON IconFromResource(UINT id) {
    // An icon is built once for each id and kept, so callers share one handle. An id without a
    // template is not remembered and is looked up again the next time.
    static auto* icons = new std::map<UINT, GdiObject*>;
    const auto it = icons->find(id);
    if (it != icons->end()) {
        return it->second;
    }
    const IconTemplate* tmpl = FindIconTemplate(id);
    if (!tmpl || tmpl->images.empty()) {
        return nullptr;
    }
    // An image of size 32 is preferred, the last of them if there are several; otherwise the first
    // image is used.
    const IconImage* best = &tmpl->images.front();
    for (const IconImage& image : tmpl->images) {
        if (image.size == 32) {
            best = &image;
        }
    }
    auto* icon = new GdiObject;
    icon->kind = GdiKind::Icon;
    icon->stock = true;
    icon->pixels.width = best->size;
    icon->pixels.height = best->size;
    // Starts fully transparent, so an image with fewer pixels than size times size leaves the rest
    // clear. Surplus pixels are ignored.
    icon->pixels.pixels.resize(static_cast<std::size_t>(best->size) * best->size, 0xFF000000u);
    for (std::size_t i = 0; i < icon->pixels.pixels.size() && i < best->pixels.size(); ++i) {
        const COLORREF c = best->pixels[i];
        icon->pixels.pixels[i] = c == CLR_NONE ? 0xFF000000u : PixelFromColor(c);
    }
    (*icons)[id] = icon;
    return icon;
}

}  // namespace backend
