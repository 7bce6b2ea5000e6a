// marovin-sim as a program, driven by WebSocket clients written here, with a
// client of the library on the destination port: each command's effect on
// the wire, the bad commands that close only their own connection, touches
// that lift with their connection, the paths and the command line.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/JsonValue.h"
#include "support/RecordingListener.h"
#include "support/SimProgram.h"
#include "support/WebClient.h"
#include "tuio/TuioVersion.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tuiotest::TuioEvent;

namespace {

// Bounds one read, write or raw HTTP exchange, while arrivalTimeout below is the total budget of
// the loops that poll until a whole set has come. Both are generous: they are reached when
// something fails, so a passing test doesn't wait them out.
const auto messageTimeout = 10s;
const auto arrivalTimeout = 10s;

// An event as "kind id x,y", with the angle of objects and blobs and the
// size of blobs; blob and cursor ids are the receiving client's own.
std::string describe(const TuioEvent& e) {
    // Three significant digits make float coordinates comparable as text: 2π - 1 = 5.2832 becomes
    // "5.28", and 0.3f prints as "0.3". An expected description must therefore be written in that
    // rounded form, without trailing zeros. Ids are given for objects alone, so tests tell cursors
    // and blobs apart by position.
    std::ostringstream out;
    out << std::setprecision(3) << e.kind;
    if (e.kind.find("object") != std::string::npos) out << ' ' << e.id;
    out << ' ' << e.x << ',' << e.y;
    if (e.kind.find("cursor") == std::string::npos) out << " angle " << e.angle;
    if (e.kind.find("blob") != std::string::npos) out << " size " << e.width << 'x' << e.height;
    return out.str();
}

// Whether an event of that description has arrived, else a failure that
// says what came instead.
bool arrived(SimProgram& sim, const std::string& description) {
    // The match is on the whole text, so kind, position, angle and size must all agree at once.
    // Received events pile up until a test calls clear(), so an old event with the same
    // description can satisfy a later wait.
    if (sim.waitForEvent([&](const TuioEvent& e) { return describe(e) == description; })) return true;
    std::string seen;
    for (const TuioEvent& e : sim.received().events()) seen += "\n  " + describe(e);
    ADD_FAILURE() << "no '" << description << "' arrived; there came:" << seen;
    return false;
}

JsonValue nextJson(WebSocketClient& client) {
    // An empty result covers both silence and an ended connection. It is thrown rather than
    // reported with an ASSERT macro, because those need a function returning void; GoogleTest
    // turns the exception into a failure of the running test.
    std::optional<std::string> message = client.read(messageTimeout);
    if (!message) throw std::runtime_error("no message in time");
    return JsonValue::parse(*message);
}

// A client of /commands past its first two messages, the greeting and the state.
std::unique_ptr<WebSocketClient> commandClient(int port) {
    // EXPECT is used since this function returns a value, which ASSERT macros don't allow. Both
    // messages must be consumed here, so that the next read of a caller gives the first frame sent
    // after the state.
    auto client = std::make_unique<WebSocketClient>(port, "/commands");
    EXPECT_EQ(nextJson(*client)["message"].string(), "simulator");
    EXPECT_EQ(nextJson(*client)["message"].string(), "state");
    return client;
}

// Reads what the server still sends until the connection ends; false when it
// stayed open, or did not end within the messages it could still carry.
bool endsSoon(WebSocketClient& client) {
    // read() comes back empty for a timeout as well as for the end, so hasEnded() decides between
    // them. The count keeps a server that goes on sending frames from holding the loop forever; it
    // must stay above what can be queued before a close, such as the frames of the 64 objects
    // placed in the bad command test.
    for (int i = 0; i < 100; ++i)
        if (!client.read(messageTimeout)) return client.hasEnded();
    return false;
}

// The empty line at the end completes the request; without it the server would go on waiting for
// more headers. HTTP/1.1 also requires the Host header.
std::string get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// GoogleTest builds a new fixture for each TEST_F, so each of these tests has its own program,
// ports and receiver, and entities or recorded events can't leak from one test into the next.
// Tests that need command line options make their own SimProgram under TEST instead.
class SimProgramTest : public testing::Test {
protected:
    // Whatever a test did, the program ends cleanly on SIGTERM.
    void TearDown() override {
        // A test that has to look at what happens after the end calls sim.stop() itself and must
        // then set stopped, or the program would be stopped a second time here.
        if (!stopped) {
            EXPECT_EQ(sim.stop(), 0);
        }
    }

