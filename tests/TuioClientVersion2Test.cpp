// TUIO 2.0 frames as the client takes them: tokens, pointers and bounds as
// the objects, cursors and blobs applications know, frames from "frm" to
// "alv" accepted as 1.1 frames are, and 1.1 and 2.0 sources side by side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ClientFrames.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Fixture for the 2.0 tests. A datagram is fed to the client, whose callbacks land in the
// listener; take() and errorsOf() then read the two visible results, events and error lines.
class Version2Frames : public ClientFrames {
protected:
    // The lines logged since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> lines = listener.lines();
        listener.clear();
        return lines;
    }
    // What the client writes on standard error for one datagram.
    std::string errorsOf(const std::vector<char>& datagram) {
        // The capture must be closed by GetCapturedStderr() before another starts, since gtest
        // allows one at a time. The datagram is really fed here, so its events wait in the
        // listener for a take() afterwards.
        testing::internal::CaptureStderr();
        feed(client, datagram);
        return testing::internal::GetCapturedStderr();
    }
};

// The type sits in the upper 16 bits and the user in the lower: (3 << 16) | 2 is 196610, which
// getTypeID() and getUserID() split again into 3 and 2.
const int32_t typeUser = (3 << 16) | 2;  // type 3, user 2

// A 2.0 frame with something more than components: a message written by hand
// through the builder's stream after the components.
template <class Write>
std::vector<char> frameWith(int32_t frame, const std::vector<Component>& components, const std::vector<int32_t>& alive,
                            Write write) {
    TuioPacketBuilder builder;
    builder.beginBundle().frm(frame);
    for (const Component& values : components) builder.component(values);
    // Runs after "frm" and before "alv", so whatever it streams belongs to the open frame. It must
    // leave complete messages behind, because "alv" follows in the same stream.
    write(builder);
    return builder.alv(alive).endBundle().bytes();
}

}  // namespace

TEST_F(Version2Frames, ATokenAPointerAndBoundsOfOneSessionArriveAsAnObjectACursorAndABlob) {
    feed(client, TuioPacketBuilder()
                     .beginBundle()
                     .frm(7, "pad:0@10.0.0.5", (640 << 16) | 480, 0x1234567890abcdefULL)
                     .component(token(5, typeUser, 12, {0.25f, 0.5f, 1.5f}))
                     .component(pointer(5, typeUser, 9, {0.3f, 0.6f, 0.1f, 0.2f, 0.05f, 0.75f}))
                     .component(bounds(5, {0.2f, 0.4f, 0.5f, 0.1f, 0.2f, 0.02f}))
                     .sym(5, typeUser, 12, "fidtrk/18", "0122212221221221111")
                     .alv({5})
                     .endBundle()
                     .bytes());

    std::vector<TuioEvent> events = listener.events();
    ASSERT_EQ(events.size(), 4u);
    // The pointer's component id is not its cursor id: the client numbers cursors itself.
    EXPECT_EQ(events[0].line(), "add object 5/12 0.25,0.5 state 0");
    EXPECT_EQ(events[1].line(), "add cursor 5/0 0.3,0.6 state 0");
    EXPECT_EQ(events[2].line(), "add blob 5/0 0.2,0.4 state 0");
    EXPECT_EQ(events[3].line(), "refresh");
    // The source text is split at the @ into name and address. The first named source gets id 1,
    // as 0 goes to frames without a source name.
    for (const TuioEvent& event : events) {
        SCOPED_TRACE(event.kind);
        EXPECT_EQ(event.version, TuioVersion::v2);
        EXPECT_EQ(event.sourceId, 1);
        EXPECT_EQ(event.sourceName, "pad:0");
        EXPECT_EQ(event.sourceAddress, "10.0.0.5");
    }

    const TuioEvent& cursor = events[1];
    EXPECT_EQ(cursor.typeUserId, typeUser);
    EXPECT_EQ(std::vector<float>({cursor.angle, cursor.shear, cursor.radius, cursor.pressure}),
              std::vector<float>({0.1f, 0.2f, 0.05f, 0.75f}));
    const TuioEvent& object = events[0];
    EXPECT_EQ(object.angle, 1.5f);
    EXPECT_EQ(object.typeUserId, typeUser);
    // The "sym" message comes after the token in the bundle, yet its data is already in the add
    // event and no update follows: the object is announced after the symbol has been applied.
    EXPECT_EQ(object.symbolGroup, "fidtrk/18");
    EXPECT_EQ(object.symbolData, "0122212221221221111");
    const TuioEvent& blob = events[2];
    EXPECT_EQ(std::vector<float>({blob.angle, blob.width, blob.height, blob.area}),
              std::vector<float>({0.5f, 0.1f, 0.2f, 0.02f}));
    // Bounds carry a session id but no type and user, so the blob reports 0 even though the token
    // and pointer of session 5 carry typeUser.
    EXPECT_EQ(blob.typeUserId, 0);

    const TuioEvent& frame = events[3];
    EXPECT_EQ(frame.profile, "tuio2");
    EXPECT_EQ(frame.frameId, 7);
    EXPECT_EQ(frame.frameWidth, 640);
    EXPECT_EQ(frame.frameHeight, 480);

    TuioObject* tracked = client.getTuioObject(1, 5);
    ASSERT_NE(tracked, nullptr);
    EXPECT_EQ(tracked->getTypeID(), 3);
    EXPECT_EQ(tracked->getUserID(), 2);
    EXPECT_NE(client.getTuioBlob(1, 5), nullptr);
    EXPECT_NE(client.getTuioCursor(1, 5), nullptr);
}

