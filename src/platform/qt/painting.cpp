// Own-drawn surfaces, invalidation, the paint pass and window DCs.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/qt/backend_internal.h"

using namespace backend::internal;

namespace {

// Gives own-drawn windows a pixel surface each, gathers the parts that need painting and has them
// redrawn through WM_PAINT. Invalidate grows a window's dirty rectangle and schedules one
// zero-delay timer, whose RunPaintPass lists the window trees parent first and hands them to
// PaintWindows. There the surfaces are erased first and the messages delivered afterwards. Drawing
// reaches the surfaces through the targets that CreateWindowDc sets up. Surfaces are sized lazily,
// so EnsureSurface has to run before one is used.
bool g_paintScheduled = false;
// Set while PaintWindows runs. RunPaintPass then puts itself off instead of nesting, while
// UpdateNow may nest and restores the value it found.
bool g_inPaintPass = false;

// The background of dialogs, as a surface pixel.
std::uint32_t BackgroundPixel() {
    const QColor c = QApplication::palette().color(QPalette::Window);
    return PixelFromColor(RGB(c.red(), c.green(), c.blue()));
}

// Many invalidations share one timer, as the flag stays set until RunPaintPass starts. Without an
// application object nothing is scheduled, but the dirty marks stay for a later pass.
void SchedulePaint() {
    if (g_paintScheduled || !qApp) {
        return;
    }
    g_paintScheduled = true;
    QTimer::singleShot(0, qApp, [] { backend::RunPaintPass(); });
}

// Right and bottom are exclusive. The rectangle is trimmed first so that the row pointers stay
// inside the buffer.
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
    // The rectangle stays in the client coordinates of `top` through the whole recursion; only the
    // copy given to FillSurface is shifted into the child's own.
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

// A window that is not dirty may hold a stale rectangle, as Validate clears only the flag, so the
// old value counts only while the flag is set.
void MarkDirty(WindowObject* w, const RECT& r) {
    w->dirtyRect = w->dirty ? Union(w->dirtyRect, r) : r;
    w->dirty = true;
}

// Shows part of a surface at once.
void Present(WindowObject* w, const RECT& changed) {
    if (w->dead || !w->client || !w->client->isVisible()) {
        return;
    }
    // Surface coordinates start inside the border, widget coordinates outside it. repaint() draws
    // before it returns; update() would wait for the event loop.
    w->client->repaint(QRect(changed.left + w->border, changed.top + w->border,
                             changed.right - changed.left, changed.bottom - changed.top));
}

// The part of a window's client area that is not cut away by its ancestors, in its own client
// coordinates; empty when it cannot be seen.
RECT VisibleClientRect(WindowObject* w) {
    // The rectangles are compared in the coordinates of ClientOrigin. A 200 by 100 client area at
    // (100, 100) in a parent of 150 by 80 at (90, 90) is cut to {100, 100, 240, 170}, which
    // returns as {0, 0, 140, 70}.
    if (!w->client || !w->client->isVisible() || backend::IsIconic(backend::TopLevel(w))) {
        return RECT{0, 0, 0, 0};
    }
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
            // For a child 30 right of and 20 below `top`, the DC's (0, 0) lies at {-30, -20} on
            // the child's surface. A clip of {0, 0, 50, 50} becomes {-30, -20, 20, 30} and is
            // trimmed to {0, 0, 20, 30}.
            DcTarget target;
            target.buffer = &child->surface;
            target.origin = POINT{-dx, -dy};
            target.clip = Intersect(Offset(clip, -dx, -dy),
                                    RECT{0, 0, child->surface.width, child->surface.height});
            target.flush = [child](const RECT& changed) { Present(child, changed); };
            if (!Empty(target.clip)) {
                dc->windowTargets.push_back(target);
            }
        }
        AddDescendantTargets(dc, top, child, clip);
    }
}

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
    // Two rounds are needed: a dialog's erase also fills static descendants, so an erase after the
    // first WM_PAINT could wipe what a handler had just drawn.
    std::vector<WindowObject*> dirty;
    for (WindowObject* w : order) {
        if (!w->dead && w->dirty && w->client && w->client->isVisible()) {
            EnsureSurface(w);
            if (w->ownDrawn) {
                Erase(w, w->dirtyRect);
            }
            dirty.push_back(w);
            // Handlers may destroy windows that are still in the list. The count marks them as in
            // use until the last loop lowers it and calls Release.
            ++w->busy;
        }
    }
    for (WindowObject* w : dirty) {
        if (!w->dead && w->dirty) {
            w->painting = true;
            // The rectangle is saved and the flag cleared before the message goes out, so an
            // Invalidate from the handler starts a new dirty area, while CreateWindowDc still
            // finds the current one in paintRect.
            w->paintRect = w->dirtyRect;
            w->dirty = false;
            backend::Deliver(w, WM_PAINT, 0, 0);
            w->painting = false;
            if (!w->dead && w->client) {
                const RECT r = w->paintRect;
                w->client->update(QRect(r.left + w->border, r.top + w->border, r.right - r.left,
                                        r.bottom - r.top));
            }
        }
    }
    for (WindowObject* w : dirty) {
        --w->busy;
        backend::Release(w);
    }
}

}  // namespace

