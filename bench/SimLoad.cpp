// marovin-sim under load, as its own process on 127.0.0.1:
//   latency: from a command sent on /commands to the datagram it makes
//            arriving at a client of the library on the destination port
//            (median and 99th percentile);
//   idle:    the program's CPU with one page connected and nothing on it
//            changing;
//   drag:    its CPU while one page drags 10 objects, each moved 60 times a
//            second, and another page reads what goes out.
// Prints one row of the figures table for each.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FigureRow.h"
#include "FramePacer.h"
#include "ProcessSample.h"
#include "support/ChildProcess.h"
#include "support/FreePortClient.h"
#include "support/ServingLine.h"
#include "support/WebClient.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioListener.h"
#include "tuio/TuioObject.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    // Commands per second: sparse, so that none waits for the frame before
    // it, and at the pace of a mouse being dragged.
    std::vector<int> latencyRates = {5, 60};
    double latencySeconds = 10;
    int objects = 10;
    int movesPerSecond = 60;  // of each object
    double warmUpSeconds = 2;
    double loadSeconds = 20;
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string milliseconds(int64_t ns) { return fixed(static_cast<double>(ns) / 1e6, 3) + " ms"; }

// marovin-sim on a free HTTP port, sending to the port given.
class SimProcess {
public:
    explicit SimProcess(int udpPort) {
        child = std::make_unique<ChildProcess>(
            std::vector<std::string>{MAROVIN_SIM, "--to", "127.0.0.1:" + std::to_string(udpPort), "--http",
                                     "127.0.0.1:0"},
            std::vector<std::string>{}, ChildProcess::ErrorOutput::Discarded);
        const std::regex serving(R"(serving the simulator on http://127\.0\.0\.1:(\d+)/.*)");
        httpPort = waitForServingLine(*child, serving, "marovin-sim", 30s);
    }
    ~SimProcess() { child->stop(5s); }

    pid_t pid() const { return child->pid(); }
    int httpPort = 0;

private:
    std::unique_ptr<ChildProcess> child;
};

// A client of /commands past the greeting and the state.
std::unique_ptr<WebSocketClient> page(int httpPort) {
    auto client = std::make_unique<WebSocketClient>(httpPort, "/commands");
    if (!client->read(10s) || !client->read(10s)) throw std::runtime_error("no greeting and state from /commands");
    return client;
}

// Notes when the object's update for each command arrived; the command's
// index is in its x position.
class ArrivalListener : public TUIO::TuioListener {
public:
    explicit ArrivalListener(std::size_t commands) : arrivedAt(commands, -1) {}

    static float xOf(std::size_t command) { return 0.1f + float(command % 800) / 1000.0f; }

    void addTuioObject(TUIO::TuioObject* tobj) override { note(tobj); }
    void updateTuioObject(TUIO::TuioObject* tobj) override { note(tobj); }
    void removeTuioObject(TUIO::TuioObject*) override {}
    void addTuioCursor(TUIO::TuioCursor*) override {}
    void updateTuioCursor(TUIO::TuioCursor*) override {}
    void removeTuioCursor(TUIO::TuioCursor*) override {}
    void addTuioBlob(TUIO::TuioBlob*) override {}
    void updateTuioBlob(TUIO::TuioBlob*) override {}
    void removeTuioBlob(TUIO::TuioBlob*) override {}
    void refresh(TUIO::TuioTime) override {}

    // The commands sent so far, for telling a command from the one 800 before it.
    std::atomic<std::size_t> sent{0};
    std::vector<int64_t> arrivedAt;
    std::mutex mutex;  // guards arrivedAt

private:
    void note(TUIO::TuioObject* tobj) {
        int64_t now = nowNs();
        if (tobj->getMotionSpeed() == 0 && tobj->getTuioState() != TUIO::Added) return;  // a stop
        std::size_t last = sent;
        if (last == 0) return;
        std::size_t index = last - 1;
        // The latest command whose x this is.
        while (index > 0 && std::fabs(xOf(index) - tobj->getX()) > 1e-5f && last - index < 800) --index;
        if (std::fabs(xOf(index) - tobj->getX()) > 1e-5f) return;
        // The datagram carries the earlier commands that it took the place of too.
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t k = index + 1; k-- > 0 && arrivedAt[k] < 0;) arrivedAt[k] = now;
    }
};

