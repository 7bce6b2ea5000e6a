// The tools over TCP and WebSocket, run as a user would: the feed into the
// log each way round, a feed that crashes and comes back, the relay between
// every kind of endpoint, the recorder and the replayer on a stream, liblo's
// own TCP peers, marovin-web's /osc, and the endpoints a tool refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "support/LoopbackSocket.h"
#include "support/LoopbackStream.h"
#include "support/ServingLine.h"
#include "support/TuioPacketBuilder.h"
#include "support/WebClient.h"
#include "support/WebSocketHub.h"
#include "tools/datagram/PcapDatagramReader.h"

using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

// Each test starts real programs as child processes, joins them through loopback sockets on ports
// it has just picked, and compares what they print or send with exact text or bytes. The order of
// steps is much the same throughout: start the side that listens, wait until its port answers,
// start or connect the other side, then read lines until an awaited one appears. Those lines are
// the only view into a running tool, so they serve both as results and as the signal that the next
// step may begin. A test that checks what a late joiner gets sleeps briefly before it connects.
const std::string feedProgram = MAROVIN_FEED;
const std::string logProgram = MAROVIN_LOG;
const std::string relayProgram = MAROVIN_RELAY;
const std::string recordProgram = MAROVIN_RECORD;
const std::string replayProgram = MAROVIN_REPLAY;
const std::string webProgram = MAROVIN_WEB;
const std::string mergeProgram = MAROVIN_MERGE;
const std::string simProgram = MAROVIN_SIM;
// The upper bound for a program to start, answer or end. It is generous because a wait returns as
// soon as its condition holds, so only a failing test spends all of it.
const auto startTimeout = 30s;

std::string text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string port(int number) { return std::to_string(number); }

// The program with its standard error into its standard output, where its
// lines can be read as they come, mixed with its output.
std::unique_ptr<ChildProcess> startMixed(const std::string& program, const std::vector<std::string>& args) {
    // The shell takes the program as $0 and the rest as "$@", so arguments with spaces or special
    // characters pass through unsplit. With exec the program replaces the shell and keeps its
    // process id, so signals sent to the child reach the tool itself and not a shell around it.
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", program};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, std::vector<std::string>{});
}

// Runs the program to its end.
ChildProcess::Result runToEnd(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess::run(argv, {}, startTimeout);
}

// For a child of which only standard output matters: its standard error is discarded, so a test
// that waits for a line on that stream must use startMixed instead.
std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, ChildProcess::ErrorOutput::Discarded);
}

// The lines that come until one holds what, that one included; all that
// came when none does within the timeout or the child ends first.
std::vector<std::string> linesUntil(ChildProcess& child, const std::string& what,
                                    std::chrono::milliseconds timeout = startTimeout) {
    std::vector<std::string> lines;
    // One deadline covers the whole call, however many lines come. A read may begin just before
    // it, so the call can overrun by about 200 ms.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Reading in slices of 200 ms lets the loop notice a child that has ended. The exit is
        // asked about only when no line came, so lines already written are still collected after
        // the child is gone; a quiet child that still runs just gets another slice.
        std::optional<std::string> line = child.readLine(200ms);
        if (!line && child.waitForExit(0ms)) break;
        if (!line) continue;
        lines.push_back(*line);
        if (line->find(what) != std::string::npos) break;
    }
    return lines;
}

// Tells whether linesUntil found its line or gave up, since that returns the lines in both cases.
// It also finds lines that came before the awaited one.
bool holds(const std::vector<std::string>& lines, const std::string& what) {
    for (const std::string& line : lines)
        if (line.find(what) != std::string::npos) return true;
    return false;
}

// Packets of every sort, SLIP's END and ESC among their bytes, each with
// its index in it.
std::vector<std::string> mixedPackets() {
    // Twelve packets, four of each sort. The session ids 192 and 219 are 0xC0 and 0xDB, SLIP's END
    // and ESC, and so put both bytes inside valid OSC; the second sort holds them in text that is
    // not OSC at all. The third sort is long runs of one byte, 3002 bytes of 0xC2 for i = 2 up to
    // 3011 of 0xCB for i = 11. No two packets are equal, so a lost, repeated or swapped one shows
    // in a comparison.
    std::vector<std::string> packets;
    for (int i = 0; i < 12; ++i) {
        if (i % 3 == 0)
            packets.push_back(text(tuiotest::cursorFrame(i + 1, {192, 219}, {{192, 0.25f, 0.5f}})));
        else if (i % 3 == 1)
            packets.push_back("not OSC \xC0\xDB " + std::to_string(i));
        else
            packets.push_back(std::string(3000 + i, char(0xC0 + i)));
    }
    return packets;
}

}  // namespace

