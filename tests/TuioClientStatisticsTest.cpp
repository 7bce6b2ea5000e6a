/*
 * Drives a TUIO client with hand-built datagrams and checks the counts, intervals and source names
 * that its statistics report. The tests mostly feed packets straight into the client on the test's
 * own thread, then take a snapshot with getStatistics and compare it with the expected rows. One
 * test sends through a real UDP socket and polls until the receive thread has counted everything,
 * and another hands over arrival times so that no clock is involved. Client and server lines are
 * captured around the calls that write them, and a capture must be closed before the next one of
 * the same stream opens.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ip/UdpSocket.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using namespace std::chrono_literals;

namespace {

// Goes by the string's length, not by a terminator, so packets with zero bytes inside survive if
// the string was built with an explicit length.
std::vector<char> bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// One frame of a profile with no entities, from the default source or,
// with a name, from a source that names itself first in the bundle.
std::vector<char> frame(const char* profile, int32_t number, const std::string& source = "") {
    // The alive list is empty, so a frame carries nothing but its number and, if given, its
    // source. That leaves the sequence logic as the only thing under test.
    TuioPacketBuilder builder;
    builder.beginBundle();
    if (!source.empty()) builder.stream() << osc::BeginMessage(profile) << "source" << source.c_str() << osc::EndMessage;
    return builder.alive(profile, {}).fseq(profile, number).endBundle().bytes();
}

// One datagram to send. The numbers 0 and -1 mark a frame as unsequenced, and an empty source
// leaves out the source message.
struct Sent {
    const char* profile;
    int32_t frame;
    std::string source = "";
};

// The expected row for one source and profile. The tables fill it by position, so {0, obj, 4, 2,
// 2, 0} means source 0 with 4 accepted, 2 late, 2 missed and 0 unsequenced.
struct Counted {
    int32_t sourceId;
    const char* profile;
    uint64_t accepted, late, missed, unsequenced;
};

// The size is compared first, so a row nobody expected fails as well as a missing one. A failed
// ASSERT leaves only this helper, and the calling test goes on. The interval check guards against
// zero frames, where subtracting one from an unsigned count would wrap.
void expectCounts(const ClientStatistics& statistics, const std::vector<Counted>& expected) {
    ASSERT_EQ(statistics.profiles.size(), expected.size());
    for (const Counted& e : expected) {
        SCOPED_TRACE(std::to_string(e.sourceId) + " " + e.profile);
        // Drops the six characters of "/tuio/", because the statistics know the profile by its
        // short name: "/tuio/2Dobj" is looked up as "2Dobj".
        const ProfileStatistics* counted = statistics.find(e.sourceId, std::string(e.profile).substr(6));
        ASSERT_NE(counted, nullptr);
        EXPECT_EQ(counted->accepted, e.accepted);
        EXPECT_EQ(counted->late, e.late);
        EXPECT_EQ(counted->missed, e.missed);
        EXPECT_EQ(counted->unsequenced, e.unsequenced);
        // One interval between each two frames applied in a row.
        EXPECT_EQ(counted->intervals.total(), counted->frames() - (counted->frames() > 0 ? 1 : 0));
    }
}

const char* const obj = objectProfile;
const char* const cur = cursorProfile;

struct SequenceCase {
    const char* name;
    std::vector<Sent> sent;
    std::vector<Counted> counted;
};

// A jump from 8 to 11 misses 9 and 10. When missed frames arrive after all they count as late, and
// the missed count is not taken back. A number up to 100 behind the newest is late: after 200,
// frame 100 is dropped, while 99 starts a new sequence in which the next 100 is accepted.
// Unsequenced frames do not disturb the sequence around them. Named sources get ids from 1 in the
// order they appear, and the unnamed one has 0.
const std::vector<SequenceCase> sequences = {
    {"in order", {{obj, 1}, {obj, 2}, {obj, 3}, {obj, 4}}, {{0, obj, 4, 0, 0, 0}}},
    {"a gap of two", {{obj, 7}, {obj, 8}, {obj, 11}, {obj, 12}}, {{0, obj, 4, 0, 2, 0}}},
    {"two frames late after a gap", {{obj, 1}, {obj, 2}, {obj, 5}, {obj, 3}, {obj, 4}, {obj, 6}},
     {{0, obj, 4, 2, 2, 0}}},
    {"a restart", {{obj, 500}, {obj, 501}, {obj, 502}, {obj, 1}, {obj, 2}, {obj, 3}}, {{0, obj, 6, 0, 0, 0}}},
    {"100 back is late, 101 back a restart", {{obj, 200}, {obj, 100}, {obj, 99}, {obj, 100}},
     {{0, obj, 3, 1, 0, 0}}},
    {"unsequenced frames", {{cur, 0}, {cur, -1}, {cur, 0}}, {{0, cur, 0, 0, 0, 3}}},
    {"an unsequenced frame amid a sequence", {{cur, 1}, {cur, 2}, {cur, 0}, {cur, 3}}, {{0, cur, 3, 0, 0, 1}}},
    {"two profiles counted apart", {{obj, 1}, {cur, 1}, {obj, 2}, {cur, 2}, {obj, 3}, {cur, 4}},
     {{0, obj, 3, 0, 0, 0}, {0, cur, 3, 0, 1, 0}}},
    {"two sources with their own numbers",
     {{obj, 1, "left"}, {obj, 1000, "right"}, {obj, 2, "left"}, {obj, 1001, "right"}, {obj, 3, "left"},
      {obj, 1003, "right"}, {obj, 999, "right"}},
     {{1, obj, 3, 0, 0, 0}, {2, obj, 3, 1, 1, 0}}},
    {"a named source beside the default one", {{cur, 5}, {cur, 1, "left"}, {cur, 6}, {cur, 2, "left"}},
     {{0, cur, 2, 0, 0, 0}, {1, cur, 2, 0, 0, 0}}},
};

// A client on a port the system chooses, its listening line swallowed.
std::unique_ptr<TuioClient> quietClient() {
    // The constructor itself prints the line, so the capture has to enclose it.
    testing::internal::CaptureStdout();
    auto client = std::make_unique<TuioClient>(0);
    testing::internal::GetCapturedStdout();
    return client;
}

}  // namespace

TEST(ClientStatistics, CountsAcceptedLateMissedAndUnsequencedFramesPerSourceAndProfile) {
    for (const SequenceCase& c : sequences) {
        SCOPED_TRACE(c.name);
        // A new client for each case, since counts, source ids and the newest frame number would
        // otherwise carry over into the next one.
        auto client = quietClient();
        for (const Sent& s : c.sent) feed(*client, frame(s.profile, s.frame, s.source));
        ClientStatistics statistics = client->getStatistics();
        // Late frames are datagrams too, so this total is the number sent and not the number
        // accepted.
        EXPECT_EQ(statistics.datagrams, c.sent.size());
        expectCounts(statistics, c.counted);
    }
}

// The text a source sends is split at the '@' into a name and an address. Rows stand in the order
// in which sources first appeared, so the named source with id 1 comes before the unnamed one with
// id 0.
TEST(ClientStatistics, NamesEachSourceAsItNamedItself) {
    auto client = quietClient();
    feed(*client, frame(obj, 1, "table-left@192.168.1.20"));
    feed(*client, frame(obj, 1));
    ClientStatistics statistics = client->getStatistics();
    ASSERT_EQ(statistics.profiles.size(), 2u);
    EXPECT_EQ(statistics.profiles[0].sourceId, 1);
    EXPECT_EQ(statistics.profiles[0].source, "table-left");
    EXPECT_EQ(statistics.profiles[0].sourceAddress, "192.168.1.20");
    EXPECT_EQ(statistics.profiles[0].profile, "2Dobj");
    EXPECT_EQ(statistics.profiles[1].sourceId, 0);
    EXPECT_EQ(statistics.profiles[1].source, "");
}

TEST(ClientStatistics, TrackedIsTheNumberOfEntitiesOfTheProfileNow) {
    auto client = quietClient();
    feed(*client, objectFrame(1, {1, 2, 3}, {{1, 4, 0.1f, 0.1f, 0}, {2, 5, 0.2f, 0.2f, 0}, {3, 6, 0.3f, 0.3f, 0}}));
    feed(*client, cursorFrame(1, {9}, {{9, 0.5f, 0.5f}}));
    EXPECT_EQ(client->getStatistics().find(0, "2Dobj")->tracked, 3u);
    // Only object 2 is still alive, and no set message is needed to keep it. The tracked count
    // falls from 3 to 1, and the cursor of the other profile is not touched.
    feed(*client, objectFrame(2, {2}));
    ClientStatistics statistics = client->getStatistics();
    EXPECT_EQ(statistics.find(0, "2Dobj")->tracked, 1u);
    EXPECT_EQ(statistics.find(0, "2Dcur")->tracked, 1u);
}

TEST(ClientStatistics, CountsEachKindOfMalformedInputAndUnknownAddresses) {
    // Calls write between the begin and the end of the message, so each case decides only which
    // arguments the message carries.
    auto messageAt = [](const char* address, auto write) {
        TuioPacketBuilder builder;
        builder.stream() << osc::BeginMessage(address);
        write(builder.stream());
        builder.stream() << osc::EndMessage;
        return builder.bytes();
    };
    auto nothing = [](osc::OutboundPacketStream&) {};
    // A command and a session id but no position, which is too little for a set of either profile.
    auto aSet = [](osc::OutboundPacketStream& s) { s << "set" << osc::int32(5); };
    std::vector<char> wellFormed = frame(obj, 1);
    // A blob whose size says 64 bytes in a message that ends after the size.
    std::vector<char> truncatedBlob = bytes(std::string("/tuio/2Dcur\0,b\0\0\0\0\0\x40", 20));
    // The member pointer lets each row name the counter it must raise. The raw packets give their
    // lengths explicitly because they hold zero bytes. The overrunning bundle, for instance, has 8
    // bytes of header, 8 of time tag and 4 of an element size that claims 64 bytes, of which none
    // follow.
    struct Case {
        const char* name;
        std::vector<char> datagram;
        uint64_t ClientStatistics::*counter;
    } cases[] = {
        {"three bytes", bytes("abc"), &ClientStatistics::malformedPackets},
        {"a bundle with a bad header", bytes(std::string("#bundlX\0\0\0\0\0\0\0\0\1", 16)),
         &ClientStatistics::malformedBundles},
        {"a bundle element running past the end", bytes(std::string("#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x40", 20)),
         &ClientStatistics::malformedBundles},
        {"an unknown type tag", bytes(std::string("/tuio/2Dobj\0,z\0\0", 16)), &ClientStatistics::malformedMessages},
        {"a blob running past its message", truncatedBlob, &ClientStatistics::refusedBlobs},
        {"such a blob in a bundle", rawBundle({truncatedBlob}), &ClientStatistics::refusedBlobs},
        {"a profile message without arguments", messageAt(obj, nothing), &ClientStatistics::badArguments},
        {"a set without its values", messageAt(cur, aSet), &ClientStatistics::badArguments},
        {"an unknown address", messageAt("/tuio/2Dobj/", aSet), &ClientStatistics::unknownAddresses},
        {"an unknown address in a bundle", rawBundle({messageAt("/other", nothing), wellFormed}),
         &ClientStatistics::unknownAddresses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = quietClient();
        testing::internal::CaptureStderr();
        // Fed twice, so that a counter which merely notes that something happened cannot pass for
        // one that counts.
        feed(*client, c.datagram);
        feed(*client, c.datagram);
        testing::internal::GetCapturedStderr();
        ClientStatistics statistics = client->getStatistics();
        EXPECT_EQ(statistics.*c.counter, 2u);
        EXPECT_EQ(statistics.datagrams, 2u);
        // Refused input still counts in full towards the bytes received.
        EXPECT_EQ(statistics.bytes, 2 * c.datagram.size());
        // An unknown address is well-formed OSC and stays out of malformed(). Of the two totals
        // checked below, one is therefore 2 and the other 0 in each case.
        uint64_t malformed = c.counter == &ClientStatistics::unknownAddresses ? 0 : 2;
        EXPECT_EQ(statistics.malformed(), malformed);
        EXPECT_EQ(statistics.unknownAddresses, 2 - malformed);
    }
}

// Through the socket, on the receive thread: the counts start at connect and
// a reader on another thread sees them all once the datagrams are in.
TEST(ClientStatistics, CountsWhatArrivesOnTheSocketFromConnectOn) {
    testing::internal::CaptureStdout();
    TuioClient client(0);
    testing::internal::GetCapturedStdout();
    // The port is already bound by the constructor, so it can be asked for before connect.
    const int port = client.getBoundPort();
    feed(client, frame(obj, 1));  // before connect: forgotten by it
    client.connect(false);
    ASSERT_TRUE(client.isConnected());

    UdpTransmitSocket socket(IpEndpointName(127, 0, 0, 1, port));
    std::vector<std::vector<char>> datagrams;
    // Frame 5 after 2 misses 3 and 4, and the 3 that follows is late. That makes 5 accepted, 1
    // late and 2 missed.
    for (int32_t number : {1, 2, 5, 3, 6, 7}) datagrams.push_back(frame(obj, number));
    datagrams.push_back(bytes("abc"));
    uint64_t bytesSent = 0;
    for (const std::vector<char>& datagram : datagrams) {
        socket.Send(datagram.data(), datagram.size());
        bytesSent += datagram.size();
    }
    testing::internal::CaptureStderr();
    ClientStatistics statistics;
    // Waits at most 5 seconds, in steps of 10 ms. The last snapshot taken here is the one checked
    // below.
    for (int i = 0; i < 500 && statistics.datagrams < datagrams.size(); ++i) {
        std::this_thread::sleep_for(10ms);
        statistics = client.getStatistics();
    }
    // Stops the receive thread before the capture ends, so its lines still go into the capture.
    client.disconnect();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(statistics.datagrams, datagrams.size());
    EXPECT_EQ(statistics.bytes, bytesSent);
    EXPECT_EQ(statistics.malformedPackets, 1u);
    expectCounts(statistics, {{0, obj, 5, 1, 2, 0}});
}

// Datagrams handed over with their arrival times, as a capture read at full
// speed gives them: the frame intervals, the entities' times and the
// statistics are those of the arrivals, not of the clock. A client without
// a socket writes nothing and cannot connect.
TEST(ClientStatistics, DatagramsHandedOverWithTheirArrivalsAreTimedByThem) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ClientOptions withoutSocket;
    withoutSocket.listens = false;
    TuioClient client(withoutSocket);
    client.connect(false);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // 20 ms apart, a pause of 2.5 s, then 40 ms apart; the sixth frame is lost.
    const IpEndpointName sender(0x0a000007, 3333);
    struct Arrival {
        int32_t frame;
        long millis;
    } arrivals[] = {{1, 1000}, {2, 1020}, {3, 1040}, {4, 3540}, {5, 3580}, {7, 3620}};
    for (const Arrival& a : arrivals) {
        // The y coordinate grows with the frame number, so each frame really moves the object.
        std::vector<char> datagram = objectFrame(a.frame, {4}, {{4, 2, 0.5f, 0.001f * float(a.frame), 0}});
        client.processDatagramAt(datagram.data(), int(datagram.size()), sender, TuioTime(a.millis));
        ASSERT_EQ(client.getTuioObjects().size(), 1u);
        EXPECT_EQ(client.getTuioObjects().front()->getTuioTime().getTotalMilliseconds(), a.millis) << a.frame;
    }
    // Updates leave the start time alone: it stays at the arrival of the first frame.
    EXPECT_EQ(client.getTuioObjects().front()->getStartTime().getTotalMilliseconds(), 1000);

    ClientStatistics statistics = client.getStatistics();
    expectCounts(statistics, {{0, obj, 6, 0, 1, 0}});
    const FrameIntervalHistogram& intervals = statistics.find(0, "2Dobj")->intervals;
    // 20, 20, 2500, 40, 40 ms: the median one of the 40s, the 99th percentile the pause.
    EXPECT_NEAR(intervals.percentileMillis(0.5), 40, 0.5);
    // Percentiles are compared with a tolerance, here one percent of the pause.
    EXPECT_NEAR(intervals.percentileMillis(0.99), 2500, 25);
    EXPECT_EQ(statistics.datagrams, 6u);
}

// The receive buffer is a setting of the socket, not a count: a difference
// of two snapshots keeps it.
TEST(ClientStatistics, TellTheReceiveBufferTheSystemGrantedTheSocket) {
    struct Case {
        // Asking for 0 must still leave the socket with some buffer, hence a least value of 1.
        int asked;
        uint64_t least;
    } cases[] = {{100000, 100000}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ClientOptions options;
        options.port = 0;
        options.receiveBufferBytes = c.asked;
        testing::internal::CaptureStdout();
        TuioClient client(options);
        testing::internal::GetCapturedStdout();
        ClientStatistics statistics = client.getStatistics();
        // Only a lower bound, since a system may grant more than was asked; Linux, for one,
        // doubles the value.
        EXPECT_GE(statistics.receiveBufferBytes, c.least);
        // Subtracting a snapshot from itself brings counts to zero, so an unchanged buffer size
        // shows that it is carried over and not subtracted.
        EXPECT_EQ(statistics.since(statistics).receiveBufferBytes, statistics.receiveBufferBytes);
    }
    testing::internal::CaptureStderr();
    // No socket can be bound to this port, so there is no buffer to report and the value stays 0.
    TuioClient unbound(-1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(unbound.getStatistics().receiveBufferBytes, 0u);
}
