// A client receiving over TCP and WebSocket from peers written apart from
// the library: framing however the bytes fall, peers that are sources of
// their own, losses, reconnections and refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackStream.h"
#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "support/WebSocketHub.h"
#include "tuio/ReportSink.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioServer.h"

using namespace TUIO;
using namespace tuiotest;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The framing helpers and the peers work on strings, which may hold zero bytes.
std::string bytesOf(const std::vector<char>& packet) { return std::string(packet.begin(), packet.end()); }

// Four bytes, the highest first: 65537 becomes 0, 1, 0, 1. It lets a test announce a size without
// sending a packet to match.
std::string sizeField(uint32_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }

// Session ids 192 and 219 put SLIP's END and ESC bytes into the alive list
// and the set messages.
std::string firstFrame() { return bytesOf(cursorFrame(1, {192, 219}, {{192, 0.25f, 0.5f}, {219, 0.75f, 0.5f}})); }
// Cursor 219 moves and 192 is no longer alive, so this frame yields one update and one removal.
std::string secondFrame() { return bytesOf(cursorFrame(2, {219}, {{219, 0.5f, 0.5f}})); }
// Each entry shows session id, cursor id and position. Within a frame the set messages are
// reported first, then the removals with their last position, then the refresh.
const std::vector<std::string> bothFrames = {"add cursor 192/0 0.25,0.5", "add cursor 219/1 0.75,0.5", "refresh",
                                             "update cursor 219/1 0.5,0.5", "remove cursor 192/0 0.25,0.5", "refresh"};

// "add cursor 192/0 0.25,0.5": what arrived, whatever the motion the
// client derives from the arrival times; or "refresh".
std::vector<std::string> arrived(const std::vector<TuioEvent>& events) {
    std::vector<std::string> lines;
    for (const TuioEvent& e : events) {
        std::ostringstream line;
        line << e.kind;
        if (e.kind != "refresh") line << ' ' << e.sessionId << '/' << e.id << ' ' << e.x << ',' << e.y;
        lines.push_back(line.str());
    }
    return lines;
}

// The port at the end of a client's first line, "...:PORT".
int portAtEnd(const std::string& line) { return std::stoi(line.substr(line.rfind(':') + 1)); }

// Holds one client and the listener that records its events. The client is declared last and so
// destroyed first, while the listener it points to still exists.
class StreamClient : public testing::Test {
protected:
    // A client on endpoint, connected; port is the one its line names.
    void start(const std::string& endpoint) {
        testing::internal::CaptureStdout();
        client = std::make_unique<TuioClient>(TuioEndpoint::parse(endpoint));
        firstLine = testing::internal::GetCapturedStdout();
        // Only a listening client names a port of its own, so the line is tested for that
        // beginning. For a connecting client the port stays 0.
        if (firstLine.rfind("listening to TUIO messages on tcp-listen://127.0.0.1:", 0) == 0) port = portAtEnd(firstLine);
        // Added before connect, so that no event from an early peer is missed.
        client->addTuioListener(&listener);
        client->connect(false);
        // A failure here leaves only start; the test that called it goes on.
        ASSERT_TRUE(client->isConnected());
    }

    // Runs after a failed assertion too, and ends the client's thread before the listener goes.
    // The pointer is null if a test has let go of its client or never made one.
    void TearDown() override {
        if (client) client->disconnect();
    }

    // Waits for the given number of refreshes, then hands out all that was recorded and forgets
    // it, so the next call returns only later events.
    std::vector<std::string> linesAfter(std::size_t refreshes) {
        EXPECT_TRUE(listener.waitForRefreshes(refreshes));
        std::vector<std::string> lines = arrived(listener.events());
        listener.clear();
        return lines;
    }

    std::string firstLine;
    int port = 0;
    RecordingListener listener;
    std::unique_ptr<TuioClient> client;
};

}  // namespace

