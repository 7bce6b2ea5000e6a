// What a hostile sender makes an application's client hold: thousands of
// new entities that then move in place in every frame, each frame split
// over datagrams as a large one is, so that every path would fill to the
// default 4 096 points. The client runs with the default options, once with
// its path budget and once with the budget out of reach, each in a child
// process of its own, whose resident memory is read when the burst is over.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FigureRow.h"
#include "support/TuioPacketBuilder.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tuio/ReportSink.h"
#include "tuio/TuioClient.h"

using namespace tuiotest;

namespace {

struct Options {
    int entities = 2500;
    int datagrams = 21000;
};

// Object sets to a datagram: 76 bytes each, beside an alive list of up to
// 10 KB, in datagrams of at most 64 KB.
const int setsPerDatagram = 600;

// The client's lines would mix with the table on standard output.
class Discard : public TUIO::ReportSink {
public:
    void report(Kind, Stream, const std::string&) override {}
};

struct Held {
    std::size_t pathPoints = 0;
    long residentKilobytes = 0;
};

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The frame's datagrams: the alive list first, the sets of every entity,
// jittering by a hair, and fseq last.
std::vector<std::vector<char>> frame(int32_t number, int entities) {
    std::vector<int32_t> alive;
    for (int32_t id = 1; id <= entities; ++id) alive.push_back(id);
    std::vector<std::vector<char>> datagrams;
    float x = number % 2 == 0 ? 0.5f : 0.5001f;
    for (int32_t first = 1; first <= entities; first += setsPerDatagram) {
        TuioPacketBuilder builder(65536);
        builder.beginBundle();
        if (first == 1) builder.alive(objectProfile, alive);
        for (int32_t id = first; id < first + setsPerDatagram && id <= entities; ++id)
            builder.set(ObjectSet{id, id, x, 0.5f, 0});
        if (first + setsPerDatagram > entities) builder.fseq(objectProfile, number);
        datagrams.push_back(builder.endBundle().bytes());
    }
    return datagrams;
}

Held burst(const Options& options, int pathBudget) {
    TUIO::ClientOptions clientOptions;
    clientOptions.port = 0;
    clientOptions.maxPathPointsPerSource = pathBudget;
    Discard discard;
    clientOptions.reports = &discard;
    TUIO::TuioClient client(clientOptions);
    const std::size_t perFrame = frame(1, options.entities).size();
    for (int32_t number = 1; number * perFrame <= std::size_t(options.datagrams); ++number)
        for (const std::vector<char>& datagram : frame(number, options.entities)) feed(client, datagram);
    Held held;
    for (TUIO::TuioObject* object : client.getTuioObjects()) held.pathPoints += object->getPathLength();
    if (client.getTuioObjects().size() != std::size_t(options.entities))
        throw std::runtime_error("the burst's entities were not all tracked");
    held.residentKilobytes = residentKilobytes();
    return held;
}

// The burst in a child process, so that each run's memory is its own.
Held burstApart(const Options& options, int pathBudget) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("no child process");
    if (child == 0) {
        close(pipeEnds[0]);
        int status = 0;
        try {
            Held held = burst(options, pathBudget);
            std::string text = std::to_string(held.pathPoints) + " " + std::to_string(held.residentKilobytes);
            status = write(pipeEnds[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1;
        } catch (const std::exception& error) {
            std::cerr << "hostile_burst: " << error.what() << std::endl;
            status = 1;
        }
        _exit(status);
    }
    close(pipeEnds[1]);
    char text[64] = "";
    ssize_t got = read(pipeEnds[0], text, sizeof text - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the burst failed");
    text[got] = '\0';
    Held held;
    std::istringstream(text) >> held.pathPoints >> held.residentKilobytes;
    return held;
}

std::string megabytes(long kilobytes) { return fixed(double(kilobytes) / 1024, 0) + " MB"; }

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        OptionParser parser;
        parser.value({"--entities"}, [&](const std::string& option, const std::string& value) {
            options.entities = wholeNumberValue(option, value, 1, 100000);
        });
        parser.value({"--datagrams"}, [&](const std::string& option, const std::string& value) {
            options.datagrams = wholeNumberValue(option, value, 1, 10000000);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "hostile_burst: " << error.what() << std::endl;
        return 2;
    }
    try {
        const int budget = TUIO::ClientOptions().maxPathPointsPerSource;
        Held bounded = burstApart(options, budget);
        Held unbounded = burstApart(options, INT_MAX);
        printFigureRow("34. Hostile entity burst",
                       withThousands(long(bounded.pathPoints)) + " path points held, " +
                           megabytes(bounded.residentKilobytes) + " resident; without the budget " +
                           withThousands(long(unbounded.pathPoints)) + " points, " +
                           megabytes(unbounded.residentKilobytes),
                       "at most the budget of " + withThousands(budget) + " points a source and profile",
                       withThousands(options.entities) + " objects of one source, all new in the first frame, moving in "
                       "place in every frame, " + withThousands(options.datagrams) +
                           " datagrams of up to 64 KB through ProcessPacket of a client with the default options "
                           "(paths of 4 096 points); each run in a process of its own, VmRSS at the end");
    } catch (const std::exception& error) {
        std::cerr << "hostile_burst: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
