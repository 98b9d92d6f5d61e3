// Evidence of hits: detail maps as prefix sums, the ranking of streamed hits, the verdict.
#include "joiner/evidence.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// Ranking order: more evidence first, then the order found.
bool Stronger(const RankedHit& a, const RankedHit& b) {
    if (a.evidence != b.evidence) {
        return a.evidence > b.evidence;
    }
    return a.hit.y != b.hit.y ? a.hit.y < b.hit.y : a.hit.x < b.hit.x;
}

}  // namespace

std::uint32_t PrefixCounts::At(std::int64_t u, std::int64_t v) const {
    const std::uint32_t base =
        coarse_[static_cast<std::size_t>((v / step_) * coarseStride_ + u / step_)];
    const auto low = low_[static_cast<std::size_t>(v * stride_ + u)];
    return base + static_cast<std::uint16_t>(low - static_cast<std::uint16_t>(base));
}

std::int64_t PrefixCounts::Count(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                                 std::int64_t v1) const {
    if (low_.empty() || u0 >= u1 || v0 >= v1) {
        return 0;
    }
    return std::int64_t{At(u1, v1)} - At(u0, v1) - At(u1, v0) + At(u0, v0);
}

DetailMap::DetailMap(const PictureView& picture, bool useExclColor, COLORREF exclColor,
                     int threads) {
    const std::int64_t w = picture.width;
    const std::int64_t h = picture.height;
    const COLORREF* px = picture.pixels;
    const PixelView view = picture.Pixels();
    const WildRule rule{exclColor, useExclColor};
    // Whether any pixel is left out, looked for in parts on every thread; each part stops once
    // one is found anywhere.
    std::atomic<bool> anyLeftOut{false};
    if (view.cover != nullptr || useExclColor) {
        RunInParts(threads, h, [&](std::int64_t first, std::int64_t end) {
            for (std::int64_t v = first; v < end && !anyLeftOut.load(std::memory_order_relaxed);
                 ++v) {
                for (std::int64_t i = v * w; i < (v + 1) * w; ++i) {
                    if (rule.Wild(view, i)) {
                        anyLeftOut = true;
                        return;
                    }
                }
            }
        });
    }
    if (!anyLeftOut) {
        across_ = PrefixCounts(
            w, h,
            [&](std::int64_t u, std::int64_t v) {
                const COLORREF* p = px + v * w + u;
                return u + 1 < w && p[0] != p[1];
            },
            threads);
        down_ = PrefixCounts(
            w, h,
            [&](std::int64_t u, std::int64_t v) {
                const COLORREF* p = px + v * w + u;
                return v + 1 < h && p[0] != p[w];
            },
            threads);
        return;
    }
    const auto compared = [&](std::int64_t i) { return rule.Compared(view, i); };
    across_ = PrefixCounts(
        w, h,
        [&](std::int64_t u, std::int64_t v) {
            const std::int64_t i = v * w + u;
            return u + 1 < w && compared(i) && compared(i + 1) && px[i] != px[i + 1];
        },
        threads);
    down_ = PrefixCounts(
        w, h,
        [&](std::int64_t u, std::int64_t v) {
            const std::int64_t i = v * w + u;
            return v + 1 < h && compared(i) && compared(i + w) && px[i] != px[i + w];
        },
        threads);
    leftOut_ = PrefixCounts(
        w, h, [&](std::int64_t u, std::int64_t v) { return !compared(v * w + u); }, threads);
}

std::int64_t DetailMap::Across(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                               std::int64_t v1) const {
    return across_.Count(u0, v0, u1 - 1, v1);
}

std::int64_t DetailMap::Down(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                             std::int64_t v1) const {
    return down_.Count(u0, v0, u1, v1 - 1);
}

std::int64_t DetailMap::Detail(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                               std::int64_t v1) const {
    return std::min(Across(u0, v0, u1, v1), Down(u0, v0, u1, v1));
}

std::int64_t DetailMap::LeftOut(std::int64_t u0, std::int64_t v0, std::int64_t u1,
                                std::int64_t v1) const {
    return leftOut_.Count(u0, v0, u1, v1);
}

