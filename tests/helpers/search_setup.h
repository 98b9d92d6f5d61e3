// Setting up a search on an engine: its exclusion colour and ranges, and the scanner's input taken
// from it. Header-only and core-only, so that the benchmarks use it without GoogleTest.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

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

// Which pixels of each picture are covered (one byte a pixel, nonzero: covered); null covers
// the whole picture.
struct Coverage {
    const std::uint8_t* cover1 = nullptr;
    const std::uint8_t* cover2 = nullptr;
};

// The scanner's input for the engine's pictures and settings.
inline SearchInput InputOf(const CMatchEngine& e, const Coverage& coverage = {}) {
    SearchInput in{};
    // The engine's flags are on only at 1.
    in.pixels1 = e.m_pPixels1;
    in.w1 = e.m_nWidth1;
    in.h1 = e.m_nHeight1;
    in.pixels2 = e.m_pPixels2;
    in.w2 = e.m_nWidth2;
    in.h2 = e.m_nHeight2;
    in.useExclColor = e.m_bUseExclColor == 1;
    in.exclColor = e.ExclColor();
    in.useRange = e.m_bUseRange == 1;
    in.range1 = e.m_rcRange1;
    in.range2 = e.m_rcRange2;
    in.minPixels = e.m_nMinPixels;
    in.excludeFull = e.m_bExcludeFull == 1;
    in.cover1 = coverage.cover1;
    in.cover2 = coverage.cover2;
    return in;
}

// One way of running the scanner.
struct Strategy {
    const char* name;
    ScanOptions options;
};

inline void PrintTo(const Strategy& s, std::ostream* os) {
    *os << s.name;
}

// Serial and parallel, with the rectangle hashes as the scanner chooses, always and never, and
// workers taking blocks of rows of the scanner's choice or small ones, with wild pixels rows of
// offsets met whole where that pays or never and the offsets where pairs agree listed up front
// or not, and without them rows of offsets filtered by probes first or not.
inline const std::vector<Strategy>& ScanStrategies() {
    static const std::vector<Strategy> strategies = {
        {"serial adaptive", {1, ScanOptions::Hashing::Adaptive}},
        {"serial hashed", {1, ScanOptions::Hashing::Always}},
        {"serial unhashed", {1, ScanOptions::Hashing::Never}},
        {"3 workers adaptive", {3, ScanOptions::Hashing::Adaptive}},
        {"4 workers hashed", {4, ScanOptions::Hashing::Always}},
        {"4 workers unhashed", {4, ScanOptions::Hashing::Never}},
        {"4 workers, one-row blocks", {4, ScanOptions::Hashing::Adaptive, 1}},
        {"3 workers, 3-row blocks, unhashed", {3, ScanOptions::Hashing::Never, 3}},
        {"serial, offsets one by one",
         {1, ScanOptions::Hashing::Adaptive, 0, ScanOptions::Meeting::Never}},
        {"4 workers, 2-row blocks, offsets one by one",
         {4, ScanOptions::Hashing::Adaptive, 2, ScanOptions::Meeting::Never}},
        {"serial, no plain row filter",
         {1, ScanOptions::Hashing::Adaptive, 0, ScanOptions::Meeting::Adaptive, false}},
        {"serial, no agreement index",
         {1, ScanOptions::Hashing::Adaptive, 0, ScanOptions::Meeting::Adaptive, true, false}},
        {"4 workers, no agreement index, offsets one by one",
         {4, ScanOptions::Hashing::Adaptive, 0, ScanOptions::Meeting::Never, true, false}},
    };
    return strategies;
}

// Drives a scanner the way the engine does: every row of the window in order, each with the
// room left in a list of cap hits (below 1 counts as 1), until the list is full. Sets
// overfilled when a row gives more hits than the room it was given.
inline std::vector<MatchHit> ScanHits(const SearchInput& in, std::int64_t cap,
                                      const ScanOptions& options, bool& overfilled) {
    const SearchWindow window = ComputeSearchWindow(in);
    cap = std::max<std::int64_t>(cap, 1);
    std::vector<MatchHit> hits;
    overfilled = false;
    OverlapScanner scanner(in, window, options);
    for (std::int64_t y = window.firstY; y <= window.lastY; ++y) {
        const std::int64_t room = cap - static_cast<std::int64_t>(hits.size());
        scanner.ScanRow(y, room, hits);
        if (static_cast<std::int64_t>(hits.size()) > cap) {
            overfilled = true;
        }
        if (static_cast<std::int64_t>(hits.size()) >= cap) {
            break;
        }
    }
    return hits;
}

}  // namespace twinseam_test
