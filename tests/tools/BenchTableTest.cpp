// scripts/bench's table: each row's "Met" column follows from its aim and
// what was measured, read from rows as the measuring programs print them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

using namespace std::chrono_literals;

// Writes the cases as table rows without the "Met" column, runs the script on that file and
// compares its output line by line with the same rows, now holding the expected verdict before the
// last column. The row number in the first cell shows which case a failure belongs to.
TEST(BenchTable, SaysForEachRowWhetherItsAimIsMet) {
    struct Case {
        std::string measured, aim, met;
    };
    // Most aims come with a measurement on either side of the limit. An aim of "-" yields "-", and
    // one the script does not know yields "?". Some rows also pin down which number counts: a p99
    // of 90.5 µs meets 200 µs although the maximum is 300.0. The aim with two halves fails on
    // either alone, once at 120.0 % CPU with flat memory and once at 30.0 MB growth with 35.2 %
    // CPU.
    const std::vector<Case> cases = {
        {"120 ns per set, floor 80 ns: 1.50x", "-", "-"},
        {"200 ns per set, floor 60 ns: 3.33x", "within 3x the floor at 10", "no"},
        {"150 ns per set, floor 60 ns: 2.50x", "within 3x the floor at 10", "yes"},
        {"90 ns per set message, 0 allocations per frame", "zero allocations", "yes"},
        {"90 ns per set message, 2 allocations per frame", "zero allocations", "no"},
        {"50,000 sent, 50,000 committed, loss 0.000 %", "no loss", "yes"},
        {"50,000 sent, 49,990 committed, loss 0.020 %", "no loss", "no"},
        {"250,000 sent, 248,000 committed, loss 0.800 %", "under 1 %", "yes"},
        {"250,000 sent, 247,000 committed, loss 1.200 %", "under 1 %", "no"},
        {"median 40.1 µs, p99 90.5 µs (max 300.0 µs)", "p99 under 200 µs", "yes"},
        {"median 40.1 µs, p99 250.0 µs (max 300.0 µs)", "p99 under 200 µs", "no"},
        {"median 0.300 ms, p99 0.800 ms (max 2.000 ms)", "under 1 ms", "yes"},
        {"median 0.300 ms, p99 1.800 ms (max 2.000 ms)", "under 1 ms", "no"},
        {"24.87 (a whole frame takes 3.1 ms, then the loop sleeps 40 ms)", "25 kept", "yes"},
        {"19.50 (a whole frame takes 9.1 ms, then the loop sleeps 40 ms)", "25 kept", "no"},
        {"CPU 35.2 % of a core (12.0 % in the kernel); resident 7.0 MB at the start, 7.1 MB at the end (largest 7.3 MB), grew 0.1 MB",
         "one core or less, memory flat", "yes"},
        {"CPU 120.0 % of a core (40.0 % in the kernel); resident 7.0 MB at the start, 7.1 MB at the end (largest 7.3 MB), grew 0.1 MB",
         "one core or less, memory flat", "no"},
        {"CPU 35.2 % of a core (12.0 % in the kernel); resident 7.0 MB at the start, 37.0 MB at the end (largest 37.0 MB), grew 30.0 MB",
         "one core or less, memory flat", "no"},
        {"CPU 0.40 % of a core", "under 1 % of a core", "yes"},
        {"CPU 12.5 % of a core", "under 10 % of a core", "no"},
        {"resident 30.1 MB after 5 s, 33.0 MB after 60 s (largest 36.4 MB), grew 6.3 MB", "grows under 16 MB", "yes"},
        {"resident 30.1 MB after 5 s, 290.0 MB after 60 s (largest 290.0 MB), grew 259.9 MB", "grows under 16 MB", "no"},
        {"12 widgets", "at most 10 widgets", "?"},
    };
    char path[] = "/tmp/marovin-bench-rows-XXXXXX";
    // mkstemp replaces the X's in path with a unique name and creates the file. The descriptor is
    // not needed, as the stream below opens the file by name.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The inner scope closes the stream, and so flushes the rows, before the script reads the
        // file.
        std::ofstream rows(path);
        for (std::size_t i = 0; i < cases.size(); ++i)
            rows << "| row " << i << " | " << cases[i].measured << " | " << cases[i].aim << " | how |\n";
    }
    ChildProcess::Result r =
        ChildProcess::run({"bash", std::string(MAROVIN_SOURCE_DIR) + "/scripts/bench", "--table", path}, {}, 30s);
    // Removed before the assertion, which would leave the test early and the file behind.
    std::remove(path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream table(r.out);
    std::string line;
    std::getline(table, line);
    EXPECT_EQ(line, "| Figure | Measured | Aim | Met | How it was measured |");
    // Steps over the line between the heading and the rows without checking its form.
    std::getline(table, line);
    // The index is tested first, so after the last case no further line is consumed and the check
    // below can catch a surplus one.
    for (std::size_t i = 0; i < cases.size() && std::getline(table, line); ++i)
        EXPECT_EQ(line, "| row " + std::to_string(i) + " | " + cases[i].measured + " | " + cases[i].aim + " | " +
                            cases[i].met + " | how |");
    EXPECT_FALSE(std::getline(table, line)) << line;
}
