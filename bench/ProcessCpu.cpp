/*
 * Finds the process's CPU clock and joins its seconds and nanoseconds into one double; a failure
 * of either call throws.
 */
#include "ProcessCpu.h"

#include <time.h>

#include <stdexcept>
#include <string>

double processCpuSeconds(pid_t pid) {
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        throw std::runtime_error("cannot read the CPU time of process " + std::to_string(pid));
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}
