// What the sender puts on the wire: bundle layout, sizes, splitting,
// keep-alives, full state and the cases where it must send nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/HeldUdpPort.h"
#include "support/LoopbackSocket.h"
#include "tests/support/OscBytes.h"
#include "tests/support/SenderTest.h"
#include "tuio/TuioServer.h"

using namespace TUIO;
using Datagram = DatagramSink::Datagram;

namespace {

// The bundle of a profile without entities, in the notation of the sink: address, type tags
// without their comma, then the arguments. The alive message has no ids, and fseq -1 marks a
// bundle that belongs to no frame.
const char* const emptyCursorBundle[] = {"/tuio/2Dcur s alive", "/tuio/2Dcur si fseq -1"};
const char* const emptyObjectBundle[] = {"/tuio/2Dobj s alive", "/tuio/2Dobj si fseq -1"};

// Turns a braced list of literals into strings that compare directly with messages or outlines.
// The overload below does the same for a named array, whose length is deduced.
std::vector<std::string> lines(std::initializer_list<const char*> texts) { return {texts.begin(), texts.end()}; }

template <std::size_t n>
std::vector<std::string> lines(const char* const (&texts)[n]) {
    return {texts, texts + n};
}

// "2Dcur alive=3 set=1 fseq=7": the shape of a datagram, for tables of frames.
std::string outline(const Datagram& datagram) {
    // These defaults survive only if the message in question is absent, so a bundle without alive
    // or fseq shows up as alive=-1 or fseq=none in the failed comparison.
    std::string profile = "?";
    int ids = -1, sets = 0;
    std::string fseq = "none";
    // The source message of a named sender matches none of the three commands and so changes no
    // count.
    for (const std::string& message : datagram.messages) {
        std::istringstream words(message);
        std::string address, tags, command;
        words >> address >> tags >> command;
        // "/tuio/" is six characters long, so "/tuio/2Dcur" leaves "2Dcur".
        profile = address.substr(6);
        // The tags of an alive message are one s for the command word and one i for each id, so
        // "siii" has length 4 and stands for 3 ids.
        if (command == "alive") ids = int(tags.size()) - 1;
        if (command == "set") ++sets;
        if (command == "fseq") words >> fseq;
    }
    return profile + " alive=" + std::to_string(ids) + " set=" + std::to_string(sets) + " fseq=" + fseq;
}

std::vector<std::string> outlines(const std::vector<Datagram>& datagrams) {
    std::vector<std::string> result;
    for (const Datagram& datagram : datagrams) result.push_back(outline(datagram));
    return result;
}

std::vector<std::size_t> sizes(const std::vector<Datagram>& datagrams) {
    std::vector<std::size_t> result;
    for (const Datagram& datagram : datagrams) result.push_back(datagram.size());
    return result;
}

// The alive message for count consecutive session ids: profile "2Dcur", first 0 and count 3 give
// "/tuio/2Dcur siii alive 0 1 2".
std::string aliveOf(const char* profile, int first, int count) {
    std::string text = std::string("/tuio/") + profile + " s" + std::string(std::size_t(count), 'i') + " alive";
    for (int id = first; id < first + count; ++id) text += " " + std::to_string(id);
    return text;
}

class SenderMessages : public SenderTest {};

// Frame times are given by hand, so speeds and keep-alives do not depend on how long a test runs.
TuioTime ms(long millis) { return TuioTime(millis); }

}  // namespace

// The expected bytes are built with an explicit length because they contain zero bytes, at which a
// plain C string would end. The 76 bytes are 16 for the bundle header, 4 + 24 for alive and 4 + 28
// for fseq.
TEST_F(SenderMessages, ConstructionAndDestructionSendEmptyBundlesCursorsFirst) {
    // Bundle header with the immediate time tag, an alive message without
    // ids and an fseq of -1, each element after its size.
    const std::string emptyCursorBytes("#bundle\0" "\0\0\0\0\0\0\0\1"
                                       "\0\0\0\x18" "/tuio/2Dcur\0" ",s\0\0" "alive\0\0\0"
                                       "\0\0\0\x1c" "/tuio/2Dcur\0" ",si\0" "fseq\0\0\0\0" "\xff\xff\xff\xff",
                                       76);
    auto sender = TestSender(new TuioServer("127.0.0.1", sink.port(), 1500));
    std::vector<Datagram> opening = sink.receive(2);
    EXPECT_EQ(opening[0].bytes, emptyCursorBytes);
    EXPECT_EQ(opening[1].messages, lines(emptyObjectBundle));
    EXPECT_EQ(opening[1].size(), 76u);

    sender->initFrame(ms(100));
    sender->addTuioCursor(0.5f, 0.5f);
    sender->addTuioObject(3, 0.5f, 0.5f, 0);
    sender->commitFrame();
    // Takes the two bundles of the frame out of the sink, so that what arrives after the reset
    // comes from the destructor.
    sink.receive(2);

    // A cursor and an object are still registered here, yet the closing bundles must list no ids.
    // That is how a receiver learns that both are gone.
    sender.reset();
    std::vector<Datagram> closing = sink.takeAll();
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(closing[0].bytes, emptyCursorBytes);
    EXPECT_EQ(closing[1].messages, lines(emptyObjectBundle));
}