ComparedRect ComparedRectOf(const SearchInput& in, std::int64_t x, std::int64_t y) {
    ComparedRect r{std::max<std::int64_t>(0, x), std::max<std::int64_t>(0, y),
                   std::min<std::int64_t>(in.w1, x + in.w2),
                   std::min<std::int64_t>(in.h1, y + in.h2)};
    if (in.useRange) {
        r.u0 = std::max({r.u0, std::int64_t{in.range1.left}, in.range2.left + x});
        r.u1 = std::min({r.u1, std::int64_t{in.range1.right} + 1, in.range2.right + x + 1});
        r.v0 = std::max({r.v0, std::int64_t{in.range1.top}, in.range2.top + y});
        r.v1 = std::min({r.v1, std::int64_t{in.range1.bottom} + 1, in.range2.bottom + y + 1});
    }
    return r;
}

std::int64_t CountEvidence(const SearchInput& in, std::int64_t x, std::int64_t y) {
    const ComparedRect r = ComparedRectOf(in, x, y);
    const WildRule rule{in.exclColor, in.useExclColor};
    const PixelView one{in.pixels1, in.cover1, in.w1}, two{in.pixels2, in.cover2, in.w2};
    const auto compared = [&](std::int64_t u, std::int64_t v) {
        return rule.Compared(one, v * in.w1 + u) && rule.Compared(two, (v - y) * in.w2 + (u - x));
    };
    std::int64_t across = 0;
    std::int64_t down = 0;
    for (std::int64_t v = r.v0; v < r.v1; ++v) {
        const COLORREF* row = in.pixels1 + v * in.w1;
        for (std::int64_t u = r.u0; u < r.u1; ++u) {
            if (!compared(u, v)) {
                continue;
            }
            across += u + 1 < r.u1 && compared(u + 1, v) && row[u] != row[u + 1];
            down += v + 1 < r.v1 && compared(u, v + 1) && row[u] != row[u + in.w1];
        }
    }
    return std::min(across, down);
}

std::int64_t EvidenceMeter::Bound(std::int64_t x, std::int64_t y, bool& exact) const {
    const ComparedRect r = ComparedRectOf(input_, x, y);
    if (r.u0 >= r.u1 || r.v0 >= r.v1) {
        exact = true;
        return 0;
    }
    const std::int64_t e1 = map1_.Detail(r.u0, r.v0, r.u1, r.v1);
    const std::int64_t e2 = map2_.Detail(r.u0 - x, r.v0 - y, r.u1 - x, r.v1 - y);
    const std::int64_t across = std::min(map1_.Across(r.u0, r.v0, r.u1, r.v1),
                                         map2_.Across(r.u0 - x, r.v0 - y, r.u1 - x, r.v1 - y));
    const std::int64_t down = std::min(map1_.Down(r.u0, r.v0, r.u1, r.v1),
                                       map2_.Down(r.u0 - x, r.v0 - y, r.u1 - x, r.v1 - y));
    // Where one picture compares every pixel of the rectangle, the pairs compared are exactly
    // the other's compared pixels, and they agree: its count is the evidence.
    if (map2_.LeftOut(r.u0 - x, r.v0 - y, r.u1 - x, r.v1 - y) == 0) {
        exact = true;
        return e1;
    }
    if (map1_.LeftOut(r.u0, r.v0, r.u1, r.v1) == 0) {
        exact = true;
        return e2;
    }
    exact = false;
    return std::min(across, down);
}

std::int64_t EvidenceMeter::Evidence(std::int64_t x, std::int64_t y) const {
    bool exact = false;
    const std::int64_t bound = Bound(x, y, exact);
    return exact ? bound : CountEvidence(input_, x, y);
}

HitRanking RankHits(const SearchInput& input, const DetailMap& map1, const DetailMap& map2,
                    std::size_t keep, const ScanOptions& options,
                    const std::function<void(std::int64_t y)>& onRow) {
    return RankHitsIn(input, map1, map2, keep, options, ComputeSearchWindow(input), onRow);
}

namespace {

// Keeps the strongest hits of a stream, by their evidence or a bound of it.
class HitKeeper {
public:
    explicit HitKeeper(std::size_t keep) : keep_(std::max<std::size_t>(keep, 1)) {
        heap_.reserve(pool_ + 1);
    }

    // Offers a hit with its evidence, or with a bound of it when exact is false.
    void Offer(const MatchHit& hit, std::int64_t bound, bool exact) {
        const Candidate c{{hit, bound}, exact};
        if (heap_.size() == pool_) {
            if (!Weaker(c, heap_.front())) {
                ranking_.dropped = std::max(ranking_.dropped, bound);
                return;
            }
            std::pop_heap(heap_.begin(), heap_.end(), Weaker);
            ranking_.dropped = std::max(ranking_.dropped, heap_.back().ranked.evidence);
            heap_.back() = c;
        } else {
            heap_.push_back(c);
        }
        std::push_heap(heap_.begin(), heap_.end(), Weaker);
    }

