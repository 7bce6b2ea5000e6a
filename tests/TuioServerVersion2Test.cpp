// What a sender of TUIO 2.0 puts on the wire: the bytes of each message,
// frames split with the whole alv in each part, keep-alives, the full state,
// and the same events at a client as a 1.1 sender of the same scene gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/RecordingListener.h"
#include "support/TuioPacketBuilder.h"
#include "tests/support/OscBytes.h"
#include "tests/support/SenderTest.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioServer.h"

#include "osc/OscReceivedElements.h"

using namespace TUIO;
using Datagram = DatagramSink::Datagram;
using testing::ElementsAre;

namespace {

TuioTime ms(long millis) { return TuioTime(millis); }

// "frm 3, ptr 1, tok 0, sym 0, bnd 2, alv 0 1 2": each message by its name
// and its first argument (every id of alv), for tables of frames.
std::string outline(const Datagram& datagram) {
    // A message is text of address, type tags and arguments. Seven characters, "/tuio2/", are cut
    // from the address, and the tags are read only to step over them. So "/tuio2/ptr" with session
    // 1 becomes "ptr 1" and stops there, while alv runs on through its ids and is plain "alv"
    // without any.
    std::string text;
    for (const std::string& message : datagram.messages) {
        std::istringstream words(message);
        std::string address, tags, value;
        words >> address >> tags;
        text += (text.empty() ? "" : ", ") + address.substr(7);
        while (words >> value) {
            text += " " + value;
            if (address != "/tuio2/alv") break;
        }
    }
    return text;
}

std::vector<std::string> outlines(const std::vector<Datagram>& datagrams) {
    std::vector<std::string> result;
    for (const Datagram& datagram : datagrams) result.push_back(outline(datagram));
    return result;
}

// The time tag of a 2.0 frame: the frm's second argument.
uint64_t timeTagOf(const Datagram& datagram) {
    // Read from the raw bytes to get all 64 bits of the tag. It relies on frm being the first
    // element of the bundle; the increment steps over the frame number.
    osc::ReceivedPacket packet(datagram.bytes.data(), osc::osc_bundle_element_size_t(datagram.size()));
    osc::ReceivedMessage frame(*osc::ReceivedBundle(packet).ElementsBegin());
    auto arg = frame.ArgumentsBegin();
    return (++arg)->AsTimeTag();
}

// A 2.0 sender to 127.0.0.1 at port, with packets of that size.
SenderOptions version2To(int port, int size) {
    SenderOptions options;
    options.port = port;
    options.packetBytes = size;
    options.version = TuioVersion::v2;
    return options;
}

// The sink that receives the datagrams comes from SenderTest.
class Version2Sender : public SenderTest {
protected:
    // A 2.0 sender aimed at the sink, with its construction frame taken.
    TestSender makeSender(int size = 1500) {
        TestSender sender(new TuioServer(version2To(sink.port(), size)));
        // Taking the empty frame here means the next datagram a test receives is one it caused
        // itself.
        EXPECT_EQ(outline(sink.receive()), "frm -1, alv");
        return sender;
    }
};

}  // namespace

