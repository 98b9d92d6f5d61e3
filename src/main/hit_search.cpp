// START's search: the strongest hits by their evidence, or the hits in the order found, with
// the pixels that no picture covers agreeing with anything.
#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "core/parallel.h"
#include "main/join_dlg.h"

namespace {

// Holds the progress display and the wait cursor open for one search; the wait cursor ends
// first and the progress display closes after it.
class SearchFeedback {
public:
    SearchFeedback(MatchHost& host, std::int64_t first, std::int64_t last) : host_(host) {
        host_.OpenProgress(first, last);
        host_.BeginWait();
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

// The ranking order: more evidence first, then the order found.
bool Stronger(const RankedHit& a, const RankedHit& b) {
    if (a.evidence != b.evidence) {
        return a.evidence > b.evidence;
    }
    return a.hit.y != b.hit.y ? a.hit.y < b.hit.y : a.hit.x < b.hit.x;
}

// Hits a search with pixels left out collects before it turns to the detail maps, which cost
// two passes over both pictures and about four bytes a pixel: most searches that START runs
// find a handful.
constexpr std::size_t kFewHits = 1024;

// The strongest keep hits of the search, as RankHits finds them. Where every pixel takes part
// (no coverage, no exclusion colour), that is the joiner's own ranking, which weighs the hits
// while the search goes on, and builds the maps, on every thread, only once counting the hits
// one by one would cost more. Where pixels are left out, while the search finds no more than
// kFewHits, each hit's evidence is counted pixel by pixel, so that even the hits not listed
// are weighed exactly; a search that finds more starts again with the maps, built on every
// thread, and keeps only the strongest few, as the joiner does.
HitRanking RankedSearch(const SearchInput& input, const SearchWindow& window, std::size_t keep,
                        MatchHost& host) {
    if (ComparesEveryPixel(input)) {
        return RankHits(input, keep, ScanOptions(), [&](std::int64_t y) { host.SetProgress(y); });
    }
    std::vector<MatchHit> found;
    std::int64_t reached = window.firstY - 1;
    {
        OverlapScanner scanner(input, window);
        std::vector<MatchHit> row;
        for (std::int64_t y = window.firstY; y <= window.lastY && found.size() <= kFewHits; ++y) {
            host.SetProgress(y);
            reached = y;
            row.clear();
            scanner.ScanRow(y, std::numeric_limits<std::int64_t>::max(), row);
            found.insert(found.end(), row.begin(), row.end());
        }
    }
    const std::int64_t pixels =
        std::int64_t{input.w1} * input.h1 + std::int64_t{input.w2} * input.h2;
    std::int64_t work = 0;
    for (const MatchHit& hit : found) {
        const ComparedRect r = ComparedRectOf(input, hit.x, hit.y);
        work += std::max<std::int64_t>(0, r.u1 - r.u0) * std::max<std::int64_t>(0, r.v1 - r.v0);
    }
    const bool few = found.size() <= kFewHits && work <= 2 * pixels;
    if (!few) {
        const bool useExcl = input.useExclColor;
        const int threads = UsableThreads();
        const DetailMap map1(PictureView{input.pixels1, input.w1, input.h1, input.cover1}, useExcl,
                             input.exclColor, threads);
        const DetailMap map2(PictureView{input.pixels2, input.w2, input.h2, input.cover2}, useExcl,
                             input.exclColor, threads);
        // The bar stays where the first pass left it until the second passes it.
        return RankHits(input, map1, map2, keep, ScanOptions(), [&](std::int64_t y) {
            if (y > reached) {
                host.SetProgress(y);
            }
        });
    }
    std::vector<RankedHit> ranked;
    ranked.reserve(found.size());
    for (const MatchHit& hit : found) {
        ranked.push_back(RankedHit{hit, CountEvidence(input, hit.x, hit.y)});
    }
    std::sort(ranked.begin(), ranked.end(), Stronger);
    HitRanking ranking;
    ranking.total = static_cast<std::int64_t>(ranked.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (i < keep) {
            ranking.best.push_back(ranked[i]);
        } else {
            ranking.dropped = std::max(ranking.dropped, ranked[i].evidence);
        }
    }
    return ranking;
}

const std::uint8_t* CoverOf(const std::vector<std::uint8_t>& cover) {
    return cover.empty() ? nullptr : cover.data();
}

}  // namespace

SearchInput CJoinDlg::CurrentSearchInput() const {
    SearchInput input{};
    input.pixels1 = m_engine.m_pPixels1;
    input.w1 = m_engine.m_nWidth1;
    input.h1 = m_engine.m_nHeight1;
    input.pixels2 = m_engine.m_pPixels2;
    input.w2 = m_engine.m_nWidth2;
    input.h2 = m_engine.m_nHeight2;
    input.useExclColor = m_engine.m_bUseExclColor;
    input.exclColor = m_engine.ExclColor();
    input.useRange = m_engine.m_bUseRange;
    input.range1 = m_engine.m_rcRange1;
    input.range2 = m_engine.m_rcRange2;
    input.minPixels = m_engine.m_nMinPixels;
    input.excludeFull = m_engine.m_bExcludeFull;
    input.cover1 = CoverOf(m_cover1);
    input.cover2 = CoverOf(m_cover2);
    return input;
}

PictureView CJoinDlg::PictureOf(int side) const {
    return side == 1 ? PictureView{m_engine.m_pPixels1, m_nWidth1, m_nHeight1, CoverOf(m_cover1)}
                     : PictureView{m_engine.m_pPixels2, m_nWidth2, m_nHeight2, CoverOf(m_cover2)};
}

bool CJoinDlg::RunSearch(MatchHost& host) {
    m_bRanked = false;
    m_ranking = HitRanking();
    if (m_bRankHits == 0 && m_cover1.empty() && m_cover2.empty()) {
        m_engine.Search(host);
        return true;
    }

    const SearchInput input = CurrentSearchInput();
    const SearchWindow window = ComputeSearchWindow(input);
    // A cap below 1 is taken as 1; no search finds more hits than there are offsets.
    const int cap = std::max(m_engine.m_nMaxHits, 1);
    const std::int64_t offsets = std::max<std::int64_t>(
        1, (std::int64_t{input.w1} + input.w2 - 1) * (std::int64_t{input.h1} + input.h2 - 1));
    const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(cap, offsets));

