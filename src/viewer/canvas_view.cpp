// The canvas's view of the composite: scrolling, zooming by steps and keeping it inside.
#include "viewer/canvas_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Keeps the view's scale as a fraction and its position in scaled pixels, so that sizes and
// comparisons stay exact. A change of composite, canvas, position or scale is stored first and
// then passed through Clamp, which brings the scale and after it the position within bounds.
// MinimumScale supplies the lower bound to both Clamp and WheelZoom. Only the point held under the
// mouse is worked out in floating point.
struct Fraction {
    std::int64_t num;
    std::int64_t den;
};

// Compares n1/d1 with n2/d2 by cross-multiplying, which holds only for positive denominators: 1/3
// is below 1/2 as 1 * 2 < 1 * 3.
bool Less(std::int64_t n1, std::int64_t d1, std::int64_t n2, std::int64_t d2) {
    return n1 * d2 < n2 * d1;
}

// The scales a zoom step goes through, smallest first; the fitting scale lies among them.
constexpr Fraction kSteps[] = {{1, 64}, {1, 48}, {1, 32}, {1, 24}, {1, 16}, {1, 12}, {1, 8},
                               {1, 6},  {1, 4},  {1, 3},  {1, 2},  {2, 3},  {1, 1},  {3, 2},
                               {2, 1},  {3, 1},  {4, 1},  {6, 1},  {8, 1}};
// The last entry is the largest only while the table stays in ascending order.
constexpr Fraction kLargest = kSteps[std::size(kSteps) - 1];
constexpr int kWheelStep = 120;

}  // namespace

void CanvasView::SetComposite(std::int64_t width, std::int64_t height) {
    width_ = std::max<std::int64_t>(width, 0);
    height_ = std::max<std::int64_t>(height, 0);
    Clamp();
}

void CanvasView::SetCanvas(std::int64_t width, std::int64_t height) {
    canvasWidth_ = std::max<std::int64_t>(width, 0);
    canvasHeight_ = std::max<std::int64_t>(height, 0);
    Clamp();
}

void CanvasView::ScrollBy(std::int64_t dx, std::int64_t dy) {
    left_ += dx;
    top_ += dy;
    Clamp();
}

void CanvasView::WheelZoom(int delta, int u, int v) {
    // The remainder keeps its sign, so a turn back cancels a partial one. Two turns of 80 make
    // 160: one step, with 40 left over.
    pendingDelta_ += delta;
    const int steps = pendingDelta_ / kWheelStep;
    pendingDelta_ %= kWheelStep;
    if (steps == 0) {
        return;
    }
    // The composite point under (u, v), in composite pixels.
    const double x = (static_cast<double>(left_) + u + 0.5) * static_cast<double>(den_) /
                     static_cast<double>(num_);
    const double y = (static_cast<double>(top_) + v + 0.5) * static_cast<double>(den_) /
                     static_cast<double>(num_);
    std::int64_t minNum = 1;
    std::int64_t minDen = 1;
    MinimumScale(minNum, minDen);
    for (int i = 0; i < std::abs(steps); ++i) {
        if (steps > 0) {
            // Takes the first step strictly above the current scale, which need not be in the
            // table: from a fitting 5/7 it goes to 1/1.
            const auto next = std::find_if(std::begin(kSteps), std::end(kSteps), [&](Fraction f) {
                return Less(num_, den_, f.num, f.den);
            });
            const Fraction to = next == std::end(kSteps) ? kLargest : *next;
            SetScale(to.num, to.den);
            // Left set, the flag would make Clamp undo the zoom and return to the fitting scale.
            fitting_ = false;
        } else {
            // Starts from the minimum; the last table step between it and the current scale wins.
            // With a minimum of 3/5, zooming out from 1/1 gives 2/3, and the next step gives 3/5.
            Fraction to{minNum, minDen};
            for (const Fraction f : kSteps) {
                if (Less(f.num, f.den, num_, den_) && Less(minNum, minDen, f.num, f.den)) {
                    to = f;
                }
            }
            SetScale(to.num, to.den);
            // Not set when the minimum is 1:1, or a view at plain 1:1 would shrink as soon as a
            // larger composite arrived.
            fitting_ = to.num == minNum && to.den == minDen && Less(minNum, minDen, 1, 1);
        }
    }
    // Solves the formula for x above for left_, with 0.5 standing for the pixel's centre. From 1:1
    // at left 0, u = 100 gives x = 100.5; at 3:2 left_ becomes 50.25, rounded to 50.
    left_ = std::llround(x * static_cast<double>(num_) / static_cast<double>(den_) - u - 0.5);
    top_ = std::llround(y * static_cast<double>(num_) / static_cast<double>(den_) - v - 0.5);
    Clamp();
}

// Needs no Clamp: 1:1 lies within the bounds and position 0 is valid for all sizes. The sizes
// themselves are kept.
void CanvasView::Reset() {
    num_ = 1;
    den_ = 1;
    fitting_ = false;
    left_ = 0;
    top_ = 0;
    pendingDelta_ = 0;
}

bool CanvasView::IsHome() const {
    return num_ == den_ && left_ == 0 && top_ == 0;
}

std::int64_t CanvasView::Scaled(std::int64_t size) const {
    if (size == 0) {
        return 0;
    }
    // The division rounds down, so a side of 30 at 1/64 would vanish without the floor of 1.
    return std::max<std::int64_t>(1, size * num_ / den_);
}

void CanvasView::MinimumScale(std::int64_t& num, std::int64_t& den) const {
    num = 1;
    den = 1;
    if (width_ == 0 || height_ == 0 || canvasWidth_ == 0 || canvasHeight_ == 0) {
        // With a side missing there is nothing to fit, and a zero width or height must not become
        // the denominator.
        return;
    }
    // The smaller of canvasWidth / width and canvasHeight / height, unless that is above 1.
    if (Less(canvasWidth_, width_, canvasHeight_, height_)) {
        // The tighter side decides: 2000 x 1000 on a 500 x 500 canvas gives 500/2000. Left
        // unreduced, it scales that side to exactly 500.
        num = canvasWidth_;
        den = width_;
    } else {
        num = canvasHeight_;
        den = height_;
    }
    if (!Less(num, den, 1, 1)) {
        num = 1;
        den = 1;
    }
}

void CanvasView::SetScale(std::int64_t num, std::int64_t den) {
    num_ = num;
    den_ = den;
}

void CanvasView::Clamp() {
    std::int64_t minNum = 1;
    std::int64_t minDen = 1;
    MinimumScale(minNum, minDen);
    // Also raises a scale that a grown canvas or smaller composite has left below the minimum.
    if (fitting_ || Less(num_, den_, minNum, minDen)) {
        SetScale(minNum, minDen);
        fitting_ = Less(minNum, minDen, 1, 1);
    } else if (Less(kLargest.num, kLargest.den, num_, den_)) {
        SetScale(kLargest.num, kLargest.den);
    }
    // Must follow the scale's correction, as ScaledWidth() depends on it. A scaled width of 800 on
    // a canvas of 500 allows 0 to 300; a composite narrower than the canvas is held at 0.
    left_ =
        std::clamp<std::int64_t>(left_, 0, std::max<std::int64_t>(0, ScaledWidth() - canvasWidth_));
    top_ = std::clamp<std::int64_t>(top_, 0,
                                    std::max<std::int64_t>(0, ScaledHeight() - canvasHeight_));
}
