// A sender over TCP: receivers that join late, connect again, never read
// or read slowly, and a sender that restarts under a connecting client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "osc/OscReceivedElements.h"
#include "support/LoopbackStream.h"
#include "support/RecordingListener.h"
#include "tests/support/TestSender.h"
#include "tuio/StreamSender.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioServer.h"

using namespace TUIO;
using namespace std::chrono_literals;
using tuiotest::RecordingListener;
using tuiotest::TuioEvent;

namespace {

// "/tuio/2Dcur set 0 0.25 0.5 0 0 0": each message of a packet, bundles
// walked, with its arguments.
void listMessages(const osc::ReceivedPacket& packet, std::vector<std::string>& lines);

// An argument that is none of the three types is left out of the line without a mark, so a list
// compared against it says nothing about such arguments. A message without arguments gives its
// bare address, as in "/tuio/2Dobj alive" once its ids are gone. Floats print with the stream's
// six significant digits, which is why 0.25f reads 0.25 and 0 reads 0.
void listMessage(const osc::ReceivedMessage& message, std::vector<std::string>& lines) {
    std::ostringstream line;
    line << message.AddressPattern();
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) {
        if (arg->IsInt32())
            line << ' ' << arg->AsInt32();
        else if (arg->IsFloat())
            line << ' ' << arg->AsFloat();
        else if (arg->IsString())
            line << ' ' << arg->AsString();
    }
    lines.push_back(line.str());
}

// Nested bundles are unfolded by calling itself on the bytes of the element, so the lines come out
// flat and in the order of the packet. A packet that is a single message gives one line.
void listMessages(const osc::ReceivedPacket& packet, std::vector<std::string>& lines) {
    if (!packet.IsBundle()) return listMessage(osc::ReceivedMessage(packet), lines);
    osc::ReceivedBundle bundle(packet);
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element)
        if (element->IsBundle())
            listMessages(osc::ReceivedPacket(element->Contents(), element->Size()), lines);
        else
            listMessage(osc::ReceivedMessage(*element), lines);
}

// The messages of the packets that come until none has come for a while.
std::vector<std::string> messagesFrom(const LoopbackStream& stream, std::chrono::milliseconds quiet = 300ms) {
    std::vector<std::string> lines;
    // The wait starts anew with each packet, so only a silence of the whole quiet time ends the
    // loop. The lines are copies of the text and outlive the packet they were read from.
    while (std::optional<std::string> packet = stream.readPacket(quiet))
        listMessages(osc::ReceivedPacket(packet->data(), osc::osc_bundle_element_size_t(packet->size())), lines);
    return lines;
}

// A client of endpoint, connected, with its line kept off the test's output.
std::unique_ptr<TuioClient> connectedClient(const std::string& endpoint, RecordingListener& listener) {
    // Only the constructor's output is swallowed: the capture ends before connect. GoogleTest
    // allows one capture of stdout at a time, so this must not be called while a test is
    // capturing.
    testing::internal::CaptureStdout();
    auto client = std::make_unique<TuioClient>(TuioEndpoint::parse(endpoint));
    testing::internal::GetCapturedStdout();
    // Added before connect, so that the state a sender gives on joining cannot arrive unrecorded.
    // The client keeps the address only; the tests declare the listener before the client, which
    // makes it go last.
    client->addTuioListener(&listener);
    client->connect(false);
    return client;
}

// Six digits, so that "packet " and the number take 13 characters, the length the reading side
// cuts to: 42 becomes "000042". Only 0 to 999999 fit, as the count of zeros is unsigned and would
// wrap below none.
std::string number(int n) { return std::string(6 - std::to_string(n).size(), '0') + std::to_string(n); }

}  // namespace

class LateJoiner : public testing::TestWithParam<TuioVersion> {};

INSTANTIATE_TEST_SUITE_P(Versions, LateJoiner, testing::Values(TuioVersion::v1, TuioVersion::v2),
                         [](const testing::TestParamInfo<TuioVersion>& info) {
                             // GoogleTest takes letters, digits and underscores in these names,
                             // hence no dots in the versions.
                             return info.param == TuioVersion::v1 ? "tuio_1_1" : "tuio_2_0";
                         });