TEST_F(StreamClient, TakesPacketsHoweverTheStreamCutsAndFramesThem) {
    // The two cases with no writes are filled in below, at indexes 1 and 4, so the order of the
    // rows matters.
    struct {
        const char* what;
        const char* option;
        std::vector<std::string> writes;  // each one written on its own, a little apart
        uint64_t malformed;
    } cases[] = {
        {"two packets in one write", "", {sizeFramed(firstFrame()) + sizeFramed(secondFrame())}, 0},
        {"a packet split over many writes", "", {}, 0},
        {"a zero size before them", "", {std::string(4, '\0') + sizeFramed(firstFrame()), sizeFramed(secondFrame())}, 1},
        {"SLIP with END and ESC in the packets", "?framing=slip", {slipFramed(firstFrame()) + slipFramed(secondFrame())},
         0},
        {"SLIP split over many writes", "?framing=slip", {}, 0},
    };
    // Byte by byte, so that the client reads the packets in many pieces.
    std::string sized = sizeFramed(firstFrame()) + sizeFramed(secondFrame());
    // Appends a string made of a single character for each byte of the stream.
    for (char c : sized) cases[1].writes.emplace_back(1, c);
    std::string slip = slipFramed(firstFrame()) + slipFramed(secondFrame());
    // Pieces of three bytes; substr shortens the last one if fewer are left.
    for (std::size_t at = 0; at < slip.size(); at += 3) cases[4].writes.push_back(slip.substr(at, 3));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Port 0 lets the system choose, and start reads the chosen port from the client's line.
        start(std::string("tcp-listen://:0") + c.option);
        testing::internal::CaptureStderr();
        {
            LoopbackStream peer = LoopbackStream::connectTo(port);
            for (const std::string& bytes : c.writes) {
                peer.write(bytes);
                // The short pause makes it likely that the client reads the pieces one by one
                // instead of all together.
                if (c.writes.size() > 1) std::this_thread::sleep_for(1ms);
            }
            // However the bytes were cut or framed, the events must be the same.
            EXPECT_EQ(linesAfter(2), bothFrames);
        }
        // Ends the client's thread before the capture is read, so that no line comes too late for
        // it.
        client->disconnect();
        std::string said = testing::internal::GetCapturedStderr();
        // An empty packet counts as malformed but does not upset the framing, so the frames after
        // it are still taken.
        EXPECT_EQ(client->getStatistics().malformed(), c.malformed);
        if (c.malformed > 0) {
            EXPECT_THAT(said, HasSubstr("malformed OSC packet: zero length elements not permitted\n"));
        }
        // Lets the old client go before the next one is made. A plain assignment in start would
        // keep both for a moment.
        client.reset();
    }
}

TEST_F(StreamClient, AStreamThatDoesNotFrameClosesThatPeerOnlyWithOneLine) {
    start("tcp-listen://:0");
    LoopbackStream good = LoopbackStream::connectTo(port);
    good.write(sizeFramed(firstFrame()));
    // Two additions and a refresh.
    ASSERT_EQ(linesAfter(1).size(), 3u);

    testing::internal::CaptureStderr();
    LoopbackStream bad = LoopbackStream::connectTo(port);
    // One byte more than the bound allows, with only 100 bytes following. The client must
    // therefore refuse on the size alone and not wait for the rest of the packet.
    bad.write(sizeField(65537) + std::string(100, 'x'));
    // Waiting for the close also makes sure that the refusal has been handled before the other
    // peer goes on.
    EXPECT_TRUE(bad.closesWithin(5s)) << "the client keeps a stream that does not frame";
    good.write(sizeFramed(secondFrame()));
    // The good peer's cursors from before the refusal are still there to be updated and removed.
    EXPECT_THAT(linesAfter(1), ElementsAre("update cursor 219/1 0.5,0.5", "remove cursor 192/0 0.25,0.5", "refresh"));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, testing::ContainsRegex("tcp-listen://127.0.0.1:[0-9]+: closing the connection of peer "
                                             "127.0.0.1:[0-9]+: a packet of 65537 bytes is beyond the bound of 65536\n"));
}