    // The ranking of the total hits seen, once those kept by a bound are counted exactly.
    HitRanking Finish(const SearchInput& input, std::int64_t total) {
        ranking_.total = total;
        for (Candidate& c : heap_) {
            if (!c.exact) {
                c.ranked.evidence = CountEvidence(input, c.ranked.hit.x, c.ranked.hit.y);
            }
        }
        std::sort(heap_.begin(), heap_.end(), Weaker);
        for (std::size_t i = 0; i < heap_.size(); ++i) {
            if (i < keep_) {
                ranking_.best.push_back(heap_[i].ranked);
            } else {
                ranking_.dropped = std::max(ranking_.dropped, heap_[i].ranked.evidence);
            }
        }
        return std::move(ranking_);
    }

private:
    struct Candidate {
        RankedHit ranked;
        bool exact;
    };
    static bool Weaker(const Candidate& a, const Candidate& b) {
        return Stronger(a.ranked, b.ranked);
    }

    std::size_t keep_;
    // Candidates by their bound; those whose bound is not their evidence are counted exactly
    // at the end, so a few more than asked for are kept to fill the places of any that fall.
    std::size_t pool_ = keep_ + std::min<std::size_t>(keep_, 16);
    std::vector<Candidate> heap_;  // weakest on top
    HitRanking ranking_;
};

// The edges across and down of picture 1 in columns [u0, u1) of rows [first, end), those down
// counted where the row below lies before rowsEnd: one pass over each row and the one below it.
void CountPlainEdges(const SearchInput& in, std::int64_t u0, std::int64_t u1, std::int64_t first,
                     std::int64_t end, std::int64_t rowsEnd, std::int64_t& across,
                     std::int64_t& down) {
    const std::int64_t n = u1 - u0;
    for (std::int64_t v = first; v < end; ++v) {
        const COLORREF* row = in.pixels1 + v * in.w1 + u0;
        std::uint32_t rowAcross = 0, rowDown = 0;
        if (v + 1 < rowsEnd) {
            const COLORREF* below = row + in.w1;
            for (std::int64_t u = 0; u + 1 < n; ++u) {
                rowAcross += row[u] != row[u + 1] ? 1u : 0u;
                rowDown += row[u] != below[u] ? 1u : 0u;
            }
            rowDown += row[n - 1] != below[n - 1] ? 1u : 0u;
        } else {
            for (std::int64_t u = 0; u + 1 < n; ++u) {
                rowAcross += row[u] != row[u + 1] ? 1u : 0u;
            }
        }
        across += rowAcross;
        down += rowDown;
    }
}

// Counts the evidence of hits on pictures without a pixel left out: the edges of picture 1 over
// each hit's compared rectangle, which picture 2 repeats there. The hits' rows are counted in
// chunks by a few threads of the pool while the caller goes on with the search; once it is
// done, the caller joins in, with as many threads as the work left is worth. Only the caller
// offers the work to the pool, as hits come and when it finishes. A helper counts chunks while
// any wait and returns once none does or the counter stops, so it holds a thread of the pool
// only while it counts; when enough work waits again, the caller offers it again.
class PlainEvidenceCounter {
public:
    PlainEvidenceCounter(const SearchInput& input, int threads)
        : input_(input), maxHelpers_(std::max(threads - 1, 0)) {}
    ~PlainEvidenceCounter() { Stop(); }
    PlainEvidenceCounter(const PlainEvidenceCounter&) = delete;
    PlainEvidenceCounter& operator=(const PlainEvidenceCounter&) = delete;

    // Queues a hit to be counted; throws std::bad_alloc when memory runs out.
    void Add(const MatchHit& hit) {
        const ComparedRect r = ComparedRectOf(input_, hit.x, hit.y);
        std::unique_lock lock(mutex_);
        const std::size_t index = hits_.size();
        hits_.push_back({hit, r, 0, 0});
        if (r.u0 >= r.u1 || r.v0 >= r.v1) {
            return;
        }
        const std::int64_t rows = std::max<std::int64_t>(1, kChunkPixels / (r.u1 - r.u0));
        for (std::int64_t v = r.v0; v < r.v1; v += rows) {
            chunks_.push_back({index, v, std::min(r.v1, v + rows)});
        }
        queuedPixels_ += (r.u1 - r.u0) * (r.v1 - r.v0);
        const int wanted = HelpersWanted();
        lock.unlock();
        help_.Offer(wanted);
    }