    bool send(WebSocketClient& client, const std::string& command) { return client.write(command, messageTimeout); }

    SimProgram sim;
    bool stopped = false;
};

}  // namespace

TEST_F(SimProgramTest, TheGreetingSaysWhereTuioGoesAndTheBounds) {
    // Connected directly, since commandClient() would swallow the greeting and the state that are
    // checked here.
    WebSocketClient page(sim.httpPort(), "/commands");
    JsonValue greeting = nextJson(page);
    EXPECT_EQ(greeting["message"].string(), "simulator");
    EXPECT_EQ(greeting["to"].string(), "127.0.0.1:" + std::to_string(sim.udpPort()));
    EXPECT_EQ(greeting["tuio_version"].string(), "1.1");
    EXPECT_EQ(greeting["fps"].number(), 60);
    EXPECT_TRUE(greeting["source"].isNull());
    EXPECT_EQ(greeting["aspect_width"].number(), 4);
    EXPECT_EQ(greeting["aspect_height"].number(), 3);
    // These bounds are what the program enforces as well: the bad command test is refused at the
    // 65th object, at symbol 70000 and at a message of over 1024 bytes. A changed limit has to be
    // changed in both tests.
    EXPECT_EQ(greeting["max_objects"].number(), 64);
    EXPECT_EQ(greeting["max_touches"].number(), 64);
    EXPECT_EQ(greeting["max_blobs"].number(), 64);
    EXPECT_EQ(greeting["largest_id"].number(), 65535);
    EXPECT_EQ(greeting["command_bytes"].number(), 1024);
    JsonValue state = nextJson(page);
    EXPECT_EQ(state["message"].string(), "state");
    EXPECT_TRUE(state["events"].array().empty());
}

TEST_F(SimProgramTest, EachCommandHasItsEffectOnTheWire) {
    auto page = commandClient(sim.httpPort());
    struct Step {
        std::string command, arrives;
    };
    // The steps are one continuous story, so their order matters: a turn reports the position left
    // by the move before it, and a remove reports the last position, angle and size. Angles come
    // back within one full turn: -1 gives 2π - 1, shown as 5.28, and 7 gives 7 - 2π, shown as
    // 0.717.
    const std::vector<Step> steps = {
        {R"({"command":"add","symbol":12,"x":0.25,"y":0.5,"angle":1})", "add object 12 0.25,0.5 angle 1"},
        {R"({"command":"move","symbol":12,"x":0.3,"y":0.6})", "update object 12 0.3,0.6 angle 1"},
        {R"({"command":"turn","symbol":12,"angle":2})", "update object 12 0.3,0.6 angle 2"},
        // Placing a symbol that is there moves and turns it.
        {R"({"command":"add","symbol":12,"x":0.4,"y":0.6,"angle":-1})", "update object 12 0.4,0.6 angle 5.28"},
        {R"({"command":"down","touch":1,"x":0.7,"y":0.2})", "add cursor 0.7,0.2"},
        {R"({"command":"move","touch":1,"x":0.75,"y":0.25})", "update cursor 0.75,0.25"},
        // Out of the surface: at its edge.
        {R"({"command":"move","touch":1,"x":-0.5,"y":1.5})", "update cursor 0,1"},
        {R"({"command":"up","touch":1})", "remove cursor 0,1"},
        {R"({"command":"blob","blob":4,"x":0.5,"y":0.5,"angle":0.5,"width":0.2,"height":0.1})",
         "add blob 0.5,0.5 angle 0.5 size 0.2x0.1"},
        {R"({"command":"move","blob":4,"x":0.4,"y":0.45})", "update blob 0.4,0.45 angle 0.5 size 0.2x0.1"},
        {R"({"command":"turn","blob":4,"angle":7})", "update blob 0.4,0.45 angle 0.717 size 0.2x0.1"},
        {R"({"command":"blob","blob":4,"x":0.4,"y":0.45,"angle":1,"width":0.3,"height":0.3})",
         "update blob 0.4,0.45 angle 1 size 0.3x0.3"},
        {R"({"command":"remove","blob":4})", "remove blob 0.4,0.45 angle 1 size 0.3x0.3"},
        {R"({"command":"remove","symbol":12})", "remove object 12 0.4,0.6 angle 5.28"},
    };
    for (const Step& step : steps) {
        // A failed write ends the test, since the later steps would build on a state that was
        // never reached. A missing event only marks a failure, so the remaining steps are still
        // reported.
        ASSERT_TRUE(send(*page, step.command));
        EXPECT_TRUE(arrived(sim, step.arrives)) << step.command;
        // Leaves only the events of the next step in the record, so a failure lists what that step
        // caused and no earlier event can match.
        sim.received().clear();
    }
}

