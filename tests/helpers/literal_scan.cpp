// The overlap search done the plain way, offset by offset and pair by pair.
#include "helpers/literal_scan.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace twinseam_test {

namespace {

// Slides picture 2 over picture 1 and compares the overlapping pixels pair by pair, reading the
// engine's fields without changing them. LiteralSearch walks the offsets from top to bottom and
// left to right and asks LiteralIsHit about each one. It gathers the hits, the progress positions
// and the message for a full list, and HostLog turns that result into a list of host calls. At
// offset (x, y), pixel (u, v) of picture 1 lies on pixel (u - x, v - y) of picture 2.
bool Between(std::int64_t low, std::int64_t value, std::int64_t high) {
    return low <= value && value <= high;
}

}  // namespace

bool LiteralIsHit(const CMatchEngine& e, std::int64_t x, std::int64_t y, const Coverage& coverage) {
    const std::int64_t w1 = e.m_nWidth1, h1 = e.m_nHeight1;
    const std::int64_t w2 = e.m_nWidth2, h2 = e.m_nHeight2;

    // The overlap, in picture 1's coordinates: columns [colFirst, colEnd), rows [rowFirst, rowEnd).
    const std::int64_t colFirst = std::max<std::int64_t>(0, x);
    // With widths 10 and 6, x = 7 gives columns [7, 10) and x = -2 gives [0, 4).
    const std::int64_t colEnd = std::min(w1, x + w2);
    const std::int64_t rowFirst = std::max<std::int64_t>(0, y);
    const std::int64_t rowEnd = std::min(h1, y + h2);
    // Each side is clamped by itself, since two negative sides would multiply into a positive
    // area.
    const std::int64_t area =
        std::max<std::int64_t>(0, rowEnd - rowFirst) * std::max<std::int64_t>(0, colEnd - colFirst);
    // The area must exceed the minimum, not just reach it. It counts the whole overlap, before
    // ranges and exclusions take pixels away.
    if (!(area > e.m_nMinPixels)) {
        return false;
    }

    // Packs red into the lowest byte: (255, 128, 0) becomes 0x000080FF.
    const COLORREF exclusion = static_cast<COLORREF>(e.m_nExclR & 0xFF) |
                               static_cast<COLORREF>(e.m_nExclG & 0xFF) << 8 |
                               static_cast<COLORREF>(e.m_nExclB & 0xFF) << 16;
    const RECT& r1 = e.m_rcRange1;
    const RECT& r2 = e.m_rcRange2;
    bool agreement = false;
    bool excluded = false;
    for (std::int64_t v = rowFirst; v < rowEnd; ++v) {
        for (std::int64_t u = colFirst; u < colEnd; ++u) {
            // Both edges of a range are inclusive. A pair outside either range is passed over and
            // counts neither as agreement nor as excluded.
            if (e.m_bUseRange == 1) {
                const bool inRange1 =
                    Between(r1.left, u, r1.right) && Between(r1.top, v, r1.bottom);
                const bool inRange2 =
                    Between(r2.left, u - x, r2.right) && Between(r2.top, v - y, r2.bottom);
                if (!inRange1 || !inRange2) {
                    continue;
                }
            }
            const COLORREF p1 = e.m_pPixels1[u + v * w1];
            const COLORREF p2 = e.m_pPixels2[(u - x) + (v - y) * w2];
            const bool covered1 = coverage.cover1 == nullptr || coverage.cover1[u + v * w1] != 0;
            const bool covered2 =
                coverage.cover2 == nullptr || coverage.cover2[(u - x) + (v - y) * w2] != 0;
            // Tested before the colours are compared, so an excluded pair that differs cannot
            // reject the offset.
            if (!covered1 || !covered2 ||
                (e.m_bUseExclColor == 1 && (p1 == exclusion || p2 == exclusion))) {
                excluded = true;
                continue;
            }
            if (p1 != p2) {
                return false;
            }
            agreement = true;
        }
    }
    // An overlap in which no pair was really compared is not a hit, even though nothing differed.
    if (!agreement) {
        return false;
    }
    // Refuses an offset where one picture lies wholly inside the other, unless some pair was
    // excluded. With widths 10 and 4, picture 2 fits horizontally for x from 0 to 6, and the rows
    // must fit as well.
    if (e.m_bExcludeFull == 1 && !excluded) {
        const bool twoInsideOne = x >= 0 && x + w2 <= w1 && y >= 0 && y + h2 <= h1;
        const bool oneInsideTwo = x <= 0 && w1 - x <= w2 && y <= 0 && h1 - y <= h2;
        if (twoInsideOne || oneInsideTwo) {
            return false;
        }
    }
    return true;
}