TEST_F(StreamClient, EachUnnamedPeerIsASourceOfItsOwnAndOneNameMakesPeersOne) {
    start("tcp-listen://:0");
    // The source message goes ahead of the alive list, and the given session is the only one alive
    // in the frame.
    auto namedFrame = [](int32_t frame, int32_t session, float x) {
        TuioPacketBuilder builder;
        builder.beginBundle().source(cursorProfile, "table@10.0.0.1").alive(cursorProfile, {session});
        builder.set(CursorSet{session, x, 0.5f});
        return sizeFramed(bytesOf(builder.fseq(cursorProfile, frame).endBundle().bytes()));
    };
    LoopbackStream first = LoopbackStream::connectTo(port);
    first.write(sizeFramed(bytesOf(cursorFrame(1, {7}, {{7, 0.25f, 0.5f}}))));
    // Each peer is waited for before the next one connects, because source ids are given out in
    // the order of arrival.
    ASSERT_TRUE(listener.waitForRefreshes(1));
    LoopbackStream second = LoopbackStream::connectTo(port);
    second.write(sizeFramed(bytesOf(cursorFrame(1, {7}, {{7, 0.75f, 0.5f}}))));
    ASSERT_TRUE(listener.waitForRefreshes(2));
    // Two more peers name one source: the second one's alive list is the whole source's.
    LoopbackStream third = LoopbackStream::connectTo(port);
    third.write(namedFrame(1, 8, 0.1f));
    ASSERT_TRUE(listener.waitForRefreshes(3));
    LoopbackStream fourth = LoopbackStream::connectTo(port);
    fourth.write(namedFrame(2, 9, 0.9f));
    ASSERT_TRUE(listener.waitForRefreshes(4));

    std::vector<TuioEvent> events = listener.events();
    std::vector<std::string> seen;
    for (const TuioEvent& e : events)
        if (e.kind != "refresh")
            seen.push_back(e.kind + " " + std::to_string(e.sessionId) + " of " + std::to_string(e.sourceId) + " " +
                           e.sourceName);
    // The events so far are an addition, a refresh and an addition, so index 2 is the second
    // peer's cursor. The first unnamed peer is source 0 with an empty name; the second is named
    // after its address and port.
    std::string secondPeer = events[2].sourceName;
    EXPECT_THAT(secondPeer, testing::MatchesRegex("127\\.0\\.0\\.1:[0-9]+"));
    EXPECT_EQ(seen, (std::vector<std::string>{"add cursor 7 of 0 ", "add cursor 7 of 1 " + secondPeer,
                                              "add cursor 8 of 2 table", "add cursor 9 of 2 table",
                                              "remove cursor 8 of 2 table"}))
        << "the named peers take no source of their own";
    // Session 7 exists twice, once for each unnamed peer, and session 9 is the third. Session 8
    // went when the other peer of the same name left it out of its alive list.
    EXPECT_EQ(client->getTuioCursors().size(), 3u);
}

TEST_F(StreamClient, EachPeerSendingUnnamedTuio2FramesIsASourceOfItsOwnToo) {
    start("tcp-listen://:0");
    // Both peers send the same frame number and the same session id, so nothing but the connection
    // can tell them apart.
    auto frame = [](float x) {
        return sizeFramed(bytesOf(version2Frame(1, {pointer(7, 0, 0, {x, 0.5f, 0, 0, 0, 0})}, {7})));
    };
    LoopbackStream first = LoopbackStream::connectTo(port);
    first.write(frame(0.25f));
    ASSERT_TRUE(listener.waitForRefreshes(1));
    LoopbackStream second = LoopbackStream::connectTo(port);
    second.write(frame(0.75f));
    ASSERT_TRUE(listener.waitForRefreshes(2));

    std::vector<std::string> seen;
    for (const TuioEvent& e : listener.events())
        if (e.kind != "refresh")
            seen.push_back(e.kind + " " + std::to_string(e.sessionId) + " of " + std::to_string(e.sourceId));
    // Had the peers shared a source, the second line would be missing or would be an update.
    EXPECT_EQ(seen, (std::vector<std::string>{"add cursor 7 of 0", "add cursor 7 of 1"}));
    EXPECT_EQ(client->getTuioCursors().size(), 2u);
}

