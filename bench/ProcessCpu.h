#ifndef MAROVIN_BENCH_PROCESSCPU_H
#define MAROVIN_BENCH_PROCESSCPU_H

#include <sys/types.h>

// The CPU time, user and system, that every thread of a running process has
// used so far, in seconds, to the nanosecond (the process's CPU clock).
// Throws std::runtime_error once the process is gone.
double processCpuSeconds(pid_t pid);

#endif