TEST(StreamTools, TheLogReceivesTheFeedOverEachTransportAndAJoinerGetsTheWholeScene) {
    struct {
        const char* what;
        bool logListens;
        const char* option;
    } cases[] = {
        {"the log listens", true, ""},
        {"the log listens, SLIP", true, "?framing=slip"},
        {"the feed listens", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh port for each case, so that nothing left of the case before can meet this one.
        int tcp = freeTcpPort();
        const std::string listening = "tcp-listen://:" + port(tcp) + c.option;
        const std::string connecting = "tcp://127.0.0.1:" + port(tcp) + c.option;
        std::unique_ptr<ChildProcess> feed, log;
        // The listening side first; a connecting log joins a feed that has sent for a while.
        if (c.logListens) {
            // With --count 4 the log ends by itself after four events, one for each object of the
            // feed. Its exit is therefore the sign that the whole scene has arrived, and its
            // output can be read at leisure afterwards.
            log = start(logProgram, {"--count", "4", listening});
            ASSERT_TRUE(waitUntilListening(tcp, startTimeout));
            feed = start(feedProgram, {"--to", connecting, "--objects", "4", "--cursors", "0"});
        } else {
            feed = start(feedProgram, {"--to", listening, "--objects", "4", "--cursors", "0"});
            ASSERT_TRUE(waitUntilListening(tcp, startTimeout));
            // By now the feed has sent its first frames to nobody. The log can only print all four
            // objects if the feed gives a new connection the present state.
            std::this_thread::sleep_for(500ms);
            log = start(logProgram, {"--count", "4", connecting});
        }
        ASSERT_EQ(log->waitForExit(startTimeout), std::optional<int>(0));
        std::string out = log->restOfOutput();
        std::vector<std::string> added;
        // Each line is cut just after its first ')', which drops the position that follows: "add
        // obj 0 (0) ..." has the bracket at index 12, so 13 characters are kept. The positions are
        // not compared here, and sorting makes the order of the adds irrelevant.
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            added.push_back(out.substr(at, out.find(')', at) + 1 - at));
        std::sort(added.begin(), added.end());
        EXPECT_EQ(added, (std::vector<std::string>{"add obj 0 (0)", "add obj 1 (1)", "add obj 2 (2)", "add obj 3 (3)"}))
            << out;
        feed->stop(5s);
    }
}

TEST(StreamTools, AConnectingLogRecoversTheSceneOfAFeedThatCrashedAndCameBack) {
    int tcp = freeTcpPort();
    // Both feeds listen on this same port, one after the other, so the log's address stays right
    // across the crash.
    const std::string at = "tcp-listen://:" + port(tcp);
    std::unique_ptr<ChildProcess> first = start(feedProgram, {"--to", at, "--objects", "2", "--cursors", "0"});
    ASSERT_TRUE(waitUntilListening(tcp, startTimeout));
    std::unique_ptr<ChildProcess> log = startMixed(logProgram, {"tcp://127.0.0.1:" + port(tcp)});
    std::vector<std::string> lines = linesUntil(*log, "add obj 1 (1)");
    ASSERT_TRUE(holds(lines, "add obj 1 (1)")) << testing::PrintToString(lines);

    // No goodbye from a feed that is killed: its objects stay until one comes back.
    kill(first->pid(), SIGKILL);
    // The killed process must be gone before the second feed starts, as only then is its listening
    // port given up.
    ASSERT_TRUE(first->waitForExit(startTimeout));
    lines = linesUntil(*log, "connection lost");
    ASSERT_TRUE(holds(lines, "tcp://127.0.0.1:" + port(tcp) + ": connection lost: ")) << testing::PrintToString(lines);
    // The second scene has object 0 as before, no object 1, and a cursor that the first never had.
    // The log must work out the difference: remove object 1 and add the cursor.
    std::unique_ptr<ChildProcess> second = start(feedProgram, {"--to", at, "--objects", "1", "--cursors", "1"});
    lines = linesUntil(*log, "del obj 1 (1)");
    // Reading stopped at the removal, so the two expectations after this one also demand that the
    // new connection and the cursor were reported before it.
    EXPECT_TRUE(holds(lines, "del obj 1 (1)")) << "the dead feed's second object stayed: " << testing::PrintToString(lines);
    EXPECT_TRUE(holds(lines, "add cur 0 (1)")) << testing::PrintToString(lines);
    EXPECT_TRUE(holds(lines, ": connected")) << testing::PrintToString(lines);
    log->stop(5s);
    second->stop(5s);
}

// Into each kind of endpoint and out of each, the bytes of every packet as
// they came, in order.
TEST(StreamTools, TheRelayBridgesEveryKindOfEndpointForwardingPacketsUnchanged) {
    enum class End { udp, tcpListening, tcpConnecting, slipConnecting, webSocket };
    struct {
        const char* what;
        End in, out;
    } cases[] = {
        {"UDP to a listening TCP endpoint", End::udp, End::tcpListening},
        {"a listening TCP endpoint to UDP", End::tcpListening, End::udp},
        {"a TCP connection to UDP", End::tcpConnecting, End::udp},
        {"UDP to a SLIP connection", End::udp, End::slipConnecting},
        {"UDP to a WebSocket", End::udp, End::webSocket},
        {"a listening TCP endpoint to a WebSocket", End::tcpListening, End::webSocket},
    };
    const std::vector<std::string> packets = mixedPackets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackSocket udp;  // sends to the relay's UDP input, or is its UDP output
        // This one listener serves both a connecting input and a SLIP output. No case in the table
        // uses it for both, and a new one must not, since the two accepted connections could not
        // be told apart.
        LoopbackStreamListener peerListens;
        WebSocketHub hub;
        int in = c.in == End::udp ? freeUdpPort() : freeTcpPort();
        int outPort = freeTcpPort();
        std::string from = c.in == End::udp            ? port(in)
                           : c.in == End::tcpListening ? "tcp-listen://:" + port(in)
                                                       : "tcp://127.0.0.1:" + port(peerListens.port());
        std::string to = c.out == End::udp              ? "127.0.0.1:" + port(udp.port())
                         : c.out == End::tcpListening   ? "tcp-listen://:" + port(outPort)
                         : c.out == End::slipConnecting ? "tcp://127.0.0.1:" + port(peerListens.port()) + "?framing=slip"
                                                        : "ws://127.0.0.1:" + port(hub.port()) + "/tuio";
        std::unique_ptr<ChildProcess> relay = startMixed(relayProgram, {"--port", from, "--to", to});

        // The receiving side joins, and the relay says it has, before anything is sent.
        std::optional<LoopbackStream> reader, writer;
        if (c.out == End::tcpListening) {
            ASSERT_TRUE(waitUntilListening(outPort, startTimeout));
            reader.emplace(LoopbackStream::connectTo(outPort));
        } else if (c.out == End::slipConnecting) {
            reader = peerListens.accept(startTimeout);
            ASSERT_TRUE(reader);
        }
        // A UDP output has no connection to report, so there is no line to wait for. For the
        // others the wait comes before the writer connects, so the line that ends it is about the
        // receiving side and not about the sender.
        if (c.out != End::udp) {
            std::vector<std::string> said = linesUntil(*relay, " connected");
            ASSERT_TRUE(holds(said, " connected")) << testing::PrintToString(said);
        }
        if (c.in == End::udp) {
            ASSERT_TRUE(waitUntilBound(in, startTimeout));
        } else if (c.in == End::tcpListening) {
            ASSERT_TRUE(waitUntilListening(in, startTimeout));
            writer.emplace(LoopbackStream::connectTo(in));
        } else {
            writer = peerListens.accept(startTimeout);
            ASSERT_TRUE(writer);
        }

        for (const std::string& packet : packets) {
            if (c.in == End::udp)
                udp.sendTo(in, packet);
            else
                writer->write(sizeFramed(packet));
            // UDP has no flow control: a burst could overflow a receive buffer and lose packets
            // with no error. The short pause gives the relay time to take each one.
            std::this_thread::sleep_for(1ms);
        }
        std::vector<std::string> arrived;
        if (c.out == End::udp) {
            arrived = udp.receive(packets.size());
        } else if (c.out == End::tcpListening) {
            // One read for each packet sent. A read that yields nothing leaves the list short, and
            // the comparison below then shows what is missing.
            for (std::size_t i = 0; i < packets.size(); ++i)
                if (std::optional<std::string> packet = reader->readPacket()) arrived.push_back(*packet);
        } else if (c.out == End::slipConnecting) {
            // Here the raw bytes on the connection are compared, not unpacked packets, which
            // checks the escaping itself: in SLIP a 0xC0 inside a packet travels as 0xDB 0xDC, and
            // a 0xDB as 0xDB 0xDD. The list is then set to the packets so that the shared
            // comparison below passes; the real check for this case is the one on the bytes.
            std::string expected;
            for (const std::string& packet : packets) expected += slipFramed(packet);
            EXPECT_EQ(reader->read(expected.size()), expected);
            arrived = packets;
        } else {
            EXPECT_TRUE(hub.waitForMessages(packets.size()));
            arrived = hub.received();
        }
        EXPECT_EQ(arrived, packets);
        relay->stop(5s);
    }
}

