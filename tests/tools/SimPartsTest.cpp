// marovin-sim's parts: the commands as read from their JSON text, the scene
// they change, and the frames that the sender makes of the scene, received
// by a client of the library on a loopback port.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FreePortClient.h"
#include "support/RecordingListener.h"
#include "tools/sim/SimCommand.h"
#include "tools/sim/SimScene.h"
#include "tools/sim/SimSender.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioServer.h"
#include "tuio/TuioTime.h"

using namespace std::chrono_literals;
using tuiotest::RecordingListener;
using tuiotest::TuioEvent;
using Verb = SimCommand::Verb;
using Target = SimCommand::Target;
using Kind = SimScene::Kind;

namespace {

const float pi = 3.14159265f;

// A command as "verb target id x,y angle WxH", with "-" for what it lacks.
std::string brief(const SimCommand& c) {
    // Indexed by the enumerator's value, so both tables must keep the order in which SimCommand
    // declares its verbs and targets. An enumerator added in the middle there shifts the words
    // printed here.
    static const char* const verbs[] = {"add", "move", "turn", "remove", "down", "up", "blob"};
    static const char* const targets[] = {"object", "touch", "blob"};
    std::ostringstream out;
    // Four significant digits absorb the rounding of the floats, so the cases below can compare
    // text: three quarters of a turn prints as 4.712.
    out << std::setprecision(4) << verbs[int(c.verb)] << ' ' << targets[int(c.target)] << ' ' << c.id << ' ';
    // An absent field prints as a dash and a zero as 0, which keeps a command without an angle
    // apart from one that sets the angle to 0.
    auto value = [&](const std::optional<float>& v) {
        if (v)
            out << *v;
        else
            out << '-';
    };
    value(c.x);
    out << ',';
    value(c.y);
    out << ' ';
    value(c.angle);
    out << ' ';
    value(c.width);
    out << 'x';
    value(c.height);
    return out.str();
}

// Gives the refusal's text, or "accepted" when parse() throws nothing, so that a wrongly taken
// command shows up as a plain mismatch of strings. An exception of another type passes through and
// fails the test.
std::string refusalOf(const std::string& text) {
    try {
        SimCommand::parse(text);
    } catch (const CommandError& error) {
        return error.what();
    }
    return "accepted";
}

// A text that parse() refuses throws out of the calling test and fails it, so a misspelt command
// in a test cannot go unnoticed.
SimCommand command(const std::string& text) { return SimCommand::parse(text); }

}  // namespace

TEST(SimCommand, ReadsEachCommandClampingPositionsAndSizesAndTakingAnglesModuloATurn) {
    // The expected reading is in the form of brief(), except that the word "unknown" marks the one
    // text that must be refused.
    struct Case {
        std::string text, read;
    };
    // The angles worked out: -1.5707963 + 2π = 4.712, 7 - 2π = 0.7168 and -10.9955743 + 4π =
    // 1.571. The value 6.2831853 lies a hair below 2π but must still read as 0, so the upper end
    // of the range is never handed on as a full turn. The ids 65535 and 2147483647 are the largest
    // taken for a symbol and for a touch.
    const std::vector<Case> cases = {
        {R"({"command":"add","symbol":12,"x":0.25,"y":0.5})", "add object 12 0.25,0.5 - -x-"},
        {R"({"command":"add","symbol":0,"x":0.25,"y":0.5,"angle":1.5})", "add object 0 0.25,0.5 1.5 -x-"},
        {R"({"command":"move","symbol":65535,"x":1,"y":0})", "move object 65535 1,0 - -x-"},
        {R"({"command":"move","touch":7,"x":0.1,"y":0.2})", "move touch 7 0.1,0.2 - -x-"},
        {R"({"command":"move","blob":3,"x":0.1,"y":0.2})", "move blob 3 0.1,0.2 - -x-"},
        {R"({"command":"turn","symbol":4,"angle":2})", "turn object 4 -,- 2 -x-"},
        {R"({"command":"turn","blob":4,"angle":2})", "turn blob 4 -,- 2 -x-"},
        {R"({"command":"remove","symbol":4})", "remove object 4 -,- - -x-"},
        {R"({"command":"remove","blob":4})", "remove blob 4 -,- - -x-"},
        {R"({"command":"down","touch":2147483647,"x":0.5,"y":0.5})", "down touch 2147483647 0.5,0.5 - -x-"},
        {R"({"command":"up","touch":0})", "up touch 0 -,- - -x-"},
        {R"({"command":"blob","blob":1,"x":0.5,"y":0.5,"width":0.2,"height":0.1})", "blob blob 1 0.5,0.5 - 0.2x0.1"},
        // Out of the surface: clamped to its edges.
        {R"({"command":"move","touch":1,"x":-0.5,"y":1.75})", "move touch 1 0,1 - -x-"},
        {R"({"command":"blob","blob":1,"x":2,"y":-3,"width":4,"height":-1,"angle":0})", "blob blob 1 1,0 0 1x0"},
        // Angles of any size or sign come back into 0..2π.
        {R"({"command":"turn","symbol":1,"angle":-1.5707963})", "turn object 1 -,- 4.712 -x-"},
        {R"({"command":"turn","symbol":1,"angle":7})", "turn object 1 -,- 0.7168 -x-"},
        {R"({"command":"turn","symbol":1,"angle":6.2831853})", "turn object 1 -,- 0 -x-"},
        {R"({"command":"turn","symbol":1,"angle":-10.9955743})", "turn object 1 -,- 1.571 -x-"},
        // JSON as any writer may write it.
        {" {\n\t\"y\" : 5e-1 , \"x\":2.5E-1,\"symbol\":1.0,\"command\":\"add\"} ", "add object 1 0.25,0.5 - -x-"},
        {R"({"command":"a\u0064d","symbol":1,"x":0,"y":0})", "unknown"},
    };
    for (const Case& c : cases) {
        if (c.read == "unknown") {
            EXPECT_EQ(refusalOf(c.text), "unknown command \"a?d\"") << c.text;
            continue;
        }
        EXPECT_EQ(brief(command(c.text)), c.read) << c.text;
    }
}

