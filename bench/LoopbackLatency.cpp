// Latency: frames sent at a steady rate through UDP on 127.0.0.1 to a client
// in the same process, timed from the start of the sender's commitFrame to
// the refresh callback that ends the frame on the client's receive thread.
// With --tcp, the same frames over TCP too, right after, and that latency
// beside the UDP one.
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
Latencies measure(TUIO::TuioClient& client, const TUIO::TuioEndpoint& to, const Run& run) {
    LatencyListener listener(static_cast<size_t>(run.frames));
    client.addTuioListener(&listener);
    client.connect(false);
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

}  // namespace

int main(int argc, char* argv[]) {
    int rate = 1000;
    double seconds = 10;
    int objects = 10, cursors = 10;
    bool tcp = false;
    try {
        OptionParser parser;
        parser.flag({"--tcp"}, tcp);
        parser.value({"--rate"}, [&](const std::string& option, const std::string& value) {
            rate = wholeNumberValue(option, value, 1, 10000);
        });
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            seconds = secondsValue(option, value, 0.1, 600);
        });
        parser.value({"--objects"}, [&](const std::string& option, const std::string& value) {
            objects = wholeNumberValue(option, value, 1, 16);
        });
        parser.value({"--cursors"}, [&](const std::string& option, const std::string& value) {
            cursors = wholeNumberValue(option, value, 1, 16);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "loopback_latency: " << error.what() << std::endl;
        return 2;
    }

    const auto frames = static_cast<int64_t>(std::llround(rate * seconds));
    const std::string scene = "frames of " + std::to_string(objects) + " objects + " + std::to_string(cursors) + " cursors";
    Latencies udp;
    try {
        FreePortClient bound = clientOnFreePort();
        udp = measure(*bound.client, TUIO::TuioEndpoint::udp("127.0.0.1", bound.port), {rate, frames, objects, cursors});
    } catch (const std::runtime_error& error) {
        std::cerr << "loopback_latency: " << error.what() << std::endl;
        return 1;
    }
    printFigureRow("4. Latency, send to refresh, " + std::to_string(rate) + " frames/s", udp.summary(),
                   "p99 under 200 µs",
                   "one process: sender's commitFrame to the client's refresh after the frame's object "
                   "bundle, UDP 127.0.0.1, " + scene + ", " + std::to_string(udp.sorted.size()) + " of " +
                       std::to_string(frames - 1) + " timed frames arrived in " + fixed(seconds, 1) + " s");
    if (!tcp) return 0;

    Latencies overTcp;
    try {
        // The client listens, as a tracker's receiver does; the sender connects.
        int port = freeTcpPort();
        auto client = quietClient(TUIO::TuioEndpoint::parse("tcp-listen://127.0.0.1:" + std::to_string(port)));
        overTcp = measure(*client, TUIO::TuioEndpoint::parse("tcp://127.0.0.1:" + std::to_string(port)),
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
