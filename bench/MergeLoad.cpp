// marovin-merge's CPU beside the floor of a program that only receives and
// forwards (floors/udp_floor.c --forward): two inputs, each sent the same
// recorded frames of 100 moving objects at 1 000 frames a second in the
// library sender's default datagrams, from this program on the sender's
// core; the merge, or the floor, on the receiver's core sends on to a port
// that a thread of this program reads. Once with the merge's default
// datagram size and once with the largest; CPU per input frame, the median
// of the runs, floor and merge in turn.
#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FigureRow.h"
#include "Median.h"
#include "PinnedCores.h"
#include "ProcessCpu.h"
#include "RecordedFrames.h"
#include "UdpFloor.h"
#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

using namespace std::chrono_literals;

namespace {

// main sets seconds, runs and cores from the command line, while objects and framesPerSecond keep
// the values given here.
struct Options {
    int objects = 100;
    int framesPerSecond = 1000;  // per input
    double seconds = 3;          // per run
    int runs = 5;
    // Left empty, this lets PinnedCores::choose pick the cores.
    std::string cores;
};

// Part of the divisor of every CPU figure; inputPorts returns this many ports, so the two must
// change together.
const int inputs = 2;
const int inputDatagramBytes = 1500;  // the library sender's default
// The most a UDP datagram over IPv4 can carry: 65535 bytes less 20 of IP header and 8 of UDP
// header.
const int largestDatagram = 65507;

struct Sample {
    double cpuSeconds = 0;
    int64_t sentOn = 0;  // datagrams that reached the output
};

// Ports that were free a moment ago, all different.
std::vector<int> inputPorts() {
    // Both sockets exist at once, so the system cannot hand out the same number twice; they go out
    // of scope on return, before the program under measure binds the numbers.
    HeldUdpPort first, second;
    std::vector<int> ports{first.port(), second.port()};
    return ports;
}

// bufferBytes 0: the merge's default.
Sample mergeRun(const PinnedCores& cores, const std::vector<RecordedFrame>& frames, double framesPerSecond,
                int bufferBytes) {
    std::vector<int> ports = inputPorts();
    DrainedPort output;
    std::vector<std::string> argv{MAROVIN_MERGE};
    // Each port adds its own pair, so two ports give two --in options.
    for (int port : ports) argv.insert(argv.end(), {"--in", std::to_string(port)});
    argv.insert(argv.end(), {"--to", "127.0.0.1:" + std::to_string(output.port())});
    if (bufferBytes > 0) argv.insert(argv.end(), {"--buffer", std::to_string(bufferBytes)});
    ChildProcess merge(cores.onReceiver(argv), {}, ChildProcess::ErrorOutput::Discarded);
    // Frames sent before the inputs are bound would be lost, and waiting here also keeps the
    // start-up work up to the bind out of the CPU difference.
    for (int port : ports)
        if (!waitUntilBound(port, 10s)) {
            merge.stop(1s);
            throw std::runtime_error("marovin-merge did not bind its ports");
        }
    FramePlayer player;
    Sample sample;
    const double before = processCpuSeconds(merge.pid());
    player.play(frames, ports, framesPerSecond);
    // Leaves the merge time to handle the last frames; the clock is read before the stop because
    // processCpuSeconds throws once the process is gone.
    std::this_thread::sleep_for(100ms);
    sample.cpuSeconds = processCpuSeconds(merge.pid()) - before;
    merge.stop(5s);
    sample.sentOn = output.datagrams();
    // A merge that forwarded nothing would still yield a CPU figure, and a flattering one, so such
    // a run ends the bench.
    if (sample.sentOn == 0) throw std::runtime_error("marovin-merge sent nothing on");
    return sample;
}

// Follows the steps of mergeRun with the same frames, pause and clock readings, so that one CPU
// figure can be divided by the other.
Sample floorRun(const PinnedCores& cores, const std::vector<RecordedFrame>& frames, double framesPerSecond) {
    std::vector<int> ports = inputPorts();
    DrainedPort output;
    UdpFloor floor(MAROVIN_UDP_FLOOR, cores, ports, output.port());
    FramePlayer player;
    Sample sample;
    const double before = processCpuSeconds(floor.pid());
    player.play(frames, ports, framesPerSecond);
    std::this_thread::sleep_for(100ms);
    sample.cpuSeconds = processCpuSeconds(floor.pid()) - before;
    // A floor that took in nothing is no measure to divide by, so it ends the bench too.
    if (floor.stop() == 0) throw std::runtime_error("the floor received nothing");
    sample.sentOn = output.datagrams();
    return sample;
}

std::string micros(double value) { return fixed(value, 0) + " µs"; }

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        OptionParser parser;
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            options.seconds = secondsValue(option, value, 0.1, 600);
        });
        parser.value({"--runs"}, [&](const std::string& option, const std::string& value) {
            options.runs = wholeNumberValue(option, value, 1, 99);
        });
        addCoresOption(parser, options.cores);
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "merge_load: " << error.what() << std::endl;
        // Status 2 marks a bad command line, status 1 a measurement that failed.
        return 2;
    }
    try {
        PinnedCores cores = PinnedCores::choose(options.cores);
        // Must come before a DrainedPort starts its thread, which inherits this core and so stays
        // off the receiver's.
        cores.pinSender();
        // Rounded, since a product just under a whole number would lose a frame if cut; 1000
        // frames/s for 3 s gives 3000.
        const int frameCount = static_cast<int>(std::lround(options.framesPerSecond * options.seconds));
        // Recorded once and replayed in every run, so that floor and merge receive the same bytes
        // and the building of frames stays outside the runs.
        const std::vector<RecordedFrame> frames = recordFrames(options.objects, 0, frameCount, inputDatagramBytes);
        // Each frame goes to both inputs, so 3000 frames count as 6000; 0.06 s of CPU time is then
        // 0.06 * 1e6 / 6000 = 10 µs per input frame.
        const double inputFrames = double(inputs) * frameCount;
        std::vector<double> floorUs, defaultUs, largestUs;
        // Taking the three in turn spreads a slow change in the machine's load over all of them
        // instead of loading it on one.
        for (int run = 0; run < options.runs; ++run) {
            floorUs.push_back(floorRun(cores, frames, options.framesPerSecond).cpuSeconds * 1e6 / inputFrames);
            defaultUs.push_back(mergeRun(cores, frames, options.framesPerSecond, 0).cpuSeconds * 1e6 / inputFrames);
            largestUs.push_back(mergeRun(cores, frames, options.framesPerSecond, largestDatagram).cpuSeconds * 1e6 /
                                inputFrames);
        }
        const double floor = median(floorUs);
        const std::string figure = "marovin-merge CPU per input frame, " + std::to_string(inputs) + " inputs x " +
                                   withThousands(options.framesPerSecond) + " frames/s x " +
                                   std::to_string(options.objects) + " objects, ";
        const std::string method =
            "marovin-merge and the C floor (select, recvfrom, sendto of each datagram as it came) taking the same "
            "recorded frames on both inputs (every object moving, " +
            fixed(double(datagramCount(frames)) / double(frames.size()), 1) + " datagrams of at most " +
            std::to_string(inputDatagramBytes) + " bytes per frame) and sending on to a port read by this program; " +
            fixed(options.seconds, 1) + " s per run; process CPU time per input frame, median of " +
            std::to_string(options.runs) + " runs each, floor and merge in turn; " + cores.describe();
        // For example, 12 µs against a floor of 8 µs reads "12 µs per input frame, floor 8 µs:
        // 1.50x".
        auto measured = [floor](double us) {
            return micros(us) + " per input frame, floor " + micros(floor) + ": " + fixed(us / floor, 2) + "x";
        };
        printFigureRow("31. " + figure + "its default datagrams", measured(median(defaultUs)),
                       "at most 1.5x the floor", method);
        printFigureRow("32. " + figure + std::to_string(largestDatagram) + "-byte datagrams",
                       measured(median(largestUs)), "-", method);
    } catch (const std::exception& error) {
        std::cerr << "merge_load: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
