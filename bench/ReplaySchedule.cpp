// Replay schedule: marovin-feed recorded by marovin-record at 1 000
// datagrams a second, then replayed by marovin-replay to a socket here. Each
// datagram's replayed offset from the first (its kernel arrival time) is set
// against its recorded offset; the figure is how far they differ.
#include <linux/net_tstamp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "FigureRow.h"
#include "LoopbackPort.h"
#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tools/datagram/PcapDatagramReader.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Capture times of the datagrams in the file, nanoseconds.
std::vector<int64_t> recordedTimes(const std::string& file) {
    // Times come back in file order, which main relies on to pair them with the replayed ones.
    // Damage throws instead of returning the times read so far, and a result that is neither
    // damage, a datagram nor the end is passed over.
    PcapDatagramReader reader(file);
    CapturedDatagram datagram;
    std::vector<int64_t> times;
    for (PcapDatagramReader::Read r; (r = reader.next(datagram)) != PcapDatagramReader::Read::End;) {
        if (r == PcapDatagramReader::Read::Damaged) throw std::runtime_error("damaged recording: " + reader.damage());
        if (r == PcapDatagramReader::Read::Datagram) times.push_back(datagram.timeNs);
    }
    return times;
}

// Kernel receive times of the datagrams that reach the port while the
// replayer runs, nanoseconds on the real-time clock.
std::vector<int64_t> replayedTimes(LoopbackPort& sink, ChildProcess& replay, std::size_t expected) {
    int on = 1;
    // Has the kernel attach its receive time to each datagram as a control message, so a late
    // wake-up of this thread does not count as a replay error.
    setsockopt(sink.descriptor(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    std::vector<int64_t> times;
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut.
    std::vector<char> bytes(70000);
    // The kernel writes cmsghdr structures into this array, which as plain char would not have
    // their alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    while (times.size() < expected) {
        pollfd request{sink.descriptor(), POLLIN, 0};
        // A quiet second alone does not end the loop, as the recording may hold a pause. Only when
        // the replayer has exited as well does it stop short, and main then reports the differing
        // counts.
        if (poll(&request, 1, 1000) != 1) {
            if (replay.waitForExit(0ms)) break;
            continue;
        }
        iovec part{bytes.data(), bytes.size()};
        // Built anew each round, because recvmsg overwrites msg_controllen with the length it
        // filled in.
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(sink.descriptor(), &message, 0) < 0) continue;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
            timespec at;
            // Copied out, since CMSG_DATA is not guaranteed to be aligned for a timespec.
            std::memcpy(&at, CMSG_DATA(c), sizeof at);
            times.push_back(int64_t(at.tv_sec) * 1000000000 + at.tv_nsec);
        }
    }
    return times;
}

// Nearest rank, on a copy so that the caller's order survives the sort. Of 5 values, 0.5 gives
// ceil(2.5) = 3, the third smallest, and 0.99 gives ceil(4.95) = 5, the largest. There must be at
// least one value, as size() - 1 would wrap on an empty vector.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

}  // namespace

int main(int argc, char* argv[]) {
    double seconds = 5;
    int rate = 1000;
    try {
        OptionParser parser;
        parser.value({"--seconds"}, [&](const std::string& option, const std::string& value) {
            seconds = secondsValue(option, value, 1, 600);
        });
        parser.value({"--rate"}, [&](const std::string& option, const std::string& value) {
            // At least 2, because the feed is given rate / 2 as its frames per second, which would
            // be 0 for a rate of 1.
            rate = wholeNumberValue(option, value, 2, 2000);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "replay_schedule: " << error.what() << std::endl;
        return 2;
    }

    std::string directory = (fs::temp_directory_path() / "marovin-schedule-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr) return 1;
    std::string file = directory + "/feed.pcap";
    try {
        // The feed sends two datagrams a frame: its cursors, then its objects.
        int port = freeUdpPort();
        ChildProcess recorder({MAROVIN_RECORD, "--port", std::to_string(port), file}, {},
                              ChildProcess::ErrorOutput::Discarded);
        // Anything the feed sent before the recorder had its port would be absent from the file.
        if (!waitUntilBound(port, 30s)) throw std::runtime_error("the recorder did not start");
        // Blocks until the feed has ended; the limit is the whole seconds of its duration plus a
        // minute, 65 s for the default 5.
        ChildProcess::Result feed = ChildProcess::run({MAROVIN_FEED, "--port", std::to_string(port), "--fps",
                                                       std::to_string(rate / 2), "--duration", fixed(seconds, 3)},
                                                      {}, std::chrono::seconds(long(seconds) + 60));
        // The recorder runs until told to stop, so the signal goes out once the feed is done and
        // before either status is judged. Waiting for its exit ensures that the file is read only
        // after its writer has finished.
        kill(recorder.pid(), SIGTERM);
        if (feed.status != 0 || recorder.waitForExit(30s) != 0) throw std::runtime_error("the recording failed");
        std::vector<int64_t> recorded = recordedTimes(file);

        // Bound before the replayer starts, so that its first datagram already finds a socket.
        LoopbackPort sink;
        ChildProcess replay({MAROVIN_REPLAY, "--port", std::to_string(sink.port()), file}, {},
                            ChildProcess::ErrorOutput::Discarded);
        std::vector<int64_t> replayed = replayedTimes(sink, replay, recorded.size());
        if (replay.waitForExit(30s) != 0) throw std::runtime_error("the replay failed");
        // The comparison pairs datagrams by index, so one missing would shift all that follow. Two
        // are the minimum, as the first serves only as the reference.
        if (replayed.size() != recorded.size() || recorded.size() < 2)
            throw std::runtime_error(std::to_string(replayed.size()) + " of " + std::to_string(recorded.size()) +
                                     " datagrams came back");

        std::vector<double> errorsUs;
        // Subtracting each series' own first time removes the gap between recording and replay.
        // With a recorded offset of 1 000 000 ns and a replayed one of 1 080 000 ns the error is
        // 80 µs; early and late count alike.
        for (std::size_t i = 1; i < recorded.size(); ++i)
            errorsUs.push_back(std::abs(double((replayed[i] - replayed[0]) - (recorded[i] - recorded[0]))) / 1000.0);
        double lastOffset = double(recorded.back() - recorded.front()) / 1e9;
        printFigureRow(
            "Replay schedule, " + fixed(seconds, 0) + " s of marovin-feed at " + std::to_string(rate) + " datagrams/s",
            "median " + fixed(percentile(errorsUs, 0.5), 1) + " µs, p99 " + fixed(percentile(errorsUs, 0.99), 1) +
                " µs (max " + fixed(*std::max_element(errorsUs.begin(), errorsUs.end()), 1) + " µs)",
            "p99 under 500 µs",
            "marovin-record's file of the feed (" + std::to_string(recorded.size()) + " datagrams over " +
                fixed(lastOffset, 1) +
                " s) replayed by marovin-replay at speed 1 to a socket here; each datagram's kernel "
                "arrival offset from the first against its recorded offset, absolute difference");
    } catch (const std::exception& error) {
        std::cerr << "replay_schedule: " << error.what() << std::endl;
        // Leaving the try block has already destroyed the sink and the child process objects, so
        // the directory goes last.
        fs::remove_all(directory);
        return 1;
    }
    fs::remove_all(directory);
    return 0;
}
