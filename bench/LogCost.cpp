// marovin-log's CPU beside the floor of a bare receiver (floors/udp_floor.c),
// both taking the very same datagrams on the receiver's pinned core while
// this program sends them from the sender's:
//   per object:   frames of 10 to 1 000 objects, all moving, at 100 frames
//                 a second in the largest datagrams. What the log takes per
//                 frame above the floor grows with the objects of the frame;
//                 its slope is the cost of one object.
//   per datagram: 100 000 datagrams a second, each a frame of one moving
//                 object, as text and as JSON lines, against the floor.
// The log writes to a pipe that a thread of this program reads on the
// sender's core, as a reader that keeps up would. CPU is the process's own
// (every thread, user and system); each figure is the median of the runs,
// the log's and the floor's runs taken in turn.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FigureRow.h"
#include "Median.h"
#include "PinnedCores.h"
#include "ProcessCpu.h"
#include "RecordedFrames.h"
#include "UdpDrops.h"
#include "UdpFloor.h"
#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

using namespace std::chrono_literals;

namespace {

struct Options {
    std::vector<int> counts{10, 100, 1000};  // objects per frame
    int framesPerSecond = 100;
    double seconds = 5;  // of frames, per run and count
    int datagramRate = 100000;
    double rateSeconds = 3;  // of datagrams, per run and format
    int runs = 5;
    std::string cores;
};

// The largest UDP payload over IPv4: a frame of 1 000 objects in one datagram.
const int largestDatagram = 65507;

// A pipe whose lines a thread of its own counts as they come.
class CountedPipe {
public:
    CountedPipe() {
        if (pipe(fds) != 0) throw std::runtime_error("no pipe");
        reader = std::thread([this] {
            char buffer[1 << 16];
            for (;;) {
                ssize_t size = read(fds[0], buffer, sizeof buffer);
                if (size <= 0) return;
                int64_t newlines = 0;
                for (ssize_t i = 0; i < size; ++i) newlines += buffer[i] == '\n';
                counted += newlines;
            }
        });
    }
    // The reader ends once every writer has closed its end.
    ~CountedPipe() {
        closeWriteEnd();
        reader.join();
        close(fds[0]);
    }
    CountedPipe(const CountedPipe&) = delete;
    CountedPipe& operator=(const CountedPipe&) = delete;

    int writeEnd() const { return fds[1]; }
    // Once the writer has its own copy.
    void closeWriteEnd() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
    int64_t lines() const { return counted; }

