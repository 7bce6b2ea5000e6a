// Latency: frames sent at a steady rate through UDP on 127.0.0.1 to a client
// in the same process, timed from the start of the sender's commitFrame to
// the refresh callback that ends the frame on the client's receive thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

#include "FigureRow.h"
#include "FramePacer.h"
#include "LoadScene.h"
#include "support/FreePortClient.h"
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

}  // namespace

int main(int argc, char* argv[]) {
    int rate = 1000;
    double seconds = 10;
    int objects = 10, cursors = 10;
    try {
        OptionParser parser;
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
    FreePortClient bound = clientOnFreePort();
    LatencyListener listener(static_cast<size_t>(frames));
    bound.client->addTuioListener(&listener);
    bound.client->connect(false);
    if (!bound.client->isConnected()) {
        std::cerr << "loopback_latency: the client did not connect" << std::endl;
        return 1;
    }
    {
        TUIO::TuioServer sender("127.0.0.1", bound.port);
        LoadScene scene(sender, objects, cursors);
        FramePacer pacer(rate);
        for (int64_t k = 0; k < frames; ++k) {
            pacer.waitFor(k);
            scene.prepare(static_cast<int32_t>(k));
            if (k == 0) listener.marker = scene.markerSessionID();
            listener.sending(k);
            sender.commitFrame();
        }
        std::this_thread::sleep_for(100ms);
    }
    bound.client->disconnect();

    std::vector<int64_t> latencies = listener.latencies();
    if (latencies.empty()) {
        std::cerr << "loopback_latency: no timed frame arrived" << std::endl;
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    printFigureRow("4. Latency, send to refresh, " + std::to_string(rate) + " frames/s",
                   "median " + fixed(microseconds(percentile(latencies, 0.5)), 1) + " µs, p99 " +
                       fixed(microseconds(percentile(latencies, 0.99)), 1) + " µs (max " +
                       fixed(microseconds(latencies.back()), 1) + " µs)",
                   "p99 under 200 µs",
                   "one process: sender's commitFrame to the client's refresh after the frame's object "
                   "bundle, UDP 127.0.0.1, frames of " +
                       std::to_string(objects) + " objects + " + std::to_string(cursors) + " cursors, " +
                       std::to_string(latencies.size()) + " of " + std::to_string(frames - 1) +
                       " timed frames arrived in " + fixed(seconds, 1) + " s");
    return 0;
}