// With ten ids a bundle takes 128 bytes before its first set message: 16 for the header, 80 for
// alive and 32 for fseq, size fields included. A cursor's set message adds 56, so eight of them
// reach 128 + 448 = 576 and the other two give 128 + 112 = 240. Both parts repeat the whole alive
// list and the same fseq.
TEST_F(SenderMessages, TenTouchedCursorsSplitInto576And240Bytes) {
    auto sender = makeSender(576);
    sender->initFrame(ms(100));
    for (int i = 0; i < 10; ++i) sender->addTuioCursor(0.25f, 0.5f);
    sender->commitFrame();

    std::vector<Datagram> frame = sink.takeAll();
    ASSERT_EQ(sizes(frame), (std::vector<std::size_t>{576, 240}));
    std::vector<std::string> first{aliveOf("2Dcur", 0, 10)};
    for (int sid = 0; sid < 8; ++sid) first.push_back("/tuio/2Dcur sifffff set " + std::to_string(sid) + " 0.25 0.5 0 0 0");
    first.push_back("/tuio/2Dcur si fseq 0");
    EXPECT_EQ(frame[0].messages, first);
    EXPECT_EQ(frame[1].messages, lines({"/tuio/2Dcur siiiiiiiiii alive 0 1 2 3 4 5 6 7 8 9",
                                        "/tuio/2Dcur sifffff set 8 0.25 0.5 0 0 0",
                                        "/tuio/2Dcur sifffff set 9 0.25 0.5 0 0 0", "/tuio/2Dcur si fseq 0"}));
}

// The room test runs before every entity of the list, also before one that
// gets no set message: a bundle is flushed when the next entity could not
// have added one, although it adds none.
TEST_F(SenderMessages, TheRoomTestRunsBeforeEveryEntityAlsoOneThatDidNotMove) {
    // If the first eight moved, the bundle stands at 576 bytes before the ninth cursor, so it is
    // flushed and a second one of 128 bytes without set messages ends the frame. If the last eight
    // moved, it stands at 520 bytes before the tenth cursor; 56 more fit exactly, and one datagram
    // is enough.
    struct Case {
        const char* name;
        int firstMoved;
        std::vector<std::string> datagrams;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"the first eight of ten moved", 0, {"2Dcur alive=10 set=8 fseq=1", "2Dcur alive=10 set=0 fseq=1"}, {576, 128}},
        {"the last eight of ten moved", 2, {"2Dcur alive=10 set=8 fseq=1"}, {576}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sender = makeSender(576);
        std::vector<TuioCursor*> cursors;
        sender->initFrame(ms(100));
        for (int i = 0; i < 10; ++i) cursors.push_back(sender->addTuioCursor(0.25f, 0.5f));
        sender->commitFrame();
        sink.takeAll();

        sender->initFrame(ms(200));
        for (int i = c.firstMoved; i < c.firstMoved + 8; ++i)
            sender->updateTuioCursor(cursors[std::size_t(i)], 0.5f, 0.5f);
        sender->commitFrame();
        std::vector<Datagram> frame = sink.takeAll();
        EXPECT_EQ(outlines(frame), c.datagrams);
        EXPECT_EQ(sizes(frame), c.sizes);
        // The destructor sends empty bundles, which the next case would otherwise find among its
        // own datagrams.
        sender.reset();
        sink.takeAll();
    }
}

// An object's set message takes 76 bytes with its size field. Five of them on top of the 128 bytes
// for header, ten-id alive and fseq make 508, and a sixth would need 584.
TEST_F(SenderMessages, TenTouchedObjectsSplitIntoTwoOf508Bytes) {
    auto sender = makeSender(576);
    sender->initFrame(ms(100));
    for (int i = 0; i < 10; ++i) sender->addTuioObject(40 + i, 0.5f, 0.25f, 1.5f);
    sender->commitFrame();

    std::vector<Datagram> frame = sink.takeAll();
    ASSERT_EQ(sizes(frame), (std::vector<std::size_t>{508, 508}));
    for (int part = 0; part < 2; ++part) {
        ASSERT_EQ(frame[part].messages.size(), 7u);
        EXPECT_EQ(frame[part].messages[0], aliveOf("2Dobj", 0, 10));
        for (int i = 0; i < 5; ++i) {
            // The second part carries on where the first ended, at session id 5. Symbol ids were
            // handed out from 40 upwards in the same order, so they run 40 ahead.
            int sid = part * 5 + i;
            EXPECT_EQ(frame[part].messages[1 + i], "/tuio/2Dobj siiffffffff set " + std::to_string(sid) + " " +
                                                       std::to_string(40 + sid) + " 0.5 0.25 1.5 0 0 0 0 0");
        }
        EXPECT_EQ(frame[part].messages[6], "/tuio/2Dobj si fseq 0");
    }
}

