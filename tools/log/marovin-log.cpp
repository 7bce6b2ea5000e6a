// marovin-log: the viewer's event log without a window. Listens for TUIO on a
// UDP port, or receives it over a stream, or reads a capture, and prints
// every event on standard output until SIGINT or SIGTERM, or, with --stats,
// how well the trackers are received.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "events/SourceFilter.h"
#include "events/StoppableOutput.h"
#include "tools/common/CommandLine.h"
#include "tools/common/StopSignal.h"
#include "tools/common/ToolReports.h"
#include "tools/common/UdpPortTrouble.h"
#include "tools/log/CaptureFeed.h"
#include "tools/log/LogOptions.h"
#include "tools/log/LogPrinter.h"
#include "events/StatsPrinter.h"
#include "tools/log/StatsSchedule.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioContainer.h"
#include "tuio/TuioProfiles.h"

namespace {

// A client that has the printer write its lines whenever nothing is
// waiting, before it waits for more.
class PrintingClient : public TUIO::TuioClient {
public:
    PrintingClient(const TUIO::TuioEndpoint& from, const TUIO::ClientOptions& options, LogPrinter& printer)
        : TuioClient(from, options), printer(printer) {}
    // Without a socket, for datagrams handed to it from a capture.
    PrintingClient(const TUIO::ClientOptions& options, LogPrinter& printer) : TuioClient(options), printer(printer) {}

protected:
    void receiveIdle() override { printer.writeWaiting(); }

private:
    LogPrinter& printer;
};

// The profiles that --objects, --cursors and --blobs choose; none for all.
std::set<std::string> chosenProfiles(const LogOptions& options) {
    std::set<std::string> chosen;
    if (options.objects) chosen.insert(TUIO::ObjectProfile::name);
    if (options.cursors) chosen.insert(TUIO::CursorProfile::name);
    if (options.blobs) chosen.insert(TUIO::BlobProfile::name);
    return chosen;
}

TUIO::TuioTime sessionTime(double seconds) {
    auto micros = static_cast<long long>(seconds * 1e6);
    return TUIO::TuioTime(long(micros / 1000000), long(micros % 1000000));
}

double seconds(TUIO::TuioTime time) { return time.getSeconds() + time.getMicroseconds() / 1e6; }

StatsPrinter statsPrinter(const LogOptions& options) {
    return StatsPrinter(std::cout, options.json ? LineFormat::json : LineFormat::text, chosenProfiles(options),
                        options.sources);
}

// A statistics line when each interval ends, until a stop or the schedule's
// end; then the line of the whole run.
void reportStatistics(const TUIO::TuioClient& client, const StopSignal& stop, const LogOptions& options) {
    using Clock = std::chrono::steady_clock;
    StatsPrinter printer = statsPrinter(options);
    StatsSchedule schedule(options.intervalSeconds, options.durationSeconds, options.count);
    const Clock::time_point start = Clock::now();
    for (bool more = true; more && !stop.requested();) {
        Clock::time_point next =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(schedule.due()));
        while (!stop.requested() && Clock::now() < next) stop.sleepFor(next - Clock::now());
        if (stop.requested()) break;
        printer.interval(client.getStatistics(), TUIO::TuioTime::getSessionTime());
        more = schedule.written();
    }
    printer.final(client.getStatistics(), TUIO::TuioTime::getSessionTime());
}

// --read: the capture's datagrams as fast as they can be read, timed by the
// capture, so that every line is the one a live run would have printed. The
// statistics lines fall due by the capture's time, as if the run had begun
// with its first datagram and ended with its last. Returns the exit status.
int readCapture(TUIO::TuioClient& client, const StopSignal& stop, const LogOptions& options) {
    std::optional<CaptureFeed> feed;
    try {
        feed.emplace(options.readFile, options.portGiven ? options.port : 0);
    } catch (const std::runtime_error& error) {
        std::cerr << "marovin-log: " << error.what() << std::endl;
        return runTimeFailure;
    }
    std::optional<StatsPrinter> printer;
    if (options.stats) printer.emplace(statsPrinter(options));
    StatsSchedule schedule(options.intervalSeconds, options.durationSeconds, options.count);
    double end = 0;  // the run's length so far, in seconds of the capture
    bool linesDue = true;
    for (uint64_t read = 0; !stop.requested() && feed->next(); ++read) {
        // Lets in a stop signal now and then: they are blocked while this thread works.
        if (read % 256 == 0) stop.poll(nullptr, 0, std::chrono::nanoseconds(0));
        double arrival = seconds(feed->arrival());
        while (printer && linesDue && arrival >= schedule.due()) {
            end = schedule.due();
            printer->interval(client.getStatistics(), sessionTime(end));
            linesDue = schedule.written();
        }
        if (!linesDue || arrival > schedule.runEnd()) break;
        feed->handTo(client);
        end = arrival;
    }
    if (printer) printer->final(client.getStatistics(), sessionTime(end));
    if (!feed->damage().empty()) {
        std::cerr << "marovin-log: " << feed->damage() << std::endl;
        return runTimeFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    LogOptions options;
    if (std::optional<int> status = readCommandLine("marovin-log", argc, argv, options)) return *status;

    // Before the client starts its receive thread, which so never takes the signals.
    StopSignal stop;
    // Reading a capture, this thread writes the lines, and takes the stop
    // signals only now and then: a stop signal waiting there ends a wait for
    // a stalled output.
    StoppableOutput output(std::cout, STDOUT_FILENO, {SIGINT, SIGTERM});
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
    // to standard error with its other lines, a stream's among them. Reading
    // a capture, the client has no socket.
    ToolReports reports(ToolReports::Streams::allOnStandardError);
    TUIO::ClientOptions clientOptions;
    clientOptions.port = options.port;
    clientOptions.listens = false;
    clientOptions.reports = &reports;
    auto client = options.readFile.empty() ? std::make_unique<PrintingClient>(options.from, clientOptions, printer)
                                           : std::make_unique<PrintingClient>(clientOptions, printer);
    SourceFilter chosenSources(options.sources, *client, printer);
    if (!options.stats) client->addTuioListener(&chosenSources);
    if (!options.readFile.empty()) {
        int status = readCapture(*client, stop, options);
        // A capture is read without the receive loop, whose idle moments write the lines.
        printer.writeWaiting();
        return status;
    }
    client->connect(false);
    // A stream that cannot be had has said why in the library's line.
    if (!client->isConnected()) {
        if (!options.from.isStream()) std::cerr << "marovin-log: " << cannotListenLine(options.port) << std::endl;
        return runTimeFailure;
    }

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
