// TCP under load, two figures:
//  - the highest rate a TCP receiver keeps with no loss: a sender in this
//    process sends frames at each rate for a fixed time to a listening
//    client in a second process (this program again, with --receive), which
//    counts the bundles it committed; over TCP nothing is lost on the way,
//    so what is missing is what the sender gave up for a receiver that fell
//    more than a second behind;
//  - the memory of a sender with one receiver that never reads: marovin-feed
//    listening, a large scene, one connection that reads nothing, and the
//    feed's resident memory after the warm-up and at the end beside that of
//    the same feed without a receiver.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CountingListener.h"
#include "FigureRow.h"
#include "FramePacer.h"
#include "LoadProcess.h"
#include "LoadScene.h"
#include "ProcessSample.h"
#include "support/ChildProcess.h"
#include "support/FreePortClient.h"
#include "support/LoopbackStream.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tools/common/StopSignal.h"
#include "tuio/TuioServer.h"

using namespace std::chrono_literals;

namespace {

// Each frame is one cursor bundle and one object bundle; a joining
// receiver's state is one of each, and so are the sender's goodbye bundles.
const int bundlesPerFrame = 2;
const int stateBundles = 2;
const int emptyBundles = 2;

struct Options {
    std::vector<int> rates{1000, 10000, 50000, 100000, 200000, 400000};  // bundles per second
    double seconds = 3;
    int objects = 10;
    int cursors = 10;
    double memorySeconds = 60;
    double warmUpSeconds = 5;
    int receivePort = 0;  // the receiving process's listening port; 0 in the measuring one
};

Options parse(int argc, char* argv[]) {
    Options o;
    OptionParser parser;
    parser.value({"--receive"}, [&](const std::string& option, const std::string& value) {
        o.receivePort = portValue(option, value, 1);
    });
    parser.value({"--rates"}, [&](const std::string& option, const std::string& value) {
        o.rates = ratesValue(option, value);
    });
    parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
        o.seconds = secondsValue(option, value, 0.1, 600);
    });
    parser.value({"--memory-seconds"}, [&](const std::string& option, const std::string& value) {
        o.memorySeconds = secondsValue(option, value, 1, 3600);
    });
    parser.value({"--warm-up"}, [&](const std::string& option, const std::string& value) {
        o.warmUpSeconds = secondsValue(option, value, 0.5, 600);
    });
    std::vector<std::string> rest = parser.parse(argc, argv);
    if (!rest.empty()) throw OptionError("unexpected argument '" + rest.front() + "'");
    if (o.warmUpSeconds >= o.memorySeconds) throw OptionError("--warm-up must be shorter than --memory-seconds");
    return o;
}

// The receiving process: a listening client as an application runs it. It
// says "joined" once a sender's state has come, and its count at SIGTERM.
int receive(int port) {
    StopSignal stop;
    auto client = quietClient(TUIO::TuioEndpoint::parse("tcp-listen://127.0.0.1:" + std::to_string(port)));
    CountingListener counts;
    client->addTuioListener(&counts);
    client->connect(false);
    if (!client->isConnected()) return 1;
    std::cout << "listening" << std::endl;
    while (!stop.requested() && counts.refreshed < stateBundles) stop.sleepFor(std::chrono::milliseconds(5));
    std::cout << "joined" << std::endl;
    stop.waitForStop();
    client->disconnect();
    std::cout << "committed " << counts.refreshed << std::endl;
    return 0;
}

struct Run {
    int64_t sent = 0;       // bundles, the state and the goodbye among them
    int64_t committed = 0;  // by the receiver
    double sendSeconds = 0;
};

Run send(const Options& options, int rate) {
    int port = freeTcpPort();
    ChildProcess receiver({thisProgram(), "--receive", std::to_string(port)}, {});
    std::optional<std::string> said = receiver.readLine(10s);
    if (!said || *said != "listening") throw std::runtime_error("the receiver did not start");
    Run run;
    const double framesPerSecond = static_cast<double>(rate) / bundlesPerFrame;
    const auto frames = static_cast<int64_t>(std::llround(framesPerSecond * options.seconds));
    {
        TUIO::TuioServer sender(TUIO::TuioEndpoint::parse("tcp://127.0.0.1:" + std::to_string(port)));
        said = receiver.readLine(10s);
        if (!said || *said != "joined") throw std::runtime_error("the receiver never got the sender's state");
        LoadScene scene(sender, options.objects, options.cursors);
        FramePacer pacer(framesPerSecond);
        for (int64_t k = 0; k < frames; ++k) {
            pacer.waitFor(k);
            scene.frame(static_cast<int32_t>(k));
        }
        run.sendSeconds = pacer.elapsedSeconds();
    }
    run.sent = stateBundles + bundlesPerFrame * frames + emptyBundles;
    std::this_thread::sleep_for(300ms);
    receiver.stop(5s);
    std::optional<int> status = receiver.waitForExit(0ms);
    std::istringstream report(receiver.restOfOutput());
    std::string word;
    report >> word >> run.committed;
    if (!status || *status != 0 || word != "committed")
        throw std::runtime_error("the receiver did not report: " + receiver.errorText());
    return run;
}