TEST_F(SimProgramTest, EveryPageIsToldWhatGoesOutAsTheTableStreamTellsIt) {
    // Both pages have read their state before the add is sent, so the next message each of them
    // gets is the frame for it, including the page that sent the command.
    auto page = commandClient(sim.httpPort());
    auto other = commandClient(sim.httpPort());
    ASSERT_TRUE(send(*page, R"({"command":"add","symbol":3,"x":0.25,"y":0.75,"angle":0.5})"));
    for (WebSocketClient* client : {page.get(), other.get()}) {
        JsonValue frame = nextJson(*client);
        EXPECT_EQ(frame["message"].string(), "frame");
        EXPECT_EQ(frame["profile"].string(), "2Dobj");
        const auto& events = frame["events"].array();
        // One change gives two entries, the add itself and the refresh that closes the frame. The
        // size is asserted because the lines below index into the array.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0]["event"].string(), "add");
        EXPECT_EQ(events[0]["symbol_id"].number(), 3);
        // The JSON number is narrowed to float before comparing, which allows for the rounding of
        // a coordinate that was printed as text and parsed back.
        EXPECT_FLOAT_EQ(float(events[0]["x"].number()), 0.25f);
        EXPECT_FLOAT_EQ(float(events[0]["angle"].number()), 0.5f);
        EXPECT_EQ(events[1]["event"].string(), "refresh");
    }
    // The receiver got the same session.
    ASSERT_TRUE(arrived(sim, "add object 3 0.25,0.75 angle 0.5"));
    // A page that comes later finds the scene in its state.
    WebSocketClient late(sim.httpPort(), "/commands");
    nextJson(late);
    JsonValue state = nextJson(late);
    // The single entry shows that the state lists the entities alone, without the closing refresh
    // that a frame has.
    ASSERT_EQ(state["events"].array().size(), 1u);
    EXPECT_EQ(state["events"].array()[0]["symbol_id"].number(), 3);
}

TEST_F(SimProgramTest, APageThatGoesLiftsItsTouchesAtOnceWhileObjectsStay) {
    // Both pages use touch id 1 on purpose: touch ids belong to their connection. The receiver
    // can't show which page a cursor came from, so the different positions 0.2 and 0.8 tell them
    // apart.
    auto leaving = commandClient(sim.httpPort());
    auto staying = commandClient(sim.httpPort());
    ASSERT_TRUE(send(*leaving, R"({"command":"down","touch":1,"x":0.2,"y":0.2})"));
    ASSERT_TRUE(send(*leaving, R"({"command":"add","symbol":8,"x":0.5,"y":0.5})"));
    ASSERT_TRUE(send(*staying, R"({"command":"down","touch":1,"x":0.8,"y":0.8})"));
    ASSERT_TRUE(arrived(sim, "add cursor 0.2,0.2"));
    ASSERT_TRUE(arrived(sim, "add cursor 0.8,0.8"));
    ASSERT_TRUE(arrived(sim, "add object 8 0.5,0.5 angle 0"));
    // All three additions have been seen by now, so whatever is recorded from here on follows from
    // the page leaving.
    sim.received().clear();

    leaving.reset();  // the connection closes without a word
    ASSERT_TRUE(arrived(sim, "remove cursor 0.2,0.2"));
    // The other page's touch with the same id is still down, and it can move the object.
    ASSERT_TRUE(send(*staying, R"({"command":"move","symbol":8,"x":0.6,"y":0.5})"));
    // This update also serves as a marker for the checks below: it was caused after the page left,
    // so a wrongly lifted touch or object has had time to be recorded. Checking for absence right
    // after the disconnect would prove much less.
    ASSERT_TRUE(arrived(sim, "update object 8 0.6,0.5 angle 0"));
    for (const TuioEvent& e : sim.received().events()) {
        EXPECT_NE(describe(e), "remove cursor 0.8,0.8");
        EXPECT_EQ(e.kind.find("remove object"), std::string::npos);
    }
}