TEST_F(SenderMessages, BufferSizesAreClampedAndEveryDatagramIsAsFullAsTheRoomAllows) {
    // With 30 ids the fixed part is 228 bytes, so 22 set messages reach 1460 and the other 8 give
    // 676. With 1500 ids it is 7576 bytes: 1034 set messages end at 65480, one more would pass
    // 65507, and the other 466 give 33672.
    struct Case {
        const char* name;
        std::function<TestSender(int port)> make;
        int cursors;
        std::vector<std::size_t> datagrams;
    } cases[] = {
        {"100 becomes 576", [](int port) { return TestSender(new TuioServer("127.0.0.1", port, 100)); }, 10,
         {576, 240}},
        {"host and port give 1500", [](int port) { return TestSender(new TuioServer("127.0.0.1", port)); }, 30,
         {1460, 676}},
        // Capped at the largest UDP payload, so that the first part is not lost.
        {"100000 becomes 65507",
         [](int port) { return TestSender(new TuioServer("127.0.0.1", port, 100000)); }, 1500, {65480, 33672}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sender = c.make(sink.port());
        // A sender constructed directly still has its two opening bundles in the sink, unlike one
        // from makeSender.
        sink.receive(2);
        sender->initFrame(ms(100));
        for (int i = 0; i < c.cursors; ++i) sender->addTuioCursor(0.5f, 0.5f);
        sender->commitFrame();
        std::vector<Datagram> frame = sink.takeAll();
        EXPECT_EQ(sizes(frame), c.datagrams);
        for (const Datagram& part : frame) {
            // Each part repeats the full alive list and the fseq, so a receiver that gets just one
            // part still knows which cursors are alive.
            EXPECT_THAT(outline(part), testing::StartsWith("2Dcur alive=" + std::to_string(c.cursors) + " "));
            EXPECT_THAT(outline(part), testing::EndsWith(" fseq=0"));
        }
        sender.reset();
        sink.takeAll();
    }
}

TEST_F(SenderMessages, OnlyTouchedEntitiesGetSetMessages) {
    auto sender = makeSender(1500);
    std::vector<TuioCursor*> cursors;
    sender->initFrame(ms(100));
    for (int i = 0; i < 30; ++i) cursors.push_back(sender->addTuioCursor(0.5f, 0.5f));
    sender->commitFrame();
    // The first frame touches all 30 cursors; it is drained so that the next one shows what a
    // single move causes.
    sink.takeAll();

    sender->initFrame(ms(200));
    sender->updateTuioCursor(cursors.back(), 0.75f, 0.5f);
    sender->commitFrame();
    std::vector<Datagram> frame = sink.takeAll();
    ASSERT_EQ(frame.size(), 1u);
    ASSERT_EQ(frame[0].messages.size(), 3u);
    EXPECT_EQ(frame[0].messages[0], aliveOf("2Dcur", 0, 30));
    // Moved by 0.25 in 0.1 s from rest.
    EXPECT_EQ(frame[0].messages[1], "/tuio/2Dcur sifffff set 29 0.75 0.5 2.5 0 25");
    EXPECT_EQ(frame[0].messages[2], "/tuio/2Dcur si fseq 1");
}

TEST_F(SenderMessages, SetMessagesCarryTheEntityValuesInProfileOrder) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    // The motion values are handed in, not derived, and no two fields of an entity share a value,
    // so a swapped pair would show. They are exact in binary floating point and therefore print
    // without rounding.
    TuioObject object(ms(100), 7, 42, 0.25f, 0.5f, 1.5f);
    object.update(ms(100), 0.25f, 0.5f, 1.5f, 2, -3, 0.125f, 4, -0.5f);
    TuioCursor cursor(ms(100), 13, 5, 0.75f, 0.5f);
    cursor.update(ms(100), 0.75f, 0.5f, 1, 0, 2);
    sender->addExternalTuioObject(&object);
    sender->addExternalTuioCursor(&cursor);
    sender->commitFrame();

    std::vector<Datagram> frame = sink.takeAll();
    ASSERT_EQ(frame.size(), 2u);
    // Session id before symbol id; no cursor id on the wire.
    EXPECT_EQ(frame[0].messages,
              lines({"/tuio/2Dcur si alive 13", "/tuio/2Dcur sifffff set 13 0.75 0.5 1 0 2", "/tuio/2Dcur si fseq 0"}));
    EXPECT_EQ(frame[1].messages, lines({"/tuio/2Dobj si alive 7", "/tuio/2Dobj siiffffffff set 7 42 0.25 0.5 1.5 2 -3 0.125 4 -0.5",
                                        "/tuio/2Dobj si fseq 0"}));
    // These entities are locals declared after the sender, so they die before it does. They are
    // taken out of its registry while they still exist.
    sender->removeExternalTuioObject(&object);
    sender->removeExternalTuioCursor(&cursor);
}

TEST_F(SenderMessages, ABlobBundleIsLaidOutAsTheProfileSays) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioBlob blob(ms(100), 9, 0, 0.25f, 0.5f, 1.5f, 0.125f, 0.25f, 0.0625f);
    blob.update(ms(100), 0.25f, 0.5f, 1.5f, 0.125f, 0.25f, 0.0625f, 2, -3, 0.125f, 4, -0.5f);
    sender->addExternalTuioBlob(&blob);
    sender->commitFrame();

    OscBytes alive, set, fseq;
    alive.text("/tuio/2Dblb").text(",si").text("alive").i32(9);
    // Session id, x, y, angle, width, height, area, velocity, rotation
    // speed, motion and rotation acceleration.
    set.text("/tuio/2Dblb").text(",sifffffffffff").text("set").i32(9);
    for (float value : {0.25f, 0.5f, 1.5f, 0.125f, 0.25f, 0.0625f, 2.0f, -3.0f, 0.125f, 4.0f, -0.5f}) set.f32(value);
    fseq.text("/tuio/2Dblb").text(",si").text("fseq").i32(0);
    // The bundle is also assembled byte by byte, which checks tags and padding that the text form
    // does not show. Its size is 16 for the header, 4 + 28 for alive, 4 + 80 for set and 4 + 28
    // for fseq, 164 in all.
    OscBytes expected = OscBytes::bundle();
    expected.element(alive).element(set).element(fseq);

    std::vector<Datagram> frame = sink.takeAll();
    ASSERT_EQ(frame.size(), 1u) << "only the blob profile changed";
    EXPECT_EQ(frame[0].bytes, expected.bytes);
    EXPECT_EQ(frame[0].size(), 164u);
    EXPECT_EQ(frame[0].messages,
              lines({"/tuio/2Dblb si alive 9", "/tuio/2Dblb sifffffffffff set 9 0.25 0.5 1.5 0.125 0.25 0.0625 2 -3 0.125 4 -0.5",
                     "/tuio/2Dblb si fseq 0"}));
    sender->removeExternalTuioBlob(&blob);
}