int latency(const Options& options, int rate) {
    const auto commands = static_cast<std::size_t>(std::llround(rate * options.latencySeconds));
    ArrivalListener arrivals(commands);
    FreePortClient destination = clientOnFreePort();
    destination.client->addTuioListener(&arrivals);
    destination.client->connect(false);
    SimProcess sim(destination.port);
    auto commander = page(sim.httpPort);

    std::vector<int64_t> sentAt(commands);
    FramePacer pacer(rate);
    for (std::size_t k = 0; k < commands; ++k) {
        pacer.waitFor(int64_t(k));
        std::string command = std::string(k == 0 ? R"({"command":"add")" : R"({"command":"move")") +
                              R"(,"symbol":1,"x":)" + std::to_string(ArrivalListener::xOf(k)) + R"(,"y":0.5})";
        arrivals.sent = k + 1;
        sentAt[k] = nowNs();
        if (!commander->write(command, 10s)) throw std::runtime_error("cannot send a command");
    }
    // Until the last command's datagram is in, or two seconds.
    for (auto deadline = Clock::now() + 2s; Clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
        std::lock_guard<std::mutex> lock(arrivals.mutex);
        if (arrivals.arrivedAt.back() >= 0) break;
    }
    destination.client->disconnect();

    std::vector<int64_t> latencies;
    {
        std::lock_guard<std::mutex> lock(arrivals.mutex);
        for (std::size_t k = 0; k < commands; ++k)
            if (arrivals.arrivedAt[k] >= 0) latencies.push_back(arrivals.arrivedAt[k] - sentAt[k]);
    }
    if (latencies.empty()) throw std::runtime_error("no timed command arrived");
    std::sort(latencies.begin(), latencies.end());
    // Dragged at 60 a second, a command may wait for the frame before it to be a period old.
    bool sparse = rate < 20;
    printFigureRow("21. Sim latency, command to datagram, " + std::to_string(rate) + " commands/s",
                   "median " + milliseconds(percentile(latencies, 0.5)) + ", p99 " +
                       milliseconds(percentile(latencies, 0.99)) + " (max " + milliseconds(latencies.back()) + ")",
                   sparse ? "p99 under 5 ms" : "p99 under 20 ms",
                   "marovin-sim as its own process at 60 frames/s: from a move command written to /commands by a "
                   "WebSocket client of this process to the update it makes at a client of the library on the "
                   "destination port, also here, TCP and UDP on 127.0.0.1; " +
                       std::string(sparse ? "commands further apart than the frames that stop the object after each, "
                                            "so that none waits for a frame before it"
                                          : "a frame at most every 16.7 ms, so that a command may wait for the last "
                                            "one to be that old; a command that a later one overtook before its "
                                            "frame is timed to that frame") +
                       "; " + std::to_string(latencies.size()) + " of " + std::to_string(commands) + " commands timed");
    return 0;
}

// The program's CPU as a part of a core over the load time, after the warm-up.
double cpuPercent(const SimProcess& sim, const Options& options) {
    std::this_thread::sleep_for(std::chrono::duration<double>(options.warmUpSeconds));
    const ProcessSample first = sample(sim.pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(options.loadSeconds));
    const ProcessSample last = sample(sim.pid());
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return (last.cpuSeconds - first.cpuSeconds) / elapsed * 100;
}

int load(const Options& options) {
    FreePortClient destination = clientOnFreePort();
    destination.client->connect(false);
    const std::string method =
        "marovin-sim as its own process sending to a client of the library on 127.0.0.1; "
        "CPU time (user and system) from /proc over " +
        fixed(options.loadSeconds, 0) + " s after " + fixed(options.warmUpSeconds, 0) + " s of warm-up";
    {
        SimProcess sim(destination.port);
        auto idle = page(sim.httpPort);
        double cpu = cpuPercent(sim, options);
        printFigureRow("22. Sim idle, one page open", "CPU " + fixed(cpu, 2) + " % of a core", "under 1 % of a core",
                       method + "; the page is a WebSocket client of /commands that sends nothing");
    }

    SimProcess sim(destination.port);
    auto dragging = page(sim.httpPort);
    auto watching = page(sim.httpPort);
    for (int symbol = 0; symbol < options.objects; ++symbol)
        dragging->write(R"({"command":"add","symbol":)" + std::to_string(symbol) + R"(,"x":0.5,"y":0.5})", 10s);
    std::atomic<bool> running{true};
    std::atomic<long> frames{0};
    std::thread watcher([&] {
        while (running)
            if (watching->read(2s)) ++frames;
    });
    std::thread dragger([&] {
        FramePacer pacer(options.movesPerSecond);
        for (int64_t k = 0; running; ++k) {
            pacer.waitFor(k);
            for (int symbol = 0; symbol < options.objects; ++symbol) {
                double phase = double(k) / options.movesPerSecond + symbol;
                std::string x = std::to_string(0.5 + 0.3 * std::cos(phase)),
                            y = std::to_string(0.5 + 0.3 * std::sin(phase));
                dragging->write(
                    R"({"command":"move","symbol":)" + std::to_string(symbol) + R"(,"x":)" + x + R"(,"y":)" + y + "}",
                    10s);
            }
        }
    });
    const long framesBefore = frames;
    double cpu = cpuPercent(sim, options);
    const long framesSeen = frames - framesBefore;
    running = false;
    dragger.join();
    watcher.join();
    if (framesSeen <= 0) throw std::runtime_error("the watching page saw no frame while objects were dragged");
    printFigureRow("23. Sim dragging " + std::to_string(options.objects) + " objects",
                   "CPU " + fixed(cpu, 1) + " % of a core", "under 10 % of a core",
                   method + "; one page moves each object " + std::to_string(options.movesPerSecond) +
                       " times a second, another reads what goes out (" +
                       fixed(double(framesSeen) / (options.warmUpSeconds + options.loadSeconds), 0) + " frames/s)");
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        OptionParser parser;
        parser.value({"--latency-seconds"}, [&](const std::string& option, const std::string& value) {
            options.latencySeconds = secondsValue(option, value, 0.5, 600);
        });
        parser.value({"--load-seconds"}, [&](const std::string& option, const std::string& value) {
            options.loadSeconds = secondsValue(option, value, 0, 3600);
        });
        parser.value({"--warm-up"}, [&](const std::string& option, const std::string& value) {
            options.warmUpSeconds = secondsValue(option, value, 0.5, 60);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "sim_load: " << error.what() << std::endl;
        return 2;
    }
    try {
        for (int rate : options.latencyRates)
            if (latency(options, rate) != 0) return 1;
        return options.loadSeconds > 0 ? load(options) : 0;
    } catch (const std::exception& error) {
        std::cerr << "sim_load: " << error.what() << std::endl;
        return 1;
    }
}