TEST_F(SimProgramTest, ABadCommandClosesOnlyItsOwnConnectionWithOneLine) {
    // This connection stays open through all the bad commands and holds a touch, so damage to a
    // bystander would show as its cursor being removed or its later move not arriving.
    auto watcher = commandClient(sim.httpPort());
    ASSERT_TRUE(send(*watcher, R"({"command":"down","touch":1,"x":0.5,"y":0.5})"));
    ASSERT_TRUE(arrived(sim, "add cursor 0.5,0.5"));
    struct Case {
        std::string command, reason;
        int closeCode;
        bool binary = false;
    };
    // Each reason is the exact text expected after the address in the program's error output, in
    // this order. Close code 1008 is the WebSocket code for a policy violation and 1009 the one
    // for a message too big, which the 1100 letters of padding cause. The last command would be
    // fine as text; only being sent as a binary message makes it bad.
    const std::vector<Case> cases = {
        {"{\"command\":\"add\",", "not JSON: a string in double quotes", 1008},
        {"[1,2]", "not JSON: a command is a JSON object", 1008},
        {R"({"command":"fly","symbol":1})", "unknown command \"fly\"", 1008},
        // What the client wrote reaches the line escaped: it cannot forge one.
        {R"({"command":"fly\r\nmarovin-sim: forged"})", "unknown command \"fly\\x0d\\x0amarovin-sim: forged\"", 1008},
        {R"({"command":"add","symbol":"12","x":0,"y":0})", "\"symbol\" is not a number", 1008},
        {R"({"command":"move","touch":1,"x":true,"y":0})", "\"x\" is neither a number nor a string", 1008},
        {R"({"command":"add","symbol":70000,"x":0,"y":0})", "\"symbol\" wants a whole number from 0 to 65535", 1008},
        {R"({"command":"down","touch":-1,"x":0,"y":0})", "\"touch\" wants a whole number from 0 to 2147483647", 1008},
        {R"({"command":"add","symbol":1,"x":0,"y":0,"colour":"red"})", "\"add\" has no field \"colour\"", 1008},
        {R"({"command":"down","touch":1,"x":0,"y":0,"pad":")" + std::string(1100, 'x') + "\"}",
         "a message of more than 1024 bytes", 1009},
        {R"({"command":"up","touch":1})", "a binary message: commands are JSON text", 1008, true},
    };
    std::vector<std::string> reasons;
    for (const Case& c : cases) {
        auto bad = commandClient(sim.httpPort());
        // A valid touch comes first, so there is something to lift when the connection is closed.
        // It has the same id as the watcher's touch, which must not be affected.
        ASSERT_TRUE(send(*bad, R"({"command":"down","touch":1,"x":0.1,"y":0.1})"));
        // Written directly because send() has no way to ask for a binary message.
        ASSERT_TRUE(bad->write(c.command, messageTimeout, c.binary));
        // Waiting for the end before the next case opens its connection also keeps the lines in
        // the error output in the order of the cases.
        EXPECT_TRUE(endsSoon(*bad)) << c.command;
        EXPECT_EQ(bad->closeCode(), c.closeCode) << c.command;
        // Its touch lifted with it.
        EXPECT_TRUE(arrived(sim, "remove cursor 0.1,0.1")) << c.command;
        // Needed for correctness, not just tidiness: every case waits for the same "remove cursor
        // 0.1,0.1", so the one from the previous case would satisfy the next.
        sim.received().clear();
        reasons.push_back(c.reason);
    }

    // Too many entities: the command past the bound closes its connection,
    // and what was placed before stays.
    auto greedy = commandClient(sim.httpPort());
    // Symbols 0 to 64 are 65 objects. Each id is well inside the allowed range, so it is the count
    // that makes the last command, symbol 64, fail.
    for (int symbol = 0; symbol <= 64; ++symbol)
        ASSERT_TRUE(send(*greedy, R"({"command":"add","symbol":)" + std::to_string(symbol) + R"(,"x":0.5,"y":0.5})"));
    EXPECT_TRUE(endsSoon(*greedy));
    EXPECT_EQ(greedy->closeCode(), 1008);
    reasons.push_back("more than 64 objects on the surface");
    // A page that comes now sees them, in its state and the frames after it.
    WebSocketClient late(sim.httpPort(), "/commands");
    nextJson(late);
    std::set<int> symbols;
    // Replays the messages as a page would: an addition or update inserts the symbol, a "del"
    // erases it, and repeats change nothing in a set. It stops at 64 symbols or at the deadline,
    // which is checked between reads, so a last silent read can add its own timeout.
    for (auto deadline = Clock::now() + arrivalTimeout; symbols.size() < 64 && Clock::now() < deadline;) {
        std::optional<std::string> message = late.read(messageTimeout);
        if (!message) break;
        JsonValue parsed = JsonValue::parse(*message);
        for (const JsonValue& e : parsed["events"].array()) {
            // The refresh entry is skipped before its type is looked at, and the type test leaves
            // out the watcher's touch, which is on the surface too.
            if (e["event"].string() == "refresh" || e["type"].string() != "object") continue;
            if (e["event"].string() == "del")
                symbols.erase(int(e["symbol_id"].number()));
            else
                symbols.insert(int(e["symbol_id"].number()));
        }
    }
    std::size_t objects = symbols.size();
    EXPECT_EQ(objects, 64u) << "the first 64 objects stay";

    // The watcher was never disturbed: its touch is down and follows it.
    ASSERT_TRUE(send(*watcher, R"({"command":"move","touch":1,"x":0.6,"y":0.4})"));
    EXPECT_TRUE(arrived(sim, "update cursor 0.6,0.4"));
    // The record was last cleared after the final bad case, so this covers the time from the
    // greedy page onwards; the lifted touches of the bad pages are no longer in it.
    for (const TuioEvent& e : sim.received().events()) EXPECT_EQ(e.kind.find("remove cursor"), std::string::npos);

    // Stopped here rather than in TearDown so that the error output is complete before it is read.
    EXPECT_EQ(sim.stop(), 0);
    stopped = true;
    std::istringstream lines(sim.process().errorText());
    // The port varies from run to run and is matched loosely; the captured rest is the reason.
    // Each line must match as a whole, so any other output of the program fails the test too.
    const std::regex closed(R"(marovin-sim: closed the connection of 127\.0\.0\.1:\d+: (.*))");
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, closed)) << line;
        said.push_back(m[1]);
    }
    // Comparing the whole lists checks the order, and that each bad connection gave exactly one
    // line. The watcher and the late page, still connected at the stop, must not add any.
    EXPECT_EQ(said, reasons);
}

