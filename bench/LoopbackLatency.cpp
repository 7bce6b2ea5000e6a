// Latency: frames sent at a steady rate through UDP on 127.0.0.1 to a client
// in the same process, timed from the start of the sender's commitFrame to
// the refresh callback that ends the frame on the client's receive thread;
// and at 5 000 frames a second beside the floor of the same datagrams taken
// by select() and recvfrom(). With --tcp, the same frames over TCP too,
// right after, and that latency beside the UDP one.
// The sending thread runs on the sender's core, the client's receive thread
// and the floor's echo on the receiver's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FigureRow.h"
#include "FramePacer.h"
#include "LoadScene.h"
#include "Median.h"
#include "PinnedCores.h"
#include "RecordedFrames.h"
#include "support/FreePortClient.h"
#include "support/LoopbackStream.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tuio/TuioObject.h"
#include "tuio/TuioServer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The cursor bundle of a frame comes first and the object bundle last; the
// marker object's angle names the frame, so the refresh after its update
// ends that frame. Frame 0 only adds entities and is not timed.
class LatencyListener : public TUIO::TuioListener {
public:
    explicit LatencyListener(size_t frames) : sentAt(frames), latencyNs(frames) {
        for (auto& latency : latencyNs) latency = -1;
    }

    // Sender's thread, just before the frame leaves.
    void sending(int64_t frame) { sentAt[static_cast<size_t>(frame)] = nowNs(); }

    void updateTuioObject(TUIO::TuioObject* tobj) override {
        if (tobj->getSessionID() == marker) arrivingFrame = static_cast<int64_t>(tobj->getAngle());
    }
    void refresh(TUIO::TuioTime) override {
        ++refreshes;
        auto frame = static_cast<size_t>(arrivingFrame);
        if (arrivingFrame > 0 && frame < latencyNs.size()) latencyNs[frame] = nowNs() - sentAt[frame];
        arrivingFrame = -1;
    }
    void addTuioObject(TUIO::TuioObject*) override {}
    void removeTuioObject(TUIO::TuioObject*) override {}
    void addTuioCursor(TUIO::TuioCursor*) override {}
    void updateTuioCursor(TUIO::TuioCursor*) override {}
    void removeTuioCursor(TUIO::TuioCursor*) override {}

    // Nanoseconds per timed frame that arrived, in frame order.
    std::vector<int64_t> latencies() const {
        std::vector<int64_t> arrived;
        for (const auto& latency : latencyNs)
            if (latency >= 0) arrived.push_back(latency);
        return arrived;
    }

    std::atomic<int32_t> marker{-1};
    std::atomic<int64_t> refreshes{0};

private:
    int64_t arrivingFrame = -1;  // receive thread only
    std::vector<std::atomic<int64_t>> sentAt;
    std::vector<std::atomic<int64_t>> latencyNs;
};

double microseconds(int64_t ns) { return static_cast<double>(ns) / 1000.0; }

int64_t percentile(const std::vector<int64_t>& sorted, double fraction) {
    auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// What a run sends: frames at a rate, of a scene.
struct Run {
    int rate;
    int64_t frames;
    int objects, cursors;
};

// The latencies of the timed frames that arrived, in nanoseconds, sorted.
struct Latencies {
    std::vector<int64_t> sorted;

    std::string summary() const {
        return "median " + fixed(microseconds(percentile(sorted, 0.5)), 1) + " µs, p99 " +
               fixed(microseconds(percentile(sorted, 0.99)), 1) + " µs (max " + fixed(microseconds(sorted.back()), 1) +
               " µs)";
    }
};

// The run's frames from a sender to the client; a stream's sender first
// waits until the client has its state, so that every frame can arrive.
// Throws std::runtime_error when nothing arrives.
Latencies measure(const PinnedCores& cores, TUIO::TuioClient& client, const TUIO::TuioEndpoint& to, const Run& run) {
    LatencyListener listener(static_cast<size_t>(run.frames));
    client.addTuioListener(&listener);
    cores.pinReceiver();  // the receive thread starts here
    client.connect(false);
    cores.pinSender();
    if (!client.isConnected()) throw std::runtime_error("the client did not connect");
    {
        TUIO::TuioServer sender(to);
        for (int i = 0; i < 500 && to.isStream() && listener.refreshes < 2; ++i) std::this_thread::sleep_for(10ms);
        LoadScene scene(sender, run.objects, run.cursors);
        FramePacer pacer(run.rate);
        for (int64_t k = 0; k < run.frames; ++k) {
            pacer.waitFor(k);
            scene.prepare(static_cast<int32_t>(k));
            if (k == 0) listener.marker = scene.markerSessionID();
            listener.sending(k);
            sender.commitFrame();
        }
        std::this_thread::sleep_for(100ms);
    }
    client.disconnect();
    client.removeTuioListener(&listener);
    Latencies result{listener.latencies()};
    if (result.sorted.empty()) throw std::runtime_error("no timed frame arrived over " + to.toString());
    std::sort(result.sorted.begin(), result.sorted.end());
    return result;
}

// A UDP socket bound to 127.0.0.1 at a port the system picks.
int loopbackSocket(sockaddr_in& address) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a UDP port on 127.0.0.1");
    return fd;
}

