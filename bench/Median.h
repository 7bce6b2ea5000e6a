#ifndef MAROVIN_BENCH_MEDIAN_H
#define MAROVIN_BENCH_MEDIAN_H

#include <algorithm>
#include <vector>

// The middle value of a run's repetitions (the upper one of an even count).
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

#endif
