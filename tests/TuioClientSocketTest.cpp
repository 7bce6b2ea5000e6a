#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ip/UdpSocket.h"
#include "support/HeldUdpPort.h"
#include "support/LoopbackSocket.h"
#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

// A client on a port the system chooses, which it tells and its listening line names.
std::unique_ptr<TuioClient> clientOnFreePort(int& port) {
    testing::internal::CaptureStdout();
    auto client = std::make_unique<TuioClient>(0);
    std::string line = testing::internal::GetCapturedStdout();
    port = client->getBoundPort();
    EXPECT_GT(port, 0);
    EXPECT_EQ(line, "listening to TUIO messages on UDP port " + std::to_string(port) + "\n");
    return client;
}

void send(int port, const std::vector<char>& datagram) {
    UdpTransmitSocket socket(IpEndpointName(127, 0, 0, 1, port));
    socket.Send(datagram.data(), datagram.size());
}

// Returns once the client reports being connected (a blocking connect runs elsewhere).
void waitUntilConnected(TuioClient& client) {
    for (int i = 0; i < 500 && !client.isConnected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client.isConnected());
}

class SocketClient : public testing::Test {
protected:
    SocketClient() : client(clientOnFreePort(port)) { client->addTuioListener(&listener); }

    int port = 0;
    std::unique_ptr<TuioClient> client;
    RecordingListener listener;
};

}  // namespace

TEST_F(SocketClient, ReceivesOnItsOwnThreadAndDisconnectReleasesTheStore) {
    client->connect(false);
    ASSERT_TRUE(client->isConnected());
    send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    // Three touches, the middle one lifted: a free cursor is held too.
    send(port, cursorFrame(2, {1, 2, 3}, {{1, 0.1f, 0.1f}, {2, 0.5f, 0.5f}, {3, 0.9f, 0.9f}}));
    send(port, cursorFrame(3, {1, 3}));
    ASSERT_TRUE(listener.waitForRefreshes(3));

    for (const TuioEvent& event : listener.events()) EXPECT_NE(event.thread, std::this_thread::get_id());
    client->lockObjectList();
    ASSERT_NE(client->getTuioObject(5), nullptr);
    EXPECT_EQ(client->getTuioObject(5)->getSymbolID(), 7);
    client->unlockObjectList();
    EXPECT_EQ(client->getTuioCursors().size(), 2u);

    listener.clear();
    client->disconnect();
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(listener.events().empty());
    EXPECT_TRUE(client->getTuioObjects().empty());
    EXPECT_TRUE(client->getTuioCursors().empty());
}

TEST_F(SocketClient, DisconnectStopsAnIdleLoopEvenRightAfterConnect) {
    for (int round = 0; round < 20; ++round) {
        client->connect(false);
        if (round % 2 == 1) std::this_thread::sleep_for(5ms);
        client->disconnect();
        ASSERT_FALSE(client->isConnected());
    }
    // Still receiving after all those rounds.
    client->connect(false);
    send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    EXPECT_TRUE(listener.waitForRefreshes(1));
    client->disconnect();
    client->disconnect();
    EXPECT_FALSE(client->isConnected());
}

// A sender may fill a datagram up to the largest UDP payload over IPv4.
TEST_F(SocketClient, ReceivesDatagramsUpToTheLargestUdpPayload) {
    struct Case {
        int objects;
        std::size_t smallest, largest;  // the datagram's size in bytes
    } cases[] = {
        {1, 100, 200},
        {60, 4200, 5000},        // just beyond a 4 KiB receive buffer
        {800, 64000, 65507},     // close to the limit
    };
    client->connect(false);
    int32_t frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        TuioPacketBuilder builder(65536);
        std::vector<int32_t> alive;
        for (int i = 0; i < c.objects; ++i) alive.push_back(100 + i);
        builder.beginBundle().alive(objectProfile, alive);
        for (int i = 0; i < c.objects; ++i) builder.set(ObjectSet{100 + i, i, 0.001f * i, 0.5f, 0});
        std::vector<char> datagram = builder.fseq(objectProfile, ++frame).endBundle().bytes();
        ASSERT_GE(datagram.size(), c.smallest);
        ASSERT_LE(datagram.size(), c.largest);

        listener.clear();
        testing::internal::CaptureStderr();
        send(port, datagram);
        bool arrived = listener.waitForRefreshes(1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(arrived);
        EXPECT_EQ(client->getTuioObjects().size(), static_cast<std::size_t>(c.objects));
        // The lock orders this read before the next frame's removal.
        client->lockObjectList();
        TuioObject* last = client->getTuioObject(100 + c.objects - 1);
        EXPECT_NE(last, nullptr);
        if (last != nullptr) {
            EXPECT_EQ(last->getX(), 0.001f * (c.objects - 1));
        }
        client->unlockObjectList();
        // The next frame removes them all, for the next case.
        send(port, objectFrame(++frame, {}));
        ASSERT_TRUE(listener.waitForRefreshes(2));
    }
    client->disconnect();
}

