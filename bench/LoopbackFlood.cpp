// Loopback flood: a sender in this process floods a client in a second
// process (this program again, with --receive) through UDP on 127.0.0.1, at
// each rate for a fixed time, and counts how many of the bundles the client
// committed as frames.
#include <sys/resource.h>
#include <unistd.h>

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
#include "UdpDrops.h"
#include "support/ChildProcess.h"
#include "support/FreePortClient.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tools/common/StopSignal.h"
#include "tuio/TuioServer.h"

using namespace std::chrono_literals;

namespace {

// Each frame is one cursor bundle and one object bundle; the sender adds two
// empty bundles when it is made and two when it goes.
const int bundlesPerFrame = 2;
const int emptyBundles = 4;
// A bundle of this many entities still fits the sender's 1500-byte packets.
const int mostEntitiesPerProfile = 16;

struct Options {
    std::vector<int> rates{1000, 10000, 50000};  // bundles per second
    double seconds = 10;
    int objects = 10;
    int cursors = 10;
    bool receive = false;
};

Options parse(int argc, char* argv[]) {
    Options o;
    OptionParser parser;
    parser.flag({"--receive"}, o.receive);
    parser.value({"--rates"}, [&](const std::string& option, const std::string& value) {
        o.rates = ratesValue(option, value);
    });
    parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
        o.seconds = secondsValue(option, value, 0.1, 600);
    });
    parser.value({"--objects"}, [&](const std::string& option, const std::string& value) {
        o.objects = wholeNumberValue(option, value, 1, mostEntitiesPerProfile);
    });
    parser.value({"--cursors"}, [&](const std::string& option, const std::string& value) {
        o.cursors = wholeNumberValue(option, value, 1, mostEntitiesPerProfile);
    });
    std::vector<std::string> rest = parser.parse(argc, argv);
    if (!rest.empty()) throw OptionError("unexpected argument '" + rest.front() + "'");
    return o;
}

// The receiving process: a client as the viewer runs it, counting until SIGTERM.
int receive() {
    StopSignal stop;
    FreePortClient bound = clientOnFreePort();
    CountingListener counts;
    bound.client->addTuioListener(&counts);
    bound.client->connect(false);
    if (!bound.client->isConnected()) return 1;
    std::cout << "port " << bound.port << std::endl;
    stop.waitForStop();
    long drops = udpDrops(bound.port);
    bound.client->disconnect();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto microseconds = [](const timeval& t) { return int64_t(t.tv_sec) * 1000000 + t.tv_usec; };
    std::cout << "committed " << counts.refreshed << " drops " << drops << " cpu-us "
              << microseconds(usage.ru_utime) + microseconds(usage.ru_stime) << std::endl;
    return 0;
}

struct Run {
    int64_t sent = 0;
    int64_t committed = 0;
    long drops = -1;
    int64_t receiverCpuUs = 0;  // user and system time of the whole receiving process
    double sendSeconds = 0;
};

Run flood(const Options& options, int rate) {
    ChildProcess receiver({thisProgram(), "--receive"}, {});
    std::optional<std::string> announced = receiver.readLine(10s);
    if (!announced || announced->rfind("port ", 0) != 0) throw std::runtime_error("the receiver did not start");
    int port = std::stoi(announced->substr(5));

    Run run;
    const double framesPerSecond = static_cast<double>(rate) / bundlesPerFrame;
    const auto frames = static_cast<int64_t>(std::llround(framesPerSecond * options.seconds));
    {
        TUIO::TuioServer sender("127.0.0.1", port);
        LoadScene scene(sender, options.objects, options.cursors);
        FramePacer pacer(framesPerSecond);
        for (int64_t k = 0; k < frames; ++k) {
            pacer.waitFor(k);
            scene.frame(static_cast<int32_t>(k));
        }
        run.sendSeconds = pacer.elapsedSeconds();
    }
    run.sent = bundlesPerFrame * frames + emptyBundles;

    // What is still queued for the receiver drains in well under this.
    std::this_thread::sleep_for(300ms);
    receiver.stop(5s);
    std::optional<int> status = receiver.waitForExit(0ms);
    std::istringstream report(receiver.restOfOutput());
    std::string committedWord, dropsWord, cpuWord;
    report >> committedWord >> run.committed >> dropsWord >> run.drops >> cpuWord >> run.receiverCpuUs;
    if (!status || *status != 0 || committedWord != "committed" || dropsWord != "drops" || cpuWord != "cpu-us")
        throw std::runtime_error("the receiver did not report: " + receiver.errorText());
    return run;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const OptionError& error) {
        std::cerr << "loopback_flood: " << error.what() << std::endl;
        return 2;
    }
    if (options.receive) return receive();

    try {
        for (int rate : options.rates) {
            Run run = flood(options, rate);
            // A run in which nothing or more than everything arrived measured nothing.
            if (run.committed <= 0 || run.committed > run.sent) {
                std::cerr << "loopback_flood: " << run.committed << " frames committed of " << run.sent
                          << " bundles sent" << std::endl;
                return 1;
            }
            double lossPercent = 100.0 * static_cast<double>(run.sent - run.committed) / static_cast<double>(run.sent);
            std::string aim = rate <= 10000 ? "no loss" : rate <= 50000 ? "under 1 %" : "-";
            printFigureRow("3. Loopback flood, " + withThousands(rate) + " bundles/s",
                           withThousands(run.sent) + " sent, " + withThousands(run.committed) +
                               " committed, loss " + fixed(lossPercent, 3) + " %",
                           aim,
                           "sender process to client process on 127.0.0.1 for " + fixed(options.seconds, 1) +
                               " s, frames of " + std::to_string(options.objects) + " objects + " +
                               std::to_string(options.cursors) + " cursors (one bundle each), sent at " +
                               fixed(static_cast<double>(run.sent) / run.sendSeconds, 0) +
                               "/s; committed = refresh callbacks; kernel drops " + std::to_string(run.drops) +
                               "; client process CPU " +
                               fixed(static_cast<double>(run.receiverCpuUs) / static_cast<double>(run.committed), 2) +
                               " µs per committed bundle");
        }
    } catch (const std::exception& error) {
        std::cerr << "loopback_flood: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
