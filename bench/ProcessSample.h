#ifndef MAROVIN_BENCH_PROCESSSAMPLE_H
#define MAROVIN_BENCH_PROCESSSAMPLE_H

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// CPU seconds (user and system) and resident bytes of a process, from /proc.
struct ProcessSample {
    double cpuSeconds = 0;
    double systemSeconds = 0;  // of cpuSeconds, in the kernel
    double residentBytes = 0;
};

// All zero when the process is gone.
ProcessSample sample(pid_t pid);

// The value at the fraction (0.5: the median) of values sorted in ascending order.
inline int64_t percentile(const std::vector<int64_t>& sorted, double fraction) {
    auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

#endif