TEST(SimCommand, RefusesWhatIsNotOneCommandOfTheDocumentedFormWithOneLine) {
    struct Case {
        std::string text, reason;
    };
    // The reason depends on where reading stops. In 01 the 0 is already a whole number, so the 1
    // after it is met where a comma or brace belongs, while 1e begins as a number and breaks off
    // inside it. 1e999 is well-formed JSON and is refused for its size, not clamped to the edge as
    // a position of 2 is.
    const std::vector<Case> cases = {
        {"", "not JSON: a command is a JSON object"},
        {"add 12", "not JSON: a command is a JSON object"},
        {R"(["add"])", "not JSON: a command is a JSON object"},
        {R"({"command":"add","symbol":1,"x":0,"y":0)", "not JSON: a ',' or '}' after a field"},
        {R"({"command":"add","symbol":1,"x":0,"y":0}{})", "not JSON: more after the command's object"},
        {R"({"command":"add","symbol":1,"x":.5,"y":0})", "not JSON: a field's value"},
        {R"({"command":"add","symbol":1,"x":01,"y":0})", "not JSON: a ',' or '}' after a field"},
        {R"({"command":"add","symbol":1,"x":1e,"y":0})", "not JSON: a number"},
        {R"({"command":"add","symbol":1,"x":NaN,"y":0})", "not JSON: a field's value"},
        {R"({"command":"add","symbol":1,"x":1e999,"y":0})", "\"x\" is too large"},
        {"{\"command\":\"add\n\"}", "not JSON: a control character in a string"},
        {R"({"command":"add\q"})", "not JSON: an escape in a string"},
        {R"({"command":"add","command":"move"})", "\"command\" given twice"},
        {R"({})", "no \"command\""},
        {R"({"symbol":1})", "no \"command\""},
        {R"({"command":3})", "\"command\" is not a string"},
        {R"({"command":"fly","symbol":1})", "unknown command \"fly\""},
        {R"({"command":"ADD","symbol":1,"x":0,"y":0})", "unknown command \"ADD\""},
        // Wrong types.
        {R"({"command":"add","symbol":"12","x":0,"y":0})", "\"symbol\" is not a number"},
        {R"({"command":"add","symbol":1,"x":"0.5","y":0})", "\"x\" is not a number"},
        {R"({"command":"add","symbol":1,"x":[0.5],"y":0})", "\"x\" is neither a number nor a string"},
        {R"({"command":"add","symbol":1,"x":{},"y":0})", "\"x\" is neither a number nor a string"},
        {R"({"command":"add","symbol":1,"x":true,"y":0})", "\"x\" is neither a number nor a string"},
        {R"({"command":"add","symbol":1,"x":null,"y":0})", "\"x\" is neither a number nor a string"},
        // Ids out of their bounds, or not whole.
        {R"({"command":"add","symbol":-1,"x":0,"y":0})", "\"symbol\" wants a whole number from 0 to 65535"},
        {R"({"command":"add","symbol":65536,"x":0,"y":0})", "\"symbol\" wants a whole number from 0 to 65535"},
        {R"({"command":"add","symbol":1.5,"x":0,"y":0})", "\"symbol\" wants a whole number from 0 to 65535"},
        {R"({"command":"remove","blob":70000})", "\"blob\" wants a whole number from 0 to 65535"},
        {R"({"command":"down","touch":2147483648,"x":0,"y":0})", "\"touch\" wants a whole number from 0 to 2147483647"},
        // Fields missing, doubled or foreign to the command.
        {R"({"command":"add","x":0,"y":0})", "\"add\" wants \"symbol\""},
        {R"({"command":"add","symbol":1,"y":0})", "\"add\" wants \"x\""},
        {R"({"command":"move","x":0,"y":0})", "\"move\" wants \"symbol\" or \"touch\" or \"blob\""},
        {R"({"command":"move","symbol":1,"touch":1,"x":0,"y":0})",
         "\"move\" wants only one of \"symbol\" or \"touch\" or \"blob\""},
        {R"({"command":"turn","touch":1,"angle":0})", "\"turn\" wants \"symbol\" or \"blob\""},
        {R"({"command":"up","symbol":1})", "\"up\" wants \"touch\""},
        {R"({"command":"blob","blob":1,"x":0,"y":0,"width":0.1})", "\"blob\" wants \"height\""},
        {R"({"command":"add","symbol":1,"x":0,"y":0,"agnle":1})", "\"add\" has no field \"agnle\""},
        {R"({"command":"up","touch":1,"x":0})", "\"up\" has no field \"x\""},
    };
    // The whole text is compared, quotes and field names included, so rewording a message in the
    // parser means changing it here as well.
    for (const Case& c : cases) EXPECT_EQ(refusalOf(c.text), c.reason) << c.text;
}