// Whether fd became readable within the timeout, waiting in select().
bool readable(int fd, long timeoutUs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval timeout{timeoutUs / 1000000, timeoutUs % 1000000};
    return select(fd + 1, &set, nullptr, nullptr, &timeout) > 0;
}

// The floor: a thread on the receiver's core takes each datagram with
// select() and recvfrom() and notes when a frame's last one is in; each
// frame is timed from before its first datagram leaves, as the client's are.
// One clock serves both ends, so this is the one-way time that half a round
// trip stands for between two clocks; frames are sent at the pace whatever
// the receiver does, as they are to the client. Sorted.
std::vector<int64_t> floorLatencies(const PinnedCores& cores, const RecordedFrame& frame, int rate, double seconds) {
    sockaddr_in receiverAddress;
    const int receiver = loopbackSocket(receiverAddress);
    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    const auto frames = static_cast<int64_t>(std::llround(rate * seconds));
    std::vector<std::atomic<int64_t>> sentAt(static_cast<size_t>(frames));
    std::vector<int64_t> arrivedAt(static_cast<size_t>(frames), -1);
    std::atomic<bool> receiving{true};
    cores.pinReceiver();
    std::thread taker([&] {
        char buffer[65536];
        int64_t datagrams = 0;
        while (receiving) {
            if (!readable(receiver, 100000)) continue;
            if (recvfrom(receiver, buffer, sizeof buffer, 0, nullptr, nullptr) < 0) continue;
            // The frames' datagrams come in order: the last of each ends it.
            auto index = static_cast<size_t>(datagrams++ / static_cast<int64_t>(frame.size()));
            if (datagrams % static_cast<int64_t>(frame.size()) == 0 && index < arrivedAt.size())
                arrivedAt[index] = nowNs();
        }
    });
    cores.pinSender();
    FramePacer pacer(rate);
    for (int64_t k = 0; k < frames; ++k) {
        pacer.waitFor(k);
        sentAt[static_cast<size_t>(k)] = nowNs();
        for (const std::string& datagram : frame)
            sendto(out, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&receiverAddress),
                   sizeof receiverAddress);
    }
    std::this_thread::sleep_for(100ms);
    receiving = false;
    taker.join();
    close(receiver);
    close(out);
    std::vector<int64_t> latencies;
    for (std::size_t k = 0; k < arrivedAt.size(); ++k)
        if (arrivedAt[k] >= 0) latencies.push_back(arrivedAt[k] - sentAt[k]);
    if (latencies.empty()) throw std::runtime_error("no frame reached the floor");
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

}  // namespace

