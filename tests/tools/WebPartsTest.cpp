// marovin-web's parts without the network: its command line, the bounded
// queue of each client, the table that turns frames into messages, and the
// statistics lines published beside them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "events/EventLog.h"
#include "events/SourceChoice.h"
#include "ip/IpEndpointName.h"
#include "support/JsonValue.h"
#include "support/TuioPacketBuilder.h"
#include "tools/common/OptionParser.h"
#include "tools/http/OriginRule.h"
#include "tools/http/OutgoingQueue.h"
#include "tools/http/WebSubscribers.h"
#include "tools/http/WebTable.h"
#include "tools/web/HealthLines.h"
#include "tools/web/WebOptions.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using namespace std::chrono_literals;
using TUIO::TuioCursor;
using TUIO::TuioObject;
using TUIO::TuioTime;

namespace {

// The name goes in front because parse takes a command line as main gets it, with the program's
// name as its first entry. args is a copy, so the caller's list stays as it was.
WebOptions web(std::vector<std::string> args) {
    args.insert(args.begin(), "marovin-web");
    // These pointers lead into the strings of args, so they are collected after the insert, which
    // may move those strings, and args must stay unchanged until parse returns.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return WebOptions::parse(int(argv.size()), argv.data());
}

// Turns a refusal into its text so that a table of cases can compare it. A command line that
// parses gives "(accepted)", which matches no expected message and so shows up as a failed case.
// An exception of another type passes through and fails the test.
std::string errorOf(std::vector<std::string> args) {
    try {
        web(std::move(args));
    } catch (const OptionError& error) {
        return error.what();
    }
    return "(accepted)";
}

// A message is a shared pointer to a constant string. An empty pointer therefore means "no
// message", which is how take reports an empty queue.
OutgoingQueue::Message text(const std::string& s) { return std::make_shared<const std::string>(s); }

// A catch-up that counts how often it was asked for.
struct CatchUpCounter {
    int calls = 0;
    // The function returned keeps a pointer to this counter, so the counter must outlive each
    // queue that may still call it. The text is captured by copy, since callers pass temporaries.
    OutgoingQueue::CatchUp make(const std::string& what) {
        return [this, what] {
            ++calls;
            return text(what);
        };
    }
};

// Plays the writer until nothing is left. The last take, the one that finds the queue empty,
// matters too: it marks the writer idle, so the next push asks for a wake-up again.
std::vector<std::string> drain(OutgoingQueue& queue) {
    std::vector<std::string> taken;
    while (OutgoingQueue::Message m = queue.take()) taken.push_back(*m);
    return taken;
}

// A client of a stream that only collects: its writer is never woken for
// real, the test takes the messages itself.
class CollectingSubscriber : public StreamSubscriber {
public:
    using StreamSubscriber::StreamSubscriber;
    // Counting is enough here: a test can tell how often the stream found this client's writer
    // idle.
    void wake() override { ++wakes; }
    // Empties the queue as a writer would, so a second call returns what arrived since the first,
    // and the next message wakes the client again.
    std::vector<JsonValue> messages() {
        std::vector<JsonValue> parsed;
        for (const std::string& m : drain(queue())) parsed.push_back(JsonValue::parse(m));
        return parsed;
    }
    int wakes = 0;
};

// What marovin-log --json writes for the same event, without its newline.
template <class Write>
std::string logLine(Write write) {
    // A fresh stream and log for each call, so the text holds what this one write produced. write
    // must log something, because pop_back on an empty string is undefined.
    std::ostringstream out;
    EventLog log(out, LineFormat::json);
    write(log);
    std::string line = out.str();
    line.pop_back();
    return line;
}

// Gives the session ids in the order of the events. The refresh line is skipped because it closes
// a frame and describes no entity; a state message for an empty table gives an empty list.
std::vector<int> sessionsIn(const JsonValue& message) {
    std::vector<int> sessions;
    for (const JsonValue& e : message["events"].array())
        if (e["event"].string() != "refresh") sessions.push_back(int(e["session_id"].number()));
    return sessions;
}

}  // namespace