TEST(SimScene, BoundsEachKindAndAFullSurfaceRefusesWithoutAChange) {
    SimScene scene;
    // Fills the surface exactly, with the symbols 0 to 63, which makes symbol 64 below the first
    // one that is both new and too many.
    for (int64_t symbol = 0; symbol < int64_t(SimScene::maxObjects); ++symbol) {
        SimCommand add = command(R"({"command":"add","symbol":0,"x":0.5,"y":0.5})");
        // The id is set on the parsed command, which spares building a JSON text for each symbol;
        // the 0 in the text is a placeholder.
        add.id = symbol;
        scene.apply(1, add);
    }
    // One change for each object placed. Taking the changes also empties the list, so the counts
    // that follow cover just what was applied since.
    EXPECT_EQ(scene.takeChanges().size(), SimScene::maxObjects);
    // Placing one that is there only moves it.
    scene.apply(2, command(R"({"command":"add","symbol":3,"x":0.1,"y":0.1})"));
    EXPECT_EQ(scene.takeChanges().size(), 1u);
    // Written out instead of using EXPECT_THROW because the message is checked too, and
    // ADD_FAILURE reports the case where nothing was thrown.
    try {
        scene.apply(2, command(R"({"command":"add","symbol":64,"x":0.1,"y":0.1})"));
        ADD_FAILURE() << "a 65th object was taken";
    } catch (const CommandError& error) {
        EXPECT_STREQ(error.what(), "more than 64 objects on the surface");
    }
    // The refusal must come before the scene is touched: a half-made object would show up here as
    // a change.
    EXPECT_TRUE(scene.takeChanges().empty());

    // Removed since the last frame still counts: it goes out once more.
    scene.apply(2, command(R"({"command":"remove","symbol":3})"));
    // Symbol 3 is gone for the user, but its removal has not been taken yet, so 63 objects and one
    // leaving still make 64 and the newcomer is refused.
    EXPECT_THROW(scene.apply(2, command(R"({"command":"add","symbol":64,"x":0.1,"y":0.1})")), CommandError);
    // Taking the removal is what frees the place, and the same command goes through on the next
    // line. An exception there would fail the test.
    EXPECT_EQ(scene.takeChanges().size(), 1u);
    scene.apply(2, command(R"({"command":"add","symbol":64,"x":0.1,"y":0.1})"));

    // Touches and blobs are bounded apart from objects.
    for (int64_t touch = 0; touch < int64_t(SimScene::maxTouches); ++touch) {
        SimCommand down = command(R"({"command":"down","touch":0,"x":0.5,"y":0.5})");
        down.id = touch;
        // The touches are dealt out to connections 1 and 2 in turn. Connection 3 has none of its
        // own and is refused all the same, so the bound holds for the surface as a whole and not
        // for a connection.
        scene.apply(uint64_t(1 + touch % 2), down);
    }
    EXPECT_THROW(scene.apply(3, command(R"({"command":"down","touch":0,"x":0.5,"y":0.5})")), CommandError);
    // Goes in although objects and touches are both at their limits; a shared count would make
    // this throw.
    scene.apply(4, command(R"({"command":"blob","blob":0,"x":0.5,"y":0.5,"width":0.1,"height":0.1})"));
}

