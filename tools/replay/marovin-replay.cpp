// marovin-replay: sends the UDP datagrams of a pcap file to a receiver on
// their recorded schedule, once or in a loop, until SIGINT or SIGTERM; over
// UDP, or as the packets of a TCP or WebSocket stream.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "tools/common/CommandLine.h"
#include "tools/common/StopSignal.h"
#include "tools/datagram/CaptureSurvey.h"
#include "tools/datagram/PcapDatagramReader.h"
#include "tools/datagram/ProgressLine.h"
#include "tools/datagram/StreamOutput.h"
#include "tools/datagram/UdpDestination.h"
#include "tools/replay/ReplayOptions.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Waits longer than this are said before they begin.
const auto gapToTell = 5s;

// Datagrams that go as fast as possible, handed to the socket in one call
// per batch instead of one call each.
class SendBatch {
public:
    static constexpr unsigned capacity = 32;

    explicit SendBatch(PacketOutput& destination) : destination(destination) {}
    ~SendBatch() { flush(); }
    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

    void add(const unsigned char* payload, std::size_t size) {
        bytes[count].assign(reinterpret_cast<const char*>(payload), size);
        if (++count == capacity) flush();
    }

    void flush() {
        for (unsigned i = 0; i < count; ++i) {
            parts[i] = iovec{&bytes[i][0], bytes[i].size()};
            messages[i] = mmsghdr{};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        if (count > 0) destination.send(messages, count);
        count = 0;
    }

private:
    PacketOutput& destination;
    std::string bytes[capacity];  // copies: the reader's buffer holds one packet at a time
    iovec parts[capacity];
    mmsghdr messages[capacity];
    unsigned count = 0;
};

class Replay {
public:
    Replay(const ReplayOptions& options, int port, uint64_t perPass, const StopSignal& stop)
        : options(options), port(port), perPass(perPass), stop(stop), progress(ProgressLine::onStandardError()) {
        if (options.stream)
            stream = std::make_unique<StreamOutput>(*options.stream);
        else
            udp = std::make_unique<UdpDestination>(options.to, UdpDestination::Waiting::ForRoom);
    }

    // Replays the file as often as asked. Returns libpcap's word on the
    // damage that ended it, or nothing.
    std::string run() {
        if (stream && !waitForReceiver()) return {};
        do {
            ++passes;
            std::string damage = replayOnce();
            if (!damage.empty()) return damage;
        } while (options.loop && !stop.requested() && perPass > 0);
        return {};
    }

    std::string closing(const CaptureSurvey& survey) const {
        const SkippedPackets& s = survey.skipped;
        std::string line = "marovin-replay: sent " + sentText();
        if (options.loop) line += " in " + std::to_string(passes) + (passes == 1 ? " pass" : " passes");
        line += "; skipped " + std::to_string(survey.datagrams - perPass) + " to other ports, " +
                std::to_string(s.notUdp) + " not UDP, " + std::to_string(s.ipv6) + " IPv6, " +
                std::to_string(s.fragments) + " IP fragments, " + std::to_string(s.cut) + " cut short";
        if (udp && udp->errors() > 0) line += "; " + std::to_string(udp->errors()) + " send errors";
        return line;
    }

    void finish(const CaptureSurvey& survey) { progress.finish(closing(survey)); }

private:
    PacketOutput& destination() const { return stream ? static_cast<PacketOutput&>(*stream) : *udp; }

    // A stream carries nothing until a receiver is there: a connection
    // still being made, or a listening end that nobody joined yet, would
    // lose the file's beginning. False when stopped first.
    bool waitForReceiver() {
        std::cerr << "marovin-replay: waiting for a receiver on " << stream->name() << std::endl;
        while (stream->receivers() == 0 && !stop.requested()) stop.sleepFor(std::chrono::milliseconds(20));
        return !stop.requested();
    }

    // "N datagrams, B bytes to HOST:PORT", or a stream's counts.
    std::string sentText() const {
        if (udp)
            return std::to_string(udp->datagrams()) + " datagrams, " + std::to_string(udp->bytes()) + " bytes to " +
                   options.to.text;
        TUIO::StreamSender::Counts counts = stream->counts();
        return std::to_string(counts.packets) + " packets, " + std::to_string(counts.bytes) + " bytes to " +
               stream->name() + " (" + std::to_string(counts.backlogsDropped) + " backlogs dropped)";
    }