TEST(StreamTools, TheRecorderKeepsEachPacketOfAStreamAsADatagramBetweenItsEnds) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X's
    // in place.
    char directory[] = "/tmp/marovin-record-stream-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string file = std::string(directory) + "/stream.pcap";
    int tcp = freeTcpPort();
    std::unique_ptr<ChildProcess> record = start(recordProgram, {"--port", "tcp-listen://:" + port(tcp), file});
    ASSERT_TRUE(waitUntilListening(tcp, startTimeout));
    const std::vector<std::string> packets = mixedPackets();
    {
        LoopbackStream peer = LoopbackStream::connectTo(tcp);
        // All the packets go out in a single write, so the recorder has to find their borders from
        // the size before each one and cannot lean on how the bytes happen to arrive.
        std::string all;
        for (const std::string& packet : packets) all += sizeFramed(packet);
        peer.write(all);
        // Time for the recorder to take in the bytes before the peer goes and the recorder is
        // stopped.
        std::this_thread::sleep_for(500ms);
    }
    record->stop(5s);
    // The recorder has to end with status 0 when it is asked to stop, and the file is opened only
    // after that, when nothing writes to it any more.
    ASSERT_EQ(record->waitForExit(5s), std::optional<int>(0));

    PcapDatagramReader reader(file);
    std::vector<std::string> recorded;
    CapturedDatagram datagram{};
    while (reader.next(datagram) == PcapDatagramReader::Read::Datagram) {
        // The bytes are copied with their size, since packets may hold zero bytes, and before the
        // next read, so nothing here depends on how long the payload stays valid.
        recorded.emplace_back(reinterpret_cast<const char*>(datagram.payload), datagram.size);
        EXPECT_EQ(datagram.destinationPort, tcp) << "to the listening end";
        EXPECT_NE(datagram.sourcePort, tcp) << "from the peer's end";
    }
    EXPECT_EQ(recorded, packets);

    // The replayer takes the file as it takes a UDP capture.
    LoopbackSocket application;
    // The socket is bound before the replayer runs and read only after it has ended. Until then
    // the packets wait in the socket's buffer; the four long ones alone come to 12026 bytes.
    ChildProcess::Result replayed = ChildProcess::run(
        {replayProgram, "--speed", "0", "--port", port(application.port()), file}, {}, startTimeout);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(application.receive(packets.size()), packets);

    // And over a stream, from the first packet on: to an application that
    // listens, and to one that connects a while after the replayer began.
    auto readAll = [&](const LoopbackStream& stream) {
        std::vector<std::string> read;
        while (read.size() < packets.size()) {
            std::optional<std::string> packet = stream.readPacket();
            if (!packet) break;
            read.push_back(*packet);
        }
        return read;
    };
    {
        LoopbackStreamListener listening;
        std::unique_ptr<ChildProcess> replay = start(
            replayProgram, {"--speed", "0", "--to", "tcp://127.0.0.1:" + port(listening.port()), file});
        std::optional<LoopbackStream> peer = listening.accept();
        ASSERT_TRUE(peer);
        EXPECT_EQ(readAll(*peer), packets);
        EXPECT_EQ(replay->waitForExit(5s), std::optional<int>(0));
    }
    {
        int joined = freeTcpPort();
        std::unique_ptr<ChildProcess> replay =
            start(replayProgram, {"--speed", "0", "--to", "tcp-listen://:" + port(joined), file});
        ASSERT_TRUE(waitUntilListening(joined, startTimeout));
        // The replayer has had time to send everything to nobody. That the late peer still gets
        // the first packet shows that the replay waits for a receiver.
        std::this_thread::sleep_for(300ms);
        LoopbackStream peer = LoopbackStream::connectTo(joined);
        EXPECT_EQ(readAll(peer), packets);
        EXPECT_EQ(replay->waitForExit(5s), std::optional<int>(0));
    }
    // The file goes first, as rmdir removes only an empty directory.
    std::remove(file.c_str());
    rmdir(directory);
}