// The scene is built in two frames before anyone connects, so neither can reach the client as it
// is sent. The client has to end up with the result of both, not with a replay of the first.
TEST_P(LateJoiner, AReceiverThatJoinsLateGetsTheCompleteStateAtOnce) {
    TuioTime::initSession();
    int port = freeTcpPort();
    SenderOptions options;
    options.version = GetParam();
    auto sender = TestSender(new TuioServer(TuioEndpoint::parse("tcp-listen://:" + std::to_string(port)), options));
    ASSERT_TRUE(sender->isConnected());
    sender->initFrame(TuioTime(100));
    sender->addTuioCursor(0.25f, 0.5f);
    sender->addTuioCursor(0.75f, 0.5f);
    sender->addTuioObject(4, 0.5f, 0.25f, 1.5f);
    sender->commitFrame();
    sender->initFrame(TuioTime(200));
    // The first cursor goes from 0.25 to 0.3 after it was added; a state remembered from its first
    // frame would show the old place below.
    sender->updateTuioCursor(sender->getTuioCursors().front(), 0.3f, 0.5f);
    sender->commitFrame();

    // No frame after it joins, no periodic state: what it gets, it gets on joining.
    RecordingListener listener;
    auto client = connectedClient("tcp://127.0.0.1:" + std::to_string(port), listener);
    // A bundle a profile in 1.1, one frame of every component in 2.0.
    ASSERT_TRUE(listener.waitForRefreshes(GetParam() == TuioVersion::v1 ? 2 : 1));
    for (const TuioEvent& event : listener.events()) EXPECT_EQ(event.version, GetParam()) << event.line();
    // Under the locks, as readers on another thread than the receive thread hold them.
    std::vector<std::string> cursors, objects;
    // What is compared later is turned into strings while the lock is held, so no entity pointer
    // is used after the unlock.
    client->lockCursorList();
    for (TuioCursor* cursor : client->getTuioCursors())
        cursors.push_back(std::to_string(cursor->getSessionID()) + " at " + std::to_string(cursor->getX()));
    client->unlockCursorList();
    client->lockObjectList();
    for (TuioObject* object : client->getTuioObjects())
        objects.push_back(std::to_string(object->getSymbolID()) + " turned " + std::to_string(object->getAngle()));
    client->unlockObjectList();
    EXPECT_EQ(cursors, (std::vector<std::string>{"0 at 0.300000", "1 at 0.750000"}));
    EXPECT_EQ(objects, (std::vector<std::string>{"4 turned 1.500000"}));
    client->disconnect();
}

// The receiver listens only once the frame is sent, which no connection carried.
TEST(StreamSender, AConnectingSenderGivesTheStateAgainOnEveryConnection) {
    // The server is built while nothing listens at the port, so it has to keep trying until the
    // receiver below appears.
    TuioTime::initSession();
    int port = freeTcpPort();
    auto sender = TestSender(new TuioServer(TuioEndpoint::parse("tcp://127.0.0.1:" + std::to_string(port))));
    sender->initFrame(TuioTime(100));
    sender->addTuioCursor(0.25f, 0.5f);
    sender->commitFrame();
    LoopbackStreamListener receiver(port);
    // The state carries -1 in place of a frame number. The object profile is there although it is
    // empty, with an alive that names no id, so a receiver also learns what is absent.
    const std::vector<std::string> state = {"/tuio/2Dcur alive 0", "/tuio/2Dcur set 0 0.25 0.5 0 0 0",
                                            "/tuio/2Dcur fseq -1", "/tuio/2Dobj alive", "/tuio/2Dobj fseq -1"};
    // Each peer lives for one turn, and the next accept then needs a new connection from the
    // sender. No frame is committed in between, so the state has to be given for the connection
    // itself.
    for (int connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(connection);
        std::optional<LoopbackStream> peer = receiver.accept();
        ASSERT_TRUE(peer);
        EXPECT_EQ(messagesFrom(*peer), state);
    }
    std::optional<LoopbackStream> last = receiver.accept();
    ASSERT_TRUE(last);
    // This also drains the connection, which leaves only the next frame for the list below.
    EXPECT_EQ(messagesFrom(*last), state);
    sender->initFrame(TuioTime(200));
    // A move of 0.25 in 100 ms is a speed of 2.5 per second, and reaching it from rest in 0.1 s is
    // an acceleration of 25. The objects did not change, so the frame is three messages of the
    // cursor profile alone.
    sender->updateTuioCursor(sender->getTuioCursors().front(), 0.5f, 0.5f);
    sender->commitFrame();
    std::vector<std::string> frame = messagesFrom(*last);
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[0], "/tuio/2Dcur alive 0");
    EXPECT_THAT(frame[1], testing::StartsWith("/tuio/2Dcur set 0 0.5 0.5 2.5 0 25"));
    EXPECT_EQ(frame[2], "/tuio/2Dcur fseq 1");
}