// The rate kept is the pace the sender reached, which may fall short of the
// rate asked for once the sender itself is the limit.
void rateRow(const Options& options) {
    int64_t kept = 0;
    bool senderBound = false;
    std::string losses;
    for (int rate : options.rates) {
        Run run = send(options, rate);
        // A run in which nothing arrived measured nothing.
        if (run.committed <= 0)
            throw std::runtime_error("nothing committed of " + std::to_string(run.sent) + " bundles sent");
        int64_t lost = std::max<int64_t>(0, run.sent - run.committed);
        int64_t reached = std::llround(double(run.sent) / run.sendSeconds);
        if (lost == 0 && reached > kept) {
            kept = reached;
            senderBound = reached < rate * 9 / 10;
        }
        if (!losses.empty()) losses += ", ";
        losses += withThousands(rate) + "/s asked, " + withThousands(reached) + "/s sent: " +
                  fixed(100.0 * double(lost) / double(run.sent), 3) + " %";
    }
    printFigureRow("25. TCP receiver, highest rate kept with no loss",
                   (kept > 0 ? withThousands(kept) + " bundles/s" + (senderBound ? ", the sender's own top pace" : "")
                             : std::string("none of the rates")) +
                       " (loss at " + losses + ")",
                   "-",
                   "sender in this process to a listening client process over TCP on 127.0.0.1 for " +
                       fixed(options.seconds, 1) + " s per rate, frames of " + std::to_string(options.objects) +
                       " objects + " + std::to_string(options.cursors) +
                       " cursors (one bundle each); loss = bundles sent (with the joining state and the goodbye) "
                       "less refresh callbacks: what the sender gave up for a receiver more than a second behind");
}

// A feed of the large scene, listening on a free port of its own.
struct ListeningFeed {
    ListeningFeed()
        : port(freeTcpPort()),
          process({MAROVIN_FEED, "--to", "tcp-listen://127.0.0.1:" + std::to_string(port), "--objects", "700",
                   "--cursors", "700", "--fps", "100", "--buffer", "65507"},
                  {}, ChildProcess::ErrorOutput::Discarded) {
        if (!waitUntilListening(port, 10s)) throw std::runtime_error("the feed did not listen");
    }

    double residentMegabytes() { return sample(process.pid()).residentBytes / (1 << 20); }

    int port;
    ChildProcess process;
};

// Two feeds side by side, one with the receiver that never reads and one
// with none: what else a sender keeps (its entities' paths) grows alike in
// both, and the difference is what the receiver costs.
void memoryRow(const Options& options) {
    ListeningFeed withReceiver, alone;
    LoopbackStream neverRead = LoopbackStream::connectTo(withReceiver.port, 5s, 4096);
    auto start = std::chrono::steady_clock::now();
    auto at = [&](double seconds) { return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(seconds)); };
    auto cost = [&] { return withReceiver.residentMegabytes() - alone.residentMegabytes(); };
    std::this_thread::sleep_until(at(options.warmUpSeconds));
    double warm = cost(), largest = warm;
    for (double t = options.warmUpSeconds + 1; t < options.memorySeconds; t += 1) {
        std::this_thread::sleep_until(at(t));
        largest = std::max(largest, cost());
    }
    std::this_thread::sleep_until(at(options.memorySeconds));
    double last = cost(), whole = withReceiver.residentMegabytes();
    largest = std::max(largest, last);
    withReceiver.process.stop(5s);
    alone.process.stop(5s);
    printFigureRow("26. Memory of a TCP sender whose receiver never reads",
                   "the receiver costs " + fixed(warm, 1) + " MB after " + fixed(options.warmUpSeconds, 0) + " s, " +
                       fixed(last, 1) + " MB after " + fixed(options.memorySeconds, 0) + " s (largest " +
                       fixed(largest, 1) + " MB; the sender " + fixed(whole, 1) + " MB in all), grew " +
                       fixed(largest - warm, 1) + " MB",
                   "grows under 16 MB",
                   "two marovin-feed --to tcp-listen://127.0.0.1:PORT side by side, 700 objects + 700 cursors at 100 "
                   "frames/s in 65507-byte packets (about 6 MB/s), one with a receiver with a 4 KB receive buffer "
                   "that never reads, one with none; the cost is the difference of their VmRSS, sampled every second "
                   "after the warm-up (their entities' paths grow alike in both)");
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const OptionError& error) {
        std::cerr << "stream_load: " << error.what() << std::endl;
        return 2;
    }
    if (options.receivePort > 0) return receive(options.receivePort);
    try {
        rateRow(options);
        memoryRow(options);
    } catch (const std::exception& error) {
        std::cerr << "stream_load: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
