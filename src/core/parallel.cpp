// The count of threads this process may use.
#include "core/parallel.h"

namespace {

int HardwareThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, kMaxThreads));
}

std::atomic<int> usableThreads{0};  // 0: not given

}  // namespace

int UsableThreads() {
    const int given = usableThreads.load(std::memory_order_relaxed);
    return given > 0 ? given : HardwareThreads();
}

void SetUsableThreads(int processors) {
    if (processors >= 1) {
        usableThreads.store(std::min(processors, kMaxThreads), std::memory_order_relaxed);
    }
}
