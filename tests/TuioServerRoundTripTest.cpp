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

// "add cursor 3/0 0.5,0.5 speed 2.5,0 accel 25", or "refresh".
std::string describe(const TuioEvent& event) {
    if (event.kind == "refresh") return event.kind;
    std::ostringstream text;
    text << event.kind << ' ' << event.sessionId << '/' << event.id << ' ' << event.x << ',' << event.y;
    if (event.kind.find("object") != std::string::npos) text << " angle " << event.angle;
    text << " speed " << event.xSpeed << ',' << event.ySpeed << " accel " << event.motionAccel;
    return text.str();
}

class RoundTrip : public testing::Test {
protected:
    void SetUp() override {
        TuioTime::initSession();
        const std::string prefix = "listening to TUIO messages on UDP port ";
        testing::internal::CaptureStdout();
        client = std::make_unique<TuioClient>(0);
        std::string line = testing::internal::GetCapturedStdout();
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        port = std::stoi(line.substr(prefix.size()));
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