// The sender's queues with a reader that keeps up and one that never reads
// (until the end): the first gets every packet, the second whole packets
// only and, for the second and more it fell behind, the state in place of
// what waited for it.
TEST(StreamSender, AReceiverThatNeverReadsHoldsUpNoOneAndGetsTheStateInPlaceOfItsBacklog) {
    // Port 0 lets the system choose a free port, which is read back from the endpoint. The state
    // is a fixed word here, so it can be told apart from the numbered packets.
    StreamSender sender(TuioEndpoint::parse("tcp-listen://:0"),
                        [](const std::function<void()>& taken, const StreamSender::Emit& emit) {
                            taken();
                            emit("state", 5);
                        });
    int port = sender.getEndpoint().getPort();
    LoopbackStream reader = LoopbackStream::connectTo(port);
    LoopbackStream stalled = LoopbackStream::connectTo(port, 5s, 4096);
    // Taken off here so that the reading thread finds numbered packets only. The wait after it
    // makes sure both receivers are counted before the first packet goes out; otherwise one could
    // miss the beginning.
    ASSERT_EQ(reader.readPacket(), std::optional<std::string>("state"));
    while (sender.getCounts().receivers < 2) std::this_thread::sleep_for(10ms);

    std::atomic<int> sent{0};
    std::vector<std::string> read;
    // Packets leave about a millisecond apart, so a second without one means the sending is over.
    // The vector needs no lock, because the test looks at it only after the join.
    std::thread reading([&] {
        for (;;) {
            std::optional<std::string> packet = reader.readPacket(1000ms);
            if (!packet) return;
            read.push_back(packet->substr(0, 13));
        }
    });
    // Beyond the kernel's buffers (4 MB for a socket here), and for more than a second.
    const std::string padding(8192, '.');
    const int enough = 3000;
    auto start = std::chrono::steady_clock::now();
    // Both conditions have to be met before it stops. At 8205 bytes a packet, 3000 of them are
    // some 24 MB, well beyond what the buffers take for a receiver that does not read.
    for (int n = 0; n < enough || std::chrono::steady_clock::now() - start < 1500ms; ++n) {
        std::string packet = "packet " + number(n) + padding;
        sender.send(packet.data(), packet.size());
        sent = n + 1;
        std::this_thread::sleep_for(1ms);
    }
    reading.join();
    StreamSender::Counts counts = sender.getCounts();
    // A packet counts once however many receivers it goes to, and the states are not counted.
    EXPECT_EQ(counts.packets, uint64_t(sent));
    EXPECT_GE(counts.backlogsDropped, 1u);
    // Has to stop the test on a mismatch, since the loop after it indexes up to the number sent.
    ASSERT_EQ(read.size(), std::size_t(sent)) << "the reader lost packets to the stalled receiver";
    for (int n = 0; n < sent; ++n) ASSERT_EQ(read[std::size_t(n)], "packet " + number(n)) << n;

    std::vector<std::string> late;
    while (std::optional<std::string> packet = stalled.readPacket(500ms)) late.push_back(packet->substr(0, 13));
    ASSERT_GE(late.size(), 3u);
    EXPECT_EQ(late.front(), "state");
    EXPECT_EQ(late.back(), "packet " + number(sent - 1)) << "the newest packets are kept";
    int previous = -1, states = 0, gaps = 0;
    // Starts behind the state given on joining, so the states counted are those that replaced a
    // backlog. With previous at -1, a first packet 0 is no gap, while 2950 after 411 is one, as
    // 412 was due.
    for (std::size_t i = 1; i < late.size(); ++i) {
        if (late[i] == "state") {
            ++states;
            continue;
        }
        // A torn packet would begin somewhere in the padding. The digits after the prefix are read
        // as decimal, so "000412" is 412 despite its zeros.
        ASSERT_EQ(late[i].rfind("packet ", 0), 0u) << "not a whole packet: " << late[i];
        int n = std::stoi(late[i].substr(7));
        EXPECT_GT(n, previous);
        gaps += n != previous + 1;
        previous = n;
    }
    EXPECT_GE(states, 1) << "no state in place of the backlog";
    EXPECT_GE(gaps, 1) << "nothing was dropped";
}