TEST(WebOptions, DefaultsServeLoopbackOnly) {
    WebOptions o = web({});
    EXPECT_EQ(o.port, 3333);
    EXPECT_EQ(o.httpAddress, "127.0.0.1");
    EXPECT_EQ(o.httpPort, 8080);
    // Both spellings of a value are covered here: as the next argument and after an equals sign.
    o = web({"--port", "4000", "--http=0.0.0.0:9000"});
    EXPECT_EQ(o.port, 4000);
    EXPECT_EQ(o.httpAddress, "0.0.0.0");
    EXPECT_EQ(o.httpPort, 9000);
    // Port 0 is accepted for HTTP, where it lets the system pick a free port, while --port refuses
    // it, as the next test shows.
    EXPECT_EQ(web({"--http", "127.0.0.2:0"}).httpPort, 0);
    // A host name, as every tool takes one, looked up once: its address is served on.
    o = web({"--http", "localhost:8090"});
    EXPECT_EQ(o.httpAddress, "127.0.0.1");
    EXPECT_EQ(o.httpPort, 8090);
    EXPECT_TRUE(o.allowedHosts.empty());
    // The option may be repeated: each use adds a name, and the names keep the order of the
    // command line.
    EXPECT_EQ(web({"--allow-host", "table.example", "--allow-host=wall-2"}).allowedHosts,
              (std::vector<std::string>{"table.example", "wall-2"}));
    EXPECT_TRUE(web({"--help"}).help);
    EXPECT_TRUE(web({"--version"}).version);
}

TEST(WebOptions, RefusesWhatItCannotUseWithOneClearLine) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--port", "0"}, "--port wants a whole number from 1 to 65535, not '0'"},
        {{"--port", "70000"}, "--port wants a whole number from 1 to 65535, not '70000'"},
        {{"--http", "8080"}, "--http wants HOST:PORT, not '8080'"},
        {{"--http", "no-such-host.invalid:8080"}, "unknown host 'no-such-host.invalid'"},
        {{"--http", ":8080"}, "--http wants a host name or address"},
        {{"--http", "127.0.0.1:"}, "--http wants a whole number from 0 to 65535, not ''"},
        {{"--http", "127.0.0.1:65536"}, "--http wants a whole number from 0 to 65535, not '65536'"},
        {{"--http", "127.0.0.1:80x"}, "--http wants a whole number from 0 to 65535, not '80x'"},
        {{"--http"}, "--http needs a value"},
        {{"--allow-host", ""}, "--allow-host wants a host name such as table.example, not ''"},
        {{"--allow-host", "evil.example:80"}, "--allow-host wants a host name such as table.example, not 'evil.example:80'"},
        {{"--allow-host", "a b"}, "--allow-host wants a host name such as table.example, not 'a b'"},
        {{"3333"}, "unexpected argument '3333'"},
        {{"--json"}, "unknown option --json"},
    };
    for (const Case& c : cases) {
        std::string error = errorOf(c.args);
        EXPECT_EQ(error, c.error) << c.args[0];
    }
}

// Who may call the server by what name, in a handshake with an Origin.
TEST(OriginRule, AHostNameMustBeOneTheServerAnswersTo) {
    HostRule loopback;  // the default: on the loopback only
    // This server is not bound to the loopback, goes by the name tablehost, and has one further
    // name allowed.
    HostRule network{false, "tablehost", {"table.example"}};
    struct Case {
        // A reference, so both rules must outlive the table of cases; they are declared before it.
        const HostRule& rule;
        std::string host;
        bool allowed;
    };
    // Between them the rows show that letter case and a final dot make no difference, that numeric
    // addresses pass under the network rule, and that a name must match whole: tablehost.example
    // is not tablehost. The port is optional and plays no part in matching the name.
    const std::vector<Case> cases = {
        {loopback, "127.0.0.1:8080", true},
        {loopback, "localhost:8080", true},
        {loopback, "[::1]:8080", true},
        {loopback, "tablehost:8080", false},
        {loopback, "rebound.example:8080", false},
        {network, "rebound.example:8080", false},
        {network, "192.168.1.20:8080", true},
        {network, "[fe80::1]:8080", true},
        {network, "TABLEHOST:8080", true},
        {network, "tablehost.:8080", true},
        {network, "tablehost.example:8080", false},
        {network, "table.example:8080", true},
        {network, "localhost:8080", true},
        {network, "table.example", true},
    };
    for (const Case& c : cases) {
        // Origin and Host are built from the same text and so agree in each row. The result then
        // depends on the name alone, which shows that agreement is not enough for a name the
        // server does not answer to.
        EXPECT_EQ(originAllowed("http://" + c.host, c.host, c.rule), c.allowed) << c.host;
        EXPECT_TRUE(originAllowed(std::nullopt, c.host, c.rule)) << c.host << ": no browser, no site behind it";
    }
    // The name is an allowed one, yet the ports differ, so the Origin is not this server's own.
    // The line after it has an Origin but no Host to compare it with, and is refused as well.
    EXPECT_FALSE(originAllowed("http://table.example:8080", std::string("table.example:8081"), network));
    EXPECT_FALSE(originAllowed("http://table.example", std::nullopt, network));
}

