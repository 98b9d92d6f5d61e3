// Examining the offsets of one search, row by row of offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "core/match_engine.h"
#include "core/types.h"

// Everything a search reads, fixed when it starts.
struct SearchInput {
    const COLORREF* pixels1;
    std::int32_t w1;
    std::int32_t h1;
    const COLORREF* pixels2;
    std::int32_t w2;
    std::int32_t h2;
    int useExclColor;  // flag: only 1 is on
    COLORREF exclColor;
    int useRange;  // flag: only 1 is on
    RECT range1;
    RECT range2;
    std::int32_t minPixels;
    int excludeFull;  // flag: only 1 is on
};

// The window of offsets, both ends inclusive; empty when first > last on either axis.
struct SearchWindow {
    std::int64_t firstX;
    std::int64_t lastX;
    std::int64_t firstY;
    std::int64_t lastY;
};

SearchWindow ComputeSearchWindow(const SearchInput& input);

// Finds the hits of a search, one row of offsets at a time, in ascending y and x.
class OverlapScanner {
public:
    OverlapScanner(const SearchInput& input, const SearchWindow& window);
    ~OverlapScanner();
    OverlapScanner(const OverlapScanner&) = delete;
    OverlapScanner& operator=(const OverlapScanner&) = delete;

    // Appends the hits of row y in ascending x to out, at most limit of them. Rows are asked
    // for in ascending order.
    void ScanRow(std::int64_t y, std::int64_t limit, std::vector<MatchHit>& out);

private:
    SearchInput input_;
    SearchWindow window_;
};

// The literal examination of one offset: true when (x, y) is a hit.
bool ExamineOffset(const SearchInput& input, std::int64_t x, std::int64_t y);
