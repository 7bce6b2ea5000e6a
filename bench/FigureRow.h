#ifndef MAROVIN_BENCH_FIGUREROW_H
#define MAROVIN_BENCH_FIGUREROW_H

#include <cstdint>
#include <string>

// Writes one row of the figures table that scripts/bench prints, on standard
// output: the figure, what was measured, the aim, and how it was measured.
void printFigureRow(const std::string& figure, const std::string& result, const std::string& aim,
                    const std::string& method);

// A number with the given count of decimals.
std::string fixed(double value, int decimals);
// A whole number with its thousands apart: "1 000 000".
std::string withThousands(int64_t value);

#endif