TEST(OutgoingQueue, WakesAnIdleWriterOnceAndKeepsTheOrder) {
    OutgoingQueue queue;
    CatchUpCounter catchUp;
    auto now = OutgoingQueue::Clock::now();
    // push returns true when the writer was idle and has to be woken. For "b" the wake-up is
    // already under way, so a second one would be superfluous.
    EXPECT_TRUE(queue.push(text("a"), now, catchUp.make("state")));
    EXPECT_FALSE(queue.push(text("b"), now, catchUp.make("state")));
    // One message is taken and "b" still waits, so the queue counts its writer as busy.
    EXPECT_EQ(*queue.take(), "a");
    // Busy while it writes "a": no wake-up for "c".
    EXPECT_FALSE(queue.push(text("c"), now, catchUp.make("state")));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"b", "c"}));
    // take found nothing: the writer is idle again.
    EXPECT_TRUE(queue.push(text("d"), now, catchUp.make("state")));
    EXPECT_EQ(catchUp.calls, 0);
    EXPECT_EQ(queue.catchUps(), 0u);
}

TEST(OutgoingQueue, AClientMoreThanTheLagBehindGetsOneCatchUpInPlaceOfEverything) {
    OutgoingQueue queue;  // one second
    CatchUpCounter catchUp;
    // Times are handed to push rather than read inside it, so the test can place messages a second
    // apart without waiting.
    auto start = OutgoingQueue::Clock::now();
    for (int frame = 0; frame <= 100; ++frame)
        queue.push(text("frame " + std::to_string(frame)), start + frame * 10ms, catchUp.make("state"));
    // Frame 0 is the oldest message, queued at 0 ms, and frame 100 came at 1000 ms. The limit is
    // passed only by an age greater than one second.
    EXPECT_EQ(catchUp.calls, 0) << "exactly one second behind is not too late";
    // At 1010 ms frame 0 is too old, so the 101 waiting frames are dropped for one state. Frame
    // 101 is dropped as well, because the state has to include it already: the drain below shows
    // no separate "frame 101".
    queue.push(text("frame 101"), start + 1010ms, catchUp.make("state at 101"));
    EXPECT_EQ(catchUp.calls, 1);
    EXPECT_EQ(queue.catchUps(), 1u);
    // The state is now the oldest message: later frames queue behind it.
    queue.push(text("frame 102"), start + 1020ms, catchUp.make("state"));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"state at 101", "frame 102"}));
    // The byte count has to follow the dropped frames as well as the taken messages, or the queue
    // would slowly seem full while empty.
    EXPECT_EQ(queue.waitingBytes(), 0u);
}

TEST(OutgoingQueue, TheByteLimitBoundsTheQueueToo) {
    OutgoingQueue::Limits limits;
    limits.bytes = 100;
    OutgoingQueue queue(limits);
    CatchUpCounter catchUp;
    auto now = OutgoingQueue::Clock::now();
    std::string sixty(60, 'x');
    queue.push(text(sixty), now, catchUp.make("state"));
    EXPECT_EQ(queue.waitingBytes(), 60u);
    // 60 waiting bytes and 60 new ones make 120, over the limit of 100, so both messages give way
    // to the state although no time has passed.
    queue.push(text(sixty), now, catchUp.make("state"));
    EXPECT_EQ(catchUp.calls, 1);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"state"}));
    // One message larger than the limit still goes, alone.
    std::string large(500, 'y');
    // The queue is empty, so there is nothing to catch up on and the 500 bytes go through. Judging
    // the message by its size alone would replace it with a state that might be too large itself.
    queue.push(text(large), now, catchUp.make("state"));
    EXPECT_EQ(catchUp.calls, 1);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{large}));
}