TEST(SimScene, TouchesAreEachConnectionsOwnAndLiftWithItWhileObjectsStay) {
    SimScene scene;
    // The first argument of apply() is the connection the command came from. For a touch it is
    // part of the key, next to the id.
    scene.apply(1, command(R"({"command":"down","touch":1,"x":0.1,"y":0.1})"));
    scene.apply(2, command(R"({"command":"down","touch":1,"x":0.9,"y":0.9})"));
    scene.apply(1, command(R"({"command":"add","symbol":5,"x":0.5,"y":0.5})"));
    std::vector<SimScene::Change> changes = scene.takeChanges();
    ASSERT_EQ(changes.size(), 3u);
    // Cursors first, as the sender's bundles go; one touch id, two touches.
    EXPECT_EQ(changes[0].key.kind, Kind::Cursor);
    // The two touches share id 1 and differ in the connection alone, which also decides their
    // order here.
    EXPECT_EQ(changes[0].key.connection, 1u);
    EXPECT_FLOAT_EQ(changes[0].at.x, 0.1f);
    EXPECT_EQ(changes[1].key.connection, 2u);
    EXPECT_FLOAT_EQ(changes[1].at.x, 0.9f);
    EXPECT_EQ(changes[2].key.kind, Kind::Object);

    // Another connection moves the shared object, not the touch of the first.
    scene.apply(2, command(R"({"command":"move","symbol":5,"x":0.6,"y":0.4})"));
    scene.apply(2, command(R"({"command":"move","touch":1,"x":0.8,"y":0.8})"));
    changes = scene.takeChanges();
    // One change for connection 2's touch and one for the object, which connection 1 had placed. A
    // third would mean that the touch of connection 1 had moved as well.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].key.connection, 2u);
    EXPECT_FLOAT_EQ(changes[1].at.x, 0.6f);

    scene.liftTouchesOf(1);
    changes = scene.takeChanges();
    // The single change is the lifted touch. The object that connection 1 placed stays, and so
    // does the touch that connection 2 holds under the same id.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].removed);
    EXPECT_EQ(changes[0].key.connection, 1u);
    // What is not there any more, or never was, changes nothing.
    scene.apply(1, command(R"({"command":"move","touch":1,"x":0.2,"y":0.2})"));
    scene.apply(1, command(R"({"command":"up","touch":9})"));
    scene.apply(1, command(R"({"command":"turn","symbol":6,"angle":1})"));
    scene.apply(1, command(R"({"command":"remove","blob":6})"));
    // The four commands are accepted without an exception: a page may still send a move for
    // something that has just gone. Touch 1 of connection 2 is still down at this point, and the
    // move from connection 1 must not reach it.
    EXPECT_TRUE(scene.takeChanges().empty());
}