TEST_F(SimProgramTest, ItsEndWithdrawsEverythingFromTheReceiver) {
    auto page = commandClient(sim.httpPort());
    ASSERT_TRUE(send(*page, R"({"command":"add","symbol":2,"x":0.5,"y":0.5})"));
    ASSERT_TRUE(send(*page, R"({"command":"down","touch":1,"x":0.25,"y":0.25})"));
    ASSERT_TRUE(send(*page, R"({"command":"blob","blob":0,"x":0.75,"y":0.75,"width":0.1,"height":0.1})"));
    // All three kinds have to be on the receiver before the stop, otherwise there would be nothing
    // for the end to withdraw. The blob and the object were sent without an angle, which counts as
    // 0.
    ASSERT_TRUE(arrived(sim, "add blob 0.75,0.75 angle 0 size 0.1x0.1"));
    ASSERT_TRUE(arrived(sim, "add object 2 0.5,0.5 angle 0"));
    ASSERT_TRUE(arrived(sim, "add cursor 0.25,0.25"));
    EXPECT_EQ(sim.stop(), 0);
    stopped = true;
    // The receiver lives in the test, not in the program, so it can still be asked after the
    // program has exited. Each removal carries the entity's last values.
    EXPECT_TRUE(arrived(sim, "remove object 2 0.5,0.5 angle 0"));
    EXPECT_TRUE(arrived(sim, "remove cursor 0.25,0.25"));
    EXPECT_TRUE(arrived(sim, "remove blob 0.75,0.75 angle 0 size 0.1x0.1"));
    // Reads past the frames still queued for the page; only then is the close code of the ended
    // connection known.
    EXPECT_TRUE(endsSoon(*page)) << "the connection ends with the program";
    EXPECT_EQ(page->closeCode(), 1001) << "with a close frame of going away";
    EXPECT_EQ(sim.process().errorText(), "");
}

