// Tasks on the shared pool of threads: every task runs exactly once however the batches nest
// and however many threads start them at once, the threads are kept from one batch to the
// next, and a task's error reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel.h"

namespace {

struct NestingCase {
    const char* name;
    int callers;  // threads of their own that start batches at once
    int depth;    // batches within tasks within batches
    std::size_t tasks;
    int threads;  // asked for by each batch
};

void PrintTo(const NestingCase& c, std::ostream* os) {
    *os << c.name;
}

class NestedTasksTest : public ::testing::TestWithParam<NestingCase> {};

// Runs a batch of tasks at this depth, each running a batch of its own below it, and counts
// every task at the bottom into runs.
void RunNested(const NestingCase& c, int depth, std::vector<std::atomic<int>>& runs,
               std::size_t base) {
    RunTasks(c.tasks, c.threads, [&](std::size_t i) {
        const std::size_t index = base * c.tasks + i;
        if (depth == 1) {
            runs[index].fetch_add(1, std::memory_order_relaxed);
        } else {
            RunNested(c, depth - 1, runs, index);
        }
    });
}

TEST_P(NestedTasksTest, EveryTaskRunsOnce) {
    const NestingCase& c = GetParam();
    std::size_t perCaller = 1;
    for (int d = 0; d < c.depth; ++d) {
        perCaller *= c.tasks;
    }
    std::vector<std::atomic<int>> runs(perCaller * static_cast<std::size_t>(c.callers));
    std::vector<std::thread> callers;
    for (int k = 0; k < c.callers; ++k) {
        callers.emplace_back([&, k] { RunNested(c, c.depth, runs, static_cast<std::size_t>(k)); });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].load(), 1) << "task " << i;
    }
}

const NestingCase kNestingCases[] = {
    {"one caller, one level", 1, 1, 1000, 8},
    {"one caller, three levels, more threads than the pool holds", 1, 3, 12, kMaxThreads},
    {"eight callers, two levels", 8, 2, 40, 6},
    {"sixteen callers, three levels of two tasks", 16, 3, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Nestings, NestedTasksTest, ::testing::ValuesIn(kNestingCases));

TEST(RunTasksTest, BatchesAfterTheFirstReuseItsThreads) {
    // Each thread that runs a task counts itself once: a thread started for every batch would
    // be counted anew each time.
    static std::atomic<int> threadsSeen{0};
    constexpr int kThreads = 8;
    for (int batch = 0; batch < 200; ++batch) {
        RunTasks(64, kThreads, [](std::size_t) {
            thread_local bool counted = false;
            if (!counted) {
                counted = true;
                threadsSeen.fetch_add(1);
            }
        });
    }
    EXPECT_LE(threadsSeen.load(), std::min(kMaxThreads, std::max(UsableThreads(), kThreads)) + 1);
}

TEST(RunTasksTest, AnErrorOnAnyThreadReachesTheCaller) {
    for (const std::size_t failing : {std::size_t{0}, std::size_t{500}, std::size_t{999}}) {
        try {
            RunTasks(1000, 8, [&](std::size_t i) {
                if (i == failing) {
                    throw std::runtime_error("task " + std::to_string(i));
                }
            });
            ADD_FAILURE() << "no error from task " << failing;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "task " + std::to_string(failing));
        }
    }
    // The pool's threads are none the worse for it.
    std::atomic<int> runs{0};
    RunTasks(1000, 8, [&](std::size_t) { runs.fetch_add(1); });
    EXPECT_EQ(runs.load(), 1000);
}

}  // namespace