TEST_F(StreamClient, APeerThatLeavesKeepsWhatItBroughtAndTheNextNumbersItsFramesAfresh) {
    start("tcp-listen://:0");
    {
        LoopbackStream peer = LoopbackStream::connectTo(port);
        std::string frames;
        // All fifty frames go out in one write. The last one puts the cursor at 0.5, the position
        // its removal reports later.
        for (int32_t frame = 1; frame <= 50; ++frame)
            frames += sizeFramed(bytesOf(cursorFrame(frame, {3}, {{3, 0.01f * float(frame), 0.5f}})));
        peer.write(frames);
        ASSERT_TRUE(listener.waitForRefreshes(50));
    }
    // No event announces that nothing was removed, so the test can only give the client time to
    // notice the closed connection.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(client->getTuioCursors().size(), 1u) << "a peer that left took its cursor along";
    listener.clear();

    // Frame 5 is far behind frame 50, yet the first of a new connection.
    LoopbackStream again = LoopbackStream::connectTo(port);
    // Within one sequence, 5 after 50 would count as late and be dropped, being only 45 behind. It
    // is accepted because a new connection starts a new sequence.
    again.write(sizeFramed(bytesOf(cursorFrame(5, {4}, {{4, 0.5f, 0.25f}}))));
    // The new cursor gets id 1, because cursor 3 still holds id 0 when it is added. Cursor 3 goes
    // only with the alive list of this frame.
    EXPECT_THAT(linesAfter(1), ElementsAre("add cursor 4/1 0.5,0.25", "remove cursor 3/0 0.5,0.5", "refresh"));
    // The new peer takes over source 0 from the one that left, which is why its alive list can
    // remove that peer's cursor.
    EXPECT_EQ(client->getTuioCursors().front()->getSourceID(), 0);
}

TEST_F(StreamClient, AConnectingClientConnectsAgainAfterEachLossWithAGrowingPause) {
    // Held by pointer, so that the listening port can be closed in the middle of the test.
    auto server = std::make_unique<LoopbackStreamListener>();
    int serverPort = server->port();
    std::string name = "tcp://127.0.0.1:" + std::to_string(serverPort);
    // Opened before start, as the first connection may be reported at any moment after it.
    testing::internal::CaptureStderr();
    start(name);
    EXPECT_EQ(firstLine, "receiving TUIO messages from " + name + "\n");
    {
        std::optional<LoopbackStream> peer = server->accept();
        ASSERT_TRUE(peer);
        peer->write(sizeFramed(firstFrame()));
        // The peer is closed at the end of this block, so its frame must have arrived before that.
        ASSERT_TRUE(listener.waitForRefreshes(1));
    }
    std::optional<LoopbackStream> again = server->accept();
    ASSERT_TRUE(again) << "no second connection";
    EXPECT_EQ(client->getTuioCursors().size(), 2u) << "a lost connection keeps what it brought";
    again->write(sizeFramed(secondFrame()));
    ASSERT_TRUE(listener.waitForRefreshes(2));
    // The connection is closed first and the port right after it, within the pause before the next
    // attempt, so that attempt is refused.
    again.reset();
    server.reset();
    // Long enough for the pause of 0.2 s and the refused attempt after it. Further attempts may
    // follow in this time, so only the first five lines are compared.
    std::this_thread::sleep_for(1500ms);
    client->disconnect();
    std::string said = testing::internal::GetCapturedStderr();

    std::vector<std::string> lines;
    // Splits the text at line breaks; a last piece without one would be left out.
    for (std::size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(said.substr(at, end - at));
    ASSERT_GE(lines.size(), 5u) << said;
    lines.resize(5);
    // The pause doubles from 0.1 to 0.2 to 0.4 s. The second connection succeeded but was soon
    // lost, and that did not set the pause back.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         name + ": connected",
                         name + ": connection lost: closed by the peer; trying again in 0.1 s",
                         name + ": connected",
                         name + ": connection lost: closed by the peer; trying again in 0.2 s",
                         name + ": cannot connect: Connection refused; trying again in 0.4 s",
                     }));
    // The second frame came over another connection, yet the events read as if there had been only
    // one.
    EXPECT_EQ(linesAfter(2), bothFrames);
}

