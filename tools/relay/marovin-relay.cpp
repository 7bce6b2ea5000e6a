// marovin-relay: receives packets on a UDP port or over a stream and sends
// each one on, unchanged and in order, to every destination, until SIGINT or
// SIGTERM.
#include <poll.h>

#include <iostream>
#include <optional>
#include <stdexcept>

#include "tools/common/CommandLine.h"
#include "tools/common/StopSignal.h"
#include "tools/datagram/PacketForwarder.h"
#include "tools/relay/RelayOptions.h"
#include "tools/relay/ReportSignal.h"

namespace {

void report(const PacketForwarder& forwarder) {
    std::cerr << "marovin-relay: received " << forwarder.datagrams() << " " << forwarder.unit() << ", " << forwarder.bytes()
              << " bytes\n";
    for (const auto& destination : forwarder.destinations())
        std::cerr << "marovin-relay: to " << destination->report() << "\n";
    std::cerr.flush();
}

void run(PacketForwarder& forwarder, const StopSignal& stop, ReportSignal& reportSignal) {
    pollfd watched[] = {{forwarder.descriptor(), POLLIN, 0}, {reportSignal.descriptor(), POLLIN, 0}};
    while (!stop.requested()) {
        // The timeout only bounds the wait; the signals end it at once.
        if (stop.poll(watched, 2, std::chrono::seconds(1)) <= 0) continue;
        if (watched[0].revents != 0) forwarder.receiveWaiting();
        if (watched[1].revents != 0 && reportSignal.take()) report(forwarder);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    RelayOptions options;
    if (std::optional<int> status = readCommandLine("marovin-relay", argc, argv, options)) return *status;

    try {
        // First: the stop signal's waits then keep SIGUSR1 blocked too.
        ReportSignal reportSignal;
        StopSignal stop;
        std::unique_ptr<PacketForwarder> forwarder = openForwarder(options.from);
        std::string names;
        for (const TUIO::TuioEndpoint& to : options.destinations) {
            forwarder->forwardTo(openOutput(to));
            names += (names.empty() ? "" : ", ") + forwarder->destinations().back()->name();
        }
        std::cerr << "marovin-relay: relaying " << forwarder->source() << " to " << names << std::endl;
        run(*forwarder, stop, reportSignal);
        report(*forwarder);
    } catch (const std::runtime_error& error) {
        std::cerr << "marovin-relay: " << error.what() << std::endl;
        return runTimeFailure;
    }
    return 0;
}