    // Counts what is left, on the calling thread too, and gives every hit with its evidence in
    // the order added, once no helper counts any more.
    std::vector<RankedHit> Finish() {
        std::unique_lock lock(mutex_);
        finishing_ = true;
        const int wanted = HelpersWanted();
        lock.unlock();
        help_.Offer(wanted);
        lock.lock();
        while (next_ < chunks_.size()) {
            CountNext(lock);
        }
        lock.unlock();
        // Every chunk is taken: the helpers return as soon as they have counted theirs.
        help_.Withdraw();
        std::vector<RankedHit> ranked;
        ranked.reserve(hits_.size());
        for (const Hit& h : hits_) {
            ranked.push_back({h.hit, std::min(h.across, h.down)});
        }
        return ranked;
    }

    // Stops the helpers, each once the chunk it counts is done: none reads the pictures after
    // this returns.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        help_.Withdraw();
    }

private:
    // Rows of a chunk: this many pixels, about a tenth of a millisecond of counting.
    static constexpr std::int64_t kChunkPixels = 1 << 18;
    // Pixels of work waiting for the first helper, and for each further one.
    static constexpr std::int64_t kPixelsForHelper = kChunkPixels;
    static constexpr std::int64_t kPixelsPerHelper = 1 << 20;
    // The most helpers while the search goes on: it holds the processors until it ends.
    static constexpr std::int64_t kHelpersDuringSearch = 3;

    struct Hit {
        MatchHit hit;
        ComparedRect rect;
        std::int64_t across, down;
    };
    struct Chunk {
        std::size_t hit;
        std::int64_t first, end;
    };

    // Under the lock: counts the helpers more that would help, as offered: work is waiting and
    // each helper has enough of it.
    int HelpersWanted() {
        const std::int64_t most =
            finishing_ ? maxHelpers_ : std::min(maxHelpers_, kHelpersDuringSearch);
        int wanted = 0;
        while (!stop_ && next_ < chunks_.size() && helpers_ < most &&
               kPixelsForHelper + helpers_ * kPixelsPerHelper <= queuedPixels_ - takenPixels_) {
            ++helpers_;
            ++wanted;
        }
        return wanted;
    }

    // Counts the next chunk, with the lock released meanwhile.
    void CountNext(std::unique_lock<std::mutex>& lock) {
        const Chunk c = chunks_[next_++];
        const ComparedRect r = hits_[c.hit].rect;
        takenPixels_ += (c.end - c.first) * (r.u1 - r.u0);
        lock.unlock();
        std::int64_t across = 0, down = 0;
        CountPlainEdges(input_, r.u0, r.u1, c.first, c.end, r.v1, across, down);
        lock.lock();
        hits_[c.hit].across += across;
        hits_[c.hit].down += down;
    }

    // A helper's work, on a thread of the pool: the chunks waiting, until none is left or the
    // counter stops.
    void Help() {
        std::unique_lock lock(mutex_);
        while (!stop_ && next_ < chunks_.size()) {
            CountNext(lock);
        }
        --helpers_;
    }

    const SearchInput input_;
    const std::int64_t maxHelpers_;
    std::mutex mutex_;  // guards the rest
    std::vector<Hit> hits_;
    std::vector<Chunk> chunks_;
    std::size_t next_ = 0;           // the first chunk no one has taken
    std::int64_t queuedPixels_ = 0;  // of every chunk queued
    std::int64_t takenPixels_ = 0;   // of the chunks taken
    std::int64_t helpers_ = 0;       // offered to the pool and not yet returned
    bool finishing_ = false;         // no more hits come
    bool stop_ = false;
    // Last, so that it is withdrawn before the rest goes.
    PoolHelp help_{[](void* self) { static_cast<PlainEvidenceCounter*>(self)->Help(); }, this};
};

}  // namespace

HitRanking RankHitsIn(const SearchInput& input, const DetailMap& map1, const DetailMap& map2,
                      std::size_t keep, const ScanOptions& options, const SearchWindow& window,
                      const std::function<void(std::int64_t y)>& onRow) {
    HitKeeper keeper(keep);
    const EvidenceMeter meter(input, map1, map2);
    OverlapScanner scanner(input, window, options);
    std::vector<MatchHit> row;
    std::int64_t total = 0;
    for (std::int64_t y = window.firstY; y <= window.lastY; ++y) {
        if (onRow) {
            onRow(y);
        }
        row.clear();
        scanner.ScanRow(y, std::numeric_limits<std::int64_t>::max(), row);
        total += static_cast<std::int64_t>(row.size());
        for (const MatchHit& hit : row) {
            bool exact = false;
            const std::int64_t bound = meter.Bound(hit.x, hit.y, exact);
            keeper.Offer(hit, bound, exact);
        }
    }
    return keeper.Finish(input, total);
}