TEST_F(StreamClient, AWebSocketClientTakesBinaryMessagesRefusesTextAndComesBack) {
    WebSocketHub hub;
    std::string name = "ws://127.0.0.1:" + std::to_string(hub.port()) + "/osc";
    testing::internal::CaptureStderr();
    start(name);
    ASSERT_TRUE(hub.waitForPeers(1));
    // The flag chooses a binary message; with false the hub sends text.
    hub.sendToAll(firstFrame(), true);
    ASSERT_TRUE(listener.waitForRefreshes(1));
    // Two text messages are sent to show that only the first one is reported, which the last check
    // of this test confirms.
    hub.sendToAll("{\"message\":\"state\"}", false);
    hub.sendToAll("{\"message\":\"frame\"}", false);
    // Taken after the text messages, so refusing those has not closed the connection.
    hub.sendToAll(secondFrame(), true);
    EXPECT_EQ(linesAfter(2), bothFrames);

    hub.closeAll();
    // The hub notes the path of each connection, so a second entry means the client has come back.
    // The wait ends after 3 seconds at most.
    for (int i = 0; i < 300 && hub.paths().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    client->disconnect();
    EXPECT_EQ(hub.paths(), (std::vector<std::string>{"/osc", "/osc"})) << "connected again after the close";
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr(name + ": connected\n" + name +
                                ": refusing text messages: TUIO comes in binary messages\n" + name +
                                ": connection lost: the server closed the WebSocket; trying again in 0.1 s\n"));
    // The second search begins just behind the first match and must find nothing.
    EXPECT_EQ(said.find("refusing", said.find("refusing") + 1), std::string::npos) << "one line for the text";
}

// A server's refusal is quoted in the client's line, escaped: its answer
// can neither clear a terminal nor forge a line.
TEST_F(StreamClient, AServersRefusalIsQuotedWithItsControlsEscaped) {
    LoopbackStreamListener server;
    std::string name = "ws://127.0.0.1:" + std::to_string(server.port()) + "/osc";
    testing::internal::CaptureStderr();
    start(name);
    std::optional<LoopbackStream> peer = server.accept();
    ASSERT_TRUE(peer);
    // Waits until the client's request has begun to arrive, so that what follows is an answer to
    // it.
    EXPECT_FALSE(peer->read(4).empty()) << "no handshake came";
    // The status line holds an escape character and a lone line feed, and ends only at the
    // carriage return with line feed. The client must therefore quote all of it, with the two
    // written as \x1b and \x0a.
    peer->write("HTTP/1.1 403 \x1b[2J\nfake: line\r\n\r\n");
    EXPECT_TRUE(peer->closesWithin(5s)) << "the client kept the refused connection";
    client->disconnect();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr(name + ": cannot open the WebSocket: the server answered 'HTTP/1.1 403 "
                                       "\\x1b[2J\\x0afake: line'; trying again in 0.1 s\n"));
    // The raw escape character must not turn up anywhere in the output, not just in the line
    // checked above.
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
}

TEST_F(StreamClient, ADisconnectFromACallbackEndsTheLoopAfterItsPacket) {
    start("tcp-listen://:0");
    // Runs inside the client's own processing, so disconnect is called while the first packet is
    // still being handled.
    listener.onEvent = [this](const TuioEvent& event) {
        if (event.kind == "refresh") client->disconnect();
    };
    LoopbackStream peer = LoopbackStream::connectTo(port);
    // Both packets go out in one write, so the second may already have been read when the first
    // one triggers the disconnect.
    peer.write(sizeFramed(firstFrame()) + sizeFramed(secondFrame()));
    ASSERT_TRUE(listener.waitForRefreshes(1));
    std::this_thread::sleep_for(200ms);
    // Two additions and a refresh from the first packet. The second would have brought three
    // events more.
    EXPECT_EQ(listener.events().size(), 3u) << "a packet after the disconnect was taken";
    EXPECT_FALSE(client->isConnected());
}

