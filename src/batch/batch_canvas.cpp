// The batch window's canvas: holding the composite, painting it through the view, and the
// wheel, middle-button and Home navigation.
#include "batch/batch_canvas.h"

#include <algorithm>
#include <cstdint>

#include "viewer/canvas_drawing.h"

// Keeps the composite selected in a memory DC and paints it on a borrowed static control through
// view_, which tracks scrolling and zoom. Attach comes first: without a canvas, SetComposite,
// Resized, Paint and HandleInput return at once. SetComposite swaps the bitmap and starts a new
// view, while HandleInput moves the view from the owner's messages and repaints. Detach undoes
// Attach and can be repeated, which the destructor and a second Attach rely on.
CBatchCanvas::~CBatchCanvas() {
    Detach();
}

void CBatchCanvas::Attach(CWnd* owner, CStatic* canvas) {
    Detach();
    owner_ = owner;
    canvas_ = canvas;
    CDC* dc = canvas_->GetDC();
    memDC_.CreateCompatibleDC(dc);
    canvas_->ReleaseDC(dc);
    bitmap_ = new CBitmap;
    bitmap_->CreateCompatibleBitmap(&memDC_, 0, 0);
    // Selecting even this 0 x 0 bitmap yields the DC's original one, which FreeBitmap must put
    // back later.
    oldBitmap_ = memDC_.SelectObject(bitmap_);
    width_ = 0;
    height_ = 0;
    wantedWidth_ = 0;
    wantedHeight_ = 0;
    view_ = CanvasView();
    Resized();
}

void CBatchCanvas::FreeBitmap() {
    // A bitmap cannot be deleted while it is selected into a DC, so the original goes back first.
    if (oldBitmap_ != nullptr) {
        memDC_.SelectObject(oldBitmap_);
        oldBitmap_ = nullptr;
    }
    if (bitmap_ != nullptr) {
        bitmap_->DeleteObject();
        delete bitmap_;
        bitmap_ = nullptr;
    }
    width_ = 0;
    height_ = 0;
}

void CBatchCanvas::Detach() {
    // The bitmap goes before the DC, because FreeBitmap still selects into memDC_.
    FreeBitmap();
    if (memDC_.GetSafeHdc() != nullptr) {
        memDC_.DeleteDC();
    }
    // Capture is released only during a drag; otherwise it may belong to another window.
    if (panning_) {
        panning_ = false;
        ReleaseCapture();
    }
    owner_ = nullptr;
    canvas_ = nullptr;
}

bool CBatchCanvas::SetComposite(std::vector<COLORREF>& pixels, int width, int height) {
    if (canvas_ == nullptr) {
        return false;
    }
    FreeBitmap();
    bool made = true;
    auto* bitmap = new CBitmap;
    if (width > 0 && height > 0) {
        // The colours are converted in place and back again, so no second full-size buffer is
        // needed here.
        std::transform(pixels.begin(), pixels.end(), pixels.begin(), PixelFromColor);
        // Rows of 32-bit pixels need no padding: a width of 100 gives 400 bytes a row.
        BITMAP description{0, width, height, 4 * width, 1, 32, pixels.data()};
        made = bitmap->CreateBitmapIndirect(&description) != FALSE;
        std::transform(pixels.begin(), pixels.end(), pixels.begin(), ColorFromPixel);
    }
    // An empty or refused composite becomes a 0 x 0 bitmap, so memDC_ has a bitmap of ours
    // selected in each case.
    if (!made || width <= 0 || height <= 0) {
        bitmap->DeleteObject();
        bitmap->CreateCompatibleBitmap(&memDC_, 0, 0);
    }
    bitmap_ = bitmap;
    oldBitmap_ = memDC_.SelectObject(bitmap_);
    width_ = made ? std::max(width, 0) : 0;
    height_ = made ? std::max(height, 0) : 0;
    wantedWidth_ = std::max(width, 0);
    wantedHeight_ = std::max(height, 0);
    view_ = CanvasView();
    view_.SetComposite(width_, height_);
    Resized();
    Paint();
    return made;
}

void CBatchCanvas::Resized() {
    if (canvas_ == nullptr || canvas_->GetSafeHwnd() == nullptr) {
        return;
    }
    RECT client{};
    canvas_->GetClientRect(&client);
    view_.SetCanvas(client.right, client.bottom);
}

void CBatchCanvas::Paint() {
    if (canvas_ == nullptr || canvas_->GetSafeHwnd() == nullptr) {
        return;
    }
    CDC* dc = canvas_->GetDC();
    RECT client{};
    canvas_->GetClientRect(&client);
    // The size is read again here, so the view fits the canvas even if Resized was not called.
    view_.SetCanvas(client.right, client.bottom);
    PaintCanvasView(dc, client.right, client.bottom, view_, memDC_, width_, height_);
    canvas_->ReleaseDC(dc);
}

POINT CBatchCanvas::CanvasPoint(HWND hwnd, LPARAM lParam) const {
    return CanvasPointOf(*canvas_, hwnd, lParam);
}

bool CBatchCanvas::OnCanvas(POINT pt) const {
    return IsOnCanvas(*canvas_, pt);
}

bool CBatchCanvas::HandleInput(const MSG& msg) {
    if (canvas_ == nullptr || canvas_->GetSafeHwnd() == nullptr) {
        return false;
    }
    // The canvas takes no mouse messages itself: they come to its owner.
    const bool own = msg.hwnd == owner_->GetSafeHwnd();
    switch (msg.message) {
        case WM_MOUSEWHEEL: {
            // Wheel messages carry screen coordinates, unlike button and move messages, hence the
            // null window.
            const POINT pt = CanvasPoint(nullptr, msg.lParam);
            if (!own || !OnCanvas(pt)) {
                return false;
            }
            WheelCanvasView(view_, msg.wParam, pt);
            Paint();
            return true;
        }
        case WM_MBUTTONDOWN: {
            const POINT pt = CanvasPoint(msg.hwnd, msg.lParam);
            if (!own || !OnCanvas(pt)) {
                return false;
            }
            panning_ = true;
            panFrom_ = pt;
            // With the capture, moves and the button's release still reach the owner when the
            // mouse leaves the canvas.
            owner_->SetCapture();
            return true;
        }
        case WM_MOUSEMOVE:
            if (!panning_) {
                return false;
            }
            // The release can be missed, for instance when another window takes the capture; a
            // move without the button then ends the drag.
            if ((msg.wParam & MK_MBUTTON) == 0) {
                panning_ = false;
                ReleaseCapture();
                return true;
            } else {
                const POINT pt = CanvasPoint(msg.hwnd, msg.lParam);
                // The picture follows the mouse: moving from x = 100 to 90 scrolls by 10. panFrom_
                // then advances, so the next move adds only its own distance.
                view_.ScrollBy(panFrom_.x - pt.x, panFrom_.y - pt.y);
                panFrom_ = pt;
                Paint();
                return true;
            }
        case WM_MBUTTONUP:
            if (!panning_) {
                return false;
            }
            panning_ = false;
            ReleaseCapture();
            return true;
        case WM_KEYDOWN:
            // Once the view is home, Home goes on to the focused control (the list's first line).
            if (msg.wParam == VK_HOME && !view_.IsHome()) {
                view_.Reset();
                Paint();
                return true;
            }
            return false;
        default:
            return false;
    }
}
