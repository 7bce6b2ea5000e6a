// Sender to a connected client over loopback: what the application
// registers frame by frame is what the client's listener sees, over UDP
// and over every stream transport alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/LoopbackStream.h"
#include "support/RecordingListener.h"
#include "support/WebSocketHub.h"
#include "tuio/TuioClient.h"
#include "tests/support/TestSender.h"
#include "tuio/TuioServer.h"

using namespace TUIO;
using tuiotest::RecordingListener;
using tuiotest::TuioEvent;

namespace {

TuioTime ms(long millis) { return TuioTime(millis); }

// "add cursor 3/0 0.5,0.5 speed 2.5,0 accel 25", with the angle of an
// object, the angle, size, area and rotation speed of a blob; or "refresh".
std::string describe(const TuioEvent& event) {
    if (event.kind == "refresh") return event.kind;
    std::ostringstream text;
    text << event.kind << ' ' << event.sessionId << '/' << event.id << ' ' << event.x << ',' << event.y;
    if (event.kind.find("object") != std::string::npos) text << " angle " << event.angle;
    if (event.kind.find("blob") != std::string::npos)
        text << " angle " << event.angle << " size " << event.width << 'x' << event.height << " area " << event.area
             << " turn " << event.rotationSpeed;
    text << " speed " << event.xSpeed << ',' << event.ySpeed << " accel " << event.motionAccel;
    return text.str();
}

// How the sender reaches the client: over UDP; over TCP to a listening
// client, or from a listening sender, sized or SLIP; or through a
// WebSocket server that both connect to.
struct Transport {
    enum class Way { udp, clientListens, senderListens, webSocket } way;
    const char* option;  // appended to a TCP endpoint
    const char* name;
};

// Names the transport in a failure's "GetParam() = " line.
void PrintTo(const Transport& transport, std::ostream* out) { *out << transport.name; }

const Transport udp{Transport::Way::udp, "", "udp"};

class RoundTripOver : public testing::Test {
protected:
    explicit RoundTripOver(const Transport& transport) : transport(transport) {}

    void SetUp() override {
        TuioTime::initSession();
        std::string tcp = "tcp://127.0.0.1:";
        testing::internal::CaptureStdout();
        switch (transport.way) {
            case Transport::Way::udp:
                client = std::make_unique<TuioClient>(0);
                break;
            case Transport::Way::clientListens:
                client = std::make_unique<TuioClient>(TuioEndpoint::parse("tcp-listen://:0" + std::string(transport.option)));
                break;
            case Transport::Way::senderListens:
                port = freeTcpPort();
                client = std::make_unique<TuioClient>(TuioEndpoint::parse(tcp + std::to_string(port) + transport.option));
                break;
            case Transport::Way::webSocket:
                hub = std::make_unique<WebSocketHub>();
                client = std::make_unique<TuioClient>(TuioEndpoint::parse(webSocket()));
                break;
        }
        testing::internal::GetCapturedStdout();
        if (transport.way == Transport::Way::udp || transport.way == Transport::Way::clientListens) {
            port = client->getBoundPort();
            ASSERT_GT(port, 0);
        }
        client->addTuioListener(&listener);
        client->connect(false);
        ASSERT_TRUE(client->isConnected());
        // Through the WebSocket server only what comes after joining arrives.
        if (hub) {
            ASSERT_TRUE(hub->waitForPeers(1));
        }
    }

    void TearDown() override {
        if (client) client->disconnect();
    }

    // The events of the next refreshes bundles, each ending with a refresh.
    std::vector<std::string> nextEvents(std::size_t refreshes) {
        EXPECT_TRUE(listener.waitForRefreshes(refreshes)) << "the client saw fewer frames than sent";
        std::vector<std::string> lines;
        for (const TuioEvent& event : listener.events()) lines.push_back(describe(event));
        listener.clear();
        return lines;
    }

    // A stream's receiver joins with the complete state, here the two
    // empty profiles, as a UDP one gets the empty bundles of construction.
    TestSender makeSender(int size = 1500) {
        SenderOptions options;
        options.packetBytes = size;
        auto sender = TestSender(new TuioServer(senderEndpoint(), options));
        nextEvents(2);
        return sender;
    }

    TuioEndpoint senderEndpoint() const {
        std::string at = "127.0.0.1:" + std::to_string(port) + transport.option;
        switch (transport.way) {
            case Transport::Way::udp: return TuioEndpoint::parse(at);
            case Transport::Way::clientListens: return TuioEndpoint::parse("tcp://" + at);
            case Transport::Way::senderListens: return TuioEndpoint::parse("tcp-listen://" + at);
            case Transport::Way::webSocket: break;
        }
        return TuioEndpoint::parse(webSocket());
    }

    std::string webSocket() const { return "ws://127.0.0.1:" + std::to_string(hub->port()) + "/tuio"; }

