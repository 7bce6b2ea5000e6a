/*
 * Feeds the client hand-made OSC datagrams, many of them malformed, and checks both the line it
 * writes on standard error and the callbacks its listener gets. Sets stay pending until an "fseq"
 * commits them, so the tests send one to see what survived of a damaged datagram. Cases in a table
 * get a client of their own, so that no pending entry or frame number leaks from one to the next.
 * One test leaves datagrams aside and checks port numbers instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ip/IpEndpointName.h"
#include "support/GuardedBuffer.h"
#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;

namespace {

// Takes the string's full length, so text with NULs inside must come as a std::string built with
// an explicit size.
std::vector<char> bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// A single message written by hand through the builder's stream.
template <class Write>
std::vector<char> message(const char* address, Write write) {
    // The callable adds just the arguments, between the begin and end marks that OSC needs; one
    // that writes nothing makes a message without arguments.
    TuioPacketBuilder builder;
    builder.stream() << osc::BeginMessage(address);
    write(builder.stream());
    builder.stream() << osc::EndMessage;
    return builder.bytes();
}

// This is a set without an alive list or an "fseq". The client holds it as pending, and the tests
// below show that the next "fseq" adds the object even though no alive list named it.
std::vector<char> objectSet(int32_t sessionId) { return TuioPacketBuilder().set(ObjectSet{sessionId, 7, 0.5f, 0.5f, 0}).bytes(); }
std::vector<char> objectFseq(int32_t frame) { return TuioPacketBuilder().fseq(objectProfile, frame).bytes(); }

// A nested bundle whose header is not "#bundle", and a message with an unknown type tag.
const std::vector<char> badBundle = bytes(std::string("#bundlX\0\0\0\0\0\0\0\0\1", 16));
// Address and type tags are padded to multiples of four, 12 and 4 bytes, so the tag 'z' is what
// fails and not the packet's size.
const std::vector<char> badMessage = bytes(std::string("/tuio/2Dobj\0,z\0\0", 16));

// Feeds one datagram and returns what the client wrote on standard error.
std::string errorsOf(TuioClient& client, const std::vector<char>& datagram) {
    // GoogleTest allows one capture of standard error at a time, so this must not be called while
    // a test has its own capture open.
    testing::internal::CaptureStderr();
    feed(client, datagram);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(ClientInput, BadDatagramsAndMessagesAreReportedInOneLineAndTheNextDatagramWorks) {
    // The bundle element claims 0x40, or 64, bytes where the datagram ends. The cursor set has
    // five arguments after "set", one fewer than the six a cursor needs.
    struct Case {
        const char* name;
        std::vector<char> datagram;
        std::string error;
    } cases[] = {
        {"three bytes", bytes("abc"), "malformed OSC packet: element size must be multiple of four\n"},
        {"a bundle with a bad header", badBundle, "malformed OSC bundle: bad bundle address pattern\n"},
        {"a bundle element running past the end", bytes(std::string("#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x40", 20)),
         "malformed OSC bundle: packet too short for bundle element\n"},
        {"an unknown type tag", badMessage, "malformed OSC message: unknown type tag\n"},
        {"an int32 tag without its bytes", bytes(std::string("/tuio/2Dobj\0,i\0\0", 16)),
         "malformed OSC message: arguments exceed message size\n"},
        {"a profile message without arguments", message(objectProfile, [](osc::OutboundPacketStream&) {}),
         "error parsing TUIO message: /tuio/2Dobj - missing argument\n"},
        {"a command that is an int32", message(objectProfile, [](osc::OutboundPacketStream& s) { s << osc::int32(1); }),
         "error parsing TUIO message: /tuio/2Dobj - wrong argument type\n"},
        {"an object set with a float symbol id",
         message(objectProfile,
                 [](osc::OutboundPacketStream& s) {
                     // The symbol id is sent as 7.0f. Its value would fit an int32, but argument
                     // types have to match exactly and are not converted.
                     s << "set" << osc::int32(5) << 7.0f << 0.5f << 0.5f << 0.f << 0.f << 0.f << 0.f << 0.f << 0.f;
                 }),
         "error parsing TUIO message: /tuio/2Dobj - wrong argument type\n"},
        {"an object set with an int32 x",
         message(objectProfile,
                 [](osc::OutboundPacketStream& s) {
                     // The same holds the other way round: an int32 1 is not taken for the float
                     // 1.0 as x.
                     s << "set" << osc::int32(5) << osc::int32(7) << osc::int32(1) << 0.5f << 0.f << 0.f << 0.f << 0.f
                       << 0.f << 0.f;
                 }),
         "error parsing TUIO message: /tuio/2Dobj - wrong argument type\n"},
        {"a cursor set with five arguments",
         message(cursorProfile,
                 [](osc::OutboundPacketStream& s) { s << "set" << osc::int32(5) << 0.5f << 0.5f << 0.f << 0.f; }),
         "error parsing TUIO message: /tuio/2Dcur - missing argument\n"},
        {"an fseq without its number", message(cursorProfile, [](osc::OutboundPacketStream& s) { s << "fseq"; }),
         "error parsing TUIO message: /tuio/2Dcur - missing argument\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        EXPECT_EQ(errorsOf(client, c.datagram), c.error);
        // A sound frame sent to the same client shows that the error left nothing behind, neither
        // a pending entry nor a frame number that would make frame 1 look old.
        EXPECT_EQ(errorsOf(client, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}})), "");
        EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh"));
    }
}

TEST(ClientInput, CursorSetWithSurplusArgumentsIsAccepted) {
    TuioClient client(0);
    RecordingListener listener;
    client.addTuioListener(&listener);
    // The id and five floats are what a cursor set needs. The 1.0f and the string after them are
    // surplus, and the string shows that the type of a surplus argument doesn't matter.
    std::vector<char> longSet = message(cursorProfile, [](osc::OutboundPacketStream& s) {
        s << "set" << osc::int32(5) << 0.5f << 0.25f << 0.f << 0.f << 0.f << 1.0f << "more";
    });
    EXPECT_EQ(errorsOf(client, rawBundle({longSet, TuioPacketBuilder().fseq(cursorProfile, 1).bytes()})), "");
    EXPECT_THAT(listener.lines(), ElementsAre("add cursor 5/0 0.5,0.25 state 0", "refresh"));
}

TEST(ClientInput, MessagesOfOtherAddressesOrCommandsAreIgnoredSilently) {
    // The arguments are those of a valid object set, so the address or the command alone can be
    // the reason a message is ignored.
    auto objectSetAt = [](const char* address, const char* command) {
        return message(address, [command](osc::OutboundPacketStream& s) {
            s << command << osc::int32(5) << osc::int32(7) << 0.5f << 0.5f << 0.f << 0.f << 0.f << 0.f << 0.f << 0.f;
        });
    };
    struct Case {
        const char* name;
        std::vector<char> message;
    } cases[] = {
        {"a trailing slash", objectSetAt("/tuio/2Dobj/", "set")},
        {"the address in capitals", objectSetAt("/TUIO/2DOBJ", "set")},
        {"a profile the client does not know", objectSetAt("/tuio/25Dobj", "set")},
        {"the address cut short", objectSetAt("/tuio/2Dob", "set")},
        {"the profiles' common beginning alone", objectSetAt("/tuio/2D", "set")},
        {"the command in capitals", objectSetAt(objectProfile, "SET")},
        {"a longer command", objectSetAt(objectProfile, "settle")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        EXPECT_EQ(errorsOf(client, rawBundle({c.message, objectFseq(1)})), "");
        // The "fseq" commits whatever is pending, so a lone refresh proves that the message left
        // no entry.
        EXPECT_THAT(listener.lines(), ElementsAre("refresh"));
    }
}

TEST(ClientInput, MalformedNestedBundleEndsTheWalkOfItsBundle) {
    TuioClient client(0);
    RecordingListener listener;
    client.addTuioListener(&listener);
    // The bad header is met while the outer bundle is being walked, so the walk ends there and the
    // "fseq" behind it is not reached. That is why not even a refresh is heard.
    EXPECT_EQ(errorsOf(client, rawBundle({objectSet(5), badBundle, objectFseq(1)})),
              "malformed OSC bundle: bad bundle address pattern\n");
    EXPECT_TRUE(listener.lines().empty());

    // The element before the bad one was processed: its entry is pending.
    feed(client, objectFseq(1));
    EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh"));
}

TEST(ClientInput, EnclosingBundleGoesOnAfterAMalformedElementOfANestedOne) {
    TuioClient client(0);
    RecordingListener listener;
    client.addTuioListener(&listener);
    // Here the fault is in a message inside the nested bundle. It ends the walk of that bundle, so
    // object 6 is lost, but the outer one goes on to its "fseq" and commits object 5.
    std::vector<char> nested = rawBundle({objectSet(5), badMessage, objectSet(6)});
    EXPECT_EQ(errorsOf(client, rawBundle({nested, objectFseq(1)})), "malformed OSC message: unknown type tag\n");
    EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh"));
}

// Debian's oscpack reads a blob's size past the end of a message and lets a
// blob run past it; the buffers end at an inaccessible page, so such a read
// would crash the test instead of passing unseen.
TEST(ClientInput, MessagesWithTruncatedBlobsAreDroppedBeforeOscpackReadsThem) {
    // The type tags promise a string, an int32 and a blob, but the 32 bytes end right after the
    // int32. A reader that trusts the tags would look for the blob's size past the end.
    const std::string blobFseq("/tuio/2Dcur\0,sib\0\0\0\0fseq\0\0\0\0\0\0\0\1", 32);
    // The sizes fail in different ways: 256 with no data behind it, 5 with four bytes left,
    // 0xfffffffc, which is -4 as an int32, and 16 with four bytes left. The odd addresses check
    // that the tags are still found after an empty address and after one with a stray byte in its
    // padding.
    struct Case {
        const char* name;
        std::vector<char> datagram;
    } cases[] = {
        {"a blob without room for its size", bytes(blobFseq)},
        {"a blob running past the end", bytes(blobFseq + std::string("\0\0\1\0", 4))},
        {"a blob after an empty address", bytes(std::string("\0\0\0\0,b\0\0", 8))},
        {"a blob after an address padded with garbage", bytes(std::string("/a\0X\0\0\0\0,b\0\0", 12))},
        {"a blob in the last element of a bundle",
         rawBundle({TuioPacketBuilder().alive(cursorProfile, {}).bytes(), bytes(blobFseq)})},
        {"a blob whose padding runs past the end", bytes(std::string("/a\0\0,b\0\0\0\0\0\5\1\2\3\4", 16))},
        {"a blob with a negative size", bytes(std::string("/a\0\0,b\0\0\xff\xff\xff\xfc", 12))},
        {"a blob after a well-formed string and int",
         bytes(std::string("/a\0\0,sib\0\0\0\0abc\0\0\0\0\1\0\0\0\x10\0\0\0\0", 28))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        GuardedBuffer guarded(c.datagram);
        testing::internal::CaptureStderr();
        // The packet goes straight from the guarded memory to the client, since a read past its
        // end has to hit the inaccessible page.
        client.ProcessPacket(guarded.data(), guarded.size(), IpEndpointName());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "malformed OSC message: blob arguments are not accepted\n");
        EXPECT_TRUE(listener.lines().empty());
        feed(client, cursorFrame(1, {5}, {{5, 0.5f, 0.5f}}));
        EXPECT_THAT(listener.lines(), ElementsAre("add cursor 5/0 0.5,0.5 state 0", "refresh"));
    }
}

TEST(ClientPorts, NumbersOutsideTheUdpRangeFailLikeABindFailure) {
    // Cut to sixteen bits, 65536 would become port 0 and 70000 port 4464, and the client might
    // bind to a port nobody asked for. The full number must be checked first, and it is the full
    // number that the error line names.
    for (int port : {-1, 65536, 70000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(port);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        TuioClient client(port);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "could not bind to UDP port " + std::to_string(port) + "\n");
        // After the failure both connect and disconnect may still be called, and the client stays
        // unconnected.
        client.connect(false);
        EXPECT_FALSE(client.isConnected());
        client.disconnect();
        EXPECT_FALSE(client.isConnected());
    }
}

// A well-formed blob is accepted wherever OSC allows one; TUIO messages read
// only their own arguments, so the frame around it is committed.
TEST(ClientInput, WellFormedBlobsBesideAFrameLeaveTheFrameWhole) {
    // Five bytes need three of padding in OSC, so the check of a blob's bounds has to count the
    // padded length.
    const osc::Blob blob("\1\2\3\4\5", 5);
    struct Case {
        const char* name;
        std::vector<char> element;
        std::string error;
    } cases[] = {
        {"a message of another address", message("/other", [&](osc::OutboundPacketStream& s) { s << blob << 1.5f; }),
         ""},
        {"a surplus argument of a cursor set",
         message(cursorProfile,
                 [&](osc::OutboundPacketStream& s) { s << "set" << osc::int32(6) << 0.25f << 0.25f << 0.f << 0.f << 0.f << blob; }),
         ""},
        {"an empty blob before a string", message("/other", [](osc::OutboundPacketStream& s) { s << osc::Blob("", 0) << "x"; }),
         ""},
        // An alive list takes the ids up to the blob, as up to any other argument that is not an id.
        {"the end of an alive", message(cursorProfile, [&](osc::OutboundPacketStream& s) { s << "alive" << osc::int32(5) << osc::int32(6) << blob; }),
         "error parsing TUIO message: /tuio/2Dcur - wrong argument type\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioClient client(0);
        RecordingListener listener;
        client.addTuioListener(&listener);
        // The first frame gives cursor 4 the id 0 and cursor 5 the id 1, which the ids expected
        // below build on.
        feed(client, cursorFrame(1, {4, 5}, {{4, 0.5f, 0.5f}, {5, 0.75f, 0.75f}}));
        listener.clear();
        // The element under test stands between the alive list and the set, so a client that gave
        // up the bundle there would lose both cursor 6 and the "fseq".
        std::vector<char> frame = rawBundle({TuioPacketBuilder().alive(cursorProfile, {5, 6}).bytes(), c.element,
                                             TuioPacketBuilder().set(CursorSet{6, 0.25f, 0.25f}).bytes(),
                                             TuioPacketBuilder().fseq(cursorProfile, 2).bytes()});
        GuardedBuffer guarded(frame);
        testing::internal::CaptureStderr();
        client.ProcessPacket(guarded.data(), guarded.size(), IpEndpointName());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
        // Adding comes before removing, so id 0 is still held by cursor 4 and cursor 6 gets 2.
        // Cursor 5 is alive but has no set, so it causes no callback. The alive list ended by a
        // blob still yields 5 and 6, the same ids as the one before it, which is why its error
        // changes nothing here.
        EXPECT_THAT(listener.lines(),
                    ElementsAre("add cursor 6/2 0.25,0.25 state 0", "remove cursor 4/0 0.5,0.5 state 4", "refresh"));
    }
}
