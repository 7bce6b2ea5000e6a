// marovin-web under load, as its own process on 127.0.0.1:
//   latency: from a frame's send to its message arriving at a WebSocket
//            client of /events (median and 99th percentile);
//   load:    the program's CPU time and resident memory while marovin-feed
//            sends 1 000 objects at 60 frames per second and 10 clients read
//            the event stream;
//   floor:   the CPU of a C program (floors/tcp_fanout.c) that sends a
//            message as long as the stream's frame messages at the same
//            rate to as many TCP clients, beside the program's.
// Prints one row of the figures table for each. The program, and the
// floor, run on the receiver's core; the feed and the clients on the
// sender's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
#include "Median.h"
#include "PinnedCores.h"
#include "ProcessCpu.h"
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

// Defaults of both runs. main offers no option for objects, framesPerSecond and clients, so these
// keep their values here.
struct Options {
    int latencyRate = 200;
    double latencySeconds = 5;
    int objects = 1000;
    int framesPerSecond = 60;
    int clients = 10;
    double warmUpSeconds = 5;
    double loadSeconds = 30;
    int runs = 5;  // windows of the load run, and runs of the floor as long as each
    std::string cores;
};

// Steady time, so differences cannot go negative through a clock change. Send and arrival are both
// stamped in this process and can be subtracted directly.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string milliseconds(int64_t ns) { return fixed(static_cast<double>(ns) / 1e6, 3) + " ms"; }

// marovin-web on a free UDP port and a free HTTP port.
class WebServerProcess {
public:
    // The UDP port is picked here and handed over, while HTTP port 0 leaves the choice to the
    // system; the program's announcement is then the only source of httpPort.
    explicit WebServerProcess(const PinnedCores& cores) {
        int udp = freeUdpPort();
        udpPort = udp;
        child = std::make_unique<ChildProcess>(
            cores.onReceiver({MAROVIN_WEB, "--port", std::to_string(udp), "--http", "127.0.0.1:0"}),
            std::vector<std::string>{}, ChildProcess::ErrorOutput::Discarded);
        const std::regex serving(R"(serving the table on http://127\.0\.0\.1:(\d+)/)");
        // Each pass waits up to a second for one line, and lines that do not match use up a pass
        // too, so the wait ends after 30 lines or about 30 seconds.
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
    // The comma belongs to the search: without it marker 12 would also match session id 120.
    std::size_t at = message.find("\"session_id\":" + std::to_string(marker) + ",");
    if (at == std::string::npos) return -1;
    // Searching on from the marker's session id finds the angle that follows it, not that of an
    // object listed earlier.
    at = message.find("\"angle\":", at);
    if (at == std::string::npos) return -1;
    // The 8 skips "angle": with its quotes and colon. Rounding recovers the index when the printed
    // angle is slightly off, so 41.9999 gives 42.
    return std::llround(std::strtod(message.c_str() + at + 8, nullptr));
}

// Sends paced frames from this thread while a second thread stamps their arrival. The marker
// object's angle links the two: it names the frame, which is the index into both sentAt and
// arrivedAt. Failures are thrown, so the return value is 0 whenever it returns.
int latency(const Options& options, const PinnedCores& cores) {
    WebServerProcess web(cores);
    WebSocketClient client(web.httpPort, "/events");
    // Waiting for the first message makes sure the event stream is open before any frame is sent.
    if (!client.read(10s)) throw std::runtime_error("no state from /events");

    // At the defaults, 200 frames/s for 5 s make 1000 frames.
    const auto frames = static_cast<int64_t>(std::llround(options.latencyRate * options.latencySeconds));
    std::vector<std::atomic<int64_t>> sentAt(static_cast<size_t>(frames));
    // Written by the reader thread alone and read here only after the join, so it needs no
    // atomics. -1 marks a frame that has not arrived.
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
            // Any message but statistics counts as a sign that frames still come, including those
            // for which markedFrame finds no marker.
            lastFrame = now;
            int64_t frame = markedFrame(*message, marker);
            // The bounds keep a stray angle from indexing outside the vector, and only the first
            // message of a frame is timed. Frame 0 is left out, so 1000 sent frames give at most
            // 999 latencies.
            if (frame > 0 && frame < frames && arrivedAt[size_t(frame)] < 0) arrivedAt[size_t(frame)] = nowNs();
        }
    });
    {
        TUIO::TuioServer sender("127.0.0.1", web.udpPort);
        // scene works on sender, so it is declared after it and destroyed before it.
        LoadScene scene(sender, 10, 10);
        FramePacer pacer(options.latencyRate);
        for (int64_t k = 0; k < frames; ++k) {
            pacer.waitFor(k);
            scene.prepare(static_cast<int32_t>(k));
            // The id exists once the first frame is prepared, and must be stored before that frame
            // is committed, because the reader may look for it at once.
            if (k == 0) marker = scene.markerSessionID();
            // Taken after prepare, so that the cost of moving the objects does not count as
            // latency.
            sentAt[size_t(k)] = nowNs();
            sender.commitFrame();
        }
    }
    reader.join();

    std::vector<int64_t> latencies;
    for (int64_t k = 1; k < frames; ++k)
        if (arrivedAt[size_t(k)] >= 0) latencies.push_back(arrivedAt[size_t(k)] - sentAt[size_t(k)]);
    // Also guards back() and percentile below against an empty vector.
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

