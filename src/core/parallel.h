// Splitting work over threads: how many this process may use, its one pool of threads, and
// running tasks on them.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

// The most threads that one search or one batch of tasks uses, and that the pool holds.
inline constexpr int kMaxThreads = 64;

// The threads this process may use, 1 to kMaxThreads: what the program last gave
// SetUsableThreads (the processors the system lets it run on), or else one per hardware thread.
int UsableThreads();
// Sets the count that UsableThreads gives; counts below 1 leave it as it is.
void SetUsableThreads(int processors);

// Threads of the process's pool lent to one owner, each to run one job once. The pool's
// threads start when first asked for, up to UsableThreads of them (or as many as one owner
// asks for, up to kMaxThreads), and are kept for later owners; they end when the process does.
//
// The owner does its own share of the work while the helpers come, and never waits for one
// that has not come: Withdraw takes back what no thread has taken yet. Owners may nest (a job
// may own help of its own) and any number of threads may own help at once; a helper that does
// not come, because every thread of the pool is busy, costs only its share of the parallelism.
class PoolHelp {
public:
    // The job that each helper runs: run(context). It must not throw.
    PoolHelp(void (*run)(void*), void* context) : run_(run), context_(context) {}
    template <class Job>
    explicit PoolHelp(Job& job)
        : PoolHelp([](void* j) { (*static_cast<Job*>(j))(); },
                   const_cast<void*>(static_cast<const void*>(&job))) {}
    ~PoolHelp() { Withdraw(); }
    PoolHelp(const PoolHelp&) = delete;
    PoolHelp& operator=(const PoolHelp&) = delete;

    // Offers the job to `helpers` more threads of the pool; those that are free take it.
    void Offer(int helpers);
    // Takes back the offers that no thread has taken, and returns once every thread that took
    // one has returned from the job. The owner may offer again afterwards.
    void Withdraw();

private:
    friend class WorkerPool;
    void (*run_)(void*);
    void* context_;
    bool lent_ = false;  // offered since the last Withdraw; the owner's alone
    // The rest are the pool's, under its lock.
    int offered_ = 0;      // offers no thread has taken yet
    int running_ = 0;      // threads in the job now
    bool queued_ = false;  // in the pool's queue
    std::condition_variable returned_;
};

// Runs task(i) for every i in [0, count) on up to `threads` threads, the caller's among them;
// threads of the pool that are busy elsewhere leave their share to those that came and the
// caller. The first exception thrown is rethrown here once every thread has stopped, and no
// task starts after it.
template <class Task>
void RunTasks(std::size_t count, int threads, const Task& task) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr error;
    std::mutex errorMutex;
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error) {
                    error = std::current_exception();
                }
                next = count;
            }
        }
    };
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(threads), count);
    if (wanted > 1) {
        PoolHelp help(work);
        help.Offer(static_cast<int>(wanted - 1));
        work();
        help.Withdraw();
    } else {
        work();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

// Runs body(begin, end) over [0, count) split into up to `threads` equal parts, as tasks.
template <class Body>
void RunInParts(int threads, std::int64_t count, const Body& body) {
    const std::int64_t parts = std::max<std::int64_t>(1, std::min<std::int64_t>(threads, count));
    RunTasks(static_cast<std::size_t>(parts), threads, [&](std::size_t part) {
        const std::int64_t k = static_cast<std::int64_t>(part);
        body(count * k / parts, count * (k + 1) / parts);
    });
}
