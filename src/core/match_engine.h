// The match engine: both pictures as pixel arrays, the match settings and the last hit list.
#pragma once

#include <cstdint>
#include <memory>

#include "core/byte_source.h"
#include "core/match_host.h"
#include "core/types.h"

// One search result: picture 2's top-left pixel in picture 1's coordinates.
struct MatchHit {
    std::int32_t x;
    std::int32_t y;

    friend bool operator==(const MatchHit&, const MatchHit&) = default;
};

class CMatchEngine {
public:
    CMatchEngine();
    CMatchEngine(const CMatchEngine&) = delete;
    CMatchEngine& operator=(const CMatchEngine&) = delete;
    virtual ~CMatchEngine();

    // Reads picture 1 from a 24-bit BMP file, opened by the caller, whose size the caller
    // already knows. On failure the refusal goes to host, the previous picture stays whole, and
    // false is returned.
    bool LoadBmp1(ByteSource& file, std::int32_t width, std::int32_t height, MatchHost& host);
    bool LoadBmp2(ByteSource& file, std::int32_t width, std::int32_t height, MatchHost& host);

    // Lists the offsets at which the shared pixels agree, in m_pHits and m_nHitCount.
    // Both pixel arrays must exist.
    void Search(MatchHost& host);

    std::int32_t m_nMaxHits;
    std::int32_t m_nHitCount;
    COLORREF* m_pPixels1;
    COLORREF* m_pPixels2;
    std::int32_t m_nWidth1;
    std::int32_t m_nHeight1;
    std::int32_t m_nWidth2;
    std::int32_t m_nHeight2;
    MatchHit* m_pHits;
    std::int32_t m_nExclB;
    std::int32_t m_nExclG;
    std::int32_t m_nExclR;
    RECT m_rcRange1;
    RECT m_rcRange2;
    std::int32_t m_nMinPixels;
    std::int32_t m_bUseExclColor;
    std::int32_t m_bUseRange;
    std::int32_t m_bUseMinPixels;
    std::int32_t m_bExcludeFull;
    std::int32_t m_bLoaded1;
    std::int32_t m_bLoaded2;

    // The exclusion colour as a COLORREF, each component taken as its low byte.
    COLORREF ExclColor() const { return PackColor(m_nExclR, m_nExclG, m_nExclB); }

    // Takes w * h pixels (row-major, top row first) as picture 1 (2), as a reader would give
    // them. Refuses, keeping the previous picture whole, a null array or a size that the
    // readers would refuse (below 1 x 1, over kMaxPictureSide or kMaxPicturePixels).
    bool AdoptPicture1(std::unique_ptr<COLORREF[]> pixels, std::int32_t w, std::int32_t h);
    bool AdoptPicture2(std::unique_ptr<COLORREF[]> pixels, std::int32_t w, std::int32_t h);
};