TEST_F(SenderMessages, BlobBundlesFollowTheOthersOnceTheFirstBlobIsRegistered) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    sender->addTuioCursor(0.5f, 0.5f);
    sender->addTuioObject(1, 0.5f, 0.5f, 0);
    sender->commitFrame();
    EXPECT_EQ(outlines(sink.takeAll()), lines({"2Dcur alive=1 set=1 fseq=0", "2Dobj alive=1 set=1 fseq=0"}));
    sender->initFrame(ms(1000));
    sender->commitFrame();
    EXPECT_EQ(outlines(sink.takeAll()), lines({"2Dcur alive=1 set=0 fseq=1", "2Dobj alive=1 set=0 fseq=1"}))
        << "no blob profile before the first blob";

    // Set by the first step and used by the fourth through a reference, so the steps have to run
    // in this order.
    TuioBlob* blob = nullptr;
    // The fseq counts frames, not datagrams. The frame at 2100 ms uses up number 4 although its
    // bundles carry -1, so the removal at 2200 ms shows 5.
    struct Step {
        const char* name;
        long millis;
        std::function<void()> act;
        std::vector<std::string> expected;
    } steps[] = {
        {"the first blob", 1100, [&] { blob = sender->addTuioBlob(0.5f, 0.5f, 0, 0.25f, 0.125f, 0.03f); },
         {"2Dblb alive=1 set=1 fseq=2"}},
        {"keep-alives of all three", 2000, [] {},
         {"2Dcur alive=1 set=0 fseq=3", "2Dobj alive=1 set=0 fseq=3", "2Dblb alive=1 set=0 fseq=3"}},
        {"full state, blobs last", 2100, [&] { sender->sendFullMessages(); },
         {"2Dcur alive=1 set=1 fseq=-1", "2Dobj alive=1 set=1 fseq=-1", "2Dblb alive=1 set=1 fseq=-1"}},
        {"the last blob goes", 2200, [&] { sender->removeTuioBlob(blob); }, {"2Dblb alive=0 set=0 fseq=5"}},
        {"and the empty blob profile is still announced", 3000, [] {},
         {"2Dcur alive=1 set=0 fseq=6", "2Dobj alive=1 set=0 fseq=6", "2Dblb alive=0 set=0 fseq=6"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        sender->initFrame(ms(step.millis));
        step.act();
        sender->commitFrame();
        EXPECT_EQ(outlines(sink.takeAll()), step.expected);
    }

    sender.reset();
    EXPECT_EQ(outlines(sink.takeAll()),
              lines({"2Dcur alive=0 set=0 fseq=-1", "2Dobj alive=0 set=0 fseq=-1", "2Dblb alive=0 set=0 fseq=-1"}));
}

// A blob's set message takes 84 bytes with its size field. Five on top of the 128 bytes for
// header, ten-id alive and fseq make 548, and a sixth would need 632.
TEST_F(SenderMessages, TenTouchedBlobsSplitIntoTwoOf548Bytes) {
    auto sender = makeSender(576);
    sender->initFrame(ms(100));
    for (int i = 0; i < 10; ++i) sender->addTuioBlob(0.5f, 0.25f, 1.5f, 0.25f, 0.125f, 0.03125f);
    sender->commitFrame();

    std::vector<Datagram> frame = sink.takeAll();
    EXPECT_EQ(sizes(frame), (std::vector<std::size_t>{548, 548}));
    EXPECT_EQ(outlines(frame), lines({"2Dblb alive=10 set=5 fseq=0", "2Dblb alive=10 set=5 fseq=0"}));
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[1].messages[1], "/tuio/2Dblb sifffffffffff set 5 0.5 0.25 1.5 0.25 0.125 0.03125 0 0 0 0 0");
}

TEST_F(SenderMessages, TooManyBlobsForThePacketAreDroppedWithOneLine) {
    // 83 is the highest count that fits: 16 bytes of header, 444 of alive, 32 of fseq and 84 for
    // one set message make exactly 576. The 84th id adds 4 bytes, and 580 is too much.
    for (int blobs : {83, 84}) {
        SCOPED_TRACE(blobs);
        auto sender = makeSender(576);
        sender->initFrame(ms(100));
        sender->addTuioCursor(0.5f, 0.5f);
        for (int i = 0; i < blobs; ++i) sender->addTuioBlob(0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f);
        testing::internal::CaptureStderr();
        sender->commitFrame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  blobs == 83 ? "" : "dropping blob bundles: 84 blobs do not fit into a 576-byte packet\n");
        std::vector<Datagram> frame = sink.takeAll();
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(outline(frame[0]), "2Dcur alive=1 set=1 fseq=0");
        // With room for one set message per datagram, 83 blobs need 83 datagrams after the one for
        // the cursor. At 84 the blob profile is left out as a whole and the cursor bundle still
        // goes out.
        EXPECT_EQ(frame.size(), blobs == 83 ? 1u + 83u : 1u);
        sender.reset();
        sink.takeAll();
    }
}

TEST_F(SenderMessages, ANamedSenderStartsEachBundleWithItsSourceAndAnUnnamedOneDoesNot) {
    auto sender = makeSender();
    // Recorded before a name is set, as the reference that clearing the name must restore byte for
    // byte.
    const std::string unnamedBytes = [&] {
        sender->sendFullMessages();
        return sink.receive(2)[0].bytes;
    }();

    sender->setSourceName("table-left");
    sender->sendFullMessages();
    std::vector<Datagram> named = sink.receive(2);
    OscBytes source, alive, fseq;
    source.text("/tuio/2Dcur").text(",ss").text("source").text("table-left@127.0.0.1");
    alive.text("/tuio/2Dcur").text(",s").text("alive");
    fseq.text("/tuio/2Dcur").text(",si").text("fseq").i32(-1);
    OscBytes expected = OscBytes::bundle();
    expected.element(source).element(alive).element(fseq);
    EXPECT_EQ(named[0].bytes, expected.bytes);
    // The name with the host has 20 characters and is padded to 24. With address, tags, command
    // and size field the source message takes 52 bytes, which lifts the empty bundle from 76 to
    // 128.
    EXPECT_EQ(named[0].size(), 128u);
    EXPECT_EQ(named[1].messages, lines({"/tuio/2Dobj ss source table-left@127.0.0.1", "/tuio/2Dobj s alive",
                                        "/tuio/2Dobj si fseq -1"}));

    // An empty string and a null pointer both clear the name. It is set again at the start of each
    // round, so that there is one to clear.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        sender->setSourceName("table-left");
        sender->setSourceName(none);
        sender->sendFullMessages();
        std::vector<Datagram> unnamed = sink.receive(2);
        EXPECT_EQ(unnamed[0].bytes, unnamedBytes);
        EXPECT_EQ(unnamed[0].size(), 76u);
    }
}