HitRanking RankHits(const SearchInput& input, std::size_t keep, const ScanOptions& options,
                    const std::function<void(std::int64_t y)>& onRow) {
    const int threads =
        std::clamp(options.threads > 0 ? options.threads : UsableThreads(), 1, kMaxThreads);
    // Where a picture leaves pixels out, the maps' bounds are what the ranking reports.
    const bool plain = ComparesEveryPixel(input);
    const SearchWindow window = ComputeSearchWindow(input);
    if (!plain) {
        const DetailMap map1({input.pixels1, input.w1, input.h1, input.cover1}, input.useExclColor,
                             input.exclColor, threads);
        const DetailMap map2({input.pixels2, input.w2, input.h2, input.cover2}, input.useExclColor,
                             input.exclColor, threads);
        return RankHitsIn(input, map1, map2, keep, options, window, onRow);
    }
    // Counting a hit reads its compared pixels about once; building the maps reads both
    // pictures twice and writes four bytes a pixel.
    const std::int64_t mapCost =
        2 * (std::int64_t{input.w1} * input.h1 + std::int64_t{input.w2} * input.h2);
    HitKeeper keeper(keep);
    // Hits weighed while the scan goes on, until the maps are built.
    auto counter = std::make_unique<PlainEvidenceCounter>(input, threads);
    std::vector<MatchHit> pending;  // those hits, should the maps be built after all
    std::int64_t pendingCost = 0;
    std::unique_ptr<DetailMap> map1, map2;
    std::unique_ptr<EvidenceMeter> meter;
    std::int64_t total = 0;
    {
        OverlapScanner scanner(input, window, options);
        std::vector<MatchHit> row;
        for (std::int64_t y = window.firstY; y <= window.lastY; ++y) {
            if (onRow) {
                onRow(y);
            }
            row.clear();
            scanner.ScanRow(y, std::numeric_limits<std::int64_t>::max(), row);
            total += static_cast<std::int64_t>(row.size());
            for (const MatchHit& hit : row) {
                if (meter == nullptr) {
                    const ComparedRect r = ComparedRectOf(input, hit.x, hit.y);
                    pendingCost += std::max<std::int64_t>(0, r.u1 - r.u0) *
                                   std::max<std::int64_t>(0, r.v1 - r.v0);
                    pending.push_back(hit);
                    if (pendingCost <= mapCost) {
                        counter->Add(hit);
                        continue;
                    }
                    counter.reset();
                    map1 = std::make_unique<DetailMap>(
                        PictureView{input.pixels1, input.w1, input.h1, nullptr}, false, 0, threads);
                    map2 = std::make_unique<DetailMap>(
                        PictureView{input.pixels2, input.w2, input.h2, nullptr}, false, 0, threads);
                    meter = std::make_unique<EvidenceMeter>(input, *map1, *map2);
                    for (const MatchHit& p : pending) {
                        bool exact = false;
                        keeper.Offer(p, meter->Bound(p.x, p.y, exact), exact);
                    }
                    pending.clear();
                    continue;
                }
                bool exact = false;
                const std::int64_t bound = meter->Bound(hit.x, hit.y, exact);
                keeper.Offer(hit, bound, exact);
            }
        }
        // The scanner's helpers go back to the pool here, free to take the counter's work.
    }
    if (counter != nullptr) {
        for (const RankedHit& ranked : counter->Finish()) {
            keeper.Offer(ranked.hit, ranked.evidence, true);
        }
    }
    return keeper.Finish(input, total);
}

std::int64_t RunnerUp(const HitRanking& ranking) {
    std::int64_t second = ranking.dropped;
    if (ranking.best.size() > 1) {
        second = std::max(second, ranking.best[1].evidence);
    }
    return second;
}

bool ClearlyStronger(std::int64_t best, std::int64_t runnerUp) {
    return best >= kMinEvidence && runnerUp * kClearRatio < best;
}

Verdict Judge(const HitRanking& ranking) {
    if (ranking.best.empty()) {
        return Verdict::NoHit;
    }
    return ClearlyStronger(ranking.best[0].evidence, RunnerUp(ranking)) ? Verdict::Certain
                                                                        : Verdict::Ambiguous;
}