TEST(StreamSender, AConnectingClientRecoversTheStateOfASenderThatRestarts) {
    TuioTime::initSession();
    int port = freeTcpPort();
    const std::string at = "tcp-listen://:" + std::to_string(port);
    RecordingListener listener;
    // The client starts before any sender exists, so its first connection already depends on
    // trying again. The same client then serves for both senders.
    auto client = connectedClient("tcp://127.0.0.1:" + std::to_string(port), listener);
    {
        auto first = TestSender(new TuioServer(TuioEndpoint::parse(at)));
        first->initFrame(TuioTime(100));
        first->addTuioCursor(0.25f, 0.5f);
        first->addTuioCursor(0.75f, 0.5f);
        first->commitFrame();
        // Polls for up to five seconds, and goes on as soon as both cursors are there.
        for (int i = 0; i < 500 && client->getTuioCursors().size() < 2; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(client->getTuioCursors().size(), 2u);
    }
    // The first one said goodbye; the second has its scene before the client is back.
    for (int i = 0; i < 500 && !client->getTuioCursors().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(client->getTuioCursors().empty());
    auto second = TestSender(new TuioServer(TuioEndpoint::parse(at)));
    second->initFrame(TuioTime(100));
    second->addTuioObject(9, 0.5f, 0.5f, 0);
    second->commitFrame();
    // The object's symbol and place, read under the lock; -1 without one.
    auto object = [&client] {
        client->lockObjectList();
        // The list is a copy, but its pointers lead to the client's objects, so symbol and place
        // are taken before the unlock.
        std::list<TuioObject*> objects = client->getTuioObjects();
        std::pair<int, float> seen = objects.empty() ? std::make_pair(-1, -1.0f)
                                                     : std::make_pair(objects.front()->getSymbolID(), objects.front()->getX());
        client->unlockObjectList();
        return seen;
    };
    // Up to ten seconds, as the client first has to find the new sender.
    for (int i = 0; i < 1000 && object().first < 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(object(), std::make_pair(9, 0.5f)) << "the client did not come back to the new sender";
    // Its frames count from the start again, and are taken.
    for (long t = 200; t <= 400; t += 100) {
        second->initFrame(TuioTime(t));
        // The last turn gives 0.001f * 400, which rounds to the same float as 0.4f, so the exact
        // comparisons below hold.
        second->updateTuioObject(second->getTuioObjects().front(), 0.001f * float(t), 0.5f, 0);
        second->commitFrame();
    }
    for (int i = 0; i < 500 && object().second != 0.4f; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(object(), std::make_pair(9, 0.4f));
    client->disconnect();
}

TEST(StreamSender, AnEndpointItCannotHaveLeavesItUnconnectedWithOneLine) {
    // Holds the port for the whole test, which is what makes the first server fail.
    LoopbackStreamListener taken;
    std::string endpoint = "tcp-listen://127.0.0.1:" + std::to_string(taken.port());
    testing::internal::CaptureStdout();
    TuioServer unbound(TuioEndpoint::parse(endpoint));
    // The whole output is compared, so a second line or a repeated one fails as well.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot listen on " + endpoint + ": Address already in use\n");
    EXPECT_FALSE(unbound.isConnected());
    testing::internal::CaptureStdout();
    // Names under .invalid are reserved and do not resolve, so the result does not depend on the
    // network.
    TuioServer unresolved(TuioEndpoint::parse("ws://no-such-host.invalid:80/osc"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "could not resolve host no-such-host.invalid\n");
    EXPECT_FALSE(unresolved.isConnected());
}