// The share of a core that the C fan-out takes to send messages of that
// size at the load's rate to as many TCP clients, which threads of this
// program read and drop; the median of the runs.
double fanoutShare(const Options& options, const PinnedCores& cores, std::size_t messageBytes) {
    // Each run starts a new fan-out process with new connections and adds one share, so the median
    // can pass over a disturbed run. The window is as long as one of the load run's: 30 s in 5
    // runs gives 6 s.
    std::vector<double> shares;
    const double window = options.loadSeconds / options.runs;
    for (int run = 0; run < options.runs; ++run) {
        ChildProcess fanout(cores.onReceiver({MAROVIN_TCP_FANOUT, std::to_string(options.clients),
                                              std::to_string(messageBytes), std::to_string(options.framesPerSecond)}),
                            {});
        std::optional<std::string> announced = fanout.readLine(10s);
        if (!announced || announced->rfind("port ", 0) != 0) throw std::runtime_error("the TCP floor did not start");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The program names its port as "port N"; 5 is the length of the prefix.
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(announced->substr(5))));
        std::atomic<bool> reading{true};
        std::atomic<long long> received{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < options.clients; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                throw std::runtime_error("cannot connect to the TCP floor");
            readers.emplace_back([fd, &reading, &received] {
                std::vector<char> buffer(1 << 16);
                pollfd readable{fd, POLLIN, 0};
                // The 100 ms limit on poll lets the thread notice that reading has ended even when
                // nothing arrives. A read of 0 or less means the connection is over and leaves the
                // loop.
                while (reading)
                    if (poll(&readable, 1, 100) > 0) {
                        ssize_t size = read(fd, buffer.data(), buffer.size());
                        if (size <= 0) break;
                        received += size;
                    }
                close(fd);
            });
        }
        // Connecting and starting up stay outside the window, since CPU time is counted from the
        // sample after this second.
        std::this_thread::sleep_for(1s);
        const double before = processCpuSeconds(fanout.pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        // CPU seconds used in the window as a percentage of one core: 0.3 s in a window of 6 s is
        // 5 %.
        shares.push_back((processCpuSeconds(fanout.pid()) - before) / window * 100);
        fanout.stop(5s);
        reading = false;
        // The threads hold references to reading and received, which live for this pass of the
        // loop only, so they must end before it does.
        for (std::thread& reader : readers) reader.join();
        if (received == 0) throw std::runtime_error("the TCP floor's clients received nothing");
    }
    return median(shares);
}

