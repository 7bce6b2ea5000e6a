/*
 * Takes a process's CPU time and resident memory from a single read of its stat line in /proc.
 */
#include "ProcessSample.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

ProcessSample sample(pid_t pid) {
    ProcessSample s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) return s;
    // The fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> f((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>());
    // f[0] is the line's third field, so f[11] and f[12] are user and system ticks and f[21] is
    // resident pages; at 100 ticks a second, 250 ticks make 2.5 s.
    if (f.size() > 21) {
        double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        s.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / ticks;
        s.systemSeconds = std::stod(f[12]) / ticks;
        s.residentBytes = std::stod(f[21]) * static_cast<double>(sysconf(_SC_PAGESIZE));
    }
    return s;
}