TEST_F(SenderMessages, EveryBundleOfANamedSenderStartsWithItsSourceWithinThePacket) {
    auto sender = makeSender(576);
    // The 52 bytes of the source message raise the fixed part for ten cursors from 128 to 180.
    // Seven set messages then make 572 and eight would need 628, so the cursors split into 7 and 3
    // where an unnamed sender gives 8 and 2.
    sender->setSourceName("table-left");
    sender->initFrame(ms(100));
    for (int i = 0; i < 10; ++i) sender->addTuioCursor(0.5f, 0.5f);
    sender->addTuioObject(1, 0.5f, 0.5f, 0);
    sender->addTuioBlob(0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f);
    sender->commitFrame();
    sender->initFrame(ms(1000));
    sender->commitFrame();
    sender->sendFullMessages();
    sender.reset();

    std::vector<Datagram> sent = sink.takeAll();
    EXPECT_EQ(outlines(sent), lines({// a frame, the cursors split in two
                                     "2Dcur alive=10 set=7 fseq=0", "2Dcur alive=10 set=3 fseq=0",
                                     "2Dobj alive=1 set=1 fseq=0", "2Dblb alive=1 set=1 fseq=0",
                                     // keep-alives
                                     "2Dcur alive=10 set=0 fseq=1", "2Dobj alive=1 set=0 fseq=1",
                                     "2Dblb alive=1 set=0 fseq=1",
                                     // full state
                                     "2Dcur alive=10 set=7 fseq=-1", "2Dcur alive=10 set=3 fseq=-1",
                                     "2Dobj alive=1 set=1 fseq=-1", "2Dblb alive=1 set=1 fseq=-1",
                                     // empty bundles at destruction
                                     "2Dcur alive=0 set=0 fseq=-1", "2Dobj alive=0 set=0 fseq=-1",
                                     "2Dblb alive=0 set=0 fseq=-1"}));
    EXPECT_EQ(sent.front().size(), 572u);
    for (const Datagram& datagram : sent) {
        ASSERT_GE(datagram.messages.size(), 3u);
        // The last message is fseq, and its first 11 characters are its address, such as
        // "/tuio/2Dcur". Taking the profile from there shows that the source and alive messages
        // carry the address of their own bundle.
        const std::string profile = datagram.messages.back().substr(0, 11);
        EXPECT_EQ(datagram.messages[0], profile + " ss source table-left@127.0.0.1");
        EXPECT_THAT(datagram.messages[1], testing::StartsWith(profile + " s"));
        EXPECT_THAT(datagram.messages[1], testing::HasSubstr(" alive"));
        EXPECT_LE(datagram.size(), 576u);
    }
}

TEST_F(SenderMessages, TheRoomTestCountsTheSourceMessage) {
    // With 78 ids the fixed part is 468 bytes, and 52 for the source plus 56 for one set message
    // fill 576 exactly. The 79th id costs 4 more, so the named sender has no room left, while the
    // unnamed one needs just 528.
    struct Case {
        const char* name;
        int cursors;
        std::string report;
    } cases[] = {
        {"table-left", 78, ""},
        {"table-left", 79, "dropping cursor bundles: 79 cursors do not fit into a 576-byte packet\n"},
        {nullptr, 79, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? c.name : "unnamed") << ", " << c.cursors << " cursors");
        auto sender = makeSender(576);
        sender->setSourceName(c.name);
        sender->initFrame(ms(100));
        for (int i = 0; i < c.cursors; ++i) sender->addTuioCursor(0.5f, 0.5f);
        testing::internal::CaptureStderr();
        sender->commitFrame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
        std::vector<Datagram> sent = sink.takeAll();
        EXPECT_EQ(sent.size(), c.report.empty() ? std::size_t(c.cursors) : 0u) << "one set message per datagram";
        for (const Datagram& datagram : sent) EXPECT_LE(datagram.size(), 576u);
        sender.reset();
        sink.takeAll();
    }
}

