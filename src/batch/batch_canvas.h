// The batch window's canvas: the composite held as a bitmap and shown through the viewer's
// CanvasView, which the wheel, the middle button and Home move as in the result viewer.
#pragma once

#include <vector>

#include "core/types.h"
#include "platform/framework.h"
#include "viewer/canvas_view.h"

class CBatchCanvas {
public:
    CBatchCanvas() = default;
    CBatchCanvas(const CBatchCanvas&) = delete;
    CBatchCanvas& operator=(const CBatchCanvas&) = delete;
    ~CBatchCanvas();

    // Starts drawing on canvas, a child of owner; once its window exists.
    void Attach(CWnd* owner, CStatic* canvas);
    // Frees the bitmap and its DC; the canvas shows grey until the next Attach.
    void Detach();

    // Holds width x height pixels (the core's COLORREF, row-major) as the composite, shown from
    // 1:1 at the top-left; 0 x 0 holds nothing. The pixels are changed while this runs and
    // given back as they were. False when no bitmap that large can be had.
    bool SetComposite(std::vector<COLORREF>& pixels, int width, int height);
    // To be called when the canvas's size changed.
    void Resized();
    // Shows the composite through the view on the canvas, grey beyond it; a composite too large
    // to hold is named with its size on the grey.
    void Paint();
    // The canvas's own input: the wheel scrolls (with Shift sideways, with Ctrl it zooms under
    // the mouse), dragging with the middle button pans, and Home returns to 1:1 at the
    // top-left. True when msg was taken.
    bool HandleInput(const MSG& msg);

    const CanvasView& View() const { return view_; }

private:
    // Where a message's point lies on the canvas: from hwnd's client coordinates, or from the
    // screen when hwnd is null.
    POINT CanvasPoint(HWND hwnd, LPARAM lParam) const;
    bool OnCanvas(POINT pt) const;
    void FreeBitmap();

    CWnd* owner_ = nullptr;
    CStatic* canvas_ = nullptr;
    CDC memDC_;
    CBitmap* bitmap_ = nullptr;
    CGdiObject* oldBitmap_ = nullptr;
    int width_ = 0;  // of the bitmap held
    int height_ = 0;
    int wantedWidth_ = 0;  // of the composite given, which may be too large to hold
    int wantedHeight_ = 0;
    CanvasView view_;
    bool panning_ = false;
    POINT panFrom_{0, 0};
};