TEST(StreamTools, LiblosTcpPeersSendToTheLogAndDumpTheFeed) {
    int tcp = freeTcpPort();
    // The log ends by itself after two events, the add and the del that the messages below cause.
    std::unique_ptr<ChildProcess> log = startMixed(logProgram, {"--count", "2", "tcp-listen://:" + port(tcp)});
    ASSERT_TRUE(waitUntilListening(tcp, startTimeout));
    // One message a connection, as oscsend sends them: two frames, each in
    // messages of its own. Each connection is over before the next one
    // comes, so that all are the one stream of a tracker that reconnects.
    const std::string url = "osc.tcp://127.0.0.1:" + port(tcp);
    // The first string of each entry gives the OSC types of the arguments after it, as oscsend
    // expects. The first three messages make one TUIO frame: cursor 5 at 0.25, 0.5, named as
    // alive, closed by fseq 1. The last two make the next: an alive without ids, closed by fseq 2,
    // which removes the cursor.
    const std::vector<std::vector<std::string>> messages = {
        {"sifffff", "set", "5", "0.25", "0.5", "0", "0", "0"},
        {"si", "alive", "5"},
        {"si", "fseq", "1"},
        {"s", "alive"},
        {"si", "fseq", "2"},
    };
    std::vector<std::string> lines;
    for (const std::vector<std::string>& message : messages) {
        std::vector<std::string> argv = {"oscsend", url, "/tuio/2Dcur"};
        argv.insert(argv.end(), message.begin(), message.end());
        ChildProcess::Result sent = ChildProcess::run(argv, {}, startTimeout);
        ASSERT_EQ(sent.status, 0) << sent.err;
        // Waiting for the peer to have left keeps the connections from overlapping. After the last
        // message the log may reach its count and end without such a line; linesUntil then returns
        // at the exit with what it has.
        std::vector<std::string> said = linesUntil(*log, " left");
        lines.insert(lines.end(), said.begin(), said.end());
    }
    ASSERT_EQ(log->waitForExit(startTimeout), std::optional<int>(0));
    std::vector<std::string> events;
    // rfind with position 0 tests how a line starts. It leaves out the lines about connections,
    // which are mixed in with the events.
    for (const std::string& line : lines)
        if (line.rfind("add", 0) == 0 || line.rfind("del", 0) == 0) events.push_back(line);
    EXPECT_EQ(events, (std::vector<std::string>{"add cur 0 (5) 0.25 0.5", "del cur 0 (5)"}))
        << testing::PrintToString(lines);

    int dumpPort = freeTcpPort();
    // The -L option makes oscdump flush each line even though its output is a pipe; otherwise its
    // lines could sit in a buffer while the test waits.
    std::unique_ptr<ChildProcess> dump = start("oscdump", {"-L", "osc.tcp://:" + port(dumpPort)});
    ASSERT_TRUE(waitUntilListening(dumpPort, startTimeout));
    std::unique_ptr<ChildProcess> feed =
        start(feedProgram, {"--to", "tcp://127.0.0.1:" + port(dumpPort), "--objects", "1", "--cursors", "0"});
    // The awaited text cannot match the state sent on joining, which carries fseq -1. Reading up
    // to frame 1 thus collects that state as well, for the checks below.
    std::vector<std::string> dumped = linesUntil(*dump, "/tuio/2Dobj si \"fseq\" 1");
    feed->stop(5s);
    // The state on joining, then the first frame.
    EXPECT_TRUE(holds(dumped, "/tuio/2Dcur s \"alive\"")) << testing::PrintToString(dumped);
    EXPECT_TRUE(holds(dumped, "/tuio/2Dobj si \"alive\" 0")) << testing::PrintToString(dumped);
    EXPECT_TRUE(holds(dumped, "/tuio/2Dobj siiffffffff \"set\" 0 0 ")) << testing::PrintToString(dumped);
    EXPECT_TRUE(holds(dumped, "/tuio/2Dobj si \"fseq\" -1")) << testing::PrintToString(dumped);
    EXPECT_TRUE(holds(dumped, "/tuio/2Dobj si \"fseq\" 1")) << testing::PrintToString(dumped);
    dump->stop(5s);
}

