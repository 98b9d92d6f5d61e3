// The window of offsets, and the parts of the pictures that each offset compares.
#include "core/search_geometry.h"

#include <algorithm>

SearchWindow ComputeSearchWindow(const SearchInput& in) {
    if (in.useRange) {
        return {std::int64_t{in.range1.left} - in.range2.right,
                std::int64_t{in.range1.right} - in.range2.left,
                std::int64_t{in.range1.top} - in.range2.bottom,
                std::int64_t{in.range1.bottom} - in.range2.top};
    }
    return {1 - std::int64_t{in.w2}, std::int64_t{in.w1} - 1, 1 - std::int64_t{in.h2},
            std::int64_t{in.h1} - 1};
}

namespace search {

Geometry MakeGeometry(const SearchInput& in, const SearchWindow& window) {
    Geometry g;
    g.w1 = in.w1;
    g.h1 = in.h1;
    g.w2 = in.w2;
    g.h2 = in.h2;
    g.minPixels = in.minPixels;
    if (g.w1 <= 0 || g.h1 <= 0 || g.w2 <= 0 || g.h2 <= 0) {
        return g;
    }
    g.a1 = g.w1;
    g.b1 = g.h1;
    g.c1 = g.w2;
    g.d1 = g.h2;
    if (in.useRange) {
        g.a0 = std::max<Index>(0, in.range1.left);
        g.a1 = std::min<Index>(g.w1, Index{in.range1.right} + 1);
        g.b0 = std::max<Index>(0, in.range1.top);
        g.b1 = std::min<Index>(g.h1, Index{in.range1.bottom} + 1);
        g.c0 = std::max<Index>(0, in.range2.left);
        g.c1 = std::min<Index>(g.w2, Index{in.range2.right} + 1);
        g.d0 = std::max<Index>(0, in.range2.top);
        g.d1 = std::min<Index>(g.h2, Index{in.range2.bottom} + 1);
    }
    if (g.a0 >= g.a1 || g.b0 >= g.b1 || g.c0 >= g.c1 || g.d0 >= g.d1) {
        return g;
    }
    g.rowFirst = std::max(window.firstY, g.b0 - g.d1 + 1);
    g.rowLast = std::min(window.lastY, g.b1 - g.d0 - 1);
    g.colFirst = std::max(window.firstX, g.a0 - g.c1 + 1);
    g.colLast = std::min(window.lastX, g.a1 - g.c0 - 1);
    if (g.minPixels >= 0) {
        // The overlap of row y is min(h1, h2, h1 - y, h2 + y) high and at most min(w1, w2)
        // wide, so a row can pass the area test only when it is at least `high` high.
        const Index high = g.minPixels / std::min(g.w1, g.w2) + 1;
        if (high > std::min(g.h1, g.h2)) {
            return g;
        }
        g.rowFirst = std::max(g.rowFirst, high - g.h2);
        g.rowLast = std::min(g.rowLast, g.h1 - high);
    }
    g.empty = g.rowFirst > g.rowLast || g.colFirst > g.colLast;
    return g;
}

bool PlanRow(const Geometry& g, Index y, RowPlan& plan) {
    plan.y = y;
    plan.v0 = std::max(g.b0, g.d0 + y);
    plan.v1 = std::min(g.b1, g.d1 + y);
    if (plan.v0 >= plan.v1) {
        return false;
    }
    plan.xFirst = g.colFirst;
    plan.xLast = g.colLast;
    if (g.minPixels >= 0) {
        // The area is high x wide with wide = min(w1, w2, w1 - x, w2 + x); it exceeds the
        // minimum exactly when wide >= minPixels / high + 1.
        const Index high = std::min({g.h1, g.h2, g.h1 - y, g.h2 + y});
        const Index wide = g.minPixels / high + 1;
        if (wide > std::min(g.w1, g.w2)) {
            return false;
        }
        plan.xFirst = std::max(plan.xFirst, wide - g.w2);
        plan.xLast = std::min(plan.xLast, g.w1 - wide);
    }
    plan.twoInOne = y >= 0 && y + g.h2 <= g.h1;
    plan.oneInTwo = y <= 0 && g.h1 - y <= g.h2;
    return plan.xFirst <= plan.xLast;
}

Index CandidatesOfRow(const Geometry& g, Index y) {
    RowPlan plan;
    return PlanRow(g, y, plan) ? plan.xLast - plan.xFirst + 1 : 0;
}

}  // namespace search
