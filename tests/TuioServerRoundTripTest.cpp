// Sender to a connected client over loopback: what the application
// registers frame by frame is what the client's listener sees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/RecordingListener.h"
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

class RoundTrip : public testing::Test {
protected:
    void SetUp() override {
        TuioTime::initSession();
        testing::internal::CaptureStdout();
        client = std::make_unique<TuioClient>(0);
        testing::internal::GetCapturedStdout();
        port = client->getBoundPort();
        ASSERT_GT(port, 0);
        client->addTuioListener(&listener);
        client->connect(false);
        ASSERT_TRUE(client->isConnected());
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

    TestSender makeSender(int size = 1500) {
        auto sender = TestSender(new TuioServer("127.0.0.1", port, size));
        nextEvents(2);  // the empty bundles
        return sender;
    }

    int port = 0;
    RecordingListener listener;
    std::unique_ptr<TuioClient> client;
};

}  // namespace

TEST_F(RoundTrip, AddsMovesRemovalsAndCursorIdsArriveAsSent) {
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

TEST_F(RoundTrip, AFrameSplitOverSeveralBundlesArrivesWhole) {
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

TEST_F(RoundTrip, BlobsTheirMotionAndTheirIdsArriveAsSent) {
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

TEST_F(RoundTrip, ANamedSenderAndAnUnnamedOneAreTwoSourcesSideBySide) {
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
TEST_F(RoundTrip, ASenderNamedAtConstructionIsOneNamedSourceFromItsFirstBundle) {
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