TEST(SimScene, AnEntityRemovedAndAddedAgainBetweenFramesIsANewOne) {
    SimScene scene;
    scene.apply(1, command(R"({"command":"add","symbol":5,"x":0.5,"y":0.5,"angle":1})"));
    // The serial identifies one stay on the surface, where the symbol can come back. Using at(0)
    // makes an empty list throw and fail the test instead of reading past its end.
    uint64_t first = scene.takeChanges().at(0).serial;
    scene.apply(1, command(R"({"command":"turn","symbol":5,"angle":2})"));
    SimScene::Change turned = scene.takeChanges().at(0);
    EXPECT_EQ(turned.serial, first);
    EXPECT_FLOAT_EQ(turned.at.angle, 2.0f);
    // A turn carries no position, so the change must still hold the x from the add; a change
    // describes the entity's whole state.
    EXPECT_FLOAT_EQ(turned.at.x, 0.5f);
    scene.apply(1, command(R"({"command":"remove","symbol":5})"));
    scene.apply(1, command(R"({"command":"add","symbol":5,"x":0.2,"y":0.5})"));
    SimScene::Change again = scene.takeChanges().at(0);
    // Remove and add fell between two takings, and the change found here is the object present,
    // not a removal. The new serial is what tells its reader that the earlier object ended.
    EXPECT_NE(again.serial, first);
    EXPECT_FALSE(again.removed);
    // A touch put down again under its id is a new touch too.
    scene.apply(1, command(R"({"command":"down","touch":1,"x":0.5,"y":0.5})"));
    uint64_t touch = scene.takeChanges().at(0).serial;
    // No "up" comes between the two downs, so the second one must itself end the first touch and
    // start another.
    scene.apply(1, command(R"({"command":"down","touch":1,"x":0.5,"y":0.5})"));
    EXPECT_NE(scene.takeChanges().at(0).serial, touch);
}

namespace {

// The sender of the simulator to a client of the library on a loopback port:
// what the sender tells its listener, and what the client receives.
class SimSenderTest : public testing::Test {
protected:
    // The listener is added before connecting so that it misses none of the first bundles. The log
    // is cleared at the end so that a test starts with nothing received.
    void SetUp() override {
        TUIO::TuioTime::initSession();
        destination.client->addTuioListener(&received);
        destination.client->connect(false);
        ASSERT_TRUE(destination.client->isConnected());
        // The sender's first bundles announce its empty profiles.
        ASSERT_TRUE(received.waitForRefreshes(2, 5s));
        received.clear();
    }
    // Needed before the members go: received is declared after destination and so is destroyed
    // first, and a client still connected could call a listener that no longer exists.
    void TearDown() override { destination.client->disconnect(); }

    // A frame of the scene's changes, 20 ms of frame time after the last.
    void frame() {
        // Frame time is counted, not read from a clock, so the speeds do not depend on how fast
        // the machine runs: 0.1 of the surface in one frame is 0.1 / 0.02 = 5 per second.
        frameMilliseconds += 20;
        sender.sendFrame(TUIO::TuioTime(frameMilliseconds), scene.takeChanges());
    }
    // Most tests here need no second page, so the commands come from connection 1 unless told
    // otherwise.
    void apply(const std::string& text, uint64_t connection = 1) { scene.apply(connection, command(text)); }

    // The received events, without refreshes, once they are those the
    // sender told (keep-alives may come between); both logs are cleared.
    std::vector<TuioEvent> arrived() {
        // Read once, before the wait, which relies on the sender having told its listener
        // everything by the time sendFrame() returns. The received log is then polled until it
        // matches or five seconds have passed. When nothing was told, an empty log matches at
        // once.
        const std::vector<std::string> expected = lines(told.events());
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             lines(received.events()) != expected && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(2ms);
        std::vector<TuioEvent> events = withoutRefreshes(received.events());
        EXPECT_EQ(lines(events), expected) << "the page is told what arrives";
        // Kept because told is cleared below, and some tests need what the comparison leaves out:
        // the order of the events and the ids of the blobs.
        tellings = withoutRefreshes(told.events());
        received.clear();
        told.clear();
        return events;
    }

    static std::vector<TuioEvent> withoutRefreshes(const std::vector<TuioEvent>& events) {
        std::vector<TuioEvent> kept;
        for (const TuioEvent& e : events)
            if (e.kind != "refresh") kept.push_back(e);
        return kept;
    }

