// The match engine: loading both pictures and running the overlap search over them.
#include "core/match_engine.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/bmp_reader.h"
#include "core/overlap_search.h"

namespace {

// Reads one picture into array and sizes, which change only when the read succeeds.
bool LoadPicture(ByteSource& file, std::int32_t width, std::int32_t height, MatchHost& host,
                 COLORREF*& array, std::int32_t& arrayWidth, std::int32_t& arrayHeight) {
    std::unique_ptr<COLORREF[]> pixels;
    std::int32_t w = 0;
    std::int32_t h = 0;
    const BmpReadError error = ReadBmp24Array(file, pixels, w, h, width, height);
    if (error != BmpReadError::None) {
        host.ReportError(error);
        return false;
    }
    delete[] array;
    array = pixels.release();
    arrayWidth = w;
    arrayHeight = h;
    return true;
}

// Holds the progress display and the wait cursor open for one search; on every way out the
// wait cursor ends first and the progress display closes after it.
class SearchFeedback {
public:
    SearchFeedback(MatchHost& host, std::int64_t first, std::int64_t last) : host_(host) {
        host_.OpenProgress(first, last);
        try {
            host_.BeginWait();
        } catch (...) {
            host_.CloseProgress();
            throw;
        }
    }
    ~SearchFeedback() {
        host_.EndWait();
        host_.CloseProgress();
    }
    SearchFeedback(const SearchFeedback&) = delete;
    SearchFeedback& operator=(const SearchFeedback&) = delete;

private:
    MatchHost& host_;
};

}  // namespace

CMatchEngine::CMatchEngine()
    : m_nMaxHits(100),
      m_nHitCount(0),
      m_pPixels1(nullptr),
      m_pPixels2(nullptr),
      m_nWidth1(0),
      m_nHeight1(0),
      m_nWidth2(0),
      m_nHeight2(0),
      m_pHits(nullptr),
      m_nExclB(0),
      m_nExclG(0),
      m_nExclR(0),
      m_rcRange1{0, 0, 0, 0},
      m_rcRange2{0, 0, 0, 0},
      m_nMinPixels(0),
      m_bUseExclColor(0),
      m_bUseRange(0),
      m_bUseMinPixels(0),
      m_bExcludeFull(0),
      m_bLoaded1(0),
      m_bLoaded2(0) {}

CMatchEngine::~CMatchEngine() {
    delete[] m_pHits;
    delete[] m_pPixels1;
    delete[] m_pPixels2;
}

bool CMatchEngine::LoadBmp1(ByteSource& file, std::int32_t width, std::int32_t height,
                            MatchHost& host) {
    return LoadPicture(file, width, height, host, m_pPixels1, m_nWidth1, m_nHeight1);
}

bool CMatchEngine::LoadBmp2(ByteSource& file, std::int32_t width, std::int32_t height,
                            MatchHost& host) {
    return LoadPicture(file, width, height, host, m_pPixels2, m_nWidth2, m_nHeight2);
}

void CMatchEngine::Search(MatchHost& host) {
    // A cap below 1 is taken as 1, so that the list can always hold the first hit.
    const std::int32_t cap = std::max<std::int32_t>(m_nMaxHits, 1);
    // No search can find more hits than there are offsets with a shared pixel, so a huge cap
    // does not make a huge list.
    const std::int64_t offsets = std::max<std::int64_t>(
        1, (std::int64_t{m_nWidth1} + m_nWidth2 - 1) * (std::int64_t{m_nHeight1} + m_nHeight2 - 1));
    const std::int64_t capacity = std::min<std::int64_t>(cap, offsets);

    delete[] m_pHits;
    m_pHits = nullptr;
    m_nHitCount = 0;
    m_pHits = new (std::nothrow) MatchHit[static_cast<std::size_t>(capacity)];
    if (m_pHits == nullptr) {
        host.ReportError(BmpReadError::OutOfMemory);
        return;
    }

    SearchInput input{};
    // The engine's flags are on only at 1.
    input.pixels1 = m_pPixels1;
    input.w1 = m_nWidth1;
    input.h1 = m_nHeight1;
    input.pixels2 = m_pPixels2;
    input.w2 = m_nWidth2;
    input.h2 = m_nHeight2;
    input.useExclColor = m_bUseExclColor == 1;
    input.exclColor = ExclColor();
    input.useRange = m_bUseRange == 1;
    input.range1 = m_rcRange1;
    input.range2 = m_rcRange2;
    input.minPixels = m_nMinPixels;
    input.excludeFull = m_bExcludeFull == 1;
    const SearchWindow window = ComputeSearchWindow(input);

    SearchFeedback feedback(host, window.firstY, window.lastY);
    m_nHitCount = 0;
    OverlapScanner scanner(input, window);
    std::vector<MatchHit> rowHits;
    for (std::int64_t y = window.firstY; y <= window.lastY; ++y) {
        host.SetProgress(y);
        const std::int64_t room = cap - std::int64_t{m_nHitCount};
        rowHits.clear();
        scanner.ScanRow(y, room, rowHits);
        const std::size_t take = std::min<std::size_t>(
            rowHits.size(), static_cast<std::size_t>(std::min(room, capacity - m_nHitCount)));
        std::copy_n(rowHits.begin(), take, m_pHits + m_nHitCount);
        m_nHitCount += static_cast<std::int32_t>(take);
        if (m_nHitCount >= cap) {
            host.ReportListFull(cap);
            return;
        }
    }
}

namespace {

bool Adopt(std::unique_ptr<COLORREF[]> pixels, std::int32_t w, std::int32_t h, COLORREF*& array,
           std::int32_t& arrayWidth, std::int32_t& arrayHeight) {
    if (!pixels || w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide ||
        std::int64_t{w} * h > kMaxPicturePixels) {
        return false;
    }
    delete[] array;
    array = pixels.release();
    arrayWidth = w;
    arrayHeight = h;
    return true;
}

}  // namespace

bool CMatchEngine::AdoptPicture1(std::unique_ptr<COLORREF[]> pixels, std::int32_t w,
                                 std::int32_t h) {
    return Adopt(std::move(pixels), w, h, m_pPixels1, m_nWidth1, m_nHeight1);
}

bool CMatchEngine::AdoptPicture2(std::unique_ptr<COLORREF[]> pixels, std::int32_t w,
                                 std::int32_t h) {
    return Adopt(std::move(pixels), w, h, m_pPixels2, m_nWidth2, m_nHeight2);
}