TEST_F(SocketClient, SecondClientOnTheSamePortCannotBindAndNeverConnects) {
    testing::internal::CaptureStderr();
    TuioClient second(port);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "could not bind to UDP port " + std::to_string(port) + "\n");
    second.connect(false);
    EXPECT_FALSE(second.isConnected());

    // Not connected: its locks are no-ops, for this thread and any other.
    second.lockObjectList();
    second.lockObjectList();
    std::thread([&] {
        second.lockObjectList();
        second.unlockObjectList();
    }).join();
    second.unlockObjectList();
    second.unlockObjectList();
}

TEST_F(SocketClient, UserHoldingTheObjectLockHoldsBackTheReceiveThread) {
    client->connect(false);
    client->lockObjectList();
    client->lockObjectList();
    EXPECT_TRUE(client->getTuioObjects().empty());

    send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    EXPECT_FALSE(listener.waitForRefreshes(1, 200ms));
    client->unlockObjectList();
    EXPECT_FALSE(listener.waitForRefreshes(1, 100ms));
    client->unlockObjectList();

    EXPECT_TRUE(listener.waitForRefreshes(1));
    EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh"));
    client->disconnect();
}

TEST_F(SocketClient, NoLockIsHeldDuringACallback) {
    std::vector<std::future<void>> lockers;
    std::atomic<int> blockedCallbacks{0};
    listener.onEvent = [&](const TuioEvent&) {
        // Another thread must get both locks while the callback runs.
        lockers.push_back(std::async(std::launch::async, [&] {
            client->lockObjectList();
            client->unlockObjectList();
            client->lockCursorList();
            client->unlockCursorList();
        }));
        if (lockers.back().wait_for(2s) != std::future_status::ready) ++blockedCallbacks;
    };
    client->connect(false);
    send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    send(port, objectFrame(2, {}, {{5, 7, 0.6f, 0.5f, 0, 1.0f, 1.0f}}));
    send(port, cursorFrame(3, {1}, {{1, 0.5f, 0.5f}}));
    send(port, cursorFrame(4, {}, {{1, 0.6f, 0.5f, 1.0f, 1.0f}}));
    ASSERT_TRUE(listener.waitForRefreshes(4));
    client->disconnect();

    EXPECT_THAT(listener.lines(),
                ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh", "update object 5/7 0.6,0.5 state 3",
                            "remove object 5/7 0.6,0.5 state 4", "refresh", "add cursor 1/0 0.5,0.5 state 0", "refresh",
                            "update cursor 1/0 0.6,0.5 state 3", "remove cursor 1/0 0.6,0.5 state 4", "refresh"));
    EXPECT_EQ(blockedCallbacks, 0);
}

TEST_F(SocketClient, BlockingConnectRunsTheLoopInTheCallingThreadUntilDisconnect) {
    std::thread loop([&] { client->connect(true); });
    waitUntilConnected(*client);
    send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    ASSERT_TRUE(listener.waitForRefreshes(1));
    EXPECT_EQ(listener.events()[0].thread, loop.get_id());

    client->disconnect();
    loop.join();
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(client->getTuioObjects().empty());
}

TEST_F(SocketClient, DisconnectWaitsForTheDatagramInProgressBeforeReleasingTheStore) {
    for (bool blocking : {false, true}) {
        SCOPED_TRACE(blocking ? "blocking" : "threaded");
        std::promise<void> entered, released;
        std::shared_future<void> release = released.get_future().share();
        std::atomic<std::size_t> listedAfterRelease{0};
        std::atomic<int> symbolAfterRelease{-1};
        listener.onEvent = [&](const TuioEvent& event) {
            if (event.kind != "add object") return;
            entered.set_value();
            release.wait();
            listedAfterRelease = client->getTuioObjects().size();
            TuioObject* tobj = client->getTuioObject(5);
            symbolAfterRelease = tobj ? tobj->getSymbolID() : -1;
        };
        std::thread loop;
        if (blocking) {
            loop = std::thread([&] { client->connect(true); });
            waitUntilConnected(*client);
        } else {
            client->connect(false);
        }
        send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
        ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);

        auto disconnecting = std::async(std::launch::async, [&] { client->disconnect(); });
        EXPECT_EQ(disconnecting.wait_for(100ms), std::future_status::timeout);
        released.set_value();
        disconnecting.get();
        if (loop.joinable()) loop.join();

        EXPECT_EQ(listedAfterRelease, 1u);
        EXPECT_EQ(symbolAfterRelease, 7);
        EXPECT_TRUE(client->getTuioObjects().empty());
        listener.onEvent = nullptr;
    }
}

