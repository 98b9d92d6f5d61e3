// Painting a CanvasView on a canvas control and turning the mouse's messages into its moves, for
// every window that shows a composite through one.
#pragma once

#include "platform/framework.h"
#include "viewer/canvas_view.h"

// What a canvas shows beyond the composite.
inline constexpr COLORREF kCanvasGrey = 0x808080;

// Shows the composite held in source (a bitmap of sourceWidth x sourceHeight) through view on
// dc, a canvas of width x height, grey beyond it.
void PaintCanvasView(CDC* dc, int width, int height, const CanvasView& view, CDC& source,
                     int sourceWidth, int sourceHeight);

// Where a message's point lies on canvas: from hwnd's client coordinates, or from the screen
// when hwnd is null.
POINT CanvasPointOf(const CWnd& canvas, HWND hwnd, LPARAM lParam);
bool IsOnCanvas(const CWnd& canvas, POINT pt);

// The wheel (a WM_MOUSEWHEEL's wParam) turned with the mouse at pt on the canvas: scrolls the
// view down or up, with Shift sideways, or with Ctrl zooms it under pt.
void WheelCanvasView(CanvasView& view, WPARAM wParam, POINT pt);