int main(int argc, char* argv[]) {
    int rate = 1000, ratioRate = 5000, runs = 5;
    double seconds = 10, ratioSeconds = 2;
    int objects = 10, cursors = 10;
    bool tcp = false;
    std::string chosenCores;
    try {
        OptionParser parser;
        parser.flag({"--tcp"}, tcp);
        parser.value({"--rate"}, [&](const std::string& option, const std::string& value) {
            rate = wholeNumberValue(option, value, 1, 10000);
        });
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            seconds = secondsValue(option, value, 0.1, 600);
        });
        parser.value({"--ratio-seconds"}, [&](const std::string& option, const std::string& value) {
            ratioSeconds = secondsValue(option, value, 0.1, 600);
        });
        parser.value({"--runs"}, [&](const std::string& option, const std::string& value) {
            runs = wholeNumberValue(option, value, 1, 99);
        });
        parser.value({"--objects"}, [&](const std::string& option, const std::string& value) {
            objects = wholeNumberValue(option, value, 1, 16);
        });
        parser.value({"--cursors"}, [&](const std::string& option, const std::string& value) {
            cursors = wholeNumberValue(option, value, 1, 16);
        });
        addCoresOption(parser, chosenCores);
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "loopback_latency: " << error.what() << std::endl;
        return 2;
    }

    const auto frames = static_cast<int64_t>(std::llround(rate * seconds));
    const std::string scene = "frames of " + std::to_string(objects) + " objects + " + std::to_string(cursors) + " cursors";
    PinnedCores cores;
    Latencies udp;
    try {
        cores = PinnedCores::choose(chosenCores);
        FreePortClient bound = clientOnFreePort();
        udp = measure(cores, *bound.client, TUIO::TuioEndpoint::udp("127.0.0.1", bound.port),
                      {rate, frames, objects, cursors});
    } catch (const std::runtime_error& error) {
        std::cerr << "loopback_latency: " << error.what() << std::endl;
        return 1;
    }
    printFigureRow("4. Latency, send to refresh, " + std::to_string(rate) + " frames/s", udp.summary(),
                   "p99 under 200 µs",
                   "one process: sender's commitFrame to the client's refresh after the frame's object "
                   "bundle, UDP 127.0.0.1, " + scene + ", " + std::to_string(udp.sorted.size()) + " of " +
                       std::to_string(frames - 1) + " timed frames arrived in " + fixed(seconds, 1) + " s; " +
                       cores.describe());

    try {
        // The datagrams of a frame in which everything moves, as the sender writes them.
        const RecordedFrame frame = recordFrames(objects, cursors, 2, 1500).back();
        const auto ratioFrames = static_cast<int64_t>(std::llround(ratioRate * ratioSeconds));
        std::vector<double> clientP99, floorP99, clientMedian, floorMedian;
        for (int run = 0; run < runs; ++run) {
            std::vector<int64_t> floor = floorLatencies(cores, frame, ratioRate, ratioSeconds);
            FreePortClient bound = clientOnFreePort();
            Latencies client = measure(cores, *bound.client, TUIO::TuioEndpoint::udp("127.0.0.1", bound.port),
                                       {ratioRate, ratioFrames, objects, cursors});
            floorP99.push_back(microseconds(percentile(floor, 0.99)));
            floorMedian.push_back(microseconds(percentile(floor, 0.5)));
            clientP99.push_back(microseconds(percentile(client.sorted, 0.99)));
            clientMedian.push_back(microseconds(percentile(client.sorted, 0.5)));
        }
        printFigureRow("33. Latency p99 beside its floor, " + withThousands(ratioRate) + " frames/s",
                       "p99 " + fixed(median(clientP99), 1) + " µs, floor " + fixed(median(floorP99), 1) +
                           " µs: " + fixed(median(clientP99) / median(floorP99), 2) + "x (medians " +
                           fixed(median(clientMedian), 1) + " and " + fixed(median(floorMedian), 1) + " µs)",
                       "at most 1.25x the floor",
                       "as row 4 at " + std::to_string(ratioRate) + " frames/s; floor: the same " +
                           std::to_string(frame.size()) +
                           " datagrams of a frame taken by select and recvfrom on the receiver's core, timed "
                           "one way from before the first leaves to the last one's arrival (what half a round "
                           "trip measures between two clocks); " +
                           fixed(ratioSeconds, 1) + " s per run, the median of " + std::to_string(runs) +
                           " runs' 99th percentiles, floor and client in turn; " + cores.describe());
    } catch (const std::exception& error) {
        std::cerr << "loopback_latency: " << error.what() << std::endl;
        return 1;
    }
    if (!tcp) return 0;

    Latencies overTcp;
    try {
        // The client listens, as a tracker's receiver does; the sender connects.
        int port = freeTcpPort();
        auto client = quietClient(TUIO::TuioEndpoint::parse("tcp-listen://127.0.0.1:" + std::to_string(port)));
        overTcp = measure(cores, *client, TUIO::TuioEndpoint::parse("tcp://127.0.0.1:" + std::to_string(port)),
                          {rate, frames, objects, cursors});
    } catch (const std::runtime_error& error) {
        std::cerr << "loopback_latency: " << error.what() << std::endl;
        return 1;
    }
    auto ratio = [&](double fraction) {
        return fixed(double(percentile(overTcp.sorted, fraction)) / double(percentile(udp.sorted, fraction)), 2) + "x";
    };
    printFigureRow("24. Latency over TCP, send to refresh, " + std::to_string(rate) + " frames/s",
                   overTcp.summary() + "; TCP/UDP median " + ratio(0.5) + ", p99 " + ratio(0.99),
                   "-",
                   "as row 4, in the same run right after it, over TCP on 127.0.0.1 (sized framing, the client "
                   "listening, the sender connected); " + std::to_string(overTcp.sorted.size()) + " of " +
                       std::to_string(frames - 1) + " timed frames arrived");
    return 0;
}