// Session ids follow the order of adding: the object is 0, the cursor 1, the blob 2. The bundle
// has an order of its own, pointers before tokens before bounds, so the ids in it do not ascend.
TEST_F(Version2Sender, EveryMessageIsLaidOutAsTheProtocolSays) {
    auto sender = makeSender();
    sender->setSourceName("wall");
    sender->setSensorSize(1920, 1080);
    sender->initFrame(ms(100));
    TuioObject* tobj = sender->addTuioObject(3, 0.5f, 0.75f, 1.5f);
    // Set between adding and committing, so the symbol and the type go out with the object's first
    // frame.
    tobj->setSymbol("fidtrk/18", "0122");
    // One integer holds both, the type in the upper 16 bits and the user in the lower: 7 and 2
    // give 458754.
    tobj->setTypeUserID((7 << 16) | 2);
    sender->addTuioCursor(0.25f, 0.5f);
    sender->addTuioBlob(0.25f, 0.5f, 1.5f, 0.125f, 0.25f, 0.0625f);
    sender->commitFrame();
    Datagram frame = sink.receive();

    // The frame's time as an OSC time tag: seconds since 1900 and their fraction.
    const uint64_t tag = timeTagOf(frame);
    const TuioTime start = TuioTime::getStartTime();
    // 2208988800 is the number of seconds from 1900 to 1970, and 0.1 is the frame's 100 ms into
    // the session. A double of this size moves in steps of about half a microsecond, so the
    // tolerance is some two steps.
    const double expected = 2208988800.0 + start.getSeconds() + start.getMicroseconds() / 1e6 + 0.1;
    EXPECT_NEAR(double(tag >> 32) + double(tag & 0xffffffffu) / 4294967296.0, expected, 1e-6);

    OscBytes frm, ptr, tok, sym, bnd, alv;
    // The tag is the one found in the frame, since it depends on when the session began; its value
    // was checked above. The sensor size is packed with the width in the upper 16 bits. A name
    // given without an instance gets ":0".
    frm.text("/tuio2/frm").text(",itis").i32(0).timeTag(tag).i32((1920 << 16) | 1080).text("wall:0@127.0.0.1");
    // Session, type and user, and cursor id, then the position. The nine floats after it are zero
    // for a plain cursor that has not moved, but are still written, so a pointer has one fixed
    // length.
    ptr.text("/tuio2/ptr").text(",iiifffffffffff").i32(1).i32(0).i32(0).f32(0.25f).f32(0.5f);
    for (int i = 0; i < 9; ++i) ptr.f32(0);
    tok.text("/tuio2/tok").text(",iiiffffffff").i32(0).i32((7 << 16) | 2).i32(3).f32(0.5f).f32(0.75f).f32(1.5f);
    for (int i = 0; i < 5; ++i) tok.f32(0);
    // Repeats the three ids of the token before the symbol's two texts. A token without a symbol
    // has no such message, as the test with session 9 shows.
    sym.text("/tuio2/sym").text(",iiiss").i32(0).i32((7 << 16) | 2).i32(3).text("fidtrk/18").text("0122");
    bnd.text("/tuio2/bnd").text(",ifffffffffff").i32(2).f32(0.25f).f32(0.5f).f32(1.5f).f32(0.125f).f32(0.25f);
    bnd.f32(0.0625f);
    for (int i = 0; i < 5; ++i) bnd.f32(0);
    // One list for all kinds, in ascending order of session id.
    alv.text("/tuio2/alv").text(",iii").i32(0).i32(1).i32(2);
    OscBytes bundle = OscBytes::bundle();
    // The comparison is byte for byte, so the order of the elements counts as much as their
    // contents.
    bundle.element(frm).element(ptr).element(tok).element(sym).element(bnd).element(alv);
    EXPECT_EQ(frame.bytes, bundle.bytes);
}

TEST_F(Version2Sender, ConstructionAndDestructionSendAnEmptyFrameAndANameHasAnInstance) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    sender->addTuioCursor(0.5f, 0.5f);
    sender->commitFrame();
    EXPECT_EQ(outline(sink.receive()), "frm 0, ptr 0, alv 0");

    // A name that brings its own instance keeps it; no ":0" is added.
    sender->setSourceName("pad:2");
    sender->initFrame(ms(200));
    sender->addTuioCursor(0.25f, 0.5f);
    sender->commitFrame();
    EXPECT_THAT(sink.receive().messages.front(), testing::EndsWith(" pad:2@127.0.0.1"));

    // Two cursors are still in the scene when the sender goes, yet the closing frame lists none,
    // which tells a client to remove both.
    sender.reset();
    std::vector<Datagram> closing = sink.takeAll();
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(outline(closing[0]), "frm -1, alv");
}