TEST(StreamTools, TheLogReadsMarovinWebsOscStreamOverAWebSocket) {
    int udp = freeUdpPort();
    // With port 0 the program picks a free HTTP port and names it in its first lines, from which
    // the test reads it.
    std::unique_ptr<ChildProcess> web = start(webProgram, {"--port", port(udp), "--http", "127.0.0.1:0"});
    const std::string prefix = "serving the table on http://127.0.0.1:";
    std::vector<std::string> said = linesUntil(*web, prefix);
    ASSERT_FALSE(said.empty());
    // linesUntil also returns lines after a timeout, so the last one must be shown to start with
    // the prefix before a number is cut from it. std::stoi then reads the digits and stops at
    // whatever follows them.
    ASSERT_EQ(said.back().rfind(prefix, 0), 0u) << testing::PrintToString(said);
    int http = std::stoi(said.back().substr(prefix.size()));
    std::unique_ptr<ChildProcess> log =
        startMixed(logProgram, {"--objects", "ws://127.0.0.1:" + port(http) + "/osc"});
    // The log is connected before the feed starts, so the objects reach it through the open
    // WebSocket as they appear.
    std::vector<std::string> lines = linesUntil(*log, ": connected");
    ASSERT_TRUE(holds(lines, "ws://127.0.0.1:" + port(http) + "/osc: connected")) << testing::PrintToString(lines);
    std::unique_ptr<ChildProcess> feed = start(feedProgram, {"--port", port(udp), "--objects", "2"});
    lines = linesUntil(*log, "add obj 1 (1)");
    EXPECT_TRUE(holds(lines, "add obj 0 (0)")) << testing::PrintToString(lines);
    EXPECT_TRUE(holds(lines, "add obj 1 (1)")) << testing::PrintToString(lines);
    feed->stop(5s);
    log->stop(5s);
    web->stop(5s);
}