TEST_F(SenderMessages, UnchangedProfilesAreReannouncedOncePerWholeSecondOfFrameTime) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioCursor* cursor = sender->addTuioCursor(0.5f, 0.5f);
    sender->addTuioObject(1, 0.5f, 0.5f, 0);
    sender->commitFrame();
    EXPECT_EQ(outlines(sink.takeAll()), lines({"2Dcur alive=1 set=1 fseq=0", "2Dobj alive=1 set=1 fseq=0"}));

    // No frame time here is negative, so -1 is free to mean a commit without initFrame. Such a
    // commit keeps the frame time and the frame id of the one before.
    const long again = -1;  // commit the same frame once more
    // Silent frames take a number too: 500 ms is frame 1, so the keep-alive at 1000 ms carries 2.
    // At 2000 ms the cursors are sent because one moved, and the unchanged objects get their
    // keep-alive in the same frame.
    struct Step {
        long millis;
        bool moveCursor;
        std::vector<std::string> expected;
    } steps[] = {
        {500, false, {}},
        {1000, false, {"2Dcur alive=1 set=0 fseq=2", "2Dobj alive=1 set=0 fseq=2"}},
        {1999, false, {}},
        // A frame with changes leaves the keep-alive seconds where they were...
        {2000, true, {"2Dcur alive=1 set=1 fseq=4", "2Dobj alive=1 set=0 fseq=4"}},
        // ...so committing it again re-announces the cursors,
        {again, false, {"2Dcur alive=1 set=0 fseq=4"}},
        {again, false, {}},
        {2500, false, {}},
        // and seconds that passed without a frame give one keep-alive, not several.
        {5000, false, {"2Dcur alive=1 set=0 fseq=6", "2Dobj alive=1 set=0 fseq=6"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.millis);
        if (step.millis != again) sender->initFrame(ms(step.millis));
        if (step.moveCursor) sender->updateTuioCursor(cursor, 0.6f, 0.5f);
        sender->commitFrame();
        EXPECT_EQ(outlines(sink.takeAll(std::chrono::milliseconds(50))), step.expected);
    }
}

TEST_F(SenderMessages, FullUpdateSendsEveryEntityOfAChangedProfileOnly) {
    for (bool fullUpdate : {false, true}) {
        SCOPED_TRACE(fullUpdate);
        auto sender = makeSender();
        sender->setFullUpdate(fullUpdate);
        sender->initFrame(ms(100));
        TuioCursor* middle = nullptr;
        for (int i = 0; i < 3; ++i) {
            TuioCursor* cursor = sender->addTuioCursor(0.1f * i, 0.5f);
            if (i == 1) middle = cursor;
        }
        sender->addTuioObject(1, 0.5f, 0.5f, 0);
        sender->commitFrame();
        sink.takeAll();

        sender->initFrame(ms(200));
        // One cursor of three moves. Full update brings the other two along because their profile
        // changed, but the object profile stays silent in both modes.
        sender->updateTuioCursor(middle, 0.3f, 0.5f);
        sender->commitFrame();
        EXPECT_EQ(outlines(sink.takeAll()), lines({fullUpdate ? "2Dcur alive=3 set=3 fseq=1" : "2Dcur alive=3 set=1 fseq=1"}));
        sender.reset();
        sink.takeAll();
    }
}

TEST_F(SenderMessages, RemovingTheLastCursorSendsAnEmptyAliveWithTheFrameID) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioCursor* cursor = sender->addTuioCursor(0.5f, 0.5f);
    sender->commitFrame();
    sink.takeAll();

    sender->initFrame(ms(200));
    // The removal belongs to a frame, so the bundle carries the frame's number 1 and not the -1 of
    // the empty bundles sent at construction.
    sender->removeTuioCursor(cursor);
    sender->commitFrame();
    std::vector<Datagram> frame = sink.takeAll();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].messages, lines({"/tuio/2Dcur s alive", "/tuio/2Dcur si fseq 1"}));
}

TEST_F(SenderMessages, FullMessagesSendEveryEntityWithFseqMinusOneCursorsFirst) {
    auto sender = makeSender(576);
    sender->initFrame(ms(100));
    for (int i = 0; i < 10; ++i) sender->addTuioCursor(0.5f, 0.5f);
    for (int i = 0; i < 10; ++i) sender->addTuioObject(i, 0.5f, 0.5f, 0);
    sender->commitFrame();
    sink.takeAll();

    // A later frame touches nothing: the full state still covers everything.
    sender->initFrame(ms(200));
    // This goes out at once, without a commit. The sizes equal those of a frame in which
    // everything was touched, because the fseq takes four bytes whatever its value.
    sender->sendFullMessages();
    std::vector<Datagram> full = sink.takeAll();
    EXPECT_EQ(sizes(full), (std::vector<std::size_t>{576, 240, 508, 508}));
    EXPECT_EQ(outlines(full), lines({"2Dcur alive=10 set=8 fseq=-1", "2Dcur alive=10 set=2 fseq=-1",
                                     "2Dobj alive=10 set=5 fseq=-1", "2Dobj alive=10 set=5 fseq=-1"}));
}

TEST_F(SenderMessages, FullMessagesOfAnEmptyRegistryAreTheEmptyBundles) {
    auto sender = makeSender();
    // Without entities both bundles are still sent, so a receiver that missed a removal can drop
    // what it still holds.
    sender->sendFullMessages();
    std::vector<Datagram> full = sink.takeAll();
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].messages, lines(emptyCursorBundle));
    EXPECT_EQ(full[1].messages, lines(emptyObjectBundle));
    EXPECT_EQ(sizes(full), (std::vector<std::size_t>{76, 76}));
}