TEST_F(Version2Sender, FramesCarryTheTouchedEntitiesAKeepAliveEachSecondAndTheFullStateEverything) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioCursor* moving = sender->addTuioCursor(0.25f, 0.5f);
    sender->addTuioCursor(0.75f, 0.5f);
    sender->addTuioObject(4, 0.5f, 0.5f, 0);
    sender->commitFrame();

    // A step is what happens between initFrame and commitFrame, with the datagrams that must
    // follow. The frame number advances with every commit, sent or not: the silent step at 300
    // uses up 2, so the keep-alive is frame 3. That one comes only 800 ms after the last datagram,
    // because it is the change of the whole second that brings it. A removal has no message of its
    // own and shows as an id missing from alv.
    struct Step {
        const char* what;
        long at;
        std::function<void()> change;
        std::vector<std::string> frames;
    } steps[] = {
        {"one cursor moves", 200, [&] { sender->updateTuioCursor(moving, 0.3f, 0.5f); }, {"frm 1, ptr 0, alv 0 1 2"}},
        {"nothing changes within the second", 300, [] {}, {}},
        {"nothing changes at a new second: a keep-alive", 1000, [] {}, {"frm 3, alv 0 1 2"}},
        {"the object goes", 1100, [&] { sender->removeTuioObject(sender->getTuioObject(2)); }, {"frm 4, alv 0 1"}},
    };
    // Drops the frame that set up the scene, so the first step sees only its own.
    sink.takeAll();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        sender->initFrame(ms(step.at));
        step.change();
        sender->commitFrame();
        EXPECT_EQ(outlines(sink.takeAll()), step.frames);
    }

    // Every entity left is sent although none was touched since the last frame, under -1 instead
    // of a number.
    sender->sendFullMessages();
    EXPECT_THAT(outlines(sink.takeAll()), ElementsAre("frm -1, ptr 0, ptr 1, alv 0 1"));
}

TEST_F(Version2Sender, AFrameThatDoesNotFitIsSplitWithTheWholeAlvInEachPart) {
    auto sender = makeSender(576);
    sender->initFrame(ms(100));
    for (int i = 0; i < 12; ++i) sender->addTuioCursor(0.05f * i, 0.5f);
    sender->commitFrame();

    // 16 bytes of bundle header, 44 of frm and 80 of an alv of twelve ids
    // leave room for four pointers of 88 bytes: 492 bytes, where a fifth
    // would make 580.
    std::vector<Datagram> parts = sink.takeAll();
    // Each part names all twelve ids, so a client that gets one part does not take the cursors of
    // the others for removed.
    const std::string alive = "alv 0 1 2 3 4 5 6 7 8 9 10 11";
    EXPECT_THAT(outlines(parts), ElementsAre("frm 0, ptr 0, ptr 1, ptr 2, ptr 3, " + alive,
                                             "frm 0, ptr 4, ptr 5, ptr 6, ptr 7, " + alive,
                                             "frm 0, ptr 8, ptr 9, ptr 10, ptr 11, " + alive));
    for (const Datagram& part : parts) EXPECT_EQ(part.size(), 492u);
}

// For 120 ids alv needs 12 bytes of address, 124 of type tags and 480 of ids, with 4 for its size
// 620 in all. That is over 576 before any pointer is added, so splitting cannot help.
TEST_F(Version2Sender, AFrameWhoseAlvAloneDoesNotFitIsDroppedWithOneLine) {
    auto sender = makeSender(576);
    testing::internal::CaptureStderr();
    // The second frame brings the scene to 240 ids and is dropped too, but the output has the line
    // of the first only.
    for (int frame = 1; frame <= 2; ++frame) {
        sender->initFrame(ms(100 * frame));
        for (int i = 0; i < 120; ++i) sender->addTuioCursor(0.5f, 0.5f);
        sender->commitFrame();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dropping frames: 120 session ids do not fit into a 576-byte packet\n");
    EXPECT_TRUE(sink.takeAll().empty());
    removeEveryEntity(*sender);
    sender.reset();
    // With the scene emptied, alv fits again and the closing frame goes out.
    EXPECT_THAT(outlines(sink.takeAll()), ElementsAre("frm -1, alv"));
}

TEST_F(Version2Sender, ATokenAndBoundsOfOneSessionAreListedAliveOnce) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    // Token and blob share session 9 on purpose: each gets its own message, while alv must name
    // the id once.
    TuioObject token(ms(100), 9, 4, 0.5f, 0.5f, 0);
    TuioBlob bounds(ms(100), 9, 0, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f);
    sender->addExternalTuioObject(&token);
    sender->addExternalTuioBlob(&bounds);
    sender->commitFrame();
    EXPECT_EQ(outline(sink.receive()), "frm 0, tok 9, bnd 9, alv 9");
    // Both entities belong to the test and are destroyed before the sender, which was declared
    // first. Taking them out keeps the sender from holding pointers to them.
    sender->removeExternalTuioObject(&token);
    sender->removeExternalTuioBlob(&bounds);
}

