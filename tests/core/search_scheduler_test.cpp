// The row scheduler against a fake row examiner whose hits are known: every row the caller asks
// for comes back whole and in order, whichever thread examined it and wherever a worker left
// off, and an error in a worker reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "core/search_scheduler.h"

namespace {

using search::Index;
using search::RowExaminer;
using search::RowWatch;

constexpr Index kRows = 40;
constexpr Index kColumns = 6000;

// Whether (x, y) is a hit: every offset of each fourth row, more than a worker holds for a
// row, and a sparse scatter on the others.
bool IsHit(Index x, Index y) {
    return y % 4 == 0 || (x * 7 + y * 13) % 97 == 0;
}

// An examiner that lists the hits of IsHit honestly: it asks the watch before each hit, as the
// search does before each exact comparison, and throws on one row when told to.
class FakeExaminer final : public RowExaminer {
public:
    explicit FakeExaminer(Index throwRow) : throwRow_(throwRow) {}

    struct State : ThreadState {
        std::thread::id owner = std::this_thread::get_id();
    };

    std::unique_ptr<ThreadState> NewThreadState() const override {
        return std::make_unique<State>();
    }
    Index Candidates(Index) const override { return kColumns; }
    Index ExamineRow(ThreadState& state, RowWatch& watch, Index y, Index fromX, Index cap,
                     std::vector<MatchHit>& out) override {
        if (static_cast<State&>(state).owner != std::this_thread::get_id()) {
            std::lock_guard lock(mutex_);
            sharedState_ = true;
        }
        if (y == throwRow_) {
            throw std::runtime_error("row examiner failed");
        }
        Index found = 0;
        for (Index x = std::max<Index>(fromX, 0); x < kColumns; ++x) {
            if (watch.Stopped()) {
                return x;
            }
            if (!IsHit(x, y)) {
                continue;
            }
            if (watch.ShouldLeave()) {
                return x;
            }
            out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
            watch.CountHit();
            if (++found >= cap) {
                return x + 1;
            }
        }
        return search::kRowComplete;
    }
    bool SharedState() const {
        std::lock_guard lock(mutex_);
        return sharedState_;
    }

private:
    Index throwRow_;
    mutable std::mutex mutex_;
    bool sharedState_ = false;
};

struct SchedulerCase {
    const char* name;
    int threads;
    Index blockRows;
    Index limit;     // the list's room, asked for with every row
    Index rowStep;   // the caller asks for every rowStep-th row
    Index throwRow;  // the row whose examination fails, or -1
};

void PrintTo(const SchedulerCase& c, std::ostream* os) {
    *os << c.name;
}

class RowSchedulerTest : public ::testing::TestWithParam<SchedulerCase> {};

std::vector<MatchHit> ExpectedRow(Index y, Index limit) {
    std::vector<MatchHit> hits;
    for (Index x = 0; x < kColumns && static_cast<Index>(hits.size()) < limit; ++x) {
        if (IsHit(x, y)) {
            hits.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        }
    }
    return hits;
}

TEST_P(RowSchedulerTest, EveryRowComesBackWholeAndInOrder) {
    const SchedulerCase& c = GetParam();
    FakeExaminer examiner(c.throwRow);
    search::RowScheduler scheduler(examiner, 0, kRows - 1, kColumns,
                                   {c.threads, c.threads > 1, c.blockRows});
    for (Index y = 0; y < kRows; y += c.rowStep) {
        std::vector<MatchHit> hits = {{-1, -1}};  // rows are appended after what is there
        if (y == c.throwRow) {
            EXPECT_THROW(scheduler.ScanRow(y, c.limit, hits), std::runtime_error);
            break;
        }
        scheduler.ScanRow(y, c.limit, hits);
        std::vector<MatchHit> expected = ExpectedRow(y, c.limit);
        expected.insert(expected.begin(), {-1, -1});
        ASSERT_TRUE(hits == expected) << "row " << y << ": " << hits.size() - 1 << " hits, "
                                      << expected.size() - 1 << " expected";
    }
    EXPECT_FALSE(examiner.SharedState()) << "a thread examined with another's state";
}

const SchedulerCase kCases[] = {
    {"caller alone", 1, 0, 1 << 30, 1, -1},
    {"caller alone, a short list", 1, 0, 5, 1, -1},
    {"3 workers, rows beyond what a worker holds", 3, 0, 1 << 30, 1, -1},
    {"4 workers, one-row blocks", 4, 1, 1 << 30, 1, -1},
    {"4 workers, a watched list of 3", 4, 2, 3, 1, -1},
    {"3 workers, a list of 5000", 3, 3, 5000, 1, -1},
    {"4 workers, the caller skips rows", 4, 2, 1 << 30, 3, -1},
    {"3 workers, a row that fails", 3, 2, 1 << 30, 1, 9},
    {"caller alone, a row that fails", 1, 0, 1 << 30, 1, 9},
};

INSTANTIATE_TEST_SUITE_P(Schedules, RowSchedulerTest, ::testing::ValuesIn(kCases));

// Searches that run as tasks at once share the pool's threads with the tasks and with each
// other; each gets its rows whole, and those left halfway end with their workers still busy.
TEST(RowSchedulerPoolTest, SchedulersInParallelTasksShareThePool) {
    constexpr std::size_t kSearches = 24;
    std::atomic<int> wrong{0};
    RunTasks(kSearches, 6, [&](std::size_t k) {
        FakeExaminer examiner(-1);
        search::RowScheduler scheduler(examiner, 0, kRows - 1, kColumns, {4, true, 2});
        const Index lastRow = k % 3 == 0 ? kRows / 2 : kRows - 1;
        for (Index y = 0; y <= lastRow; ++y) {
            std::vector<MatchHit> hits;
            scheduler.ScanRow(y, 1 << 30, hits);
            if (hits != ExpectedRow(y, 1 << 30)) {
                wrong.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(wrong.load(), 0) << "rows that came back wrong";
}

}  // namespace