    // The events in order of kind and session; blob ids left out, which the
    // library's client hands out itself.
    static std::vector<std::string> lines(const std::vector<TuioEvent>& events) {
        // Sorted at the end, so two logs match whatever order their events came in. The session id
        // is in the line, which still tells two entities of one kind apart. Rounding to four
        // digits lets small float differences pass.
        std::vector<std::string> out;
        for (const TuioEvent& e : events) {
            if (e.kind == "refresh") continue;
            std::ostringstream line;
            line << std::setprecision(4) << e.kind << ' ' << e.sessionId << '/'
                 << (e.kind.find("blob") == std::string::npos ? e.id : -1) << ' ' << e.x << ',' << e.y << " angle "
                 << e.angle << " speed " << e.xSpeed << ',' << e.ySpeed;
            out.push_back(line.str());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The order of these members matters: the server is built with destination's port, and the
    // sender with the server and told, so those must be declared before it.
    FreePortClient destination = clientOnFreePort();
    RecordingListener received;
    RecordingListener told;
    std::vector<TuioEvent> tellings;  // what the last arrived() found told
    SimScene scene;
    TUIO::TuioServer server{"127.0.0.1", destination.port};
    // The 40 is in milliseconds of frame time, the two frames of 20 that frame() counts. Changing
    // the step in frame() means changing this as well.
    SimSender sender{server, told, 40};  // stops what stood still for two frames
    long frameMilliseconds = 1000;
};

}  // namespace

TEST_F(SimSenderTest, ObjectsAndTouchesGoOutAsTheCommandsLeftThem) {
    apply(R"({"command":"add","symbol":12,"x":0.25,"y":0.5,"angle":1})");
    apply(R"({"command":"down","touch":1,"x":0.75,"y":0.25})");
    frame();
    // The cursor is expected first although the object was placed first: events come by kind, not
    // in the order of the commands.
    std::vector<TuioEvent> events = arrived();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "add cursor");
    EXPECT_EQ(events[0].id, 0) << "the sender numbers the cursors";
    EXPECT_FLOAT_EQ(events[0].x, 0.75f);
    EXPECT_EQ(events[1].kind, "add object");
    EXPECT_EQ(events[1].id, 12);
    EXPECT_FLOAT_EQ(events[1].angle, 1.0f);

    // Moved 0.1 across in 20 ms: 5 per second.
    apply(R"({"command":"move","symbol":12,"x":0.35,"y":0.5})");
    // The move and the turn fall into one frame and must reach the client as a single update that
    // carries both.
    apply(R"({"command":"turn","symbol":12,"angle":1.5})");
    apply(R"({"command":"move","touch":1,"x":0.75,"y":0.35})");
    frame();
    events = arrived();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "update cursor");
    EXPECT_NEAR(events[0].ySpeed, 5.0f, 0.01f);
    EXPECT_EQ(events[1].kind, "update object");
    EXPECT_FLOAT_EQ(events[1].x, 0.35f);
    EXPECT_FLOAT_EQ(events[1].angle, 1.5f);
    EXPECT_NEAR(events[1].xSpeed, 5.0f, 0.01f);
    EXPECT_TRUE(sender.moving());

    // A frame without a change is no stop yet: a drag may miss a frame.
    frame();
    // Only 20 ms of the still time have passed, so neither a stop nor a repeated update may go
    // out, and the sender still counts as moving.
    EXPECT_TRUE(arrived().empty());
    EXPECT_TRUE(sender.moving());
    // Left alone for the still time, they stop on the wire: their speeds go to 0.
    frame();
    events = arrived();
    ASSERT_EQ(events.size(), 2u);
    // No command caused these two updates; the sender makes them itself once 40 ms have gone by
    // without a change. The position must stay where the last move left it.
    EXPECT_EQ(events[0].xSpeed + events[0].ySpeed, 0.0f);
    EXPECT_EQ(events[1].xSpeed + events[1].ySpeed, 0.0f);
    EXPECT_FLOAT_EQ(events[1].x, 0.35f);
    // The sender may need some more frames to come to rest. The loop is bounded so that one that
    // never rests fails the check below instead of hanging the test.
    for (int i = 0; i < 3 && sender.moving(); ++i) {
        frame();
        arrived();
    }
    EXPECT_FALSE(sender.moving());

    apply(R"({"command":"up","touch":1})");
    apply(R"({"command":"remove","symbol":12})");
    frame();
    events = arrived();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "remove cursor");
    EXPECT_EQ(events[1].kind, "remove object");
}

TEST_F(SimSenderTest, ATapBetweenTwoFramesIsSentOnceAndLiftsInTheNext) {
    apply(R"({"command":"down","touch":1,"x":0.5,"y":0.5})");
    apply(R"({"command":"up","touch":1})");
    frame();
    std::vector<TuioEvent> events = arrived();
    // The touch is already up in the scene when the frame is made, but sending both at once would
    // hide the tap, so the lift is held back.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "add cursor");
    frame();
    events = arrived();
    // This frame has no command of its own; the removal is the one left over from the frame
    // before.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "remove cursor");
}