TEST(WebSubscribers, OnlyClientsThatAreThereAndSignedUpGetMessages) {
    WebSubscribers datagrams;
    auto stays = std::make_shared<CollectingSubscriber>();
    auto signsOff = std::make_shared<CollectingSubscriber>();
    auto vanishes = std::make_shared<CollectingSubscriber>();
    for (const auto& client : {stays, signsOff, vanishes}) datagrams.subscribe(client);
    CatchUpCounter catchUp;
    datagrams.publish(text("one"), catchUp.make("none"));
    // Signing off stops further messages but leaves what is queued: "one" can still be taken
    // below.
    datagrams.unsubscribe(signsOff.get());
    // This was the last owner, the loop's copies being gone by now. The list must not keep its
    // clients alive, so a client that was destroyed drops out without signing off.
    vanishes.reset();
    datagrams.publish(text("two"), catchUp.make("none"));
    EXPECT_EQ(drain(stays->queue()), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(drain(signsOff->queue()), (std::vector<std::string>{"one"}));
    EXPECT_EQ(datagrams.count(), 1u);
    // "one" woke the client. It took nothing before "two" arrived, so its writer still counted as
    // busy and was not woken again.
    EXPECT_EQ(stays->wakes, 1);
}

class WebTableTest : public testing::Test {
protected:
    // Subscribing queues a state message at once. A test that wants to see frames alone therefore
    // calls messages() first and ignores the result.
    std::shared_ptr<CollectingSubscriber> subscribe(OutgoingQueue::Limits limits = {}) {
        auto s = std::make_shared<CollectingSubscriber>(limits);
        table.subscribe(s);
        return s;
    }

    WebTable table;
    // 3.25 seconds, given as seconds and microseconds.
    TuioTime frameTime{3, 250000};
};

TEST_F(WebTableTest, AFrameIsOneMessageOfTheLogsJsonLinesEndingWithTheRefresh) {
    auto client = subscribe();
    std::vector<JsonValue> first = client->messages();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["message"].string(), "state");
    EXPECT_TRUE(first[0]["events"].array().empty());
    EXPECT_EQ(client->wakes, 1);

    TuioObject object(frameTime, 12, 4, 0.25f, 0.5f, 1.5f);
    TuioObject other(frameTime, 13, 5, 0.75f, 0.5f, 0);
    table.addTuioObject(&object);
    table.addTuioObject(&other);
    // The refresh closes the frame: both objects added before it travel in one message, and the
    // cursor that follows belongs to the next.
    table.refreshFrame(frameTime, "2Dobj", 0);
    TuioCursor cursor(frameTime, 20, 0, 0.1f, 0.9f);
    table.addTuioCursor(&cursor);
    table.refreshFrame(frameTime, "2Dcur", 0);

    std::vector<JsonValue> frames = client->messages();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]["message"].string(), "frame");
    EXPECT_EQ(frames[0]["profile"].string(), "2Dobj");
    EXPECT_EQ(frames[0]["source_id"].number(), 0);
    EXPECT_EQ(frames[1]["profile"].string(), "2Dcur");
    EXPECT_EQ(sessionsIn(frames[0]), (std::vector<int>{12, 13}));
    EXPECT_EQ(sessionsIn(frames[1]), (std::vector<int>{20}));

    // Byte for byte the log's lines, in the order the client reported them.
    table.addTuioObject(&object);
    table.refreshFrame(frameTime, "2Dobj", 0);
    OutgoingQueue::Message raw = client->queue().take();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "{\"message\":\"frame\",\"profile\":\"2Dobj\",\"source_id\":0,\"events\":[" +
                        logLine([&](EventLog& l) { l.add(object); }) + "," +
                        logLine([&](EventLog& l) { l.refresh(frameTime, "2Dobj", 0); }) + "]}");
    // A frame without events lists its refresh alone.
    table.refreshFrame(frameTime, "2Dobj", 0);
    raw = client->queue().take();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "{\"message\":\"frame\",\"profile\":\"2Dobj\",\"source_id\":0,\"events\":[" +
                        logLine([&](EventLog& l) { l.refresh(frameTime, "2Dobj", 0); }) + "]}");
}

