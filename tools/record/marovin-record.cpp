// marovin-record: writes every datagram that arrives on a UDP port, or every
// packet of a stream, into a pcap file, and optionally sends it on, until
// SIGINT or SIGTERM.
#include <poll.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "tools/common/CommandLine.h"
#include "tools/common/StopSignal.h"
#include "tools/datagram/PacketForwarder.h"
#include "tools/datagram/PcapRecording.h"
#include "tools/datagram/ProgressLine.h"
#include "tools/record/RecordOptions.h"

namespace {

std::string counts(const PacketForwarder& forwarder) {
    return "marovin-record: " + std::to_string(forwarder.datagrams()) + " " + forwarder.unit() + ", " +
           std::to_string(forwarder.bytes()) + " bytes";
}

// The progress line's beat is also the file's: it is flushed once a second,
// so whatever a crash cuts off is at most the last second.
void run(PacketForwarder& forwarder, PcapRecording& recording, const StopSignal& stop) {
    ProgressLine progress = ProgressLine::onStandardError();
    pollfd watched{forwarder.descriptor(), POLLIN, 0};
    auto write = [&](const ReceivedDatagram& datagram) { recording.write(datagram); };
    while (!stop.requested()) {
        auto now = ProgressLine::Clock::now();
        if (progress.due(now)) {
            recording.flush();
            progress.show(counts(forwarder), now);
        }
        if (stop.poll(&watched, 1, progress.nextAt() - now) > 0) forwarder.receiveWaiting(write);
    }
    recording.close();
    std::string closing = counts(forwarder) + " recorded";
    for (const auto& destination : forwarder.destinations()) closing += "; forwarded to " + destination->report();
    progress.finish(closing);
}

}  // namespace

int main(int argc, char* argv[]) {
    RecordOptions options;
    if (std::optional<int> status = readCommandLine("marovin-record", argc, argv, options)) return *status;

    StopSignal stop;
    try {
        // The port first, so that a port it cannot have leaves no empty file behind.
        std::unique_ptr<PacketForwarder> forwarder = openForwarder(options.from, PacketForwarder::Details::Wanted);
        if (options.forward) forwarder->forwardTo(openOutput(*options.forward));
        PcapRecording recording(options.file,
                                options.force ? PcapRecording::Existing::replace : PcapRecording::Existing::keep);
        std::cerr << "marovin-record: recording " << forwarder->source() << " into " << options.file
                  << (options.forward ? ", forwarding to " + forwarder->destinations().back()->name() : std::string())
                  << std::endl;
        run(*forwarder, recording, stop);
    } catch (const std::runtime_error& error) {
        std::cerr << "marovin-record: " << error.what() << std::endl;
        return runTimeFailure;
    }
    return 0;
}