// The steps share one client and run in order: each is judged against the frame id, alive ids and
// positions left by the ones before, so a step cannot be moved or dropped alone. Frame 150 after
// 203 counts as late, 53 behind; frame 1 after 204 counts as a restart, 203 behind.
TEST_F(Version2Frames, FramesAreAcceptedRemovedAndRestartedAsTheirFrameIdsAndAliveIdsSay) {
    const Component tokenAtRest = token(5, 0, 12, {0.25f, 0.5f, 1.5f});
    struct Step {
        const char* what;
        std::vector<char> datagram;
        std::vector<std::string> lines;
        std::string errors = "";
    } steps[] = {
        {"the first frame",
         version2Frame(200, {tokenAtRest, pointer(6, 0, 0, {0.5f, 0.5f, 0, 0, 0, 0}), bounds(5, {0.2f, 0.4f, 0, 0.1f, 0.1f, 0.01f})},
                       {5, 6}),
         {"add object 5/12 0.25,0.5 state 0", "add cursor 6/0 0.5,0.5 state 0", "add blob 5/0 0.2,0.4 state 0", "refresh"}},
        {"the pointer moves; the token and the bounds, not named, stay as they are",
         version2Frame(201, {pointer(6, 0, 0, {0.6f, 0.5f, 0, 0, 0, 0, 0.1f, 0, 0, 1, 0})}, {5, 6}),
         {"update cursor 6/0 0.6,0.5 state 1", "refresh"}},
        {"a component sent again unchanged changes nothing", version2Frame(202, {tokenAtRest}, {5, 6}), {"refresh"}},
        {"session 5 leaves the alive ids with its token and its bounds", version2Frame(203, {}, {6}),
         {"remove object 5/12 0.25,0.5 state 4", "remove blob 5/0 0.2,0.4 state 4", "refresh"}},
        {"a late frame is dropped whole", version2Frame(150, {pointer(6, 0, 0, {0.9f, 0.9f, 0, 0, 0, 0})}, {}), {}},
        {"a wrongly typed token is reported, an unknown 2.0 message skipped, the rest of the frame applied",
         frameWith(204, {pointer(6, 0, 0, {0.7f, 0.5f, 0, 0, 0, 0, 0.1f, 0, 0, -1, 0})}, {6, 7},
                   [](TuioPacketBuilder& frame) {
                       // The fourth argument is the string "0.5" where a float belongs, so session
                       // 7 gets no object although the alive ids name it.
                       frame.stream() << osc::BeginMessage("/tuio2/tok") << osc::int32(7) << osc::int32(0)
                                      << osc::int32(3) << "0.5" << 0.5f << 0.0f << osc::EndMessage;
                       // An unknown address is counted in unknownAddresses and leaves no line on
                       // standard error.
                       frame.stream() << osc::BeginMessage("/tuio2/ctl") << osc::int32(6) << true << osc::EndMessage;
                   }),
         {"update cursor 6/0 0.7,0.5 state 2", "refresh"},
         "error parsing TUIO message: /tuio2/tok - wrong argument type\n"},
        {"a frame id far below the latest one is a restarted sender", version2Frame(1, {}, {}),
         {"remove cursor 6/0 0.7,0.5 state 4", "refresh"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        letTimePass();
        // errorsOf() feeds the datagram, so it has to run before take() looks for the events.
        EXPECT_EQ(errorsOf(step.datagram), step.errors);
        // The state in a cursor's update line follows the acceleration sent: 1 gives state 1 and
        // -1 gives state 2. Removal gives state 4.
        EXPECT_EQ(take(), step.lines);
    }

    ClientStatistics counts = client.getStatistics();
    const ProfileStatistics* frames = counts.find(0, "tuio2");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->version, TuioVersion::v2);
    // Of the seven frames, 150 is the late one; 200 to 204 and the restarted 1 make six. The frame
    // with the bad token still counts as accepted.
    EXPECT_EQ(frames->accepted, 6u);
    EXPECT_EQ(frames->late, 1u);
    EXPECT_EQ(frames->tracked, 0u);
    EXPECT_EQ(counts.profiles.size(), 1u);
    EXPECT_EQ(counts.badArguments, 1u);
    EXPECT_EQ(counts.unknownAddresses, 1u);
}

// The first six pointer values are x, y, angle, shear, radius and pressure; five more give the
// motion: x speed, y speed, pressure speed, motion acceleration and pressure acceleration. So 6
// and 11 values are taken, while the 8, 12 and 3 of the cases are refused.
TEST_F(Version2Frames, MotionIsTakenAsSentOrDerivedWhenLeftOutAndAPartialMotionIsAWrongCount) {
    feed(client, version2Frame(1, {pointer(6, 0, 0, {0.5f, 0.5f, 0, 0, 0, 0.5f})}, {6}));
    letTimePass();
    feed(client, version2Frame(2, {pointer(6, 0, 0, {0.6f, 0.5f, 0, 0, 0, 0.5f, 0.25f, 0.125f, 0.5f, 2, 3})}, {6}));
    // The pointer is read again after later frames: the client goes on updating the same cursor
    // while session 6 stays alive.
    TuioCursor* cursor = client.getTuioCursor(6);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(std::vector<float>({cursor->getXSpeed(), cursor->getYSpeed(), cursor->getPressureSpeed(),
                                  cursor->getMotionAccel(), cursor->getPressureAccel()}),
              std::vector<float>({0.25f, 0.125f, 0.5f, 2, 3}));

    // Without motion the speeds come from the path: a move to the right, pressure rising.
    letTimePass();
    // The pointer goes from x 0.6 to 0.7 at equal y, and its pressure from 0.5 to 0.75. The speeds
    // sent with frame 2 must not linger, so the y speed drops from 0.125 to 0. The other two are
    // checked by sign, as the exact elapsed time is not fixed here.
    feed(client, version2Frame(3, {pointer(6, 0, 0, {0.7f, 0.5f, 0, 0, 0, 0.75f})}, {6}));
    EXPECT_GT(cursor->getXSpeed(), 0);
    EXPECT_EQ(cursor->getYSpeed(), 0);
    EXPECT_GT(cursor->getPressureSpeed(), 0);
    EXPECT_EQ(cursor->getPressure(), 0.75f);

    struct Case {
        const char* what;
        std::vector<float> values;
        std::string error;
    } cases[] = {
        {"part of the motion", {0.8f, 0.5f, 0, 0, 0, 0, 1, 1}, "error parsing TUIO message: /tuio2/ptr - missing argument\n"},
        {"more than the motion", {0.8f, 0.5f, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1},
         "error parsing TUIO message: /tuio2/ptr - too many arguments\n"},
        {"part of the shape", {0.8f, 0.5f, 0}, "error parsing TUIO message: /tuio2/ptr - missing argument\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener.clear();
        // Frame id 4 is sent three times and still ends in a refresh, so an id equal to the latest
        // one is not late.
        EXPECT_EQ(errorsOf(version2Frame(4, {pointer(6, 0, 0, c.values)}, {6})), c.error);
        EXPECT_THAT(take(), ElementsAre("refresh"));
        // A refused component is dropped whole: x would be 0.8 if its leading values had been
        // taken. The cursor survives since the alive ids still name session 6.
        EXPECT_EQ(cursor->getX(), 0.7f);
    }
}

TEST_F(Version2Frames, ASymbolGoesToTheObjectOfItsSessionAlsoWhenTheTokenDidNotChange) {
    feed(client, version2Frame(1, {token(5, 0, 12, {0.25f, 0.5f, 0})}, {5}));
    TuioObject* object = client.getTuioObject(5);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getSymbolGroup(), "");
    listener.clear();

    // These frames hold no components, so an update can come from the symbol alone. The alive ids
    // keep session 5 and leave out 8.
    auto symbolFrame = [](int32_t frame, int32_t sessionId, const char* data) {
        return frameWith(frame, {}, {5}, [&](TuioPacketBuilder& builder) {
            builder.sym(sessionId, 0, 12, "qr/url", data);
        });
    };
    feed(client, symbolFrame(2, 5, "https://example.org/a"));
    EXPECT_THAT(take(), ElementsAre("update object 5/12 0.25,0.5 state 3", "refresh"));
    EXPECT_EQ(object->getSymbolGroup(), "qr/url");
    EXPECT_EQ(object->getSymbolData(), "https://example.org/a");

    // Equal group and data raise no update; otherwise a sender repeating its symbol would cause an
    // event with every frame.
    feed(client, symbolFrame(3, 5, "https://example.org/a"));
    EXPECT_THAT(take(), ElementsAre("refresh"));

    // A symbol of a session without a token has no object to go to.
    feed(client, symbolFrame(4, 8, "https://example.org/b"));
    EXPECT_THAT(take(), ElementsAre("refresh"));
    EXPECT_EQ(client.getTuioObject(8), nullptr);
    EXPECT_EQ(object->getSymbolData(), "https://example.org/a");
}

TEST_F(Version2Frames, ComponentsOutsideAFrameAreReportedAndAFrameWithoutAlvIsDropped) {
    std::vector<char> lone = TuioPacketBuilder().component(token(5, 0, 12, {0.25f, 0.5f, 0})).bytes();
    EXPECT_EQ(errorsOf(lone), "error parsing TUIO message: /tuio2/tok - outside a frame: no /tuio2/frm before it\n");

    std::vector<char> unended =
        TuioPacketBuilder().beginBundle().frm(1).component(token(5, 0, 12, {0.25f, 0.5f, 0})).endBundle().bytes();
    // Nothing is reported when the datagram ends without "alv". The open frame ends with it, so
    // the "alv" sent on its own next finds no frame to close.
    EXPECT_EQ(errorsOf(unended), "");
    EXPECT_EQ(errorsOf(TuioPacketBuilder().alv({5}).bytes()),
              "error parsing TUIO message: /tuio2/alv - outside a frame: no /tuio2/frm before it\n");
    // The next frame does not bring the token of the unended one.
    feed(client, version2Frame(2, {}, {5}));
    EXPECT_THAT(take(), ElementsAre("refresh"));
    EXPECT_TRUE(client.getTuioObjects().empty());

    // A malformed "frm" is reported once; its frame's components are skipped without a line each.
    std::vector<char> badFrame = TuioPacketBuilder()
                                     .beginBundle()
                                     .frm(3)
                                     .component(token(5, 0, 12, {0.25f, 0.5f, 0}))
                                     .component(token(6, 0, 13, {0.25f, 0.5f, 0}))
                                     .alv({5, 6})
                                     .endBundle()
                                     .bytes();
    // The type tags change from int, timetag, int, string to int, float, int, string. Both texts
    // have five characters, so the bytes after them keep their places and the second argument is
    // the one with the wrong type.
    badFrame = patched(badFrame, std::string(",itis", 5), std::string(",ifis", 5));
    EXPECT_EQ(errorsOf(badFrame), "error parsing TUIO message: /tuio2/frm - wrong argument type\n");
    // There is no refresh either: the "alv" of the bad frame is passed over along with its tokens.
    EXPECT_THAT(take(), IsEmpty());
    EXPECT_TRUE(client.getTuioObjects().empty());
}

TEST_F(Version2Frames, A11AndA20SourceAreTrackedSideBySideAndCountedWithTheirVersions) {
    // Session id 5 is used by both the unnamed 1.1 source and the 2.0 "table", so it identifies an
    // object only together with its source. The unnamed source is 0; the named ones get 1 and 2 in
    // the order they first arrive.
    feed(client, objectFrame(1, {5}, {{5, 40, 0.1f, 0.1f, 0}}));
    feed(client, version2Frame(1, {token(5, 0, 12, {0.6f, 0.6f, 0})}, {5}, "table"));
    feed(client, TuioPacketBuilder()
                     .beginBundle()
                     .source(objectProfile, "table")
                     .alive(objectProfile, {9})
                     .set(ObjectSet{9, 41, 0.2f, 0.2f, 0})
                     .fseq(objectProfile, 1)
                     .endBundle()
                     .bytes());
    // The 2.0 frame's alive ids leave the 1.1 sources' objects alone, and
    // the 1.1 "table" is a source apart from the 2.0 one.
    feed(client, version2Frame(2, {token(5, 0, 12, {0.7f, 0.6f, 0})}, {5}, "table"));
    std::vector<std::string> tracked;
    for (TuioObject* tobj : client.getTuioObjects())
        tracked.push_back(std::to_string(tobj->getSourceID()) + ":" + std::to_string(tobj->getSessionID()) + "/" +
                          std::to_string(tobj->getSymbolID()) + " v" + std::to_string(int(tobj->getTuioVersion())));
    EXPECT_THAT(tracked, ElementsAre("0:5/40 v1", "1:5/12 v2", "2:9/41 v1"));

    std::vector<std::string> counted;
    for (const ProfileStatistics& entry : client.getStatistics().profiles)
        counted.push_back(std::to_string(entry.sourceId) + " " + entry.source + " " + entry.profile + " " +
                          versionName(entry.version) + " " + std::to_string(entry.accepted));
    // The two spaces after the first 0 surround the missing name of the unnamed source. The 2.0
    // "table" has two accepted frames, the others one.
    EXPECT_THAT(counted, ElementsAre("0  2Dobj 1.1 1", "1 table tuio2 2.0 2", "2 table 2Dobj 1.1 1"));
}

TEST_F(Version2Frames, AFrameOfARefusedSourceIsSkippedWithTheOneLineForTheSource) {
    for (int named = 1; named <= TuioClient::maxSources; ++named)
        feed(client, version2Frame(1, {}, {}, ("pad:" + std::to_string(named)).c_str()));
    // The refused frame holds "frm", a token and "alv", yet one line appears: the token is not
    // also reported as being outside a frame.
    std::string errors = errorsOf(version2Frame(1, {token(5, 0, 12, {0.25f, 0.5f, 0})}, {5}, "one-too-many"));
    EXPECT_EQ(errors, "ignoring TUIO source one-too-many: no more than 32 sources are kept\n");
    EXPECT_TRUE(client.getTuioObjects().empty());
}
