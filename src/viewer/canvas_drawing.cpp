// Painting a CanvasView on a canvas control and the wheel's moves of it.
#include "viewer/canvas_drawing.h"

#include <algorithm>
#include <cstdint>

namespace {

// How far one notch of the wheel scrolls, in canvas pixels.
constexpr int kWheelScroll = 60;

}  // namespace

// The grey goes only outside the part that the composite covers, so no shown pixel is painted
// twice and the canvas does not flicker.
void PaintCanvasView(CDC* dc, int width, int height, const CanvasView& view, CDC& source,
                     int sourceWidth, int sourceHeight) {
    const std::int64_t scaledWidth = view.ScaledWidth();
    const std::int64_t scaledHeight = view.ScaledHeight();
    // Clamped in 64 bits before the cast to int. A scaled width of 300 at Left() 0 on a canvas of
    // 500 shows 300 and leaves 200 grey. The width must not be negative, as clamp needs ordered
    // bounds.
    const int shownWidth =
        static_cast<int>(std::clamp<std::int64_t>(scaledWidth - view.Left(), 0, width));
    const int shownHeight =
        static_cast<int>(std::clamp<std::int64_t>(scaledHeight - view.Top(), 0, height));
    if (shownHeight < height) {
        dc->FillSolidRect(0, shownHeight, width, height - shownHeight, kCanvasGrey);
    }
    if (shownWidth < width) {
        dc->FillSolidRect(shownWidth, 0, width - shownWidth, height, kCanvasGrey);
    }
    if (shownWidth == 0 || shownHeight == 0) {
        return;
    }
    const int left = static_cast<int>(view.Left());
    const int top = static_cast<int>(view.Top());
    // At 1:1 scaled and source pixels coincide, so copying just the visible rectangle is enough.
    if (view.Numerator() == view.Denominator()) {
        dc->BitBlt(0, 0, shownWidth, shownHeight, &source, left, top, SRCCOPY);
    } else {
        // Stretches the whole source from a negative origin and lets dc clip it. A source
        // rectangle would need whole pixels, but at 3:2 a Left() of 1 lies at source x 0.67.
        dc->StretchBlt(-left, -top, static_cast<int>(scaledWidth), static_cast<int>(scaledHeight),
                       &source, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
    }
}

POINT CanvasPointOf(const CWnd& canvas, HWND hwnd, LPARAM lParam) {
    // These macros keep the sign: a point can be negative on a monitor left of the main one.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (hwnd != nullptr) {
        CWnd::FromHandle(hwnd)->ClientToScreen(&pt);
    }
    canvas.ScreenToClient(&pt);
    return pt;
}

bool IsOnCanvas(const CWnd& canvas, POINT pt) {
    RECT client{};
    canvas.GetClientRect(&client);
    // PtInRect leaves out the right and bottom edges, so a client area 100 wide takes x from 0 to
    // 99.
    return PtInRect(&client, pt) != FALSE;
}

void WheelCanvasView(CanvasView& view, WPARAM wParam, POINT pt) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    const WORD keys = GET_KEYSTATE_WPARAM(wParam);
    // Negated because turning the wheel away gives a positive delta and must move the view up: 120
    // gives -60, and a finer turn of 40 gives -20.
    const std::int64_t distance = -std::int64_t{delta} * kWheelScroll / WHEEL_DELTA;
    // Ctrl wins when Shift is held too. The raw delta goes in, since WheelZoom gathers partial
    // turns itself.
    if (keys & MK_CONTROL) {
        view.WheelZoom(delta, pt.x, pt.y);
    } else if (keys & MK_SHIFT) {
        view.ScrollBy(distance, 0);
    } else {
        view.ScrollBy(0, distance);
    }
}
