/*
 * Picks two cores, from a text such as 12,13 or from the process's affinity mask, and binds
 * threads and child programs to them. The calling thread is pinned through the scheduler, a child
 * through a taskset prefix on its command line. The option handler calls choose only to test the
 * text, then stores it as it stands, so it has to be parsed again by a later call of choose.
 */
#include "PinnedCores.h"

#include <sched.h>

#include <sstream>
#include <stdexcept>

#include "tools/common/OptionParser.h"

namespace {

std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    // An empty list stands for failure, which choose turns into an exception.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    return cores;
}

}  // namespace

PinnedCores PinnedCores::choose(const std::string& cores) {
    PinnedCores chosen;
    if (cores.empty()) {
        // The list ascends, so cores 0 to 15 give sender 14 and receiver 15.
        std::vector<int> allowed = allowedCores();
        if (allowed.empty()) throw std::runtime_error("cannot tell which cores this process may use");
        // A machine of one core runs both there, and says so.
        chosen.sender = allowed[allowed.size() > 1 ? allowed.size() - 2 : 0];
        chosen.receiver = allowed.back();
        return chosen;
    }
    char comma = 0;
    std::istringstream text(cores);
    // The eof test rejects anything after the second number, such as 12,13x or 12,13,14.
    if (!(text >> chosen.sender >> comma >> chosen.receiver) || comma != ',' || !text.eof() || chosen.sender < 0 ||
        chosen.receiver < 0 || chosen.sender == chosen.receiver || chosen.sender >= CPU_SETSIZE ||
        chosen.receiver >= CPU_SETSIZE)
        throw std::runtime_error("--cores wants two different cores such as 12,13, not '" + cores + "'");
    return chosen;
}

void PinnedCores::pin(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    // The 0 means the calling thread alone; threads already running keep their cores.
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        throw std::runtime_error("cannot pin a thread to core " + std::to_string(core));
}

std::vector<std::string> PinnedCores::onReceiver(const std::vector<std::string>& argv) const {
    std::vector<std::string> pinned{"taskset", "-c", std::to_string(receiver)};
    pinned.insert(pinned.end(), argv.begin(), argv.end());
    return pinned;
}

std::string PinnedCores::describe() const {
    if (sender == receiver) return "sender and receiver both on core " + std::to_string(sender) + ", the only one";
    return "sender on core " + std::to_string(sender) + ", receiver on core " + std::to_string(receiver);
}

void addCoresOption(OptionParser& parser, std::string& cores) {
    parser.value({"--cores"}, [&cores](const std::string&, const std::string& value) {
        try {
            PinnedCores::choose(value);
        } catch (const std::runtime_error& error) {
            // Rethrown as the parser's error type, so that a caller can report it as a bad option.
            throw OptionError(error.what());
        }
        cores = value;
    });
}
