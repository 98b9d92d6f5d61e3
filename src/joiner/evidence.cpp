// Evidence of hits: detail maps as prefix sums, the ranking of streamed hits, the verdict.
#include "joiner/evidence.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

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
// chunks on a few threads of the counter's own while the caller goes on with the search; once
// it is done, the caller joins in, with as many threads as the work left is worth. Threads
// start as the work grows, each new one started by one already running, so that starting them
// costs the caller next to nothing, and nobody waits for them to end: the counter waits only
// until no thread reads the pictures any more, and the threads end by themselves, holding only
// the counter's shared state.
class PlainEvidenceCounter {
public:
    PlainEvidenceCounter(const SearchInput& input, int threads)
        : state_(std::make_shared<State>(input, std::max(threads - 1, 0))) {}
    ~PlainEvidenceCounter() { Stop(); }
    PlainEvidenceCounter(const PlainEvidenceCounter&) = delete;
    PlainEvidenceCounter& operator=(const PlainEvidenceCounter&) = delete;

    // Queues a hit to be counted; throws std::bad_alloc when memory runs out.
    void Add(const MatchHit& hit) {
        State& s = *state_;
        const ComparedRect r = ComparedRectOf(s.input, hit.x, hit.y);
        std::unique_lock lock(s.mutex);
        const std::size_t index = s.hits.size();
        s.hits.push_back({hit, r, 0, 0});
        if (r.u0 >= r.u1 || r.v0 >= r.v1) {
            return;
        }
        const std::int64_t rows = std::max<std::int64_t>(1, kChunkPixels / (r.u1 - r.u0));
        for (std::int64_t v = r.v0; v < r.v1; v += rows) {
            s.chunks.push_back({index, v, std::min(r.v1, v + rows)});
            ++s.unfinished;
        }
        s.queuedPixels += (r.u1 - r.u0) * (r.v1 - r.v0);
        const bool first = s.helpers == 0 && s.MoreHelpersWanted();
        s.helpers += first ? 1 : 0;
        lock.unlock();
        if (first) {
            Launch(state_);
        } else {
            s.work.notify_all();
        }
    }

    // Counts what is left, on the calling thread too, and gives every hit with its evidence in
    // the order added. The counter's threads end as soon as nothing is left for them.
    std::vector<RankedHit> Finish() {
        State& s = *state_;
        std::unique_lock lock(s.mutex);
        s.finishing = true;
        const bool first = s.helpers == 0 && s.MoreHelpersWanted();
        s.helpers += first ? 1 : 0;
        if (first) {
            lock.unlock();
            Launch(state_);
            lock.lock();
        }
        s.work.notify_all();
        while (s.next < s.chunks.size()) {
            s.CountNext(lock);
        }
        s.done.wait(lock, [&s] { return s.unfinished == 0; });
        s.stop = true;
        lock.unlock();
        s.work.notify_all();
        std::vector<RankedHit> ranked;
        ranked.reserve(s.hits.size());
        for (const Hit& h : s.hits) {
            ranked.push_back({h.hit, std::min(h.across, h.down)});
        }
        return ranked;
    }

    // Stops the threads, once no chunk is being counted any more: none reads the pictures
    // after this returns.
    void Stop() {
        State& s = *state_;
        std::unique_lock lock(s.mutex);
        s.stop = true;
        s.work.notify_all();
        s.done.wait(lock, [&s] { return s.counting == 0; });
    }

private:
    // Rows of a chunk: this many pixels, about a tenth of a millisecond of counting.
    static constexpr std::int64_t kChunkPixels = 1 << 18;
    // Pixels of work waiting for the first thread, and for each further one.
    static constexpr std::int64_t kPixelsForHelper = kChunkPixels;
    static constexpr std::int64_t kPixelsPerHelper = 1 << 20;
    // The most threads while the search goes on: it holds the processors until it ends, and
    // more threads then cost more to start than they count before it does.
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

    // What the caller and the threads share, under mutex.
    struct State {
        State(const SearchInput& in, std::int64_t most) : input(in), maxHelpers(most) {}

        // Counts the next chunk, with the lock released meanwhile.
        void CountNext(std::unique_lock<std::mutex>& lock) {
            const Chunk c = chunks[next++];
            const ComparedRect r = hits[c.hit].rect;
            takenPixels += (c.end - c.first) * (r.u1 - r.u0);
            ++counting;
            lock.unlock();
            std::int64_t across = 0, down = 0;
            CountPlainEdges(input, r.u0, r.u1, c.first, c.end, r.v1, across, down);
            lock.lock();
            hits[c.hit].across += across;
            hits[c.hit].down += down;
            --counting;
            if (--unfinished == 0 || (counting == 0 && stop)) {
                done.notify_all();
            }
        }

        // Whether another thread would help: work is waiting and each thread has enough of it.
        bool MoreHelpersWanted() const {
            const std::int64_t most =
                finishing ? maxHelpers : std::min(maxHelpers, kHelpersDuringSearch);
            return !stop && next < chunks.size() && helpers < most &&
                   kPixelsForHelper + helpers * kPixelsPerHelper <= queuedPixels - takenPixels;
        }

        const SearchInput input;
        const std::int64_t maxHelpers;
        std::mutex mutex;
        std::condition_variable work;  // a chunk to count, or the counter finishes or stops
        std::condition_variable done;  // every chunk counted, or none being counted once stopped
        std::vector<Hit> hits;
        std::vector<Chunk> chunks;
        std::size_t next = 0;           // the first chunk no thread has taken
        std::int64_t unfinished = 0;    // chunks not yet counted
        std::int64_t counting = 0;      // chunks being counted now
        std::int64_t queuedPixels = 0;  // of every chunk queued
        std::int64_t takenPixels = 0;   // of the chunks taken
        std::int64_t helpers = 0;       // threads started or on their way, ended or not
        bool finishing = false;         // no more hits come
        bool stop = false;
    };

    // Starts the thread that state.helpers already counts; where none can be had, those
    // running and the caller do the work.
    static void Launch(const std::shared_ptr<State>& state) {
        try {
            std::thread([state] { Help(state); }).detach();
        } catch (const std::exception&) {
            // No thread to be had, or no memory for one.
            std::lock_guard lock(state->mutex);
            --state->helpers;
        }
    }

    // A thread's work: chunks until the counter finishes or stops. Each thread holds the state,
    // so that it outlives the counter until the last thread ends.
    static void Help(const std::shared_ptr<State>& state) {
        State& s = *state;
        std::unique_lock lock(s.mutex);
        for (;;) {
            if (s.MoreHelpersWanted()) {
                ++s.helpers;
                lock.unlock();
                Launch(state);
                lock.lock();
                continue;
            }
            s.work.wait(lock, [&s] { return s.stop || s.finishing || s.next < s.chunks.size(); });
            if (s.stop) {
                return;
            }
            if (s.next < s.chunks.size()) {
                s.CountNext(lock);
            } else if (s.finishing) {
                return;
            }
        }
    }

    std::shared_ptr<State> state_;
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
        // The scanner's threads end while the counter's finish the last hits.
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