// The same scene from a 1.1 and a 2.0 sender, each to a client of its own:
// both clients report the same adds, moves and removals of each kind of
// entity, only their frames differ (one refresh per 1.1 profile and bundle,
// one per 2.0 bundle, whose kinds the client commits in its own order).
TEST(Version2RoundTrip, ASceneArrivesAsTheSameEventsAsFromA11Sender) {
    TuioTime::initSession();
    // The clients are not connected but fed by hand from their sinks, so everything runs on the
    // test's thread and the order of events is fixed.
    struct Receiver {
        DatagramSink sink;
        TuioClient client{0};
        tuiotest::RecordingListener listener;
        std::unique_ptr<TuioServer> sender;
    } receivers[2];
    const TuioVersion versions[] = {TuioVersion::v1, TuioVersion::v2};
    for (int i = 0; i < 2; ++i) {
        receivers[i].client.addTuioListener(&receivers[i].listener);
        // The same packet limit for both versions, so each sender has to split the first scene;
        // then the version is replaced.
        SenderOptions options = version2To(receivers[i].sink.port(), 576);
        options.version = versions[i];
        receivers[i].sender = std::make_unique<TuioServer>(options);
    }
    auto deliver = [&] {
        for (Receiver& r : receivers)
            for (const Datagram& datagram : r.sink.takeAll())
                tuiotest::feed(r.client, std::vector<char>(datagram.bytes.begin(), datagram.bytes.end()));
    };
    // Each step on both senders alike.
    auto step = [&](long at, const std::function<void(TuioServer&)>& change) {
        // Both senders get the same time and change. The change looks entities up by session id,
        // since each sender has its own, and the ids agree because both add in the same order.
        for (Receiver& r : receivers) {
            r.sender->initFrame(ms(at));
            change(*r.sender);
            r.sender->commitFrame();
        }
        deliver();
    };
    // Cursors take the sessions 0 to 8, the object 9 and the blob 10; the later steps count on
    // these numbers.
    step(100, [](TuioServer& s) {
        for (int i = 0; i < 9; ++i) s.addTuioCursor(0.1f * i, 0.5f);  // more than one 576-byte bundle holds
        s.addTuioObject(5, 0.5f, 0.25f, 1);
        s.addTuioBlob(0.25f, 0.5f, 1, 0.25f, 0.125f, 0.03125f);
    });
    step(200, [](TuioServer& s) {
        s.updateTuioCursor(s.getTuioCursor(0), 0.05f, 0.5f);
        s.updateTuioObject(s.getTuioObject(9), 0.5f, 0.5f, 1.5f);
        s.updateTuioBlob(s.getTuioBlob(10), 0.5f, 0.5f, 2, 0.5f, 0.25f, 0.125f);
    });
    step(300, [](TuioServer& s) {
        s.removeTuioCursor(s.getTuioCursor(3));
        s.removeTuioObject(s.getTuioObject(9));
    });
    step(400, [](TuioServer& s) { s.addTuioCursor(0.35f, 0.75f); });
    // A full state repeats what the clients already know, so it must add no entity event to either
    // list.
    step(500, [](TuioServer& s) { s.sendFullMessages(); });
    for (Receiver& r : receivers) {
        removeEveryEntity(*r.sender);
        r.sender.reset();
    }
    // Brings the closing datagrams, which the senders put out after the last step had been
    // delivered.
    deliver();

    auto entityEvents = [](const tuiotest::RecordingListener& listener) {
        std::vector<std::string> lines;
        for (const tuiotest::TuioEvent& e : listener.events()) {
            // Refreshes are left out because the two versions split their frames differently.
            if (e.kind == "refresh") continue;
            std::ostringstream line;
            line << e.line() << " angle " << e.angle << " size " << e.width << 'x' << e.height << " area " << e.area
                 << " speed " << e.xSpeed << ',' << e.ySpeed << " accel " << e.motionAccel << " turn "
                 << e.rotationSpeed << ',' << e.rotationAccel;
            lines.push_back(line.str());
        }
        // Kind by kind, each in the order it came.
        auto kind = [](const std::string& line) { return line.substr(line.find(' ') + 1, 4); };
        // The key is the four characters after the first space. The sort has to be stable: equal
        // keys keep the order they arrived in, so a change of order within one kind still fails
        // the comparison.
        std::stable_sort(lines.begin(), lines.end(),
                         [&](const std::string& a, const std::string& b) { return kind(a) < kind(b); });
        return lines;
    };
    std::vector<std::string> fromVersion1 = entityEvents(receivers[0].listener);
    // Nine cursors, an object and a blob make 11 adds. Two entities go and one comes, which leaves
    // 10 for the end.
    EXPECT_EQ(fromVersion1.size(), 11u + 3 + 2 + 1 + 10);  // adds, moves, removals, an add, the closing removals
    EXPECT_EQ(entityEvents(receivers[1].listener), fromVersion1);
}

