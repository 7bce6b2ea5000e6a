// marovin-web under load, as its own process on 127.0.0.1:
//   latency: from a frame's send to its message arriving at a WebSocket
//            client of /events (median and 99th percentile);
//   load:    the program's CPU time and resident memory while marovin-feed
//            sends 1 000 objects at 60 frames per second and 10 clients read
//            the event stream.
// Prints one row of the figures table for each.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FigureRow.h"
#include "FramePacer.h"
#include "LoadScene.h"
#include "ProcessSample.h"
#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "support/WebClient.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tuio/TuioServer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int latencyRate = 200;
    double latencySeconds = 5;
    int objects = 1000;
    int framesPerSecond = 60;
    int clients = 10;
    double warmUpSeconds = 5;
    double loadSeconds = 30;
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string milliseconds(int64_t ns) { return fixed(static_cast<double>(ns) / 1e6, 3) + " ms"; }

// marovin-web on a free UDP port and a free HTTP port.
class WebServerProcess {
public:
    WebServerProcess() {
        int udp = freeUdpPort();
        udpPort = udp;
        child = std::make_unique<ChildProcess>(
            std::vector<std::string>{MAROVIN_WEB, "--port", std::to_string(udp), "--http", "127.0.0.1:0"},
            std::vector<std::string>{}, ChildProcess::ErrorOutput::Discarded);
        const std::regex serving(R"(serving the table on http://127\.0\.0\.1:(\d+)/)");
        for (int i = 0; i < 30; ++i) {
            std::optional<std::string> line = child->readLine(1s);
            std::smatch m;
            if (line && std::regex_match(*line, m, serving)) {
                httpPort = std::stoi(m[1]);
                return;
            }
        }
        throw std::runtime_error("marovin-web did not start");
    }
    ~WebServerProcess() { child->stop(5s); }

    pid_t pid() const { return child->pid(); }

    int udpPort = 0;
    int httpPort = 0;

private:
    std::unique_ptr<ChildProcess> child;
};

// The frame index that the marker object's angle carries in an object frame
// message, or -1.
int64_t markedFrame(const std::string& message, int32_t marker) {
    if (message.find("\"profile\":\"2Dobj\"") == std::string::npos) return -1;
    std::size_t at = message.find("\"session_id\":" + std::to_string(marker) + ",");
    if (at == std::string::npos) return -1;
    at = message.find("\"angle\":", at);
    if (at == std::string::npos) return -1;
    return std::llround(std::strtod(message.c_str() + at + 8, nullptr));
}

int latency(const Options& options) {
    WebServerProcess web;
    WebSocketClient client(web.httpPort, "/events");
    if (!client.read(10s)) throw std::runtime_error("no state from /events");

    const auto frames = static_cast<int64_t>(std::llround(options.latencyRate * options.latencySeconds));
    std::vector<std::atomic<int64_t>> sentAt(static_cast<size_t>(frames));
    std::vector<int64_t> arrivedAt(static_cast<size_t>(frames), -1);
    std::atomic<int32_t> marker{-1};
    // Ends once no frame has come for two seconds: the statistics lines go on
    // once a second.
    std::thread reader([&] {
        auto lastFrame = std::chrono::steady_clock::now();
        for (;;) {
            std::optional<std::string> message = client.read(2s);
            if (!message) return;
            auto now = std::chrono::steady_clock::now();
            if (message->rfind("{\"message\":\"stats\"", 0) == 0) {
                if (now - lastFrame > 2s) return;
                continue;
            }
            lastFrame = now;
            int64_t frame = markedFrame(*message, marker);
            if (frame > 0 && frame < frames && arrivedAt[size_t(frame)] < 0) arrivedAt[size_t(frame)] = nowNs();
        }
    });
    {
        TUIO::TuioServer sender("127.0.0.1", web.udpPort);
        LoadScene scene(sender, 10, 10);
        FramePacer pacer(options.latencyRate);
        for (int64_t k = 0; k < frames; ++k) {
            pacer.waitFor(k);
            scene.prepare(static_cast<int32_t>(k));
            if (k == 0) marker = scene.markerSessionID();
            sentAt[size_t(k)] = nowNs();
            sender.commitFrame();
        }
    }
    reader.join();

    std::vector<int64_t> latencies;
    for (int64_t k = 1; k < frames; ++k)
        if (arrivedAt[size_t(k)] >= 0) latencies.push_back(arrivedAt[size_t(k)] - sentAt[size_t(k)]);
    if (latencies.empty()) throw std::runtime_error("no timed frame arrived");
    std::sort(latencies.begin(), latencies.end());
    printFigureRow("16. Web latency, datagram to WebSocket message, " + std::to_string(options.latencyRate) + " frames/s",
                   "median " + milliseconds(percentile(latencies, 0.5)) + ", p99 " +
                       milliseconds(percentile(latencies, 0.99)) + " (max " + milliseconds(latencies.back()) + ")",
                   "p99 under 1 ms",
                   "marovin-web as its own process: from the sender's commitFrame to the whole /events message of "
                   "the frame's object bundle at a WebSocket client, both in this process, TCP and UDP on 127.0.0.1; "
                   "frames of 10 objects + 10 cursors; " +
                       std::to_string(latencies.size()) + " of " + std::to_string(frames - 1) + " timed frames arrived");
    return 0;
}