TEST_F(WebTableTest, BlobsAndSourcesAreTheLogsLinesToo) {
    auto client = subscribe();
    // Takes the state out of the way, so that the next take returns the frame.
    client->messages();
    TUIO::TuioBlob blob(frameTime, 7, 0, 0.5f, 0.5f, 0.25f, 0.3f, 0.1f, 0.02f);
    blob.setSource(2, "right", "192.0.2.7");
    table.addTuioBlob(&blob);
    table.refreshFrame(frameTime, "2Dblb", 2);
    OutgoingQueue::Message raw = client->queue().take();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "{\"message\":\"frame\",\"profile\":\"2Dblb\",\"source_id\":2,\"events\":[" +
                        logLine([&](EventLog& l) { l.add(blob); }) + "," +
                        logLine([&](EventLog& l) { l.refresh(frameTime, "2Dblb", 2); }) + "]}");
    // The same session id from another source is another entity.
    TUIO::TuioBlob twin(frameTime, 7, 0, 0.2f, 0.2f, 0, 0.1f, 0.1f, 0.01f);
    table.addTuioBlob(&twin);
    table.refreshFrame(frameTime, "2Dblb", 0);
    EXPECT_EQ(subscribe()->messages()[0]["events"].array().size(), 2u);
    blob.remove(frameTime);
    // If the session id alone were the key, this would remove the twin too, or the wrong one of
    // the two.
    table.removeTuioBlob(&blob);
    table.refreshFrame(frameTime, "2Dblb", 2);
    // A copy, not a reference: the list that messages() returns is gone at the end of this
    // statement.
    const JsonValue state = subscribe()->messages()[0];
    ASSERT_EQ(state["events"].array().size(), 1u);
    EXPECT_EQ(state["events"].array()[0]["source_id"].number(), 0);
}

// A 2.0 frame covers every kind: its token and pointer come in one message,
// which ends with the frame's refresh line, its source and sensor size too.
TEST_F(WebTableTest, A20FrameIsOneMessageOfEveryKind) {
    auto client = subscribe();
    client->messages();
    TuioObject token(frameTime, 12, 4, 0.25f, 0.5f, 1.5f);
    // The pointer has the token's session id, 12, and the same source. The last argument is the
    // pressure, checked below.
    TuioCursor pointer(frameTime, 12, 0, 0.5f, 0.5f, 0, 0, 0.01f, 0.5f);
    for (TUIO::TuioContainer* entity : std::vector<TUIO::TuioContainer*>{&token, &pointer})
        entity->setSource(1, "pad:0", "10.0.0.5", TUIO::TuioVersion::v2);
    table.addTuioObject(&token);
    table.addTuioCursor(&pointer);
    const std::string name = "pad:0", address = "10.0.0.5";
    const TUIO::TuioFrame frame{frameTime, "tuio2", 1, name, address, TUIO::TuioVersion::v2, 9, 1280, 800, 0};
    // Here one call closes the frame for all kinds, where the 1.x tests close each profile with
    // its own refreshFrame.
    table.frameCommitted(frame);
    OutgoingQueue::Message raw = client->queue().take();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "{\"message\":\"frame\",\"profile\":\"tuio2\",\"source_id\":1,\"events\":[" +
                        logLine([&](EventLog& l) { l.add(token); }) + "," +
                        logLine([&](EventLog& l) { l.add(pointer); }) + "," +
                        logLine([&](EventLog& l) { l.refresh(frame); }) + "]}");
    EXPECT_EQ(JsonValue::parse(*raw)["events"].array()[1]["pressure"].number(), 0.5);
    // Two entries despite the shared session id, so the kind of an entity is part of what
    // identifies it in the state.
    EXPECT_EQ(subscribe()->messages()[0]["events"].array().size(), 2u);
}

TEST_F(WebTableTest, ANewClientGetsTheLatestEventOfEveryTrackedEntityAndNothingThatLeft) {
    TuioObject a(frameTime, 1, 7, 0.2f, 0.2f, 0);
    TuioObject b(frameTime, 2, 8, 0.4f, 0.4f, 0);
    TuioCursor touch(frameTime, 3, 0, 0.5f, 0.5f);
    table.addTuioObject(&a);
    table.addTuioObject(&b);
    table.refreshFrame(frameTime, "2Dobj", 0);
    table.addTuioCursor(&touch);
    table.refreshFrame(frameTime, "2Dcur", 0);
    TuioTime later(3, 500000);
    a.update(later, 0.3f, 0.3f, 1.0f);
    table.updateTuioObject(&a);
    b.remove(later);
    table.removeTuioObject(&b);
    // The removal and the update count for the state once this refresh closes their frame. Of the
    // three entities added, object 1 and the cursor remain.
    table.refreshFrame(later, "2Dobj", 0);

    auto client = subscribe();
    std::vector<JsonValue> messages = client->messages();
    ASSERT_EQ(messages.size(), 1u);
    const JsonValue& state = messages[0];
    EXPECT_EQ(state["message"].string(), "state");
    ASSERT_EQ(state["events"].array().size(), 2u);
    // Objects before cursors; the object with its latest values.
    const JsonValue& object = state["events"].array()[0];
    EXPECT_EQ(object["session_id"].number(), 1);
    // Object 1 was added and then updated, yet appears once, with its last event; its x is 0.3,
    // not the 0.2 it began with.
    EXPECT_EQ(object["event"].string(), "set");
    EXPECT_FLOAT_EQ(float(object["x"].number()), 0.3f);
    EXPECT_EQ(state["events"].array()[1]["type"].string(), "cursor");
}