TEST_F(SocketClient, PendingUpdateForAnEntityGoneAfterReconnectIsDroppedAndTheLockFreed) {
    struct Profile {
        const char* name;
        const char* address;
        std::vector<char> added;        // a frame adding session 5
        std::vector<char> moved;        // a "set" moving it, without fseq
        std::vector<char> otherFrame;   // a frame of the other profile, to know the "set" arrived
    } profiles[] = {
        {"objects", objectProfile, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}),
         TuioPacketBuilder().set(ObjectSet{5, 7, 0.6f, 0.5f, 0}).bytes(), cursorFrame(1, {})},
        {"cursors", cursorProfile, cursorFrame(1, {5}, {{5, 0.5f, 0.5f}}),
         TuioPacketBuilder().set(CursorSet{5, 0.6f, 0.5f}).bytes(), objectFrame(1, {})},
    };
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        client->connect(false);
        send(port, profile.added);
        send(port, profile.moved);
        send(port, profile.otherFrame);
        ASSERT_TRUE(listener.waitForRefreshes(2));
        client->disconnect();
        listener.clear();

        client->connect(false);
        send(port, TuioPacketBuilder().fseq(profile.address, 1).bytes());
        ASSERT_TRUE(listener.waitForRefreshes(1));
        EXPECT_THAT(listener.lines(), ElementsAre("refresh"));
        // This thread would wait for ever if the receive thread had kept a lock.
        client->lockObjectList();
        client->lockCursorList();
        client->unlockCursorList();
        client->unlockObjectList();
        client->disconnect();
        listener.clear();
    }
}

TEST_F(SocketClient, DestroyingAConnectedClientDisconnectsItFirst) {
    client->connect(false);
    send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    send(port, cursorFrame(2, {1}, {{1, 0.5f, 0.5f}}));
    ASSERT_TRUE(listener.waitForRefreshes(2));
    listener.clear();
    client.reset();
    EXPECT_TRUE(listener.events().empty());
}

