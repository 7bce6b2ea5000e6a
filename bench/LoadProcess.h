#ifndef MAROVIN_BENCH_LOADPROCESS_H
#define MAROVIN_BENCH_LOADPROCESS_H

#include <string>
#include <vector>

// What the load programs that measure between two processes share: each
// starts itself again as the receiving process, at each of a list of rates.

// The running program's file. Throws std::runtime_error when it cannot be found.
std::string thisProgram();

// A list of rates per second such as 1000,10000 for option. Throws OptionError.
std::vector<int> ratesValue(const std::string& option, const std::string& text);

#endif
