// Running independent tasks on several threads at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The threads worth starting on this machine: one per hardware thread, at most 64.
inline int MachineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 64u));
}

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