TEST_F(SimProgramTest, OnlyThePageAndTheCommandStreamExistBehindTheWebsRules) {
    struct Case {
        std::string request;
        int status;
    };
    // A plain GET of the command path gets 426, Upgrade Required, because it doesn't ask for a
    // WebSocket, while another method on it gets 405. Paths that don't exist here get 404.
    const std::vector<Case> cases = {
        {get("/"), 200},
        {get("/events"), 404},
        {get("/osc"), 404},
        {get("/commands"), 426},
        {"POST /commands HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405},
    };
    for (const Case& c : cases)
        EXPECT_EQ(httpStatus(rawHttpExchange(sim.httpPort(), c.request, messageTimeout)), c.status) << c.request;
    // With "touch-action: none" the browser leaves finger movements to the page instead of
    // scrolling or zooming with them, which dragging on the canvas depends on.
    std::string page = httpBody(rawHttpExchange(sim.httpPort(), get("/"), messageTimeout));
    EXPECT_NE(page.find("<canvas id=\"table\""), std::string::npos);
    EXPECT_NE(page.find("touch-action: none"), std::string::npos);
    // Nothing to load from elsewhere.
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("href="), std::string::npos);

    // A page of another site cannot drive the simulator from a user's browser.
    const std::string port = std::to_string(sim.httpPort());
    struct Origin {
        std::string host, origin;
        bool accepted;
    };
    // An accepted Origin names the loopback address or localhost with the program's own port. In
    // the last row Origin and Host agree with each other and it is still refused, so a rule that
    // merely compares the two would fail this test.
    const std::vector<Origin> origins = {
        {"", "http://127.0.0.1:" + port, true},
        {"localhost:" + port, "http://localhost:" + port, true},
        {"", "http://elsewhere.example", false},
        {"rebound.example:" + port, "http://rebound.example:" + port, false},
    };
    for (const Origin& o : origins) {
        WebSocketClient::Options options;
        options.host = o.host;
        options.headers["Origin"] = o.origin;
        std::string outcome = "accepted";
        try {
            // The constructor does the handshake and throws when it is refused, with the HTTP
            // status in its message. Catching that lets both outcomes be compared as text.
            WebSocketClient client(sim.httpPort(), "/commands", options, messageTimeout);
        } catch (const std::runtime_error& error) {
            outcome = error.what();
        }
        if (o.accepted)
            EXPECT_EQ(outcome, "accepted") << o.origin;
        else
            EXPECT_NE(outcome.find("refused: 403"), std::string::npos) << o.origin << ": " << outcome;
    }
}