TEST(StreamTools, TheSimulatorListensForReceiversAndAJoinerGetsItsScene) {
    int tcp = freeTcpPort();
    // The simulator is given no host but names the loopback address in its line, which is why this
    // text differs from the argument below. It becomes part of the regular expression, where its
    // dots match any character.
    const std::string at = "tcp-listen://127.0.0.1:" + port(tcp);
    std::unique_ptr<ChildProcess> sim = start(simProgram, {"--to", "tcp-listen://:" + port(tcp), "--http", "127.0.0.1:0"});
    int http = waitForServingLine(
        *sim, std::regex(R"(serving the simulator on http://127\.0\.0\.1:(\d+)/, sending TUIO to )" + at), "marovin-sim",
        startTimeout);
    WebSocketClient commands(http, "/commands");
    // The greeting is taken first: it shows that the connection works before a command is sent
    // over it.
    ASSERT_TRUE(commands.read(5s)) << "no greeting";
    ASSERT_TRUE(commands.write(R"({"command":"add","symbol":12,"x":0.25,"y":0.5,"angle":1})", 5s));
    std::this_thread::sleep_for(300ms);

    // The object was placed before the log came: the log has it from the state.
    ChildProcess::Result log = runToEnd(logProgram, {"--count", "1", "tcp://127.0.0.1:" + port(tcp)});
    EXPECT_EQ(log.status, 0) << log.err;
    // The whole output is compared: symbol 12, session 0, then the position and angle of the
    // command. An extra line would fail as well.
    EXPECT_EQ(log.out, "add obj 12 (0) 0.25 0.5 1\n");
    sim->stop(5s);
}