TEST_F(SenderMessages, AProfileThatCannotFitIsDroppedWholeAndTheOtherStillSent) {
    // For 89 cursors header, alive and fseq take 520 bytes, and one set message of 56 fills the
    // packet. The 90th id costs 8 bytes, not 4, because its tag letter also starts a new four-byte
    // group, which makes 584. Objects behave alike: 500 + 76 = 576 for 85, and 584 for 86.
    struct Case {
        int cursors, objects;
        std::size_t cursorDatagrams, objectDatagrams;
        std::string report;
    } cases[] = {
        // Alive list, one set message and fseq fill 576 bytes exactly: one
        // set message per datagram.
        {89, 1, 89, 1, ""},
        {90, 1, 0, 1, "dropping cursor bundles: 90 cursors do not fit into a 576-byte packet\n"},
        // Here the alive list alone would overflow the packet.
        {300, 1, 0, 1, "dropping cursor bundles: 300 cursors do not fit into a 576-byte packet\n"},
        {1, 85, 1, 85, ""},
        {1, 86, 1, 0, "dropping object bundles: 86 objects do not fit into a 576-byte packet\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursors << " cursors, " << c.objects << " objects");
        auto sender = makeSender(576);
        sender->initFrame(ms(100));
        for (int i = 0; i < c.cursors; ++i) sender->addTuioCursor(0.5f, 0.5f);
        for (int i = 0; i < c.objects; ++i) sender->addTuioObject(i, 0.5f, 0.5f, 0);
        testing::internal::CaptureStderr();
        sender->commitFrame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);

        std::size_t cursorDatagrams = 0, objectDatagrams = 0;
        for (const Datagram& part : sink.takeAll()) {
            bool cursors = outline(part).rfind("2Dcur", 0) == 0;
            ++(cursors ? cursorDatagrams : objectDatagrams);
            // A profile with a single entity gives a small datagram, so the exact fill is checked
            // only for the crowded profile.
            if ((cursors ? c.cursors : c.objects) > 1) {
                EXPECT_EQ(part.size(), 576u);
                EXPECT_THAT(outline(part), testing::EndsWith(" set=1 fseq=0"));
            }
        }
        EXPECT_EQ(cursorDatagrams, c.cursorDatagrams);
        EXPECT_EQ(objectDatagrams, c.objectDatagrams);
        sender.reset();
        sink.takeAll();
    }
}

TEST_F(SenderMessages, BundlesWithoutSetMessagesNeedNoRoomForOne) {
    // 280 alive ids fill a 1500-byte packet so far that a set message would
    // not fit beside them, but the alive list and fseq alone do.
    auto sender = makeSender(1500);
    std::vector<TuioCursor*> cursors;
    sender->initFrame(ms(100));
    for (int i = 0; i < 280; ++i) cursors.push_back(sender->addTuioCursor(0.5f, 0.5f));
    testing::internal::CaptureStderr();
    sender->commitFrame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dropping cursor bundles: 280 cursors do not fit into a 1500-byte packet\n");
    sink.takeAll();

    // The 280 ids make 1476 bytes without a set message and would make 1532 with one. The first
    // frame touches all cursors and is dropped, but later bundles that only list ids get through.
    // Removing a cursor saves the 4 bytes of its id, while padding takes the place of its tag
    // letter, hence 1472.
    struct Step {
        const char* name;
        long millis;
        std::function<void()> change;
        std::vector<std::string> expected;
        std::vector<std::size_t> sizes;
    } steps[] = {
        {"keep-alive", 1000, [] {}, {"2Dcur alive=280 set=0 fseq=1", "2Dobj alive=0 set=0 fseq=1"}, {1476, 76}},
        {"a frame that only removes", 1100, [&] { sender->removeTuioCursor(cursors.back()); },
         {"2Dcur alive=279 set=0 fseq=2"}, {1472}},
        {"a frame that changes only untouched entities", 1200,
         [&] { sender->updateExternalTuioCursor(cursors.front()); }, {"2Dcur alive=279 set=0 fseq=3"}, {1472}},
    };
    // In the last step updateExternalTuioCursor marks the cursor profile as changed, but the
    // cursor itself was not updated in that frame. The bundle is therefore sent without a set
    // message.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        sender->initFrame(ms(step.millis));
        step.change();
        sender->commitFrame();
        std::vector<Datagram> sent = sink.takeAll();
        EXPECT_EQ(outlines(sent), step.expected);
        EXPECT_EQ(sizes(sent), step.sizes);
    }
    // The last pointer was already given to removeTuioCursor in the second step and must not be
    // passed to it again.
    cursors.pop_back();
    for (TuioCursor* cursor : cursors) sender->removeTuioCursor(cursor);
}

TEST_F(SenderMessages, AnOverflowIsReportedOncePerEpisode) {
    auto sender = makeSender(576);
    std::vector<TuioCursor*> cursors;
    sender->initFrame(ms(100));
    for (int i = 0; i < 90; ++i) cursors.push_back(sender->addTuioCursor(0.5f, 0.5f));

    // The capture spans three attempts to send the cursors: the first commit, the commit after a
    // move and the full state. All three are dropped, and only the first is reported.
    testing::internal::CaptureStderr();
    sender->commitFrame();
    sender->initFrame(ms(200));
    sender->updateTuioCursor(cursors[0], 0.6f, 0.5f);
    sender->commitFrame();
    sender->sendFullMessages();
    std::string firstEpisode = testing::internal::GetCapturedStderr();
    EXPECT_EQ(firstEpisode, "dropping cursor bundles: 90 cursors do not fit into a 576-byte packet\n");
    // Just the full state leaves something in the sink, namely the object bundle, which the cursor
    // overflow does not hold back.
    EXPECT_EQ(outlines(sink.takeAll()), lines({"2Dobj alive=0 set=0 fseq=-1"}));

    // One fewer fits again and is sent; growing past the limit is a new episode.
    sender->initFrame(ms(300));
    sender->removeTuioCursor(cursors.back());
    // This capture covers the fitting frame and the overflowing one after it, so the single
    // expected line also shows that the fitting frame reports nothing.
    testing::internal::CaptureStderr();
    sender->commitFrame();
    // Nothing is touched in this frame, so the room test never fires.
    EXPECT_EQ(outlines(sink.takeAll()), lines({"2Dcur alive=89 set=0 fseq=2"}));
    sender->initFrame(ms(400));
    sender->addTuioCursor(0.5f, 0.5f);
    sender->commitFrame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dropping cursor bundles: 90 cursors do not fit into a 576-byte packet\n");
    // The frames of this test all lie within the first second, so no keep-alive could be mistaken
    // for cursor data or hide its absence.
    EXPECT_TRUE(sink.takeAll().empty());
}