// Measures marovin-web while the feed and all clients run, then has fanoutShare repeat the sending
// with messages of the mean length seen here. The counters run from the first message on; what
// arrived during warm-up is taken off through values saved at the start.
int load(const Options& options, const PinnedCores& cores) {
    WebServerProcess web(cores);
    std::atomic<bool> reading{true};
    // One counter for each client, so that the slowest can be told from the total.
    std::vector<std::atomic<long>> messages(static_cast<size_t>(options.clients));
    std::atomic<long long> messageBytes{0};  // of the frame messages that all clients read
    std::vector<std::thread> readers;
    std::vector<std::unique_ptr<WebSocketClient>> clients;
    // All clients are connected before the first reader starts, so the vector no longer grows
    // while threads index it.
    for (int i = 0; i < options.clients; ++i) clients.push_back(std::make_unique<WebSocketClient>(web.httpPort, "/events"));
    for (int i = 0; i < options.clients; ++i)
        readers.emplace_back([&, i] {
            // Frames and states only, not the statistics lines.
            while (reading) {
                // The time limit brings the loop back to its condition, so a reader ends within
                // about two seconds of reading turning false.
                std::optional<std::string> message = clients[size_t(i)]->read(2s);
                if (!message || message->rfind("{\"message\":\"stats\"", 0) == 0) continue;
                ++messages[size_t(i)];
                messageBytes += static_cast<long long>(message->size());
            }
        });
    // Started without a duration, so it sends until it is stopped below.
    ChildProcess feed({MAROVIN_FEED, "--port", std::to_string(web.udpPort), "--objects", std::to_string(options.objects),
                       "--cursors", "0", "--fps", std::to_string(options.framesPerSecond), "--buffer", "65507"},
                      {}, ChildProcess::ErrorOutput::Discarded);
    std::this_thread::sleep_for(std::chrono::duration<double>(options.warmUpSeconds));

    const ProcessSample first = sample(web.pid());
    std::vector<long> messagesAtStart;
    long long totalAtStart = 0;
    // Counters are not reset, as the readers go on adding to them; the differences at the end give
    // the run's own messages.
    for (auto& m : messages) messagesAtStart.push_back(m), totalAtStart += m;
    const long long bytesAtStart = messageBytes;
    const auto start = Clock::now();
    double largest = first.residentBytes;
    ProcessSample last = first;
    // The CPU of each of options.runs windows of the run, as shares of a core.
    const double window = options.loadSeconds / options.runs;
    std::vector<double> windowShares;
    double windowStart = 0, windowCpu = processCpuSeconds(web.pid());
    const double startCpu = windowCpu;
    for (double elapsed = 0; elapsed < options.loadSeconds;) {
        // Samples about once a second; the last sleep is cut to what is left, such as 0.3 s after
        // 29.7 s.
        std::this_thread::sleep_for(std::min(1.0, options.loadSeconds - elapsed) * 1s);
        last = sample(web.pid());
        largest = std::max(largest, last.residentBytes);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Sleeps overrun a little, so the windows drift. If one closes at 6.004 s and the next
        // check comes at 12.003 s, 5.999 s have passed; the 0.999 accepts that instead of waiting
        // another second. Windows close only at a check: with 7.5 s windows in 30 s, they end near
        // 8, 16, 24 and 30 s. The second condition closes the last one, however short.
        if (elapsed - windowStart >= window * 0.999 || elapsed >= options.loadSeconds) {
            double cpu = processCpuSeconds(web.pid());
            // Divides by the time that really passed, so windows of unequal length give comparable
            // shares.
            windowShares.push_back((cpu - windowCpu) / (elapsed - windowStart) * 100);
            windowStart = elapsed;
            windowCpu = cpu;
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The last window closes as the loop ends, so windowCpu covers the whole run. This is the mean
    // over the run, unlike the median of the windows used for the floor row.
    const double cpu = (windowCpu - startCpu) / elapsed * 100;
    long fewest = -1;
    long long total = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        long got = messages[i] - messagesAtStart[i];
        total += messages[i];
        // -1 stands for no client seen yet; a client that received nothing gives 0, which is kept
        // as the minimum and rejected below.
        fewest = fewest < 0 ? got : std::min(fewest, got);
    }
    total -= totalAtStart;
    // The mean length of a message over the run, which sets the floor's message size: 1.8 GB in
    // 18000 messages would be 100000 bytes. No messages give 0 rather than a division by zero.
    const long long bytesPerMessage = total > 0 ? (messageBytes - bytesAtStart) / total : 0;
    feed.stop(5s);
    reading = false;
    for (std::thread& reader : readers) reader.join();

    // Checked only after the join: throwing past threads that can still be joined would terminate
    // the program.
    if (fewest <= 0) throw std::runtime_error("a client received nothing under load");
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
                       fixed(static_cast<double>(fewest) / elapsed, 1) + " messages/s; " + cores.describe());

    // The floor is a median over runs as well, so like is compared with like.
    const double share = median(windowShares);
    const double floor = fanoutShare(options, cores, static_cast<std::size_t>(bytesPerMessage));
    printFigureRow("30. Web CPU beside its floor, " + std::to_string(options.objects) + " objects at " +
                       std::to_string(options.framesPerSecond) + " frames/s, " + std::to_string(options.clients) +
                       " clients",
                   "CPU " + fixed(share, 1) + " % of a core, floor " + fixed(floor, 1) + " %: " +
                       fixed(share / floor, 2) +
                       "x",
                   "at most 2x the floor",
                   "the load run above in " + std::to_string(options.runs) + " windows of " + fixed(window, 1) +
                       " s; floor: a C program sending a message of the frame messages' mean length (" +
                       fixed(static_cast<double>(bytesPerMessage) / 1000, 1) + " kB) " +
                       std::to_string(options.framesPerSecond) + " times a second to as many TCP clients, read "
                       "by threads of this program, " +
                       std::to_string(options.runs) + " runs as long as a window; process CPU time (every thread, "
                       "user and system), medians; " +
                       cores.describe());
    return 0;
}

}  // namespace

// Exits with 2 for a wrong command line, 1 when a measurement fails and 0 when the rows were
// printed.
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
        // The range begins at 0, which leaves out the load run and its floor.
        parser.value({"--load-seconds"}, [&](const std::string& option, const std::string& value) {
            options.loadSeconds = secondsValue(option, value, 0, 3600);
        });
        parser.value({"--warm-up"}, [&](const std::string& option, const std::string& value) {
            options.warmUpSeconds = secondsValue(option, value, 0.5, 60);
        });
        // At least 1, because the window length is loadSeconds divided by runs.
        parser.value({"--runs"}, [&](const std::string& option, const std::string& value) {
            options.runs = wholeNumberValue(option, value, 1, 99);
        });
        addCoresOption(parser, options.cores);
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "web_load: " << error.what() << std::endl;
        return 2;
    }
    try {
        PinnedCores cores = PinnedCores::choose(options.cores);
        // Comes before any thread or child process is started, since on Linux both inherit the
        // core they may run on. The feed and the clients thus stay on the sender's core, while
        // marovin-web and the fan-out are started through onReceiver.
        cores.pinSender();
        if (latency(options, cores) != 0) return 1;
        return options.loadSeconds > 0 ? load(options, cores) : 0;
    } catch (const std::exception& error) {
        std::cerr << "web_load: " << error.what() << std::endl;
        return 1;
    }
}
