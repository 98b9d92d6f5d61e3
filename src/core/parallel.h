// Splitting work over threads: how many this process may use, and running tasks on them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The most threads that one search or one batch of tasks starts.
inline constexpr int kMaxThreads = 64;

// The threads this process may use, 1 to kMaxThreads: what the program last gave
// SetUsableThreads (the processors the system lets it run on), or else one per hardware thread.
int UsableThreads();
// Sets the count that UsableThreads gives; counts below 1 leave it as it is.
void SetUsableThreads(int processors);

// Runs task(i) for every i in [0, count) on up to `threads` threads, the caller's among them;
// when no more threads can be had, those started and the caller share the work. The first
// exception thrown is rethrown here once every thread has stopped, and no task starts after it.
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
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(threads), count);
    try {
        for (std::size_t k = 1; k < wanted; ++k) {
            helpers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer threads: those started and the caller share the work.
    }
    work();
    for (std::thread& t : helpers) {
        t.join();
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