TEST_F(Version2Sender, WhatOnly20CarriesReachesAClient) {
    auto sender = makeSender();
    sender->setSourceName("pen-table");
    sender->setSensorSize(1280, 800);
    sender->initFrame(ms(100));
    // After the position come angle, shear, radius and pressure, four different values, so that
    // two swapped on the way would show.
    TuioCursor pen(ms(100), 1, 0, 0.25f, 0.5f, 0.5f, 0.125f, 0.0625f, 0.75f);
    pen.setTypeUserID((21 << 16) | 1);
    TuioObject tag(ms(100), 2, 18, 0.5f, 0.5f, 0);
    tag.setSymbol("qr/url", "https://example.org/");
    sender->addExternalTuioCursor(&pen);
    sender->addExternalTuioObject(&tag);
    sender->commitFrame();

    TuioClient client(0);
    tuiotest::RecordingListener listener;
    client.addTuioListener(&listener);
    Datagram frame = sink.receive();
    // Handed over directly, so the client has its entities when the call returns and needs no
    // waiting or locks.
    tuiotest::feed(client, std::vector<char>(frame.bytes.begin(), frame.bytes.end()));
    TuioCursor* cursor = client.getTuioCursor(1);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(std::vector<float>({cursor->getAngle(), cursor->getShear(), cursor->getRadius(), cursor->getPressure()}),
              std::vector<float>({0.5f, 0.125f, 0.0625f, 0.75f}));
    // The 21 and the 1 come back from the two halves of the one integer that was sent.
    EXPECT_EQ(cursor->getTypeID(), 21);
    EXPECT_EQ(cursor->getUserID(), 1);
    // The client gives name and instance without the address that follows the @ on the wire.
    EXPECT_EQ(cursor->getSourceName(), "pen-table:0");
    TuioObject* object = client.getTuioObject(2);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getSymbolID(), 18);
    EXPECT_EQ(object->getSymbolData(), "https://example.org/");
    // The refresh closes the frame, so it is the last event, and it carries the sensor size from
    // frm.
    const tuiotest::TuioEvent refresh = listener.events().back();
    EXPECT_EQ(refresh.frameWidth, 1280);
    EXPECT_EQ(refresh.frameHeight, 800);

    // As above, the sender outlives these two and must let go of them first.
    sender->removeExternalTuioCursor(&pen);
    sender->removeExternalTuioObject(&tag);
}