namespace backend::internal {

// The size of a window's surface: its client widget less the non-client border.
QSize SurfaceSize(const WindowObject* w) {
    const QSize size = w->client->size();
    // A widget narrower than its borders gives zero: 3 wide with a border of 2 is 3 - 4 = -1,
    // which would turn into a huge pixel count in EnsureSurface.
    return QSize(std::max(0, size.width() - 2 * w->border),
                 std::max(0, size.height() - 2 * w->border));
}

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
    // The old pixels are discarded. The plain background goes in first because Erase leaves the
    // pixels of some statics alone.
    w->surface.pixels.assign(static_cast<std::size_t>(size.width()) * size.height(),
                             BackgroundPixel());
    Erase(w, RECT{0, 0, size.width(), size.height()});
    w->dirty = true;
    w->dirtyRect = RECT{0, 0, size.width(), size.height()};
    SchedulePaint();
}

}  // namespace backend::internal

namespace backend {

// A null rectangle means the whole client area. A window that is not own-drawn is left to Qt's own
// update().
void Invalidate(HWND hwnd, const RECT* rect, bool erase) {
    if (!IsLive(hwnd) || !hwnd->client) {
        return;
    }
    if (!hwnd->ownDrawn) {
        hwnd->widget->update();
        return;
    }
    EnsureSurface(hwnd);
    const RECT whole{0, 0, hwnd->surface.width, hwnd->surface.height};
    const RECT r = rect ? Intersect(*rect, whole) : whole;
    if (Empty(r)) {
        return;
    }
    MarkDirty(hwnd, r);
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
                // With a child at (40, 30) and a border of 2, an overlap of {40, 30, 60, 50}
                // becomes {-2, -2, 18, 18}; the nested call trims it to {0, 0, 18, 18}.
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

void InvalidateTopLevels() {
    std::vector<WindowObject*> uncovered;
    for (WindowObject* w : Live()) {
        if (!w->dead && IsTopLevel(w) && w->widget && w->widget->isVisible()) {
            Collect(w, uncovered);
        }
    }
    for (WindowObject* w : uncovered) {
        Invalidate(w, nullptr, true);
    }
}

void RunPaintPass() {
    // Cleared first, so that an Invalidate made by a WM_PAINT handler can schedule the next pass.
    g_paintScheduled = false;
    if (g_inPaintPass) {
        SchedulePaint();
        return;
    }
    g_inPaintPass = true;
    std::vector<WindowObject*> order;
    std::vector<WindowObject*> roots;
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
    // A call from inside a WM_PAINT handler must leave the flag set for the pass still running
    // around it.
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
            // Waits about 500 ms at most, in slices of up to 20 ms without user input. Events
            // handled here may destroy the window or replace its handle, so both are looked at
            // again each round.
            while (window && !window->isExposed() && timer.elapsed() < 500) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
                if (!IsLive(hwnd) || !hwnd->widget) {
                    return;
                }
                window = hwnd->widget->windowHandle();
            }
        }
    }
    hwnd->widget->repaint();
}

// Returns a registered DC even for a dead window, then with an invalid clip and no targets.
DcObject* CreateWindowDc(HWND hwnd, bool paint) {
    auto* dc = new DcObject;
    dc->memory = false;
    WindowDcs()[dc] = IsLive(hwnd) ? hwnd : nullptr;
    if (!IsLive(hwnd) || !hwnd->client) {
        dc->windowClipValid = false;
        return dc;
    }
    EnsureSurface(hwnd);
    RECT clip = VisibleClientRect(hwnd);
    if (paint) {
        RECT update{0, 0, 0, 0};
        // During WM_PAINT the dirty flag is already cleared and the area lies in paintRect, erased
        // by PaintWindows. Outside it, a pending area has not been erased yet, so that happens
        // here. With neither, the clip ends up empty.
        if (hwnd->painting) {
            update = hwnd->paintRect;
        } else if (hwnd->dirty) {
            update = hwnd->dirtyRect;
            if (hwnd->ownDrawn) {
                Erase(hwnd, update);
            }
        }
        clip = Intersect(clip, update);
        Validate(hwnd);
    }
    if (Empty(clip)) {
        clip = RECT{0, 0, 0, 0};
    }
    dc->windowClip = clip;
    dc->windowClipValid = true;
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

// Only the registry entry goes; the DcObject itself is not deleted here.
void ReleaseWindowDc(DcObject* dc) {
    WindowDcs().erase(dc);
}

}  // namespace backend