LiteralSearchResult LiteralSearch(const CMatchEngine& e, const Coverage& coverage) {
    LiteralSearchResult result;
    const std::int64_t cap = e.m_nMaxHits < 1 ? 1 : e.m_nMaxHits;

    std::int64_t xFirst, xLast, yFirst, yLast;
    if (e.m_bUseRange == 1) {
        // The offsets at which the two ranges share at least one pixel: columns 10 to 19 against 0
        // to 4 give x from 10 - 4 = 6 to 19 - 0 = 19.
        xFirst = std::int64_t{e.m_rcRange1.left} - e.m_rcRange2.right;
        xLast = std::int64_t{e.m_rcRange1.right} - e.m_rcRange2.left;
        yFirst = std::int64_t{e.m_rcRange1.top} - e.m_rcRange2.bottom;
        yLast = std::int64_t{e.m_rcRange1.bottom} - e.m_rcRange2.top;
    } else {
        // Without ranges, the pictures must share at least one column and one row: widths 10 and 6
        // give x from -5 to 9.
        xFirst = 1 - std::int64_t{e.m_nWidth2};
        xLast = std::int64_t{e.m_nWidth1} - 1;
        yFirst = 1 - std::int64_t{e.m_nHeight2};
        yLast = std::int64_t{e.m_nHeight1} - 1;
    }
    result.progressFirst = yFirst;
    result.progressLast = yLast;

    for (std::int64_t y = yFirst; y <= yLast; ++y) {
        // Noted before the row is scanned, so the row in which the list fills up is included.
        result.progressRows.push_back(y);
        for (std::int64_t x = xFirst; x <= xLast; ++x) {
            if (!LiteralIsHit(e, x, y, coverage)) {
                continue;
            }
            result.hits.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
            result.hitCount = static_cast<std::int32_t>(result.hits.size());
            // Checked after the hit is stored, so finding exactly cap hits already ends the search
            // with the message, even if no further hit exists.
            if (result.hitCount >= cap) {
                char text[128];
                std::snprintf(text, sizeof text, "一致箇所が%d個超えました\n%d箇所目まで表示します",
                              static_cast<int>(cap), static_cast<int>(cap));
                result.listFull = true;
                result.message = text;
                return result;
            }
        }
    }
    return result;
}

std::vector<std::string> LiteralSearchResult::HostLog() const {
    std::vector<std::string> log;
    log.push_back("OpenProgress(" + std::to_string(progressFirst) + "," +
                  std::to_string(progressLast) + ")");
    log.push_back("BeginWait");
    for (std::int64_t y : progressRows) {
        log.push_back("SetProgress(" + std::to_string(y) + ")");
    }
    // The message comes after the last progress position and before the wait ends, because the
    // search stops at the hit that fills the list.
    if (listFull) {
        log.push_back("AppMessage(" + message + ")");
    }
    log.push_back("EndWait");
    log.push_back("CloseProgress");
    return log;
}

std::string Describe(const CMatchEngine& e) {
    std::ostringstream os;
    os << "picture1 " << e.m_nWidth1 << "x" << e.m_nHeight1 << ", picture2 " << e.m_nWidth2 << "x"
       << e.m_nHeight2 << ", maxHits " << e.m_nMaxHits << ", exclusion " << e.m_bUseExclColor
       << " rgb(" << e.m_nExclR << "," << e.m_nExclG << "," << e.m_nExclB << "), range "
       << e.m_bUseRange << " [" << e.m_rcRange1.left << "," << e.m_rcRange1.top << "-"
       << e.m_rcRange1.right << "," << e.m_rcRange1.bottom << "] [" << e.m_rcRange2.left << ","
       << e.m_rcRange2.top << "-" << e.m_rcRange2.right << "," << e.m_rcRange2.bottom
       << "], minPixels " << e.m_nMinPixels << ", excludeFull " << e.m_bExcludeFull;
    return os.str();
}

}  // namespace twinseam_test
