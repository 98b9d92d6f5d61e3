// Rectangles of a placement: a box of its pixels, and the bounds of the placed pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"
#include "joiner/frame.h"
#include "joiner/placement.h"

// A rectangle of the placement, columns [x0, x1) and rows [y0, y1).
struct Box {
    std::int64_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// The bounding box of the placed pictures, each with the bands `off` left off its edges.
Box PlacedBox(const std::vector<PictureView>& pictures, const std::vector<Placement>& placed,
              const FrameBands& off = FrameBands());