    // Until the count is reached, or no line has come for half a second.
    void waitFor(int64_t expected) const {
        int64_t seen = lines();
        for (auto quiet = std::chrono::steady_clock::now(); seen < expected;) {
            std::this_thread::sleep_for(5ms);
            int64_t now = lines();
            if (now != seen) quiet = std::chrono::steady_clock::now();
            seen = now;
            if (std::chrono::steady_clock::now() - quiet > 500ms) return;
        }
    }

private:
    int fds[2] = {-1, -1};
    std::thread reader;
    std::atomic<int64_t> counted{0};
};

// What one run of the log or the floor took.
struct Sample {
    double cpuSeconds = 0;
    int64_t received = 0;  // datagrams
    int64_t lines = 0;     // the log's
    double sendSeconds = 0;
};

Sample logRun(const PinnedCores& cores, const std::vector<RecordedFrame>& frames, double framesPerSecond, bool json,
              int64_t expectedLines) {
    const int port = freeUdpPort();
    CountedPipe out;
    std::vector<std::string> argv{MAROVIN_LOG, std::to_string(port)};
    if (json) argv.insert(argv.begin() + 1, "--json");
    ChildProcess log(cores.onReceiver(argv), {}, ChildProcess::ErrorOutput::Discarded, out.writeEnd());
    out.closeWriteEnd();
    if (!waitUntilBound(port, 10s)) throw std::runtime_error("marovin-log did not bind its port");
    FramePlayer player;
    Sample sample;
    const double before = processCpuSeconds(log.pid());
    sample.sendSeconds = player.play(frames, {port}, framesPerSecond);
    out.waitFor(expectedLines);
    sample.cpuSeconds = processCpuSeconds(log.pid()) - before;
    sample.received = static_cast<int64_t>(datagramCount(frames)) - std::max(0L, udpDrops(port));
    log.stop(5s);
    sample.lines = out.lines();
    if (sample.lines == 0) throw std::runtime_error("marovin-log printed nothing");
    return sample;
}

Sample floorRun(const PinnedCores& cores, const std::vector<RecordedFrame>& frames, double framesPerSecond) {
    const int port = freeUdpPort();
    UdpFloor floor(MAROVIN_UDP_FLOOR, cores, {port});
    FramePlayer player;
    Sample sample;
    const double before = processCpuSeconds(floor.pid());
    sample.sendSeconds = player.play(frames, {port}, framesPerSecond);
    std::this_thread::sleep_for(100ms);
    sample.cpuSeconds = processCpuSeconds(floor.pid()) - before;
    sample.received = floor.stop();
    if (sample.received == 0) throw std::runtime_error("the floor received nothing");
    return sample;
}

// Microseconds of CPU per received datagram.
double perDatagram(const Sample& sample) { return sample.cpuSeconds * 1e6 / static_cast<double>(sample.received); }

std::string micros(double value) { return fixed(value, value < 10 ? 2 : 0) + " µs"; }

// The slope of the least-squares line through the points.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / double(x.size()), my += y[i] / double(y.size());
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx);
    return sxx > 0 ? sxy / sxx : 0;
}

void perObject(const Options& options, const PinnedCores& cores) {
    const int frameCount = static_cast<int>(std::lround(options.framesPerSecond * options.seconds));
    std::vector<double> objects, excess;
    std::string perCount;
    double busiest = 0;  // share of a core at the largest count
    int64_t lost = 0, sent = 0;
    for (int count : options.counts) {
        const std::vector<RecordedFrame> frames = recordFrames(count, 0, frameCount, largestDatagram);
        const double datagramsPerFrame = double(datagramCount(frames)) / double(frames.size());
        std::vector<double> logUs, floorUs;
        for (int run = 0; run < options.runs; ++run) {
            Sample floor = floorRun(cores, frames, options.framesPerSecond);
            Sample log = logRun(cores, frames, options.framesPerSecond, false, int64_t(count) * frameCount);
            floorUs.push_back(perDatagram(floor) * datagramsPerFrame);
            logUs.push_back(perDatagram(log) * datagramsPerFrame);
            lost += int64_t(count) * frameCount - log.lines;
            sent += int64_t(count) * frameCount;
        }
        const double logFrame = median(logUs), floorFrame = median(floorUs);
        objects.push_back(count);
        excess.push_back(logFrame - floorFrame);
        busiest = logFrame * options.framesPerSecond / 1e4;
        perCount += (perCount.empty() ? "" : ", ") + withThousands(count) + " objects " + micros(logFrame) +
                    " (floor " + micros(floorFrame) + ")";
    }
    const std::string countRange = withThousands(options.counts.front()) + " to " +
                                   withThousands(options.counts.back()) + " objects";
    printFigureRow("27. marovin-log CPU per object, " + std::to_string(options.framesPerSecond) + " frames/s",
                   fixed(slope(objects, excess), 2) + " µs per object above the floor (slope over " + countRange +
                       "); CPU per frame: " + perCount + "; " + withThousands(options.counts.back()) +
                       " objects take " + fixed(busiest, 1) + " % of a core; lines lost " +
                       fixed(sent > 0 ? 100.0 * double(lost) / double(sent) : 0, 2) + " %",
                   "at most 1 µs per object",
                   "marovin-log (text lines to a pipe read by this program) and the C floor (select and recvfrom) "
                   "taking the same recorded frames, every object moving, " +
                       std::to_string(largestDatagram) + "-byte datagrams from the library's sender, " +
                       fixed(options.seconds, 1) + " s per run; process CPU time (every thread, user and system) "
                       "per frame, median of " +
                       std::to_string(options.runs) + " runs each, log and floor in turn; " + cores.describe());
}

