#ifndef MAROVIN_BENCH_PINNEDCORES_H
#define MAROVIN_BENCH_PINNEDCORES_H

#include <string>
#include <vector>

// The two cores of a run that sets a program beside its floor: the sender
// (this program's sending thread) on one, the program or floor under
// measure on the other, so that neither shares its core with the other nor
// wanders between cores while the other engineers' builds load the machine.
struct PinnedCores {
    int sender = -1;
    int receiver = -1;

    // "A,B" names the cores; empty takes the two highest cores this process
    // may run on (one for both where it may run on one alone). Throws
    // std::runtime_error for a text that does not name two cores.
    static PinnedCores choose(const std::string& cores);

    // Pin the calling thread, and the threads it starts from then on.
    void pinSender() const { pin(sender); }
    void pinReceiver() const { pin(receiver); }
    // The command line that runs argv on the receiver's core (taskset), so
    // that every thread of the program starts there.
    std::vector<std::string> onReceiver(const std::vector<std::string>& argv) const;
    // "sender on core 13, receiver on core 14", for a row's method.
    std::string describe() const;

private:
    static void pin(int core);
};

class OptionParser;

// The option --cores A,B, read into cores; the parser throws OptionError
// for a text that does not name two cores.
void addCoresOption(OptionParser& parser, std::string& cores);

#endif