TEST_F(StreamClient, AnEndpointItCannotHaveLeavesItUnconnectedWithOneLine) {
    // Keeps the port occupied for the whole test, so the client cannot listen on it.
    LoopbackStreamListener taken;
    std::string endpoint = "tcp-listen://127.0.0.1:" + std::to_string(taken.port());
    testing::internal::CaptureStderr();
    TuioClient unbound(TuioEndpoint::parse(endpoint));
    // The constructor reports the failure and returns. Comparing the whole text also shows that
    // there is no second line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot listen on " + endpoint + ": Address already in use\n");
    // Without a socket connect has nothing to run, and the client stays unconnected.
    unbound.connect(false);
    EXPECT_FALSE(unbound.isConnected());

    testing::internal::CaptureStderr();
    // The top-level name "invalid" is reserved and never resolves, so the result does not depend
    // on the network.
    TuioClient unresolved(TuioEndpoint::parse("tcp://no-such-host.invalid:3333"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot resolve host no-such-host.invalid of tcp://no-such-host.invalid:3333\n");
    unresolved.connect(false);
    EXPECT_FALSE(unresolved.isConnected());
}

namespace {

// Every line it is given as "kind stream: line", from any thread.
class KindsSink : public ReportSink {
public:
    // Lines come from the threads of client and sender while the test reads them, so the list is
    // touched only under the lock.
    void report(Kind kind, Stream stream, const std::string& line) override {
        static const char* const kinds[] = {"setup", "input", "trouble", "event", "connection"};
        // The kind is used as an index into the names. The check stops the build if the last name
        // no longer matches its kind.
        static_assert(int(Kind::connection) == 4, "the names follow the kinds");
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::string(kinds[int(kind)]) + (stream == Stream::output ? " out: " : " err: ") + line);
    }
    // Returns a copy made under the lock, so the caller can look through it while more lines
    // arrive.
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(StreamClient, AStreamsLinesGoToTheReportSinkAsConnectionAndInputLines) {
    // Declared before the client and the sender, which hold a pointer to it, and so destroyed
    // after them.
    KindsSink sink;
    ClientOptions options;
    options.reports = &sink;
    TuioClient listening(TuioEndpoint::parse("tcp-listen://:0"), options);
    listening.connect(false);
    const std::string at = "tcp-listen://127.0.0.1:" + std::to_string(listening.getBoundPort());
    {
        LoopbackStream bad = LoopbackStream::connectTo(listening.getBoundPort());
        // The size alone, with no packet behind it, is enough to be refused.
        bad.write(sizeField(70000));
        // Waits for the close, so the lines about this peer come before those about the sender.
        ASSERT_TRUE(bad.closesWithin(5s));
    }
    {
        SenderOptions senderOptions;
        senderOptions.reports = &sink;
        TuioServer sender(TuioEndpoint::parse("tcp://127.0.0.1:" + std::to_string(listening.getBoundPort())),
                          senderOptions);
        // The sender must stay until both ends have reported the connection, which makes five
        // lines. The end of this block then closes it.
        for (int i = 0; i < 500 && sink.taken().size() < 5; ++i) std::this_thread::sleep_for(10ms);
    }
    // The sixth line, that the peer has left, comes from the client's thread some time after the
    // sender is gone.
    for (int i = 0; i < 500 && sink.taken().size() < 6; ++i) std::this_thread::sleep_for(10ms);
    listening.disconnect();

    std::vector<std::string> lines = sink.taken();
    ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "setup out: listening to TUIO messages on " + at);
    EXPECT_THAT(lines[1], testing::MatchesRegex("connection err: " + at + ": peer 127.0.0.1:[0-9]+ connected"));
    EXPECT_THAT(lines[2], testing::MatchesRegex("input err: " + at + ": closing the connection of peer 127.0.0.1:[0-9]+: "
                                                "a packet of 70000 bytes is beyond the bound of 65536"));
    // The sender's line and the client's on its arrival come in either order.
    std::vector<std::string> rest(lines.begin() + 3, lines.end());
    // Sorting gives a fixed order. Lines on the listening endpoint come first because '-' sorts
    // before ':', and "connected" comes before "left" as both name the same peer and port.
    std::sort(rest.begin(), rest.end());
    const std::string to = "tcp://127.0.0.1:" + std::to_string(listening.getBoundPort());
    EXPECT_THAT(rest, ElementsAre(testing::MatchesRegex("connection err: " + at + ": peer 127.0.0.1:[0-9]+ connected"),
                                  testing::MatchesRegex("connection err: " + at + ": peer 127.0.0.1:[0-9]+ left"),
                                  "connection err: " + to + ": connected"));
}