void perDatagramRow(const Options& options, const PinnedCores& cores) {
    const int frameCount = static_cast<int>(std::lround(options.datagramRate * options.rateSeconds));
    const std::vector<RecordedFrame> frames = recordFrames(1, 0, frameCount, largestDatagram);
    std::vector<double> floorUs, textUs, jsonUs, sendSeconds;
    int64_t lost = 0;
    for (int run = 0; run < options.runs; ++run) {
        Sample floor = floorRun(cores, frames, options.datagramRate);
        Sample text = logRun(cores, frames, options.datagramRate, false, frameCount);
        Sample json = logRun(cores, frames, options.datagramRate, true, 2 * int64_t(frameCount));
        floorUs.push_back(perDatagram(floor));
        textUs.push_back(perDatagram(text));
        jsonUs.push_back(perDatagram(json));
        sendSeconds.insert(sendSeconds.end(), {floor.sendSeconds, text.sendSeconds, json.sendSeconds});
        lost += 2 * int64_t(frameCount) - text.received - json.received;
    }
    const double floor = median(floorUs);
    auto ratio = [floor](const char* format, double us) {
        return std::string(format) + " " + micros(us) + " per datagram, floor " + micros(floor) + ": " +
               fixed(us / floor, 2) + "x";
    };
    printFigureRow("28. marovin-log CPU per datagram, " + withThousands(options.datagramRate) + "/s",
                   ratio("text", median(textUs)) + "; " + ratio("JSON", median(jsonUs)) + "; datagrams lost " +
                       fixed(100.0 * double(lost) / (2.0 * options.runs * frameCount), 2) + " %",
                   "at most 1.2x the floor",
                   "marovin-log (to a pipe read by this program) and the C floor (select and recvfrom) taking the "
                   "same recorded datagrams, each a frame of one moving object, " +
                       fixed(options.rateSeconds, 1) + " s per run (sent at " +
                       withThousands(int(std::lround(frameCount / median(sendSeconds)))) +
                       "/s); process CPU time per datagram received (lost ones from the socket's drop "
                       "count), median of " +
                       std::to_string(options.runs) + " runs each, floor, text and JSON in turn; " + cores.describe());
}

std::vector<int> countsValue(const std::string& option, const std::string& text) {
    std::vector<int> counts;
    std::istringstream list(text);
    for (std::string count; std::getline(list, count, ',');) counts.push_back(wholeNumberValue(option, count, 1, 1400));
    if (counts.size() < 2) throw OptionError(option + " wants two or more counts such as 10,100,1000");
    return counts;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        OptionParser parser;
        parser.value({"--counts"}, [&](const std::string& option, const std::string& value) {
            options.counts = countsValue(option, value);
        });
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            options.seconds = secondsValue(option, value, 0.1, 600);
        });
        parser.value({"--rate-seconds"}, [&](const std::string& option, const std::string& value) {
            options.rateSeconds = secondsValue(option, value, 0.1, 600);
        });
        parser.value({"--runs"}, [&](const std::string& option, const std::string& value) {
            options.runs = wholeNumberValue(option, value, 1, 99);
        });
        addCoresOption(parser, options.cores);
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "log_cost: " << error.what() << std::endl;
        return 2;
    }
    try {
        PinnedCores cores = PinnedCores::choose(options.cores);
        cores.pinSender();
        perObject(options, cores);
        perDatagramRow(options, cores);
    } catch (const std::exception& error) {
        std::cerr << "log_cost: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
