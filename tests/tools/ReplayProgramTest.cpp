// marovin-replay on capture files written here with libpcap: every link type
// it reads, other traffic mixed in, a file cut short, its pace, loop and port
// choice, its signals and its command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CaptureFileWriter.h"
#include "PcapngFile.h"
#include "support/ChildProcess.h"
#include "support/LoopbackSocket.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const std::string replayProgram = MAROVIN_REPLAY;
const auto runTimeout = 30s;

const std::vector<std::string> payloads = {"/tuio/2Dcur first", std::string("second\0\x01\xff", 9), ""};

class ReplayProgram : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "marovin-replay-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string path(const std::string& name) const { return directory + "/" + name; }

    // Three datagrams to port 5000 on the link type, 10 ms apart.
    std::string threeDatagrams(int linkType) {
        std::string file = path("three.pcap");
        CaptureFileWriter writer(file, linkType);
        for (std::size_t i = 0; i < payloads.size(); ++i)
            writer.add(0.01 * double(i),
                       packets::onLink(linkType, packets::ipv4Udp(40000, 5000, payloads[i]), packets::ipv4Type));
        return file;
    }

    ChildProcess::Result replay(std::vector<std::string> args) {
        args.insert(args.begin(), {replayProgram, "--port", std::to_string(sink.port())});
        return ChildProcess::run(args, {}, runTimeout);
    }

    std::string closingLine(int sent, std::size_t bytes, const std::string& skipped) const {
        return "marovin-replay: sent " + std::to_string(sent) + " datagrams, " + std::to_string(bytes) +
               " bytes to 127.0.0.1:" + std::to_string(sink.port()) + "; skipped " + skipped + "\n";
    }

    std::string directory;
    LoopbackSocket sink;
};

std::size_t totalBytes(const std::vector<std::string>& datagrams) {
    std::size_t total = 0;
    for (const std::string& d : datagrams) total += d.size();
    return total;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

const std::string nothingSkipped = "0 to other ports, 0 not UDP, 0 IPv6, 0 IP fragments, 0 cut short";

}  // namespace

