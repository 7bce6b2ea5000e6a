// The relay under load, against a bare socket: marovin-relay's added latency
// (send to the relay, receive at its destination, against a send straight to
// the destination), and the highest rate at which every datagram reaches one
// and four destinations, against the highest a bare socket receives whole.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FigureRow.h"
#include "LoopbackPort.h"
#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const std::size_t datagramBytes = 200;  // about a frame of a few cursors

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

class Relay {
public:
    Relay(const std::vector<const LoopbackPort*>& destinations) : port(freeUdpPort()) {
        std::vector<std::string> argv = {MAROVIN_RELAY, "--port", std::to_string(port)};
        for (const LoopbackPort* d : destinations)
            argv.insert(argv.end(), {"--to", "127.0.0.1:" + std::to_string(d->port())});
        process = std::make_unique<ChildProcess>(argv, std::vector<std::string>{});
        if (!waitUntilBound(port, 30s)) throw std::runtime_error("the relay did not start");
    }
    // The relay's own report goes to standard error, beside the table.
    ~Relay() {
        kill(process->pid(), SIGTERM);
        process->waitForExit(10s);
        std::cerr << process->errorText();
    }
    const int port;

private:
    std::unique_ptr<ChildProcess> process;
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Reads a socket on a thread of its own that waits in poll, as an
// application's receive thread does, and notes when each datagram came.
class ArrivalClock {
public:
    explicit ArrivalClock(const LoopbackPort& port) : port(port), thread([this] { run(); }) {}
    ~ArrivalClock() {
        stopping = true;
        thread.join();
    }
    void expect() { arrivedNs = 0; }
    // Steady-clock nanoseconds of the arrival expected last; throws after a second without it.
    int64_t wait(int64_t sentNs) const {
        while (arrivedNs == 0) {
            if (nowNs() - sentNs > 1000000000) throw std::runtime_error("a datagram did not arrive");
            std::this_thread::yield();
        }
        return arrivedNs;
    }

private:
    void run() {
        std::vector<char> buffer(70000);
        while (!stopping) {
            pollfd request{port.descriptor(), POLLIN, 0};
            if (poll(&request, 1, 20) == 1 && recv(port.descriptor(), buffer.data(), buffer.size(), 0) >= 0)
                arrivedNs = nowNs();
        }
    }

