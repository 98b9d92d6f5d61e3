// The processors the system lets this process run on, from its affinity mask.
#include "fileio/processors.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

int AllowedProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return n;
        }
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}