    const Transport transport;
    int port = 0;
    std::unique_ptr<WebSocketHub> hub;
    RecordingListener listener;
    std::unique_ptr<TuioClient> client;
};

class RoundTrip : public RoundTripOver, public testing::WithParamInterface<Transport> {
protected:
    RoundTrip() : RoundTripOver(GetParam()) {}
};

class UdpRoundTrip : public RoundTripOver {
protected:
    UdpRoundTrip() : RoundTripOver(udp) {}
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Transports, RoundTrip,
                         testing::Values(udp, Transport{Transport::Way::clientListens, "", "tcp"},
                                         Transport{Transport::Way::clientListens, "?framing=slip", "tcp_slip"},
                                         Transport{Transport::Way::senderListens, "", "tcp_to_listening_sender"},
                                         Transport{Transport::Way::webSocket, "", "websocket"}),
                         [](const testing::TestParamInfo<Transport>& info) { return std::string(info.param.name); });

TEST_P(RoundTrip, AddsMovesRemovalsAndCursorIdsArriveAsSent) {
    auto sender = makeSender();

    sender->initFrame(ms(100));
    TuioCursor* first = sender->addTuioCursor(0.25f, 0.5f);
    sender->addTuioCursor(0.75f, 0.5f);
    TuioObject* object = sender->addTuioObject(5, 0.5f, 0.25f, 1);
    sender->commitFrame();
    EXPECT_EQ(nextEvents(2), (std::vector<std::string>{
                                 "add cursor 0/0 0.25,0.5 speed 0,0 accel 0",
                                 "add cursor 1/1 0.75,0.5 speed 0,0 accel 0",
                                 "refresh",
                                 "add object 2/5 0.5,0.25 angle 1 speed 0,0 accel 0",
                                 "refresh",
                             }));

    // Moved by 0.25 in 0.1 s from rest; the client takes the sender's motion.
    sender->initFrame(ms(200));
    sender->updateTuioCursor(first, 0.5f, 0.5f);
    sender->updateTuioObject(object, 0.5f, 0.5f, 1.5f);
    sender->commitFrame();
    EXPECT_EQ(nextEvents(2), (std::vector<std::string>{
                                 "update cursor 0/0 0.5,0.5 speed 2.5,0 accel 25",
                                 "refresh",
                                 "update object 2/5 0.5,0.5 angle 1.5 speed 0,2.5 accel 25",
                                 "refresh",
                             }));

    sender->initFrame(ms(300));
    sender->removeTuioCursor(first);
    sender->removeTuioObject(object);
    sender->commitFrame();
    EXPECT_THAT(nextEvents(2), testing::ElementsAre(testing::StartsWith("remove cursor 0/0 0.5,0.5 "), "refresh",
                                                    testing::StartsWith("remove object 2/5 0.5,0.5 "), "refresh"));

    // Both sides give a new touch the lifted cursor's id, then the next free one.
    // (Within one frame they differ: the client adds before it removes.)
    sender->initFrame(ms(400));
    EXPECT_EQ(sender->addTuioCursor(0.5f, 0.75f)->getCursorID(), 0);
    EXPECT_EQ(sender->addTuioCursor(0.25f, 0.75f)->getCursorID(), 2);
    sender->commitFrame();
    EXPECT_EQ(nextEvents(1), (std::vector<std::string>{
                                 "add cursor 3/0 0.5,0.75 speed 0,0 accel 0",
                                 "add cursor 4/2 0.25,0.75 speed 0,0 accel 0",
                                 "refresh",
                             }));

    // Closing the sender empties the surface.
    sender.reset();
    std::vector<std::string> closing = nextEvents(2);
    EXPECT_THAT(closing, testing::ElementsAre(testing::StartsWith("remove cursor 1/1 "),
                                              testing::StartsWith("remove cursor 3/0 "),
                                              testing::StartsWith("remove cursor 4/2 "), "refresh", "refresh"));
}

TEST_P(RoundTrip, AFrameSplitOverSeveralBundlesArrivesWhole) {
    auto sender = makeSender(576);
    sender->initFrame(ms(100));
    sender->addTuioCursor(0.5f, 0.5f);
    sender->commitFrame();
    nextEvents(1);

    sender->initFrame(ms(200));
    for (int i = 1; i <= 10; ++i) sender->addTuioCursor(0.05f * i, 0.25f);
    sender->commitFrame();
    std::vector<std::string> events = nextEvents(2);  // seven cursors, then three
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i) {
        std::ostringstream line;
        line << "add cursor " << i << '/' << i << ' ' << 0.05f * i << ",0.25 speed 0,0 accel 0";
        expected.push_back(line.str());
        if (i == 7 || i == 10) expected.push_back("refresh");
    }
    EXPECT_EQ(events, expected);
    EXPECT_EQ(client->getTuioCursors().size(), 11u);
}