    // Each datagram goes at its recorded offset from the pass's first one,
    // divided by the speed, on the monotonic clock: a late one delays none
    // of the others.
    std::string replayOnce() {
        PcapDatagramReader reader(options.file);
        CapturedDatagram datagram;
        SendBatch batch(destination());  // only at --speed 0, where nothing waits between datagrams
        uint64_t sentThisPass = 0;
        int64_t firstNs = 0, previousNs = 0;
        Clock::time_point start;
        for (;;) {
            PcapDatagramReader::Read r = reader.next(datagram);
            if (r == PcapDatagramReader::Read::End) return {};
            if (r == PcapDatagramReader::Read::Damaged) return reader.damageReport();
            if (r != PcapDatagramReader::Read::Datagram || datagram.destinationPort != port) continue;
            if (sentThisPass == 0) {
                firstNs = previousNs = datagram.timeNs;
                start = Clock::now();
            }
            // The signals get in only while it waits or asks for them: a
            // replay that is late or never waits asks now and then.
            if (options.speed > 0) {
                Clock::time_point due = dueAt(start, datagram.timeNs - firstNs);
                if (due - Clock::now() > gapToTell) tellGap(sentThisPass + 1, datagram.timeNs - previousNs, due);
                stop.sleepFor(due - Clock::now());
            } else if (sentThisPass % SendBatch::capacity == 0) {
                stop.takePending();
            }
            if (stop.requested()) return {};
            if (options.speed > 0)
                destination().send(datagram.payload, datagram.size);
            else
                batch.add(datagram.payload, datagram.size);
            ++sentThisPass;
            previousNs = datagram.timeNs;
            auto now = Clock::now();
            if (progress.due(now)) progress.show(progressText(sentThisPass), now);
        }
    }

    // When the datagram recorded offsetNs after the pass's first one is due:
    // the offset divided by the speed, and at once for one recorded before
    // the first. A wait is cut to about 30 years, so that no time a capture
    // can hold overflows the clock.
    Clock::time_point dueAt(Clock::time_point start, int64_t offsetNs) const {
        const double longestNs = 1e18;
        double ns = std::clamp(double(offsetNs) / options.speed, 0.0, longestNs);
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(std::llround(ns)));
    }

    // A wait of more than a few seconds is said, so that a quiet replay is
    // not taken for a stuck one.
    void tellGap(uint64_t datagramInPass, int64_t recordedGapNs, Clock::time_point due) {
        progress.finish("marovin-replay: datagram " + std::to_string(datagramInPass) + " of " + std::to_string(perPass) +
                        " was recorded " + secondsText(double(recordedGapNs) / 1e9) + " after the one before: waiting " +
                        secondsText(std::chrono::duration<double>(due - Clock::now()).count()));
    }

    static std::string secondsText(double seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }

    std::string progressText(uint64_t sentThisPass) const {
        std::string text =
            "marovin-replay: " + std::to_string(sentThisPass) + " of " + std::to_string(perPass) + " datagrams sent";
        if (options.loop) text += " in pass " + std::to_string(passes);
        return text;
    }

    const ReplayOptions& options;
    const int port;
    const uint64_t perPass;  // datagrams to the port in the file
    const StopSignal& stop;
    std::unique_ptr<UdpDestination> udp;  // the one of the two that options name
    std::unique_ptr<StreamOutput> stream;
    ProgressLine progress;
    int passes = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    ReplayOptions options;
    if (std::optional<int> status = readCommandLine("marovin-replay", argc, argv, options)) return *status;
    // Wake-ups within a microsecond of the schedule, not the default 50.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    StopSignal stop;
    try {
        CaptureSurvey survey(options.file);
        int port = options.filterPort != 0 ? options.filterPort : survey.mostCommonPort();
        uint64_t perPass = survey.datagramsTo(port);
        if (perPass == 0) {
            if (!survey.damage.empty()) throw std::runtime_error(options.file + " " + survey.damage);
            throw std::runtime_error(options.file + " holds no UDP datagrams over IPv4" +
                                     (options.filterPort != 0 ? " to port " + std::to_string(port) : ""));
        }
        std::cerr << "marovin-replay: replaying the " << perPass << " datagrams to port " << port
                  << (options.filterPort == 0 ? ", the most common in " : " in ") << options.file << " to "
                  << (options.stream ? options.stream->toString() : options.to.text) << std::endl;
        Replay replay(options, port, perPass, stop);
        std::string damage = replay.run();
        replay.finish(survey);
        if (!damage.empty()) {
            std::cerr << "marovin-replay: " << options.file << " " << damage << std::endl;
            return runTimeFailure;
        }
    } catch (const std::runtime_error& error) {
        std::cerr << "marovin-replay: " << error.what() << std::endl;
        return runTimeFailure;
    }
    return 0;
}