    delete[] m_engine.m_pHits;
    m_engine.m_pHits = nullptr;
    m_engine.m_nHitCount = 0;
    try {
        SearchFeedback feedback(host, window.firstY, window.lastY);
        std::vector<MatchHit> hits;
        bool full = false;
        if (m_bRankHits != 0) {
            m_ranking = RankedSearch(input, window, keep, host);
            m_bRanked = true;
            hits.reserve(m_ranking.best.size());
            for (const RankedHit& ranked : m_ranking.best) {
                hits.push_back(ranked.hit);
            }
        } else {
            OverlapScanner scanner(input, window);
            std::vector<MatchHit> row;
            for (std::int64_t y = window.firstY; y <= window.lastY && !full; ++y) {
                host.SetProgress(y);
                row.clear();
                scanner.ScanRow(y, static_cast<std::int64_t>(keep - hits.size()), row);
                hits.insert(hits.end(), row.begin(),
                            row.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(row.size(), keep - hits.size())));
                full = hits.size() >= static_cast<std::size_t>(cap);
            }
        }
        m_engine.m_pHits = new MatchHit[std::max<std::size_t>(hits.size(), 1)];
        std::copy(hits.begin(), hits.end(), m_engine.m_pHits);
        m_engine.m_nHitCount = static_cast<std::int32_t>(hits.size());
        if (full) {
            host.ReportListFull(cap);
        }
    } catch (const std::bad_alloc&) {
        m_bRanked = false;
        m_ranking = HitRanking();
        host.ReportError(BmpReadError::OutOfMemory);
        return false;
    }
    return true;
}