TEST_F(WebTableTest, EventsOfAFrameReachTheStateOnlyWithItsRefresh) {
    TuioObject a(frameTime, 1, 7, 0.2f, 0.2f, 0);
    table.addTuioObject(&a);
    auto early = subscribe();
    // Object 1 is waiting for its refresh. A state that already named it would be half a frame,
    // and the client would then be told of it twice.
    EXPECT_TRUE(sessionsIn(early->messages()[0]).empty());
    table.refreshFrame(frameTime, "2Dobj", 0);
    // The client that came mid-frame gets the whole frame next.
    std::vector<JsonValue> frame = early->messages();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(sessionsIn(frame[0]), (std::vector<int>{1}));
    EXPECT_EQ(sessionsIn(subscribe()->messages()[0]), (std::vector<int>{1}));
}

TEST_F(WebTableTest, AClientThatFellBehindGetsOneStateInPlaceOfItsWaitingFrames) {
    OutgoingQueue::Limits limits;
    // The table stamps messages with the real clock, so this test needs a tiny limit and real
    // pauses: 3 ms after each frame is enough to pass 1 ms.
    limits.lag = 1ms;
    auto slow = subscribe(limits);
    auto steady = subscribe();
    // Keeps the objects alive through the whole test, since the table is given plain pointers to
    // them.
    std::vector<std::unique_ptr<TuioObject>> objects;
    for (int frame = 0; frame < 5; ++frame) {
        objects.push_back(std::make_unique<TuioObject>(frameTime, 100 + frame, frame, 0.5f, 0.5f, 0));
        table.addTuioObject(objects.back().get());
        table.refreshFrame(frameTime, "2Dobj", 0);
        std::this_thread::sleep_for(3ms);
    }
    std::vector<JsonValue> caughtUp = slow->messages();
    // From the second frame on, the oldest waiting message is at least 3 ms old, so each push
    // replaces the queue with a new state. The last push does so too, which leaves exactly one
    // message.
    ASSERT_EQ(caughtUp.size(), 1u);
    EXPECT_EQ(caughtUp[0]["message"].string(), "state");
    // Session 104 is included although its own frame set off the catch-up: the table must bring
    // its state up to date before it queues the frame.
    EXPECT_EQ(sessionsIn(caughtUp[0]), (std::vector<int>{100, 101, 102, 103, 104}));
    EXPECT_GE(slow->queue().catchUps(), 1u);
    // The other client is not touched: its state and all five frames.
    EXPECT_EQ(steady->messages().size(), 6u);
}

// Messages published aside (the statistics) go to every subscriber between
// the frames, in order; a new subscriber gets the latest of them after the
// state, as many as the table keeps.
TEST(WebTableAside, AsideMessagesGoBetweenFramesAndTheLatestToNewSubscribers) {
    // Two messages published aside are kept for later subscribers.
    WebTable table(2);
    auto early = std::make_shared<CollectingSubscriber>();
    table.subscribe(early);
    TuioTime frameTime(1, 0);
    TuioObject object(frameTime, 12, 4, 0.25f, 0.5f, 0);
    for (int second = 1; second <= 3; ++second) {
        table.addTuioObject(&object);
        table.refreshFrame(frameTime, "2Dobj", 0);
        table.publishAside("{\"message\":\"stats\",\"second\":" + std::to_string(second) + "}");
    }
    std::vector<std::string> kinds;
    for (const JsonValue& m : early->messages())
        kinds.push_back(m["message"].string() +
                        (m["message"].string() == "stats" ? std::to_string(int(m["second"].number())) : ""));
    EXPECT_EQ(kinds, (std::vector<std::string>{"state", "frame", "stats1", "frame", "stats2", "frame", "stats3"}));

    auto late = std::make_shared<CollectingSubscriber>();
    table.subscribe(late);
    std::vector<JsonValue> first = late->messages();
    // The state and the two kept messages, oldest first; the one from second 1 has made way for
    // the third.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]["message"].string(), "state");
    EXPECT_EQ(first[1]["second"].number(), 2);
    EXPECT_EQ(first[2]["second"].number(), 3);

    // A table that keeps none sends a new subscriber the state alone.
    WebTable forgetful;
    forgetful.publishAside("{\"message\":\"stats\"}");
    auto another = std::make_shared<CollectingSubscriber>();
    forgetful.subscribe(another);
    EXPECT_EQ(another->messages().size(), 1u);
}

