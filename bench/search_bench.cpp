// Times the literal scan against the engine's search on each generated workload.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/match_engine.h"
#include "core/match_host.h"
#include "core/overlap_search.h"
#include "helpers/search_setup.h"
#include "workloads.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

using twinseam_test::InputOf;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The plain search: every offset of the window in order, each examined pair by pair, until
// the list is full.
std::vector<MatchHit> LiteralScan(const CMatchEngine& e) {
    const SearchInput in = InputOf(e);
    const SearchWindow window = ComputeSearchWindow(in);
    const std::size_t cap = static_cast<std::size_t>(std::max<std::int32_t>(e.m_nMaxHits, 1));
    std::vector<MatchHit> hits;
    for (std::int64_t y = window.firstY; y <= window.lastY; ++y) {
        for (std::int64_t x = window.firstX; x <= window.lastX; ++x) {
            if (ExamineOffset(in, x, y)) {
                hits.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
                if (hits.size() >= cap) {
                    return hits;
                }
            }
        }
    }
    return hits;
}

bool SameHits(const std::vector<MatchHit>& a, const MatchHit* b, std::int32_t n) {
    return a.size() == static_cast<std::size_t>(n) &&
           std::equal(a.begin(), a.end(), b, [](const MatchHit& p, const MatchHit& q) {
               return p.x == q.x && p.y == q.y;
           });
}

std::string FirstHits(const MatchHit* hits, std::int32_t n) {
    std::string text;
    for (std::int32_t k = 0; k < std::min(n, 2); ++k) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "(%d,%d)", hits[k].x, hits[k].y);
        text += buffer;
    }
    return n > 2 ? text + "..." : text;
}

// The processors this process may run on, as the search counts them.
int UsableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

// The resident and the peak resident memory of this process in kibibytes, from
// /proc/self/status; 0 where it cannot be read.
long StatusKib(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, length) == 0) {
            value = std::atol(line + length);
        }
    }
    std::fclose(f);
    return value;
}

// Starts the peak resident memory afresh from the current one (Linux's clear_refs).
void ResetPeakMemory() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

std::string Milliseconds(double ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, ms < 10 ? "%.2f" : "%.1f", ms);
    return buffer;
}

void Usage() {
    std::printf(
        "usage: search_bench [--fast-only] [--repeat N] [--max-size N] [WORKLOAD...]\n"
        "  Runs workloads 1 to %d (or those named), timing the literal scan and the search.\n"
        "  Workloads from %d on run at several sizes, the side of both pictures.\n"
        "  --fast-only   skips the literal scan\n"
        "  --repeat N    runs the search N times and reports the fastest (default 3)\n"
        "  --max-size N  leaves out the sizes above N\n"
        "  extra MB is the most memory the search held beyond what was resident before it.\n",
        bench::kWorkloads, bench::kFirstFamily);
}

}  // namespace

int main(int argc, char** argv) {
    bool literal = true;
    int repeat = 3;
    std::int32_t maxSize = 1 << 30;
    std::vector<int> chosen;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--fast-only") == 0) {
            literal = false;
        } else if (std::strcmp(argv[k], "--repeat") == 0 && k + 1 < argc &&
                   std::atoi(argv[k + 1]) >= 1) {
            repeat = std::atoi(argv[++k]);
        } else if (std::strcmp(argv[k], "--max-size") == 0 && k + 1 < argc &&
                   std::atoi(argv[k + 1]) >= 1) {
            maxSize = std::atoi(argv[++k]);
        } else if (std::atoi(argv[k]) >= 1 && std::atoi(argv[k]) <= bench::kWorkloads) {
            chosen.push_back(std::atoi(argv[k]));
        } else {
            Usage();
            return 2;
        }
    }
    if (chosen.empty()) {
        for (int n = 1; n <= bench::kWorkloads; ++n) {
            chosen.push_back(n);
        }
    }

    std::printf("processors: %u, of which this process may use %d\n\n",
                std::thread::hardware_concurrency(), UsableProcessors());
    std::printf("%-2s %-34s %-34s %6s %9s %12s %10s %9s %8s  %s\n", "#", "workload", "settings",
                "size", "hits", "literal ms", "fast ms", "ratio", "extra MB", "first hits");
    bool allSame = true;
    for (int number : chosen) {
        for (const std::int32_t size : bench::SizesOf(number)) {
            if (size > maxSize) {
                continue;
            }
            CMatchEngine engine;
            bench::Workload workload = bench::MakeWorkload(number, size);
            bench::Apply(workload, engine);
            workload.picture1 = {};
            workload.picture2 = {};

            double literalMs = -1;
            std::vector<MatchHit> literalHits;
            if (literal && workload.literal) {
                const auto start = Clock::now();
                literalHits = LiteralScan(engine);
                literalMs = MillisecondsSince(start);
            }

            SilentHost host;
            double fastMs = 0;
            long extraKib = 0;
            for (int run = 0; run < repeat; ++run) {
                ResetPeakMemory();
                const long before = StatusKib("VmRSS:");
                const auto start = Clock::now();
                engine.Search(host);
                const double ms = MillisecondsSince(start);
                extraKib = std::max(extraKib, StatusKib("VmHWM:") - before);
                fastMs = run == 0 ? ms : std::min(fastMs, ms);
            }

            std::string literalText = "-", ratioText = "-", verdict;
            if (literalMs >= 0) {
                literalText = Milliseconds(literalMs);
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.1fx", literalMs / std::max(fastMs, 1e-3));
                ratioText = buffer;
                if (!SameHits(literalHits, engine.m_pHits, engine.m_nHitCount)) {
                    verdict = "  HITS DIFFER";
                    allSame = false;
                }
            }
            const std::string sizeText = size == 0 ? "-" : std::to_string(size);
            std::printf("%-2d %-34s %-34s %6s %9d %12s %10s %9s %8.1f  %s%s\n", number,
                        workload.title.c_str(), workload.settings.c_str(), sizeText.c_str(),
                        engine.m_nHitCount, literalText.c_str(), Milliseconds(fastMs).c_str(),
                        ratioText.c_str(), static_cast<double>(extraKib) / 1024.0,
                        FirstHits(engine.m_pHits, engine.m_nHitCount).c_str(), verdict.c_str());
            std::fflush(stdout);
        }
    }
    return allSame ? 0 : 1;
}