// A listener may disconnect the client it listens to: the call returns, the
// rest of the datagram is still reported, the entity it was handed stays
// valid until it returns, and the client connects again afterwards.
TEST_F(SocketClient, DisconnectFromACallbackStopsTheLoopInBothModes) {
    for (bool blocking : {false, true}) {
        SCOPED_TRACE(blocking ? "blocking" : "threaded");
        std::promise<void> returned;
        std::atomic<int> symbolAfterDisconnect{-1};
        listener.onEvent = [&](const TuioEvent& event) {
            if (event.kind != "add object") return;
            client->disconnect();
            TuioObject* tobj = client->getTuioObject(5);
            symbolAfterDisconnect = tobj ? tobj->getSymbolID() : -1;
            returned.set_value();
        };
        std::future<void> connectReturned;
        if (blocking) {
            connectReturned = std::async(std::launch::async, [&] { client->connect(true); });
            waitUntilConnected(*client);
        } else {
            client->connect(false);
        }
        send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
        ASSERT_EQ(returned.get_future().wait_for(5s), std::future_status::ready);
        if (blocking) {
            EXPECT_EQ(connectReturned.wait_for(5s), std::future_status::ready);
        }
        for (int i = 0; i < 500 && client->isConnected(); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(client->isConnected());
        EXPECT_EQ(symbolAfterDisconnect, 7);
        EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh"));
        EXPECT_TRUE(client->getTuioObjects().empty());

        listener.onEvent = nullptr;
        listener.clear();
        client->connect(false);
        send(port, objectFrame(1, {6}, {{6, 8, 0.5f, 0.5f, 0}}));
        EXPECT_TRUE(listener.waitForRefreshes(1));
        client->disconnect();
        listener.clear();
    }
}

// An empty datagram from a peer is reported like any malformed one, while
// the client's own wake-up still stops the loop.
TEST_F(SocketClient, EmptyDatagramFromAPeerGetsItsLine) {
    client->connect(false);
    testing::internal::CaptureStderr();
    send(port, {});
    send(port, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    bool arrived = listener.waitForRefreshes(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "malformed OSC packet: zero length elements not permitted\n");
    EXPECT_TRUE(arrived);
    client->disconnect();
    EXPECT_FALSE(client->isConnected());
}

// A frame that changes nothing does not look at the tracked objects: it
// commits while a reader holds the object list, which every walk over
// the list would wait for.
TEST_F(SocketClient, FrameThatChangesNothingCommitsWithoutTouchingTheTrackedList) {
    client->connect(false);
    std::vector<int32_t> alive;
    std::vector<ObjectSet> sets;
    for (int32_t id = 1; id <= 50; ++id) {
        alive.push_back(id);
        sets.push_back({id, id, 0.01f * static_cast<float>(id), 0.5f, 0});
    }
    send(port, objectFrame(1, alive, sets));
    send(port, objectFrame(2, alive));  // the first commit after additions looks once
    ASSERT_TRUE(listener.waitForRefreshes(2));

    client->lockObjectList();
    // The same ids in another order, and a bare fseq.
    std::vector<int32_t> reversed(alive.rbegin(), alive.rend());
    send(port, objectFrame(3, reversed));
    send(port, TuioPacketBuilder().fseq(objectProfile, 4).bytes());
    bool committed = listener.waitForRefreshes(4, 2s);
    client->unlockObjectList();
    EXPECT_TRUE(committed);

    // A changed alive list is looked at again.
    alive.pop_back();
    send(port, objectFrame(5, alive));
    ASSERT_TRUE(listener.waitForRefreshes(5));
    EXPECT_EQ(listener.lines().back(), "refresh");
    EXPECT_EQ(client->getTuioObjects().size(), 49u);
    client->disconnect();
}

TEST(ClientPorts, TheBoundPortIsTheOneGivenOrTheOneTheSystemChose) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TuioClient chosen(0);
    HeldUdpPort taken;
    TuioClient refused(taken.port());
    taken.release();
    TuioClient given(taken.port());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    EXPECT_GT(chosen.getBoundPort(), 0);
    EXPECT_NE(chosen.getBoundPort(), given.getBoundPort());
    EXPECT_EQ(given.getBoundPort(), taken.port());
    EXPECT_EQ(refused.getBoundPort(), 0);
    // What arrives at the port it tells is what it receives.
    RecordingListener listener;
    chosen.addTuioListener(&listener);
    chosen.connect(false);
    send(chosen.getBoundPort(), objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    EXPECT_TRUE(listener.waitForRefreshes(1));
    EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh"));
    chosen.disconnect();
}

// The most Linux lets a socket ask for, in bytes; 0 when it does not say.
long systemReceiveBufferCap() {
    std::ifstream cap("/proc/sys/net/core/rmem_max");
    long bytes = 0;
    cap >> bytes;
    return bytes;
}

// A capture replayed at full speed, or a large frame split into many
// datagrams, arrives faster than any client takes it apart: the socket must
// hold the burst. It is sent here before the client reads anything at all.
TEST(ClientBurst, ABurstOfFifteenHundredDatagramsArrivesWholeOnTheLoopback) {
    const int frames = 752;  // of two datagrams each, as a tracker of objects and touches sends them
    if (systemReceiveBufferCap() < ClientOptions().receiveBufferBytes)
        GTEST_SKIP() << "the system caps receive buffers at " << systemReceiveBufferCap()
                     << " bytes (net.core.rmem_max), less than the client asks for";
    int port = 0;
    std::unique_ptr<TuioClient> client = clientOnFreePort(port);
    RecordingListener listener;
    client->addTuioListener(&listener);
    LoopbackSocket tracker;
    for (int32_t frame = 1; frame <= frames; ++frame) {
        float x = 0.001f * float(frame);
        std::vector<char> objects = objectFrame(
            frame, {1, 2, 3, 4}, {{1, 1, x, 0.1f, 0}, {2, 2, x, 0.2f, 0}, {3, 3, x, 0.3f, 0}, {4, 4, x, 0.4f, 0}});
        std::vector<char> cursors = cursorFrame(frame, {5, 6, 7}, {{5, x, 0.5f}, {6, x, 0.6f}, {7, x, 0.7f}});
        tracker.sendTo(port, std::string(objects.begin(), objects.end()));
        tracker.sendTo(port, std::string(cursors.begin(), cursors.end()));
    }

    client->connect(false);
    EXPECT_TRUE(listener.waitForRefreshes(2 * frames));
    ClientStatistics statistics = client->getStatistics();
    client->disconnect();
    EXPECT_EQ(statistics.datagrams, 2u * frames);
    EXPECT_GE(statistics.receiveBufferBytes, uint64_t(ClientOptions().receiveBufferBytes));
    for (const ProfileStatistics& profile : statistics.profiles) {
        SCOPED_TRACE(profile.profile);
        EXPECT_EQ(profile.accepted, uint64_t(frames));
        EXPECT_EQ(profile.missed, 0u);
    }
}