TEST_F(SimSenderTest, AnObjectRemovedAndPlacedAgainInOneFrameLeavesAndComesBackAsANewSession) {
    apply(R"({"command":"add","symbol":3,"x":0.5,"y":0.5})");
    frame();
    int32_t first = arrived().at(0).sessionId;
    apply(R"({"command":"remove","symbol":3})");
    apply(R"({"command":"add","symbol":3,"x":0.2,"y":0.5})");
    frame();
    // Called for its comparison and for filling tellings. That remove comes before add has to be
    // checked there, because the comparison sorts the events.
    arrived();
    ASSERT_EQ(tellings.size(), 2u);
    EXPECT_EQ(tellings[0].kind, "remove object");
    EXPECT_EQ(tellings[0].sessionId, first);
    EXPECT_EQ(tellings[1].kind, "add object");
    EXPECT_NE(tellings[1].sessionId, first);
    EXPECT_FLOAT_EQ(tellings[1].x, 0.2f);
}

TEST_F(SimSenderTest, BlobsGoOutWithTheirOwnIdsAndTheAreaOfTheirEllipse) {
    apply(R"({"command":"blob","blob":7,"x":0.5,"y":0.5,"angle":0.5,"width":0.4,"height":0.2})");
    apply(R"({"command":"blob","blob":2,"x":0.2,"y":0.2,"width":0.1,"height":0.1})");
    frame();
    std::vector<TuioEvent> events = arrived();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "add blob");
    ASSERT_EQ(tellings.size(), 2u);
    // The ids are read from what the sender told, as the client numbers blobs itself. Blob 2 comes
    // before 7 although it was made second.
    EXPECT_EQ(tellings[0].id, 2);
    EXPECT_EQ(tellings[1].id, 7);
    EXPECT_FLOAT_EQ(events[1].angle, 0.5f);
    EXPECT_FLOAT_EQ(events[1].width, 0.4f);
    EXPECT_FLOAT_EQ(events[1].height, 0.2f);
    // The area of an ellipse from its two full axes: π/4 · 0.4 · 0.2 = 0.0628, as a share of the
    // surface.
    EXPECT_NEAR(events[1].area, pi / 4 * 0.4f * 0.2f, 1e-6);

    // The blob command for an id that is there already resizes it, and goes out as an update in
    // the same session.
    apply(R"({"command":"blob","blob":7,"x":0.5,"y":0.5,"angle":0.5,"width":0.2,"height":0.2})");
    apply(R"({"command":"turn","blob":2,"angle":1})");
    frame();
    events = arrived();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "update blob");
    EXPECT_FLOAT_EQ(events[0].angle, 1.0f);
    // The turn named no size, so blob 2 must keep its width of 0.1 while blob 7 shrinks from 0.4
    // to 0.2.
    EXPECT_FLOAT_EQ(events[0].width, 0.1f);
    EXPECT_FLOAT_EQ(events[1].width, 0.2f);
    EXPECT_NEAR(events[1].area, pi / 4 * 0.04f, 1e-6);
}

TEST_F(SimSenderTest, WithdrawingRemovesEverythingInOneLastFrame) {
    apply(R"({"command":"add","symbol":3,"x":0.5,"y":0.5})");
    apply(R"({"command":"down","touch":1,"x":0.5,"y":0.5})");
    apply(R"({"command":"blob","blob":0,"x":0.5,"y":0.5,"width":0.1,"height":0.1})");
    frame();
    arrived();
    // One that was to leave in the next frame leaves in the last one.
    apply(R"({"command":"down","touch":2,"x":0.5,"y":0.5})");
    apply(R"({"command":"up","touch":2})");
    frame();
    arrived();
    // Called without the scene's changes: the sender works from what it has sent itself. The time
    // must lie after the last frame's, hence the 20 ms added by hand.
    sender.withdraw(TUIO::TuioTime(frameMilliseconds + 20));
    std::vector<std::string> kinds;
    for (const TuioEvent& e : arrived()) kinds.push_back(e.kind);
    // The two cursors are touch 1, still held, and touch 2, whose lift was waiting for the next
    // frame. Without it in this list the client would be left with a touch that nobody lifts.
    EXPECT_EQ(kinds, (std::vector<std::string>{"remove cursor", "remove cursor", "remove object", "remove blob"}));
}
