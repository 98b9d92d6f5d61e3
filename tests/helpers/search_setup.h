// Setting up a search on an engine: its exclusion colour and ranges, and the scanner's input taken
// from it. Header-only and core-only, so that the benchmarks use it without GoogleTest.
#pragma once

#include "core/match_engine.h"
#include "core/overlap_search.h"

namespace twinseam_test {

// Switches the exclusion colour on and sets it to color.
inline void UseExclusion(CMatchEngine& e, COLORREF color) {
    e.m_bUseExclColor = 1;
    e.m_nExclR = color & 0xFF;
    e.m_nExclG = (color >> 8) & 0xFF;
    e.m_nExclB = (color >> 16) & 0xFF;
}

// Switches range mode on with r1 on picture 1 and r2 on picture 2.
inline void UseRanges(CMatchEngine& e, RECT r1, RECT r2) {
    e.m_bUseRange = 1;
    e.m_rcRange1 = r1;
    e.m_rcRange2 = r2;
}

// The scanner's input for the engine's pictures and settings.
inline SearchInput InputOf(const CMatchEngine& e) {
    SearchInput in{};
    in.pixels1 = e.m_pPixels1;
    in.w1 = e.m_nWidth1;
    in.h1 = e.m_nHeight1;
    in.pixels2 = e.m_pPixels2;
    in.w2 = e.m_nWidth2;
    in.h2 = e.m_nHeight2;
    in.useExclColor = e.m_bUseExclColor;
    in.exclColor = e.ExclColor();
    in.useRange = e.m_bUseRange;
    in.range1 = e.m_rcRange1;
    in.range2 = e.m_rcRange2;
    in.minPixels = e.m_nMinPixels;
    in.excludeFull = e.m_bExcludeFull;
    return in;
}

}  // namespace twinseam_test
