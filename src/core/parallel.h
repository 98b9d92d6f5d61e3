// Splitting work over threads: how many the machine offers, and running parts of a range at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

// The most threads that one search or one batch of tasks starts.
inline constexpr int kMaxThreads = 64;

// The processors this process may run on, at least 1.
int UsableThreads();

// Runs body(begin, end) over [0, count) split into up to `threads` parts, one per thread, the
// calling thread taking the first. Returns once every part is done.
template <class Body>
void RunParallel(int threads, std::int64_t count, const Body& body) {
    using Index = std::int64_t;
    const Index parts = std::max<Index>(1, std::min<Index>(threads, count));
    std::vector<std::thread> helpers;
    try {
        for (Index k = 1; k < parts; ++k) {
            helpers.emplace_back(
                [&body, k, parts, count] { body(count * k / parts, count * (k + 1) / parts); });
        }
    } catch (...) {
        // Fewer threads than asked for: the calling thread does the parts that have none.
        for (Index k = static_cast<Index>(helpers.size()) + 1; k < parts; ++k) {
            body(count * k / parts, count * (k + 1) / parts);
        }
    }
    body(0, count / parts);
    for (std::thread& t : helpers) {
        t.join();
    }
}
