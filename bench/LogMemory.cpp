// Resident memory of marovin-log over a long run: the program as a user runs
// it, its events written to /dev/null, fed by marovin-feed over 127.0.0.1
// with a large fast scene (objects that stay for the whole run, touches that
// come and go). Its memory is read from /proc at the sample time, once any
// warm-up is long over, and at the end: a bounded store stays flat between.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "FigureRow.h"
#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    double seconds = 300;
    double sampleAt = 60;
    int objects = 100;
    int cursors = 100;
    int framesPerSecond = 1000;
};

// A field of /proc/PID/status in kB, such as VmRSS; -1 when it is not there.
long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) != 0) continue;
        std::istringstream value(line.substr(field.size() + 1));
        long kilobytes = -1;
        value >> kilobytes;
        return kilobytes;
    }
    return -1;
}

// User and system CPU seconds of a process, from /proc/PID/stat.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold blanks, closed by ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string megabytes(long kilobytes) { return fixed(static_cast<double>(kilobytes) / 1024.0, 2) + " MB"; }

int measure(const Options& options) {
    HeldUdpPort held;
    const std::string port = std::to_string(held.port());
    held.release();
    ChildProcess log({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/null", MAROVIN_LOG, port}, {},
                     ChildProcess::ErrorOutput::Discarded);
    if (!waitUntilBound(std::stoi(port), 30s)) throw std::runtime_error("marovin-log did not open its port");
    const long startKb = statusKilobytes(log.pid(), "VmRSS");
    const auto started = Clock::now();
    ChildProcess feed({MAROVIN_FEED, "--port", port, "--objects", std::to_string(options.objects), "--cursors",
                       std::to_string(options.cursors), "--fps", std::to_string(options.framesPerSecond)},
                      {}, ChildProcess::ErrorOutput::Discarded);

    std::this_thread::sleep_until(started + std::chrono::duration<double>(options.sampleAt));
    const long sampleKb = statusKilobytes(log.pid(), "VmRSS");
    const double sampleCpu = cpuSeconds(log.pid());
    for (double done = options.sampleAt; done < options.seconds;) {
        done = std::min(done + 60, options.seconds);
        std::this_thread::sleep_until(started + std::chrono::duration<double>(done));
        if (options.seconds > 60)
            std::cerr << "log_memory: " << fixed(done, 0) << " s, marovin-log resident "
                      << megabytes(statusKilobytes(log.pid(), "VmRSS")) << std::endl;
    }
    const long endKb = statusKilobytes(log.pid(), "VmRSS");
    const long peakKb = statusKilobytes(log.pid(), "VmHWM");
    const double endCpu = cpuSeconds(log.pid());

    feed.stop(5s);
    log.stop(5s);
    std::optional<int> status = log.waitForExit(0ms);
    // A log that ended early, or that did no work, measured nothing.
    if (!status || *status != 0 || sampleKb <= 0 || endKb <= 0 || endCpu - sampleCpu <= 0.01) {
        std::cerr << "log_memory: marovin-log ended with " << (status ? std::to_string(*status) : "no status")
                  << ", resident " << sampleKb << " kB then " << endKb << " kB, CPU " << sampleCpu << " s then "
                  << endCpu << " s" << std::endl;
        return 1;
    }
    const double runSeconds = options.seconds - options.sampleAt;
    printFigureRow("11. marovin-log resident memory over " + fixed(options.seconds, 0) + " s",
                   megabytes(sampleKb) + " at " + fixed(options.sampleAt, 0) + " s, " + megabytes(endKb) +
                       " at the end: " + (endKb >= sampleKb ? "+" : "") + megabytes(endKb - sampleKb),
                   "flat after warm-up, under 1 MB difference",
                   "marovin-log (events to /dev/null) fed by marovin-feed --objects " +
                       std::to_string(options.objects) + " --cursors " + std::to_string(options.cursors) +
                       " --fps " + std::to_string(options.framesPerSecond) + " on 127.0.0.1; VmRSS from /proc, " +
                       megabytes(startKb) + " before the feed, peak " + megabytes(peakKb) +
                       "; the log's CPU between the samples: " +
                       fixed(100 * (endCpu - sampleCpu) / runSeconds, 0) + " % of a core");
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        OptionParser parser;
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            options.seconds = secondsValue(option, value, 1, 7200);
        });
        parser.value({"--sample-at"}, [&](const std::string& option, const std::string& value) {
            options.sampleAt = secondsValue(option, value, 0.5, 3600);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
        if (options.sampleAt >= options.seconds) throw OptionError("--sample-at must come before the end");
    } catch (const OptionError& error) {
        std::cerr << "log_memory: " << error.what() << std::endl;
        return 2;
    }
    try {
        return measure(options);
    } catch (const std::exception& error) {
        std::cerr << "log_memory: " << error.what() << std::endl;
        return 1;
    }
}