TEST(SimNamedProgram, TheSourceNameAndTheAspectGoWhereTheyBelong) {
    SimProgram sim({"--source", "desk", "--aspect", "16:9", "--fps", "30"});
    auto page = std::make_unique<WebSocketClient>(sim.httpPort(), "/commands");
    JsonValue greeting = nextJson(*page);
    EXPECT_EQ(greeting["source"].string(), "desk");
    EXPECT_EQ(greeting["aspect_width"].number(), 16);
    EXPECT_EQ(greeting["aspect_height"].number(), 9);
    EXPECT_EQ(greeting["fps"].number(), 30);
    nextJson(*page);
    ASSERT_TRUE(page->write(R"({"command":"add","symbol":1,"x":0.5,"y":0.5})", messageTimeout));
    // Waits by kind and keeps the event itself, because describe() leaves out the source, which is
    // what this test is about.
    std::optional<TuioEvent> object = sim.waitForEvent([](const TuioEvent& e) { return e.kind == "add object"; });
    ASSERT_TRUE(object);
    EXPECT_EQ(object->sourceName, "desk");
    EXPECT_EQ(object->sourceAddress, "127.0.0.1");
    EXPECT_EQ(sim.stop(), 0);
}

// A full surface under the longest name: each frame lists all 192 session
// ids in one 2.0 datagram, after a frm that carries the name.
TEST(SimVersion2Program, AFullSurfaceUnderTheLongestNameGoesOutAsTuio20AndIsWithdrawn) {
    const std::string name(200, 's');
    SimProgram sim({"--out-version", "2", "--source", name});
    auto page = std::make_unique<WebSocketClient>(sim.httpPort(), "/commands");
    EXPECT_EQ(nextJson(*page)["tuio_version"].string(), "2.0");
    nextJson(*page);
    for (int i = 0; i < 64; ++i) {
        // Spreads 64 entities evenly over the width, each at the centre of its column: i = 0 gives
        // 0.0078125 and i = 63 gives 0.9921875. The three kinds lie in rows of their own at y 0.2,
        // 0.5 and 0.8, and a blob of width 0.01 fits in its column of 1/64.
        const std::string x = std::to_string((i + 0.5) / 64);
        ASSERT_TRUE(page->write(R"({"command":"add","symbol":)" + std::to_string(i) + R"(,"x":)" + x + R"(,"y":0.2})",
                                messageTimeout));
        ASSERT_TRUE(page->write(R"({"command":"down","touch":)" + std::to_string(i) + R"(,"x":)" + x + R"(,"y":0.5})",
                                messageTimeout));
        ASSERT_TRUE(page->write(R"({"command":"blob","blob":)" + std::to_string(i) + R"(,"x":)" + x +
                                    R"(,"y":0.8,"width":0.01,"height":0.02})",
                                messageTimeout));
    }
    // Each kind's events, once all 64 have come, as "2.0 from NAME".
    auto arrivedOfEach = [&](const std::string& change) {
        std::map<std::string, std::set<std::string>> origins;
        for (auto deadline = Clock::now() + arrivalTimeout; Clock::now() < deadline;) {
            origins.clear();
            std::map<std::string, int> counts;
            for (const TuioEvent& e : sim.received().events()) {
                // Finding the text at position 0 is a prefix test. It keeps "add" and "remove"
                // events apart, so the record need not be cleared between the two calls.
                if (e.kind.rfind(change + " ", 0) != 0) continue;
                ++counts[e.kind];
                origins[e.kind].insert(std::string(TUIO::versionName(e.version)) + " from " + e.sourceName);
            }
            if (counts == std::map<std::string, int>{{change + " object", 64}, {change + " cursor", 64},
                                                     {change + " blob", 64}})
                return origins;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "not all 64 of each kind arrived as '" << change << "'";
        return origins;
    };
    // Under TUIO 2.0 the source name is received with ":0" after it, unlike the plain "desk" that
    // the test above gets from 1.1.
    const std::set<std::string> fromTheSimulator = {"2.0 from " + name + ":0"};
    // Should the events not all come, the failure has already been recorded inside the call; this
    // loop then checks whatever kinds were there, possibly none.
    for (const auto& [kind, origins] : arrivedOfEach("add")) EXPECT_EQ(origins, fromTheSimulator) << kind;
    EXPECT_EQ(sim.stop(), 0);
    for (const auto& [kind, origins] : arrivedOfEach("remove")) EXPECT_EQ(origins, fromTheSimulator) << kind;
    EXPECT_EQ(sim.process().errorText().find("fit into"), std::string::npos) << sim.process().errorText();
}

TEST(SimCommandLine, HelpVersionAndBadUsage) {
    ChildProcess::Result help = ChildProcess::run({MAROVIN_SIM, "--help"}, {}, 15s);
    EXPECT_EQ(help.status, 0);
    // Only the first line of the help is fixed, so options can be added or reworded without
    // touching this test.
    EXPECT_EQ(help.out.rfind("Usage: marovin-sim [options]\n", 0), 0u);
    ChildProcess::Result version = ChildProcess::run({MAROVIN_SIM, "--version"}, {}, 15s);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("marovin-sim ") + MAROVIN_VERSION + "\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Each row is a mistake found while reading the arguments and quotes the offending value.
    // Names under ".invalid" are reserved never to resolve, so the two host rows don't depend on
    // the network.
    const std::vector<Case> cases = {
        {{"--to", "3333"}, "--to wants HOST:PORT, not '3333'"},
        {{"--to", "127.0.0.1:0"}, "--to port wants a whole number from 1 to 65535, not '0'"},
        {{"--to", "no-such-host.invalid:3333"}, "unknown host 'no-such-host.invalid'"},
        {{"--http", "no-such-host.invalid:8081"}, "unknown host 'no-such-host.invalid'"},
        {{"--fps", "0"}, "--fps wants a whole number from 1 to 1000, not '0'"},
        {{"--aspect", "4x3"}, "--aspect wants W:H such as 16:9, not '4x3'"},
        {{"--aspect", "4:0"}, "--aspect wants a whole number from 1 to 100, not '0'"},
        {{"--source", "a@b"}, "--source wants a name without '@', not 'a@b'"},
        {{"--full-state", "0"}, "--full-state wants a whole number from 1 to 3600, not '0'"},
        {{"--out-version", "1.1"}, "--out-version wants 1 (TUIO 1.1) or 2 (TUIO 2.0), not '1.1'"},
        {{"extra"}, "unexpected argument 'extra'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {MAROVIN_SIM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess::Result r = ChildProcess::run(argv, {}, 15s);
        // Status 2 stands for wrong usage, as opposed to status 1 for a port that can't be opened.
        // The error must be exactly one line, with nothing on standard output.
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, "marovin-sim: " + c.error + " (see --help)\n");
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(SimCommandLine, AnHttpPortItCannotOpenGivesALineAndStatusOne) {
    // This instance must stay alive until the second has been run, since it is what keeps the port
    // taken.
    SimProgram first;
    const std::string taken = "127.0.0.1:" + std::to_string(first.httpPort());
    ChildProcess::Result r = ChildProcess::run({MAROVIN_SIM, "--http", taken}, {}, 15s);
    EXPECT_EQ(r.status, 1);
    // The arguments were right and the system refused, so the line has no hint at the help and
    // ends with the system's own text for the error.
    EXPECT_EQ(r.err, "marovin-sim: cannot serve HTTP on " + taken + ": Address already in use\n");
    EXPECT_EQ(first.stop(), 0);
}

TEST(SimCommandLine, SigintAndSigtermEndItCleanlyWithPagesConnected) {
    for (int signal : {SIGINT, SIGTERM}) {
        SimProgram sim;
        WebSocketClient page(sim.httpPort(), "/commands");
        // Having received the greeting proves that the server has taken the connection; otherwise
        // the signal could arrive before any page was connected.
        nextJson(page);
        // Sent directly instead of through sim.stop(), so that both signals can be tried, each on
        // a program of its own.
        kill(sim.process().pid(), signal);
        EXPECT_EQ(sim.process().waitForExit(15s), 0) << "signal " << signal;
        EXPECT_TRUE(endsSoon(page));
    }
}
