// Examining the offsets of one search, row by row of offsets.
#pragma once

#include <cstdint>
#include <memory>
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
    bool useExclColor;
    COLORREF exclColor;
    bool useRange;
    RECT range1;
    RECT range2;
    std::int32_t minPixels;
    bool excludeFull;
    // Which pixels each picture covers: w x h bytes, row-major, nonzero where covered; null
    // covers every pixel. An uncovered pixel is compared the way the exclusion colour is: it
    // agrees with anything and marks its pair as excluded, whether the colour is on or not.
    const std::uint8_t* cover1 = nullptr;
    const std::uint8_t* cover2 = nullptr;
};

// The window of offsets, both ends inclusive; empty when first > last on either axis.
struct SearchWindow {
    std::int64_t firstX;
    std::int64_t lastX;
    std::int64_t firstY;
    std::int64_t lastY;
};

SearchWindow ComputeSearchWindow(const SearchInput& input);

// How the scanner may go about its work. The hits never depend on these.
struct ScanOptions {
    // Threads that examine rows of offsets ahead of the caller. 0 takes one per processor this
    // process may run on, once the window is large enough to be worth it; 1 does all the work
    // on the calling thread; more starts that many whenever the window has two rows.
    int threads = 0;
    enum class Hashing {
        Adaptive,  // build the rectangle hashes once cheap probes stop paying
        Always,    // build them before the first row
        Never,     // verify every probe survivor pixel by pixel
    };
    Hashing hashing = Hashing::Adaptive;
    // Rows of offsets in each block that a worker takes at a time; 0 lets the scanner choose.
    int blockRows = 0;
    // With uncovered pixels or the exclusion colour in play: whether a row of offsets may be
    // examined whole, by meeting the rows' pixels that can agree or differ, where they are
    // few, or always offset by offset.
    enum class Meeting {
        Adaptive,  // where it costs less than examining the offsets one by one
        Never,
    };
    Meeting meeting = Meeting::Adaptive;
    // Without wild pixels: whether a row of offsets is first filtered by probes of picture 2
    // compared at all its offsets at once.
    bool plainFilter = true;
    // With wild pixels: whether the offsets at which some pair of pixels that are not wild
    // agrees may be listed up front, where their colours seldom repeat, ruling out every other.
    bool agreementIndex = true;
};

// Finds the hits of a search, one row of offsets at a time, in ascending y and x: exactly the
// hits of ExamineOffset over the window, found sooner. Worker threads may examine later rows
// while the caller handles earlier ones, but they never call back: every call into the scanner
// and every result stays on the caller's thread, and an error in a worker is rethrown there.
class OverlapScanner {
public:
    OverlapScanner(const SearchInput& input, const SearchWindow& window,
                   const ScanOptions& options = ScanOptions());
    ~OverlapScanner();
    OverlapScanner(const OverlapScanner&) = delete;
    OverlapScanner& operator=(const OverlapScanner&) = delete;

    // Appends the hits of row y in ascending x to out, at most limit of them. Rows are asked
    // for in ascending order; the input's pixel and coverage arrays must stay unchanged until
    // the scanner is destroyed.
    void ScanRow(std::int64_t y, std::int64_t limit, std::vector<MatchHit>& out);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The literal examination of one offset: true when (x, y) is a hit.
bool ExamineOffset(const SearchInput& input, std::int64_t x, std::int64_t y);
