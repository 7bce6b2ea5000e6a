// marovin-web: the table for browsers. Receives TUIO on a UDP port like the
// viewer, or over a stream, and serves a live page and two WebSocket streams
// until SIGINT or SIGTERM.
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "events/SourceFilter.h"
#include "tools/common/CommandLine.h"
#include "tools/common/EndpointValue.h"
#include "tools/common/StopSignal.h"
#include "tools/common/ToolReports.h"
#include "tools/common/UdpPortTrouble.h"
#include "tools/http/WebServer.h"
#include "tools/http/WebSubscribers.h"
#include "tools/http/WebTable.h"
#include "tools/web/HealthLines.h"
#include "tools/web/WebOptions.h"
#include "tools/web/WebPage.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioContainer.h"

namespace {

// A client that also hands every datagram, as it arrived, to the /osc stream
// before taking it apart.
class RelayingClient : public TUIO::TuioClient {
public:
    RelayingClient(const TUIO::TuioEndpoint& from, const TUIO::ClientOptions& options, WebSubscribers& datagrams)
        : TuioClient(from, options), datagrams(datagrams) {}

    void ProcessPacket(const char* data, int size, const IpEndpointName& remoteEndpoint) override {
        // No copy while nobody listens to the datagram stream.
        if (datagrams.count() > 0) {
            auto datagram = std::make_shared<const std::string>(data, static_cast<std::size_t>(size));
            // A client behind by more than the lag limit loses what was waiting.
            datagrams.publish(datagram, [&datagram] { return datagram; });
        }
        TuioClient::ProcessPacket(data, size, remoteEndpoint);
    }

private:
    WebSubscribers& datagrams;
};

const std::size_t secondsOfHealth = 60;

}  // namespace

int main(int argc, char* argv[]) {
    WebOptions options;
    if (std::optional<int> status = readCommandLine("marovin-web", argc, argv, options)) return *status;

    // Before any other thread starts, so that none of them takes the signals.
    StopSignal stop;
    // Nothing here reads an entity's path, and a path point per update of
    // every entity would make a steady scene grow the memory for minutes:
    // the last point, from which the motion is derived, is enough.
    TUIO::TuioContainer::setMaxPathLength(1);
    // A page that opens gets the last minute of statistics lines with the state.
    WebTable table(secondsOfHealth);
    WebSubscribers datagrams;
    std::unique_ptr<WebServer> server;
    try {
        WebSite site{"marovin-web", &webPage(), {{"/events", &table}, {"/osc", &datagrams, true}},
                     options.allowedHosts};
        server = std::make_unique<WebServer>(options.httpAddress, options.httpPort, std::move(site));
    } catch (const std::runtime_error& error) {
        std::cerr << "marovin-web: " << error.what() << std::endl;
        return runTimeFailure;
    }
    ToolReports reports(ToolReports::Streams::asTheLibrarySays);
    TUIO::ClientOptions clientOptions;
    clientOptions.reports = &reports;
    RelayingClient client(options.from, clientOptions, datagrams);
    SourceFilter chosenSources(options.sources, client, table);
    client.addTuioListener(&chosenSources);
    client.connect(false);
    if (!client.isConnected()) {
        std::cerr << "marovin-web: "
                  << (options.from.isStream() ? "cannot receive TUIO on " + describeEndpoint(options.from)
                                              : cannotListenLine(options.from.getPort()))
                  << std::endl;
        return runTimeFailure;
    }
    server->start();
    std::cout << "serving the table on http://" << options.httpAddress << ":" << server->port() << "/" << std::endl;

    // A statistics line at the end of each second, counted from the start so
    // that the lines do not drift.
    HealthLines health(client, table, options.sources);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (long seconds = 1; !stop.requested(); ++seconds) {
        const Clock::time_point next = start + std::chrono::seconds(seconds);
        while (!stop.requested() && Clock::now() < next) stop.sleepFor(next - Clock::now());
        if (!stop.requested()) health.publish(TUIO::TuioTime::getSessionTime());
    }
    // Nothing publishes once the client is stopped; then the connections close.
    client.disconnect();
    server->stop();
    return 0;
}