TEST_F(SenderMessages, TheAnyAddressIsAHostThatReachesTheLocalHost) {
    // A failed setup prints a line to standard output, so an empty capture shows that the address
    // was accepted.
    testing::internal::CaptureStdout();
    TuioServer sender("0.0.0.0", sink.port(), 1500);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(sender.isConnected());
    EXPECT_EQ(outlines(sink.receive(2)), lines({"2Dcur alive=0 set=0 fseq=-1", "2Dobj alive=0 set=0 fseq=-1"}));
}

TEST_F(SenderMessages, WithoutASocketTheRegistryStillWorksAndNothingIsSent) {
    // Two cases below are computed from this port. Adding or subtracting 65536 leaves the lower 16
    // bits as they are, so a sender that cut the number down would reach this very sink and break
    // the last check.
    const int sinkPort = sink.port();
    struct Case {
        const char* name;
        const char* host;
        int port;
        bool exhaustDescriptors;
        std::string line;
    } cases[] = {
        {"unresolvable host", "999.999.999.999", sinkPort, false, "could not resolve host 999.999.999.999\n"},
        {"no host", nullptr, sinkPort, false, "could not resolve host (none)\n"},
        {"no descriptor left for the socket", "127.0.0.1", sinkPort, true, "could not create socket\n"},
        // Cut to 16 bits it would be the sink's port.
        {"a port beyond 65535", "127.0.0.1", 65536 + sinkPort, false,
         "could not send to UDP port " + std::to_string(65536 + sinkPort) + "\n"},
        {"a negative port", "127.0.0.1", sinkPort - 65536, false,
         "could not send to UDP port " + std::to_string(sinkPort - 65536) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        if (c.exhaustDescriptors) {
            // dup returns the lowest free descriptor number. With that number as the soft limit,
            // open descriptors keep working but no new one can be had, so creating the socket
            // fails. The hard limit is unchanged, which lets the test raise the soft one again.
            int lowestFree = dup(0);
            close(lowestFree);
            rlimit tight = saved;
            tight.rlim_cur = rlim_t(lowestFree);
            setrlimit(RLIMIT_NOFILE, &tight);
        }
        auto sender = TestSender(new TuioServer(c.host, c.port, 1500));
        // The limit is restored before the capture is read, because GoogleTest reads captured
        // output back from a file and needs a descriptor for it.
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_FALSE(sender->isConnected());

        sender->initFrame(ms(100));
        TuioCursor* cursor = sender->addTuioCursor(0.5f, 0.5f);
        sender->addTuioObject(4, 0.5f, 0.5f, 0);
        sender->commitFrame();
        sender->sendFullMessages();
        // With a socket, a frame at 2000 ms would bring keep-alives. Together with the commit, the
        // full state and the destructor this covers the different occasions on which bundles are
        // sent.
        sender->initFrame(ms(2000));
        sender->commitFrame();
        // The registry works without the socket: the cursor is found by its session id and has
        // received the first cursor id.
        EXPECT_EQ(sender->getTuioCursor(cursor->getSessionID()), cursor);
        EXPECT_EQ(cursor->getCursorID(), 0);
        sender.reset();
        EXPECT_TRUE(sink.takeAll().empty());
    }
}

TEST_F(SenderMessages, IsConnectedTellsWhetherTheSocketWasSetUp) {
    // Connected means that the host was resolved, the port lies within 0 to 65535 and the socket
    // exists. UDP has no handshake, so this says nothing about a listener, and port 0 counts as
    // connected too.
    struct Case {
        const char* host;
        int port;
        bool connected;
    } cases[] = {
        {"127.0.0.1", sink.port(), true},
        {"localhost", sink.port(), true},
        {"0.0.0.0", sink.port(), true},
        {"127.0.0.1", 65535, true},
        {"127.0.0.1", 0, true},
        {"999.999.999.999", sink.port(), false},
        {"127.0.0.1", 65536, false},
        {"127.0.0.1", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.host << " port " << c.port);
        testing::internal::CaptureStdout();
        TuioServer sender(c.host, c.port, 1500);
        // Ends the capture and discards the failure line, whose wording the previous test checks.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(sender.isConnected(), c.connected);
    }
    // The cases that aim at the sink's port leave bundles there, which are drained unread.
    sink.takeAll();
}

// A receiver that is not listening yet answers each datagram with a refusal,
// which the sender's socket reports on its next send instead of sending. That
// send is tried once more, so the datagram after the refusal still leaves.
TEST_F(SenderMessages, TheDatagramAfterARefusalStillLeavesOnceAReceiverListens) {
    // Holding a port first yields a number that is free, and releasing it leaves nobody listening
    // there. The opening bundles and the first frame are therefore refused.
    HeldUdpPort held;
    const int port = held.port();
    held.release();
    auto sender = TestSender(new TuioServer("127.0.0.1", port, 1500));
    sender->initFrame(ms(100));
    TuioCursor* cursor = sender->addTuioCursor(0.25f, 0.5f);
    sender->commitFrame();
    // The refusal of that frame, on its way back.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // Bound only after the first frame was sent, so it cannot have received that one. What arrives
    // must come from the second frame, whose fseq is 1.
    LoopbackSocket receiver(port);
    sender->initFrame(ms(200));
    sender->updateTuioCursor(cursor, 0.5f, 0.5f);
    sender->commitFrame();
    std::optional<std::string> next = receiver.receive(std::chrono::seconds(2));
    ASSERT_TRUE(next.has_value()) << "the frame after the refusal was lost";
    EXPECT_EQ(outline({*next, DatagramSink::describe(*next)}), "2Dcur alive=1 set=1 fseq=1");
}