int load(const Options& options) {
    WebServerProcess web;
    std::atomic<bool> reading{true};
    std::vector<std::atomic<long>> messages(static_cast<size_t>(options.clients));
    std::vector<std::thread> readers;
    std::vector<std::unique_ptr<WebSocketClient>> clients;
    for (int i = 0; i < options.clients; ++i) clients.push_back(std::make_unique<WebSocketClient>(web.httpPort, "/events"));
    for (int i = 0; i < options.clients; ++i)
        readers.emplace_back([&, i] {
            // Frames and states only, not the statistics lines.
            while (reading) {
                std::optional<std::string> message = clients[size_t(i)]->read(2s);
                if (message && message->rfind("{\"message\":\"stats\"", 0) != 0) ++messages[size_t(i)];
            }
        });
    ChildProcess feed({MAROVIN_FEED, "--port", std::to_string(web.udpPort), "--objects", std::to_string(options.objects),
                       "--cursors", "0", "--fps", std::to_string(options.framesPerSecond), "--buffer", "65507"},
                      {}, ChildProcess::ErrorOutput::Discarded);
    std::this_thread::sleep_for(std::chrono::duration<double>(options.warmUpSeconds));

    const ProcessSample first = sample(web.pid());
    std::vector<long> messagesAtStart;
    for (auto& m : messages) messagesAtStart.push_back(m);
    const auto start = Clock::now();
    double largest = first.residentBytes;
    ProcessSample last = first;
    while (Clock::now() - start < std::chrono::duration<double>(options.loadSeconds)) {
        std::this_thread::sleep_for(1s);
        last = sample(web.pid());
        largest = std::max(largest, last.residentBytes);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    long fewest = -1;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        long got = messages[i] - messagesAtStart[i];
        fewest = fewest < 0 ? got : std::min(fewest, got);
    }
    feed.stop(5s);
    reading = false;
    for (std::thread& reader : readers) reader.join();

    if (fewest <= 0) throw std::runtime_error("a client received nothing under load");
    const double cpu = (last.cpuSeconds - first.cpuSeconds) / elapsed * 100;
    const double system = (last.systemSeconds - first.systemSeconds) / elapsed * 100;
    auto megabytes = [](double bytes) { return fixed(bytes / 1e6, 1) + " MB"; };
    printFigureRow("17. Web load, " + std::to_string(options.objects) + " objects at " +
                       std::to_string(options.framesPerSecond) + " frames/s, " + std::to_string(options.clients) +
                       " clients",
                   "CPU " + fixed(cpu, 1) + " % of a core (" + fixed(system, 1) + " % in the kernel); resident " + megabytes(first.residentBytes) + " at the start, " +
                       megabytes(last.residentBytes) + " at the end (largest " + megabytes(largest) + "), grew " +
                       fixed((last.residentBytes - first.residentBytes) / 1e6, 1) + " MB",
                   "one core or less, memory flat",
                   "marovin-web as its own process fed by marovin-feed (largest datagrams) on 127.0.0.1, every client "
                   "reading /events in a thread of this process; CPU time (user and system) and resident memory from "
                   "/proc over " +
                       fixed(elapsed, 0) + " s after " + fixed(options.warmUpSeconds, 0) +
                       " s of warm-up; flat: grew under 2 MB; the slowest client received " +
                       fixed(static_cast<double>(fewest) / elapsed, 1) + " messages/s");
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        OptionParser parser;
        parser.value({"--latency-rate"}, [&](const std::string& option, const std::string& value) {
            options.latencyRate = wholeNumberValue(option, value, 1, 10000);
        });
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
        std::cerr << "web_load: " << error.what() << std::endl;
        return 2;
    }
    try {
        if (latency(options) != 0) return 1;
        return options.loadSeconds > 0 ? load(options) : 0;
    } catch (const std::exception& error) {
        std::cerr << "web_load: " << error.what() << std::endl;
        return 1;
    }
}