TEST_P(RoundTrip, BlobsTheirMotionAndTheirIdsArriveAsSent) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioBlob* first = sender->addTuioBlob(0.25f, 0.5f, 1, 0.25f, 0.125f, 0.03125f);
    sender->addTuioBlob(0.75f, 0.5f, 0, 0.125f, 0.125f, 0.015625f);
    sender->commitFrame();
    EXPECT_EQ(nextEvents(1), (std::vector<std::string>{
                                 "add blob 0/0 0.25,0.5 angle 1 size 0.25x0.125 area 0.03125 turn 0 speed 0,0 accel 0",
                                 "add blob 1/1 0.75,0.5 angle 0 size 0.125x0.125 area 0.015625 turn 0 speed 0,0 accel 0",
                                 "refresh",
                             }));

    // Moved by 0.25 and turned by a quarter turn in 0.25 s from rest: the
    // client takes the sender's motion, one turn per second.
    sender->initFrame(ms(350));
    sender->updateTuioBlob(first, 0.5f, 0.5f, 1 + 3.14159265f / 2, 0.5f, 0.25f, 0.125f);
    sender->commitFrame();
    std::vector<std::string> moved = nextEvents(1);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_THAT(moved[0], testing::StartsWith("update blob 0/0 0.5,0.5 angle 2.5708 size 0.5x0.25 area 0.125 turn 1 "));
    EXPECT_THAT(moved[0], testing::EndsWith(" speed 1,0 accel 4"));

    sender->initFrame(ms(400));
    sender->removeTuioBlob(first);
    sender->commitFrame();
    EXPECT_THAT(nextEvents(1), testing::ElementsAre(testing::StartsWith("remove blob 0/0 "), "refresh"));

    // Both sides hand the lifted blob's id to the next blob.
    sender->initFrame(ms(500));
    EXPECT_EQ(sender->addTuioBlob(0.5f, 0.75f, 0, 0.125f, 0.125f, 0.015625f)->getBlobID(), 0);
    sender->commitFrame();
    EXPECT_THAT(nextEvents(1), testing::ElementsAre(testing::StartsWith("add blob 2/0 0.5,0.75 "), "refresh"));
}

// Over UDP both land on one port; a listening stream client keeps its peers apart.
TEST_F(UdpRoundTrip, ANamedSenderAndAnUnnamedOneAreTwoSourcesSideBySide) {
    auto named = makeSender();
    named->setSourceName("table-left");
    auto unnamed = makeSender();

    // The same session id from both, each in its own frame 0.
    for (TuioServer* sender : {named.get(), unnamed.get()}) {
        sender->initFrame(ms(100));
        sender->addTuioCursor(sender == named.get() ? 0.25f : 0.75f, 0.5f);
        sender->commitFrame();
    }
    std::vector<TuioEvent> added;
    ASSERT_TRUE(listener.waitForRefreshes(2));
    for (const TuioEvent& event : listener.events())
        if (event.kind == "add cursor") added.push_back(event);
    listener.clear();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].sessionId, 0);
    EXPECT_EQ(added[1].sessionId, 0);
    EXPECT_EQ(added[0].sourceName, "table-left");
    EXPECT_EQ(added[0].sourceAddress, "127.0.0.1");
    EXPECT_NE(added[0].sourceId, 0);
    EXPECT_EQ(added[1].sourceName, "");
    EXPECT_EQ(added[1].sourceId, 0);

    // The named sender's closing bundles remove its own cursor only.
    named.reset();
    EXPECT_THAT(nextEvents(2), testing::ElementsAre(testing::StartsWith("remove cursor 0/0 0.25,0.5 "), "refresh",
                                                    "refresh"));
    EXPECT_EQ(client->getTuioCursors().size(), 1u) << "the unnamed sender's cursor stays";
}

// Named at construction, a sender's very first bundles carry its name: the
// client never sees an unnamed source from it.
TEST_F(UdpRoundTrip, ASenderNamedAtConstructionIsOneNamedSourceFromItsFirstBundle) {
    SenderOptions options;
    options.port = port;
    options.sourceName = "left";
    auto sender = TestSender(new TuioServer(options));
    sender->initFrame(ms(100));
    sender->addTuioCursor(0.25f, 0.5f);
    sender->commitFrame();
    sender.reset();
    ASSERT_TRUE(listener.waitForRefreshes(5));

    for (const TuioEvent& event : listener.events()) {
        SCOPED_TRACE(describe(event));
        EXPECT_EQ(event.sourceId, 1);
        if (event.kind != "refresh") {
            EXPECT_EQ(event.sourceName, "left");
        }
    }
    std::vector<std::string> sources;
    for (const ProfileStatistics& profile : client->getStatistics().profiles)
        sources.push_back(profile.source + "@" + profile.sourceAddress + " " + profile.profile);
    EXPECT_THAT(sources, testing::ElementsAre("left@127.0.0.1 2Dcur", "left@127.0.0.1 2Dobj"));
}
