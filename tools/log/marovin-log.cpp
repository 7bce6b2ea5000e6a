// marovin-log: the viewer's event log without a window. Listens for TUIO on a
// UDP port, or receives it over a stream, and prints every event on standard
// output until SIGINT or SIGTERM, or, with --stats, how well the trackers
// are received.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "events/StoppableOutput.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ReportsOnStandardError.h"
#include "tools/common/StopSignal.h"
#include "tools/log/LogOptions.h"
#include "tools/log/LogPrinter.h"
#include "tools/log/StatsPrinter.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioContainer.h"
#include "tuio/TuioProfiles.h"

namespace {

// The profiles that --objects, --cursors and --blobs choose; none for all.
std::set<std::string> chosenProfiles(const LogOptions& options) {
    std::set<std::string> chosen;
    if (options.objects) chosen.insert(TUIO::ObjectProfile::name);
    if (options.cursors) chosen.insert(TUIO::CursorProfile::name);
    if (options.blobs) chosen.insert(TUIO::BlobProfile::name);
    return chosen;
}

// A statistics line at the end of each interval, counted from the start so
// that the lines do not drift, until a stop, --count lines or --duration
// (whose last interval may be shorter); then the line of the whole run.
void reportStatistics(const TUIO::TuioClient& client, const StopSignal& stop, const LogOptions& options) {
    using Clock = std::chrono::steady_clock;
    StatsPrinter printer(std::cout, options.json ? LineFormat::json : LineFormat::text,
                         chosenProfiles(options));
    const Clock::time_point start = Clock::now();
    auto seconds = [](double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
    const Clock::time_point end = options.durationSeconds > 0 ? start + seconds(options.durationSeconds)
                                                              : Clock::time_point::max();
    for (long lines = 0; !stop.requested();) {
        Clock::time_point next = std::min(start + seconds(options.intervalSeconds * double(lines + 1)), end);
        while (!stop.requested() && Clock::now() < next) stop.sleepFor(next - Clock::now());
        if (stop.requested()) break;
        printer.interval(client.getStatistics(), TUIO::TuioTime::getSessionTime());
        ++lines;
        if (next >= end || (options.count > 0 && lines >= options.count)) break;
    }
    printer.final(client.getStatistics(), TUIO::TuioTime::getSessionTime());
}

}  // namespace

int main(int argc, char* argv[]) {
    LogOptions options;
    if (std::optional<int> status = readCommandLine("marovin-log", argc, argv, options)) return *status;

    // Before the client starts its receive thread, which so never takes the signals.
    StopSignal stop;
    StoppableOutput output(std::cout, STDOUT_FILENO);
    LogChoice choice;
    bool everyType = !options.objects && !options.cursors && !options.blobs;
    choice.objects = everyType || options.objects;
    choice.cursors = everyType || options.cursors;
    choice.blobs = everyType || options.blobs;
    choice.refreshes = !options.noRefresh;
    choice.timestamps = options.timestamps;
    choice.count = options.count;
    LogPrinter printer(std::cout, options.json ? LineFormat::json : LineFormat::text, choice,
                       [&stop] { stop.requestStop(); });
    // Nothing here reads an entity's path: the last point, from which the
    // motion is derived, is all that each entity keeps.
    TUIO::TuioContainer::setMaxPathLength(1);
    // Standard output carries only events; the client's listening line goes
    // to standard error with its other lines, a stream's among them.
    ReportsOnStandardError reports;
    TUIO::ClientOptions clientOptions;
    clientOptions.reports = &reports;
    auto client = std::make_unique<TUIO::TuioClient>(options.from, clientOptions);
    if (!options.stats) client->addTuioListener(&printer);
    client->connect(false);
    if (!client->isConnected()) return runTimeFailure;

    if (options.stats)
        reportStatistics(*client, stop, options);
    else if (options.durationSeconds > 0)
        stop.sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(options.durationSeconds)));
    else
        stop.waitForStop();
    // From the main thread: the receive thread is stopped and joined here,
    // never from inside the signal handler; first its wait for a stalled
    // standard output ends.
    output.stop();
    client->disconnect();
    return 0;
}