// Each second's statistics line, as marovin-log --stats --json writes it, of
// the sources shown, as a message of the event stream.
TEST(HealthLines, PublishTheSecondsStatisticsLineOfTheSourcesShown) {
    TUIO::ClientOptions withoutSocket;
    // No port is opened; the datagrams are handed to the client directly.
    withoutSocket.listens = false;
    TUIO::TuioClient client(withoutSocket);
    WebTable table;
    auto page = std::make_shared<CollectingSubscriber>();
    table.subscribe(page);
    page->messages();
    SourceChoice shown;
    shown.add("lossy");
    HealthLines health(client, table, shown);
    // Both trackers send from this one endpoint, so the source name in the bundle is what tells
    // them apart.
    const IpEndpointName sender(0x7f000001, 40000);
    // Builds one complete frame in one datagram and hands it over with its time of arrival, so the
    // intervals measured are exact and do not depend on how fast the test runs.
    auto frameFrom = [&](const char* source, int32_t frame, long millis) {
        tuiotest::TuioPacketBuilder builder;
        builder.beginBundle().source(tuiotest::objectProfile, source).alive(tuiotest::objectProfile, {1});
        std::vector<char> datagram = builder.set(tuiotest::ObjectSet{1, 2, 0.5f, 0.5f, 0})
                                         .fseq(tuiotest::objectProfile, frame)
                                         .endBundle()
                                         .bytes();
        client.processDatagramAt(datagram.data(), int(datagram.size()), sender, TuioTime(millis));
    };
    // 50 ms apart; the lossy tracker's frames 3 and 4 never come.
    for (int32_t frame = 1; frame <= 10; ++frame) {
        frameFrom("steady", frame, 50 * frame);
        if (frame != 3 && frame != 4) frameFrom("lossy", frame, 50 * frame);
    }
    health.publish(TuioTime(1, 0));
    std::vector<JsonValue> messages = page->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["message"].string(), "stats");
    const JsonValue& line = messages[0]["stats"];
    EXPECT_EQ(line["event"].string(), "stats");
    EXPECT_DOUBLE_EQ(line["start"].number(), 0);
    EXPECT_DOUBLE_EQ(line["length"].number(), 1);
    // The steady source was tracked as well, but it is not among those shown.
    ASSERT_EQ(line["profiles"].array().size(), 1u);
    const JsonValue& lossy = line["profiles"].array()[0];
    EXPECT_EQ(lossy["source"].string(), "lossy");
    // Ten frames less two. The frame number jumps from 2 to 5, which counts as 2 missed.
    EXPECT_EQ(lossy["frames"].number(), 8);
    EXPECT_EQ(lossy["missed"].number(), 2);
    EXPECT_EQ(lossy["tracked"].number(), 1);
    // Eight frames have seven intervals: six of 50 ms, and one of 150 ms between frame 2 at 100 ms
    // and frame 5 at 250 ms. The median is therefore 50 and the 99th percentile is the long gap.
    EXPECT_DOUBLE_EQ(lossy["interval_p50_ms"].number(), 50);
    EXPECT_DOUBLE_EQ(lossy["interval_p99_ms"].number(), 150);
    // 10 from the steady tracker and 8 from the lossy one: the choice of sources does not narrow
    // this count.
    EXPECT_EQ(line["datagrams"].number(), 18) << "the port's, whatever sent them";

    // The next second's line counts that second alone.
    health.publish(TuioTime(2, 0));
    messages = page->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_DOUBLE_EQ(messages[0]["stats"]["start"].number(), 1);
    EXPECT_TRUE(messages[0]["stats"]["profiles"].array().empty());
    EXPECT_EQ(messages[0]["stats"]["datagrams"].number(), 0);
}