// Each case is refused on its arguments alone, so no peer has to exist. The .invalid domain is
// reserved and never resolves, which makes the unknown host certain. In the merge case the
// rectangle 0,0,2,1 is 2 wide and so leaves the unit square.
TEST(StreamTools, AnEndpointAToolCannotUseIsOneLineAndStatusTwo) {
    struct {
        std::string program;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {logProgram, {"tcp://:3333"},
         "marovin-log: the endpoint: 'tcp://:3333' is not an endpoint: tcp:// wants the peer's host"},
        {logProgram, {"ws://no-such-host.invalid:80/osc"}, "marovin-log: unknown host 'no-such-host.invalid'"},
        {logProgram, {"tcp-listen://:99999"},
         "marovin-log: the endpoint: 'tcp-listen://:99999' is not an endpoint: the port must be a number from 0 to "
         "65535"},
        {feedProgram, {"--to", "tcp://127.0.0.1:3333", "--port", "3334"},
         "marovin-feed: --to names the receiver in place of --host and --port"},
        {feedProgram, {"--to", "udp://:0"}, "marovin-feed: --to udp://:0: a destination wants a port of 1 or more"},
        {replayProgram, {"--to", "tcp://127.0.0.1:3333", "--host", "127.0.0.1", "out.pcap"},
         "marovin-replay: --to names the receiver in place of --host and --port"},
        {replayProgram, {"--to", "tcp-listen://:3333?framing=cobs", "out.pcap"},
         "marovin-replay: --to: 'tcp-listen://:3333?framing=cobs' is not an endpoint: the one option is "
         "?framing=slip"},
        {relayProgram, {"--to", "ws://127.0.0.1:80/a b"},
         "marovin-relay: --to: 'ws://127.0.0.1:80/a b' is not an endpoint: the path may hold visible ASCII characters "
         "only"},
        {relayProgram, {"--port", "tcp-listen://:4000", "--to", "tcp://127.0.0.1:4000"},
         "marovin-relay: --to tcp://127.0.0.1:4000 would send everything back to itself"},
        {recordProgram, {"--port", "udp://:0", "out.pcap"},
         "marovin-record: --port udp://:0: the port must be 1 or more"},
        {webProgram, {"--port", "tcp://127.0.0.1:0"},
         "marovin-web: --port: 'tcp://127.0.0.1:0' is not an endpoint: a connection wants a port of 1 or more"},
        {mergeProgram, {"--in", "tcp-listen://:3334:0,0,2,1", "--to", "127.0.0.1:3333"},
         "marovin-merge: --in wants ENDPOINT or ENDPOINT:X,Y,W,H with the rectangle inside the unit square, not "
         "'0,0,2,1'"},
        {simProgram, {"--to", "tcp://:3333"},
         "marovin-sim: --to: 'tcp://:3333' is not an endpoint: tcp:// wants the peer's host"},
        {mergeProgram, {"--in", "3334", "--to", "ftp://h:1"},
         "marovin-merge: --to: 'ftp://h:1' is not an endpoint: the scheme must be udp://, tcp://, tcp-listen:// or "
         "ws://"},
    };
    for (const auto& c : cases) {
        ChildProcess::Result r = runToEnd(c.program, c.args);
        EXPECT_EQ(r.status, 2) << c.line;
        // Standard error is compared in full, so a second message or a missing hint at --help
        // fails too.
        EXPECT_EQ(r.err, c.line + " (see --help)\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(StreamTools, AListeningEndpointAlreadyTakenIsOneLineAndStatusOne) {
    // Held until the test ends, so the port stays taken for every case.
    LoopbackStreamListener taken;
    const std::string at = "tcp-listen://127.0.0.1:" + port(taken.port());
    // The end of this text is the system's own wording for EADDRINUSE.
    const std::string why = "cannot listen on " + at + ": Address already in use";
    struct {
        std::string program;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {logProgram, {at}, why},
        {feedProgram, {"--to", at}, "marovin-feed: " + why},
        {relayProgram, {"--port", at, "--to", "127.0.0.1:9"}, "marovin-relay: " + why},
        {recordProgram, {"--port", at, "/tmp/never-written.pcap"}, "marovin-record: " + why},
        {webProgram, {"--port", at, "--http", "127.0.0.1:0"}, why + "\nmarovin-web: cannot receive TUIO on " + at},
        {mergeProgram, {"--in", at, "--to", "127.0.0.1:9"}, why + "\nmarovin-merge: cannot listen on " + at},
        {simProgram, {"--to", at, "--http", "127.0.0.1:0"}, "marovin-sim: " + why},
    };
    for (const auto& c : cases) {
        ChildProcess::Result r = runToEnd(c.program, c.args);
        // Status 1 and no hint at --help: the arguments are well formed and it is the system that
        // refuses, unlike the status 2 of the test before.
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.line + "\n");
    }
}