TEST_F(ReplayProgram, EveryLinkTypeGivesItsDatagramsExactlyAndInOrder) {
    for (const packets::LinkType& c : packets::readableLinkTypes) {
        SCOPED_TRACE(c.name);
        std::string file = threeDatagrams(c.type);
        ChildProcess::Result r = replay({"--speed", "0", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sink.takeAll(), payloads);
        std::vector<std::string> said = lines(r.err);
        ASSERT_EQ(said.size(), 2u) << r.err;
        EXPECT_EQ(said[0], "marovin-replay: replaying the 3 datagrams to port 5000, the most common in " + file +
                               " to 127.0.0.1:" + std::to_string(sink.port()));
        EXPECT_EQ(said[1] + "\n", closingLine(3, totalBytes(payloads), nothingSkipped));
        EXPECT_EQ(r.out, "");
    }
}

// A capture of a busy interface: the datagrams to the most common port are
// replayed, everything else is skipped and counted by kind.
TEST_F(ReplayProgram, OtherTrafficIsSkippedAndCounted) {
    std::string file = path("mixed.pcap");
    {
        auto ethernet = [](const std::string& packet, uint16_t type = packets::ipv4Type) {
            return packets::onLink(DLT_EN10MB, packet, type);
        };
        CaptureFileWriter writer(file, DLT_EN10MB);
        double t = 0;
        writer.add(t += 0.001, ethernet(packets::arpRequest(), packets::arpType));
        writer.add(t += 0.001, ethernet(packets::ipv4Udp(40000, 5000, "one")));
        writer.add(t += 0.001, ethernet(packets::ipv4Tcp(40001, 5000)));
        writer.add(t += 0.001, ethernet(packets::ipv4Udp(40000, 6000, "elsewhere")));
        writer.add(t += 0.001, ethernet(packets::ipv6Udp(40000, 5000, "six"), packets::ipv6Type));
        writer.add(t += 0.001, packets::onTaggedEthernet(packets::ipv4Udp(40000, 5000, "tagged"), packets::ipv4Type));
        writer.add(t += 0.001, ethernet(packets::ipv4Udp(40000, 5000, "first part", 0x2000)));
        writer.add(t += 0.001, ethernet(packets::ipv4Udp(40000, 5000, "last part", 0x0010)));
        // Cut by a short snapshot length in the middle of the payload.
        writer.add(t += 0.001, ethernet(packets::ipv4Udp(40000, 5000, "cut by the snapshot")), 14 + 20 + 8 + 3);
        // Ethernet pads short frames; the UDP length says where the datagram ends.
        writer.add(t += 0.001, ethernet(packets::ipv4Udp(40000, 5000, "two")) + std::string(16, '\0'));
    }
    ChildProcess::Result r = replay({"--speed", "0", file});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {"one", "tagged", "two"};
    EXPECT_EQ(sink.takeAll(), expected);
    EXPECT_EQ(lines(r.err).at(0), "marovin-replay: replaying the 3 datagrams to port 5000, the most common in " + file +
                                      " to 127.0.0.1:" + std::to_string(sink.port()));
    EXPECT_EQ(lines(r.err).back() + "\n",
              closingLine(3, 12, "1 to other ports, 2 not UDP, 1 IPv6, 2 IP fragments, 1 cut short"));

    r = replay({"--speed", "0", "--filter-port", "6000", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sink.takeAll(), std::vector<std::string>{"elsewhere"});
    EXPECT_EQ(lines(r.err).at(0), "marovin-replay: replaying the 1 datagrams to port 6000 in " + file +
                                      " to 127.0.0.1:" + std::to_string(sink.port()));
    EXPECT_EQ(lines(r.err).back() + "\n",
              closingLine(1, 9, "3 to other ports, 2 not UDP, 1 IPv6, 2 IP fragments, 1 cut short"));
}

// A recording cut off in the middle of a packet, as a full disk or a crash
// of another recorder leaves it: everything before the cut is replayed.
TEST_F(ReplayProgram, AFileCutInAPacketReplaysUpToTheCutAndFails) {
    std::string file = threeDatagrams(DLT_RAW);
    fs::resize_file(file, fs::file_size(file) - 3);
    ChildProcess::Result r = replay({"--speed", "0", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(sink.takeAll(), std::vector<std::string>(payloads.begin(), payloads.begin() + 2));
    std::vector<std::string> said = lines(r.err);
    ASSERT_EQ(said.size(), 3u) << r.err;
    EXPECT_EQ(said[1] + "\n", closingLine(2, payloads[0].size() + payloads[1].size(), nothingSkipped));
    EXPECT_EQ(said[2].rfind("marovin-replay: " + file + " is damaged after packet 2: ", 0), 0u) << said[2];
}

TEST_F(ReplayProgram, AFileItCannotReadGivesOneLineAndStatusOne) {
    std::string text = path("notes.txt");
    std::ofstream(text) << "not a capture at all, just some words\n";
    std::string wireless = path("wireless.pcap");
    CaptureFileWriter(wireless, DLT_IEEE802_11).add(0, std::string(30, '\0'));
    std::string empty = path("empty.pcap");
    CaptureFileWriter(empty, DLT_EN10MB).close();
    std::string cutInFirst = threeDatagrams(DLT_EN10MB);
    fs::resize_file(cutInFirst, 24 + 10);  // the file header and part of the first packet's
    struct Case {
        std::string file;
        std::string line;
    };
    const std::vector<Case> cases = {
        {cutInFirst, "marovin-replay: " + cutInFirst + " is damaged after packet 0: "},
        {path("missing.pcap"), "marovin-replay: cannot read " + path("missing.pcap") + ": No such file or directory\n"},
        {text, "marovin-replay: cannot read " + text + ": "},
        {wireless, "marovin-replay: " + wireless + " is a capture of link type IEEE802_11, which holds no datagrams"},
        {empty, "marovin-replay: " + empty + " holds no UDP datagrams over IPv4"},
    };
    for (const Case& c : cases) {
        ChildProcess::Result r = replay({c.file});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_TRUE(sink.takeAll(50ms).empty());
    }
}

// A port to which the file sends nothing is a failure with its own line,
// not a replay of nothing.
TEST_F(ReplayProgram, AFilterPortThatMatchesNothingGivesOneLineAndStatusOne) {
    std::string file = threeDatagrams(DLT_RAW);
    ChildProcess::Result r = replay({"--filter-port", "5001", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marovin-replay: " + file + " holds no UDP datagrams over IPv4 to port 5001\n");
    EXPECT_TRUE(sink.takeAll(50ms).empty());
}

// The recorded pace, divided by the speed: a datagram never leaves before
// its time, and a faster speed ends sooner.
TEST_F(ReplayProgram, SpeedDividesTheRecordedGaps) {
    std::string file = path("slow.pcap");
    {
        CaptureFileWriter writer(file, DLT_RAW);
        for (int i = 0; i < 3; ++i) writer.add(0.3 * i, packets::ipv4Udp(40000, 5000, "at " + std::to_string(i)));
    }
    struct Case {
        std::string speed;
        double factor;
    };
    for (const Case& c : {Case{"1", 1}, Case{"3", 3}}) {
        SCOPED_TRACE("speed " + c.speed);
        ChildProcess child({replayProgram, "--port", std::to_string(sink.port()), "--speed", c.speed, file}, {});
        std::vector<Clock::time_point> arrivals;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(sink.receive()) << "datagram " << i;
            arrivals.push_back(Clock::now());
        }
        EXPECT_EQ(child.waitForExit(runTimeout), 0);
        for (int i = 1; i < 3; ++i) {
            double offset = std::chrono::duration<double>(arrivals[std::size_t(i)] - arrivals[0]).count();
            // A little less is allowed: the first datagram may meet a slower path than the others.
            EXPECT_GE(offset, 0.3 * i / c.factor - 0.02) << "datagram " << i << " came early";
        }
    }
    // At three times the speed the whole file takes 0.2 s instead of 0.6.
    auto start = Clock::now();
    ChildProcess::Result r = replay({"--speed", "3", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(Clock::now() - start, 2s) << "far slower than the file at three times its speed";
    EXPECT_EQ(sink.takeAll().size(), 3u);
}

TEST_F(ReplayProgram, LoopStartsAgainUntilInterrupted) {
    std::string file = threeDatagrams(DLT_EN10MB);
    ChildProcess child({replayProgram, "--port", std::to_string(sink.port()), "--loop", file}, {});
    std::vector<std::string> received = sink.receive(9);
    ASSERT_EQ(received.size(), 9u);
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], payloads[i % 3]) << i;
    kill(child.pid(), SIGINT);
    EXPECT_EQ(child.waitForExit(runTimeout), 0);
    std::string closing = lines(child.errorText()).back();
    EXPECT_NE(closing.find(" passes; skipped " + nothingSkipped), std::string::npos) << closing;
}

// A signal ends the wait for a datagram far in the future at once.
TEST_F(ReplayProgram, SigintAndSigtermEndItWhileItWaits) {
    std::string file = path("long.pcap");
    {
        CaptureFileWriter writer(file, DLT_RAW);
        writer.add(0, packets::ipv4Udp(40000, 5000, "now"));
        writer.add(600, packets::ipv4Udp(40000, 5000, "in ten minutes"));
    }
    for (int signal : {SIGINT, SIGTERM}) {
        ChildProcess child({replayProgram, "--port", std::to_string(sink.port()), file}, {});
        EXPECT_EQ(sink.receive(), "now");
        kill(child.pid(), signal);
        EXPECT_EQ(child.waitForExit(10s), 0) << "signal " << signal;
        EXPECT_EQ(lines(child.errorText()).back() + "\n", closingLine(1, 3, nothingSkipped));
    }
}

// A wait of more than a few seconds is said before it begins, the wait
// divided by the speed, and even a gap of centuries, cut short, waits
// instead of wrapping the clock.
TEST_F(ReplayProgram, ALongGapIsSaidInOneLineAndWaited) {
    struct Case {
        uint64_t gapSeconds;
        std::string speed;
        std::string recorded;
        double waitSeconds;  // as said, give or take a second for the start
    };
    const Case cases[] = {
        {600, "1", "600.0 s", 600},
        {600, "3", "600.0 s", 200},
        {9223372035, "1", "9223372035.0 s", 1e9},  // 1970 to 2262, beyond the monotonic clock's reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gapSeconds) + " s at speed " + c.speed);
        PcapngFile capture;
        int interface = capture.addInterface(101, 9);
        capture.addPacket(interface, 0, packets::ipv4Udp(40000, 5000, "now"));
        capture.addPacket(interface, c.gapSeconds * 1000000000, packets::ipv4Udp(40000, 5000, "later"));
        std::string file = path("gap.pcapng");
        capture.write(file);

        ChildProcess child({replayProgram, "--port", std::to_string(sink.port()), "--speed", c.speed, file}, {});
        EXPECT_EQ(sink.receive(), "now");
        kill(child.pid(), SIGTERM);  // let in only once the wait begins, after its line
        ASSERT_EQ(child.waitForExit(10s), 0);
        EXPECT_EQ(sink.takeAll(), std::vector<std::string>{}) << "the later datagram went early";
        std::vector<std::string> said = lines(child.errorText());
        ASSERT_EQ(said.size(), 3u) << child.errorText();
        const std::string start =
            "marovin-replay: datagram 2 of 2 was recorded " + c.recorded + " after the one before: waiting ";
        ASSERT_EQ(said[1].substr(0, start.size()), start);
        double wait = std::stod(said[1].substr(start.size()));
        EXPECT_LE(wait, c.waitSeconds);
        EXPECT_GT(wait, c.waitSeconds - 1);
        EXPECT_EQ(said[1].substr(said[1].size() - 2), " s");
        EXPECT_EQ(said[2] + "\n", closingLine(1, 3, nothingSkipped));
    }
}

// A time beyond nanoseconds since 1970 is damage, said as any other.
TEST_F(ReplayProgram, APacketTimeOutOfRangeEndsItAsDamage) {
    PcapngFile capture;
    int interface = capture.addInterface(101);
    capture.addPacket(interface, 0, packets::ipv4Udp(40000, 5000, "now"));
    capture.addPacket(interface, ~uint64_t(0), packets::ipv4Udp(40000, 5000, "never"));
    std::string file = path("far.pcapng");
    capture.write(file);
    ChildProcess::Result r = replay({file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(sink.takeAll(), std::vector<std::string>{"now"});
    std::vector<std::string> said = lines(r.err);
    ASSERT_GE(said.size(), 2u) << r.err;
    EXPECT_EQ(said.back(), "marovin-replay: " + file +
                               " is damaged after packet 1: packet 2 has a time out of range, 18446744073709 s since 1970");
}

// Datagrams all recorded at one time leave no wait at any speed: a loop of
// them sends without pause, and a signal must still end it.
TEST_F(ReplayProgram, SigintAndSigtermEndALoopThatNeverWaits) {
    std::string file = path("burst.pcap");
    {
        CaptureFileWriter writer(file, DLT_RAW);
        for (int i = 0; i < 100; ++i) writer.add(0, packets::ipv4Udp(40000, 5000, "burst " + std::to_string(i)));
    }
    for (const char* speed : {"0", "1000"}) {
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string("speed ") + speed + ", signal " + std::to_string(signal));
            ChildProcess child(
                {replayProgram, "--port", std::to_string(sink.port()), "--speed", speed, "--loop", file}, {});
            ASSERT_EQ(sink.receive(std::size_t(300)).size(), 300u) << "it should be in its third pass at least";
            kill(child.pid(), signal);
            ASSERT_EQ(child.waitForExit(10s), 0) << "the signal did not stop it";
            std::string closing = lines(child.errorText()).back();
            EXPECT_NE(closing.find(" passes; skipped " + nothingSkipped), std::string::npos) << closing;
            sink.takeAll();  // what is left would count for the next run
        }
    }
}

TEST(ReplayCommandLine, BadCommandLinesGetOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{}, "the file to replay is missing"},
        {{"a.pcap", "b.pcap"}, "unexpected argument 'b.pcap'"},
        {{"--speed", "-1", "a.pcap"}, "--speed wants a number from 0 to 1000, not '-1'"},
        {{"--speed", "fast", "a.pcap"}, "--speed wants a number from 0 to 1000, not 'fast'"},
        {{"--filter-port", "0", "a.pcap"}, "--filter-port wants a whole number from 1 to 65535, not '0'"},
        {{"--port", "65536", "a.pcap"}, "--port wants a whole number from 1 to 65535, not '65536'"},
        {{"--host", "no-such-host.invalid", "a.pcap"}, "unknown host 'no-such-host.invalid'"},
        {{"--loop=yes", "a.pcap"}, "--loop takes no value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), replayProgram);
        ChildProcess::Result r = ChildProcess::run(argv, {}, runTimeout);
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_EQ(r.err, "marovin-replay: " + c.error + " (see --help)\n");
        EXPECT_EQ(r.out, "");
    }
}
