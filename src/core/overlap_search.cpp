// Examining the offsets of one search.
#include "core/overlap_search.h"

#include <algorithm>

SearchWindow ComputeSearchWindow(const SearchInput& in) {
    if (in.useRange == 1) {
        return {std::int64_t{in.range1.left} - in.range2.right,
                std::int64_t{in.range1.right} - in.range2.left,
                std::int64_t{in.range1.top} - in.range2.bottom,
                std::int64_t{in.range1.bottom} - in.range2.top};
    }
    return {1 - std::int64_t{in.w2}, std::int64_t{in.w1} - 1, 1 - std::int64_t{in.h2},
            std::int64_t{in.h1} - 1};
}

bool ExamineOffset(const SearchInput& in, std::int64_t x, std::int64_t y) {
    const std::int64_t u0 = std::max<std::int64_t>(0, x);
    const std::int64_t u1 = std::min<std::int64_t>(in.w1, x + in.w2);  // exclusive
    const std::int64_t v0 = std::max<std::int64_t>(0, y);
    const std::int64_t v1 = std::min<std::int64_t>(in.h1, y + in.h2);
    const std::int64_t area = std::max<std::int64_t>(0, u1 - u0) * std::max<std::int64_t>(0, v1 - v0);
    if (area <= in.minPixels) {
        return false;
    }
    std::int64_t cu0 = u0, cu1 = u1, cv0 = v0, cv1 = v1;
    if (in.useRange == 1) {
        cu0 = std::max({cu0, std::int64_t{in.range1.left}, in.range2.left + x});
        cu1 = std::min({cu1, std::int64_t{in.range1.right} + 1, in.range2.right + x + 1});
        cv0 = std::max({cv0, std::int64_t{in.range1.top}, in.range2.top + y});
        cv1 = std::min({cv1, std::int64_t{in.range1.bottom} + 1, in.range2.bottom + y + 1});
    }
    bool agreed = false;
    bool excluded = false;
    const bool useExcl = in.useExclColor == 1;
    for (std::int64_t v = cv0; v < cv1; ++v) {
        const COLORREF* row1 = in.pixels1 + v * in.w1;
        const COLORREF* row2 = in.pixels2 + (v - y) * in.w2 - x;
        for (std::int64_t u = cu0; u < cu1; ++u) {
            const COLORREF a = row1[u];
            const COLORREF b = row2[u];
            if (useExcl && (a == in.exclColor || b == in.exclColor)) {
                excluded = true;
                continue;
            }
            if (a != b) {
                return false;
            }
            agreed = true;
        }
    }
    if (!agreed) {
        return false;
    }
    if (in.excludeFull == 1 && !excluded) {
        const bool twoInOne = x >= 0 && x + in.w2 <= in.w1 && y >= 0 && y + in.h2 <= in.h1;
        const bool oneInTwo = x <= 0 && in.w1 - x <= in.w2 && y <= 0 && in.h1 - y <= in.h2;
        if (twoInOne || oneInTwo) {
            return false;
        }
    }
    return true;
}

OverlapScanner::OverlapScanner(const SearchInput& input, const SearchWindow& window)
    : input_(input), window_(window) {}

OverlapScanner::~OverlapScanner() = default;

void OverlapScanner::ScanRow(std::int64_t y, std::int64_t limit, std::vector<MatchHit>& out) {
    std::int64_t found = 0;
    for (std::int64_t x = window_.firstX; x <= window_.lastX && found < limit; ++x) {
        if (ExamineOffset(input_, x, y)) {
            out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
            ++found;
        }
    }
}