    const LoopbackPort& port;
    std::atomic<bool> stopping{false};
    std::atomic<int64_t> arrivedNs{0};
    std::thread thread;
};

// Microseconds from each send until the destination's receive thread has
// the datagram, one in flight at a time, through the relay and straight.
struct Latencies {
    std::vector<double> direct, relayed;
};

Latencies measureLatencies(int samples) {
    LoopbackPort destination, sender;
    Relay relay({&destination});
    ArrivalClock arrivals(destination);
    std::string payload(datagramBytes, 'l');
    auto once = [&](int port) {
        sockaddr_in to = LoopbackPort::loopback(port);
        arrivals.expect();
        int64_t sent = nowNs();
        sendto(sender.descriptor(), payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return double(arrivals.wait(sent) - sent) / 1000.0;
    };
    Latencies result;
    for (int i = 0; i < samples; ++i) {
        // Interleaved, so that both see the same machine.
        result.direct.push_back(once(destination.port()));
        std::this_thread::sleep_for(500us);
        result.relayed.push_back(once(relay.port));
        std::this_thread::sleep_for(500us);
    }
    return result;
}

// Counts what arrives at a socket on a thread of its own until told to stop.
class Counter {
public:
    explicit Counter(const LoopbackPort& port) : port(port), thread([this] { run(); }) {}
    ~Counter() {
        stopping = true;
        thread.join();
    }
    uint64_t count() const { return received; }

private:
    void run() {
        const unsigned batch = 64;
        std::vector<std::vector<char>> buffers(batch, std::vector<char>(2048));
        std::vector<iovec> parts(batch);
        std::vector<mmsghdr> messages(batch);
        while (!stopping) {
            pollfd request{port.descriptor(), POLLIN, 0};
            if (poll(&request, 1, 20) != 1) continue;
            for (unsigned i = 0; i < batch; ++i) {
                parts[i] = iovec{buffers[i].data(), buffers[i].size()};
                messages[i] = mmsghdr{};
                messages[i].msg_hdr.msg_iov = &parts[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            int got = recvmmsg(port.descriptor(), messages.data(), batch, MSG_DONTWAIT, nullptr);
            if (got > 0) received += uint64_t(got);
        }
    }

    const LoopbackPort& port;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> received{0};
    std::thread thread;
};

// Sends at the rate for the time, a millisecond's worth at a time; whether
// every destination got all of it, and the rate actually sent.
bool lossless(int port, const std::vector<const LoopbackPort*>& destinations, double rate, double seconds,
              double& sentRate) {
    std::vector<std::unique_ptr<Counter>> counters;
    for (const LoopbackPort* d : destinations) counters.push_back(std::make_unique<Counter>(*d));
    LoopbackPort sender;
    sockaddr_in to = LoopbackPort::loopback(port);
    std::string payload(datagramBytes, 'r');
    iovec part{payload.data(), payload.size()};
    std::vector<mmsghdr> burst(256);
    for (mmsghdr& m : burst) {
        m = mmsghdr{};
        m.msg_hdr.msg_name = &to;
        m.msg_hdr.msg_namelen = sizeof to;
        m.msg_hdr.msg_iov = &part;
        m.msg_hdr.msg_iovlen = 1;
    }
    const auto total = uint64_t(rate * seconds);
    uint64_t sent = 0;
    auto start = Clock::now();
    for (int tick = 0; sent < total; ++tick) {
        std::this_thread::sleep_until(start + tick * 1ms);
        uint64_t due = std::min(total, uint64_t(rate * (tick + 1) / 1000.0));
        while (sent < due) {
            unsigned n = unsigned(std::min<uint64_t>(burst.size(), due - sent));
            int done = sendmmsg(sender.descriptor(), burst.data(), n, 0);
            if (done > 0) sent += uint64_t(done);
        }
    }
    sentRate = double(sent) / std::chrono::duration<double>(Clock::now() - start).count();
    // Until nothing more has come for a while.
    uint64_t last = ~uint64_t(0), now = 0;
    while (last != now) {
        last = now;
        std::this_thread::sleep_for(200ms);
        now = 0;
        for (const auto& c : counters) now += c->count();
    }
    for (const auto& c : counters)
        if (c->count() != sent) return false;
    return true;
}

// The highest rate found lossless: doubling from a start, then halving the gap to the first loss.
double highestLossless(int port, const std::vector<const LoopbackPort*>& destinations, double seconds) {
    double good = 0, bad = 0, rate = 25000, sentRate = 0;
    while (bad == 0 && rate <= 3.2e6) {
        if (lossless(port, destinations, rate, seconds, sentRate))
            good = sentRate, rate *= 2;
        else
            bad = rate;
        // The sender's own limit: asking for more does not send more.
        if (bad == 0 && sentRate < 0.9 * rate / 2) return good;
    }
    for (int step = 0; step < 4 && bad > 0; ++step) {
        double middle = (std::max(good, bad / 2) + bad) / 2;
        if (lossless(port, destinations, middle, seconds, sentRate))
            good = std::max(good, sentRate);
        else
            bad = middle;
    }
    return good;
}

std::string kilo(double rate) { return fixed(rate / 1000, 0) + " k/s"; }

}  // namespace

int main(int argc, char* argv[]) {
    int samples = 2000;
    double seconds = 0.5;
    try {
        OptionParser parser;
        parser.value({"--samples"}, [&](const std::string& option, const std::string& value) {
            samples = wholeNumberValue(option, value, 10, 100000);
        });
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            seconds = secondsValue(option, value, 0.1, 10);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "relay_load: " << error.what() << std::endl;
        return 2;
    }
    try {
        Latencies latencies = measureLatencies(samples);
        double directMedian = percentile(latencies.direct, 0.5), directP99 = percentile(latencies.direct, 0.99);
        double relayedMedian = percentile(latencies.relayed, 0.5), relayedP99 = percentile(latencies.relayed, 0.99);
        printFigureRow("Relay, added latency",
                       "median " + fixed(relayedMedian - directMedian, 1) + " µs, p99 " +
                           fixed(relayedP99 - directP99, 1) + " µs more (through the relay " +
                           fixed(relayedMedian, 1) + " / " + fixed(relayedP99, 1) + " µs, straight " +
                           fixed(directMedian, 1) + " / " + fixed(directP99, 1) + " µs)",
                       "p99 under 20 µs",
                       std::to_string(samples) + " datagrams of " + std::to_string(datagramBytes) +
                           " bytes, one in flight, each timed from sendto to its recv on the destination's own receive "
                           "thread (waiting in poll) in this process, through marovin-relay and straight to the "
                           "destination, interleaved, UDP 127.0.0.1");

        LoopbackPort one;
        double bare = highestLossless(one.port(), {&one}, seconds);
        std::vector<std::unique_ptr<LoopbackPort>> four(4);
        for (auto& p : four) p = std::make_unique<LoopbackPort>();
        double toOne, toFour;
        {
            Relay relay({&one});
            toOne = highestLossless(relay.port, {&one}, seconds);
        }
        {
            std::vector<const LoopbackPort*> destinations = {four[0].get(), four[1].get(), four[2].get(),
                                                             four[3].get()};
            Relay relay(destinations);
            toFour = highestLossless(relay.port, destinations, seconds);
        }
        printFigureRow("Relay, highest lossless rate",
                       "to 1: " + kilo(toOne) + " (" + fixed(100 * toOne / bare, 0) + " % of a bare socket's " +
                           kilo(bare) + "), to 4: " + kilo(toFour),
                       "to 1 at least 80 % of a bare socket's",
                       "datagrams of " + std::to_string(datagramBytes) + " bytes sent for " + fixed(seconds, 1) +
                           " s per rate (doubling, then halving the gap to the first loss) in bursts a millisecond "
                           "apart; lossless: every destination read all of them; each destination and the bare "
                           "socket read by a thread of its own with a 4 MB queue, UDP 127.0.0.1");
    } catch (const std::exception& error) {
        std::cerr << "relay_load: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
