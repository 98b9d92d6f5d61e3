// Which part of the composite the viewer's canvas shows, and at what scale.
#pragma once

#include <cstdint>

// The canvas shows the composite scaled by Scale() (a fraction), from the scaled composite's
// pixel (Left(), Top()) at the canvas's top-left corner. It starts at 1:1 from the top-left,
// which is how the canvas always showed the composite; scrolling, zooming and Reset move it.
// The scale runs from "the whole composite fits the canvas" (1:1 when it fits already) to 8:1.
class CanvasView {
public:
    // The size of the composite held (0 x 0 when there is none), and of the canvas's client
    // area. The view stays where it is, moved back inside when the composite or canvas shrinks;
    // a view that fits the whole composite goes on fitting it.
    void SetComposite(std::int64_t width, std::int64_t height);
    void SetCanvas(std::int64_t width, std::int64_t height);

    // Moves the view by (dx, dy) canvas pixels, right and down for positive values.
    void ScrollBy(std::int64_t dx, std::int64_t dy);
    // Zooms in (delta > 0) or out by one step for each WHEEL_DELTA of delta, gathered across
    // calls, keeping the composite pixel under canvas point (u, v) where it is.
    void WheelZoom(int delta, int u, int v);
    // Back to 1:1 at the top-left.
    void Reset();

    // True while the view is 1:1 at the top-left, as before any move.
    bool IsHome() const;
    // The scale as a fraction Numerator() / Denominator().
    std::int64_t Numerator() const { return num_; }
    std::int64_t Denominator() const { return den_; }
    // The composite's size at this scale (each at least 1 while there is a composite).
    std::int64_t ScaledWidth() const { return Scaled(width_); }
    std::int64_t ScaledHeight() const { return Scaled(height_); }
    std::int64_t Left() const { return left_; }
    std::int64_t Top() const { return top_; }

private:
    std::int64_t Scaled(std::int64_t size) const;
    // The smallest scale, num/den: the fitting one, or 1 when the composite fits at 1:1.
    void MinimumScale(std::int64_t& num, std::int64_t& den) const;
    void SetScale(std::int64_t num, std::int64_t den);
    // Keeps the scale within its bounds and the view inside the scaled composite.
    void Clamp();

    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::int64_t canvasWidth_ = 0;
    std::int64_t canvasHeight_ = 0;
    std::int64_t num_ = 1;
    std::int64_t den_ = 1;
    bool fitting_ = false;  // zoomed out as far as it goes: follows the fitting scale
    std::int64_t left_ = 0;
    std::int64_t top_ = 0;
    int pendingDelta_ = 0;  // wheel turns short of a whole step
};
