/*
 * Finds the running executable through /proc and reads comma-separated rates from an option.
 */
#include "LoadProcess.h"

#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

std::string thisProgram() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) throw std::runtime_error("cannot find this program's file");
    // readlink adds no terminating zero, so the returned length marks the end.
    return std::string(path, static_cast<size_t>(length));
}

std::vector<int> ratesValue(const std::string& option, const std::string& text) {
    std::vector<int> rates;
    std::istringstream list(text);
    for (std::string rate; std::getline(list, rate, ',');) rates.push_back(wholeNumberValue(option, rate, 2, 1000000));
    // Only empty text leaves the list empty; "1000," still gives one rate, as getline finds
    // nothing after the last comma.
    if (rates.empty()) throw OptionError(option + " wants a list of rates such as 1000,10000");
    return rates;
}
