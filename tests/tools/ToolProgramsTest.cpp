// marovin-feed and marovin-log as programs: the feed's scene arrives in the
// log whole and consistent, in both formats; signals and a closed output end
// them cleanly; the log's options choose what it prints and when it stops;
// bad command lines, ports and hosts give their one line and status; --stats
// counts what a sender of its own sent.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ip/UdpSocket.h"
#include "support/ChildProcess.h"
#include "support/EventStream.h"
#include "support/HeldUdpPort.h"
#include "support/JsonValue.h"
#include "support/TuioPacketBuilder.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Generous: the sanitizer build runs several times slower, and other tests share the machine.
const auto startTimeout = 30s;
const auto endTimeout = 15s;

const std::string feedProgram = MAROVIN_FEED;
const std::string logProgram = MAROVIN_LOG;

std::vector<std::string> command(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
}

// An event-log line as the viewer prints it; nothing when the line is not one.
std::optional<LoggedEvent> textEvent(const std::string& line) {
    const std::string number = R"(-?\d+(?:\.\d+)?(?:e[-+]\d\d+)?)";
    const std::string ids = R"( (\d+) \((\d+)\))";
    auto numbers = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += " " + number;
        return s;
    };
    struct Form {
        const char* verb;
        const char* type;
        std::regex pattern;
    };
    static const std::vector<Form> forms = {
        {"add", "object", std::regex("add obj" + ids + numbers(3))},
        {"set", "object", std::regex("set obj" + ids + numbers(7))},
        {"del", "object", std::regex("del obj" + ids)},
        {"add", "cursor", std::regex("add cur" + ids + numbers(2))},
        // The one line with a blank at its end.
        {"set", "cursor", std::regex("set cur" + ids + numbers(4) + " ")},
        {"del", "cursor", std::regex("del cur" + ids)},
        {"add", "blob", std::regex("add blb" + ids + numbers(6))},
        {"set", "blob", std::regex("set blb" + ids + numbers(10))},
        {"del", "blob", std::regex("del blb" + ids)},
    };
    for (const Form& form : forms) {
        std::smatch m;
        if (std::regex_match(line, m, form.pattern))
            return LoggedEvent{form.verb, form.type, std::stoi(m[2]), std::stoi(m[1]), ""};
    }
    return std::nullopt;
}

// A JSON line of marovin-log, checked member by member; nothing for a refresh.
std::optional<LoggedEvent> jsonEvent(const std::string& line, std::string& fault) {
    JsonValue v = JsonValue::parse(line);
    std::string event = v["event"].string();
    if (event == "refresh") {
        std::string profile = v["profile"].string();
        if (v.object().size() != 4 || v["time"].number() < 0 || v["source_id"].number() < 0 ||
            (profile != "2Dobj" && profile != "2Dcur" && profile != "2Dblb"))
            fault = "bad refresh: " + line;
        return std::nullopt;
    }
    std::string type = v["type"].string();
    std::string source = v["source"].isNull() ? "" : v["source"].string();
    if (source.empty() != (v["source_id"].number() == 0)) fault = "a source without its id: " + line;
    std::vector<std::string> numbers = {"source_id", "session_id", "x", "y", "x_speed", "y_speed", "motion_speed",
                                        "motion_accel", "time", "start_time"};
    const char* idName = type == "object" ? "symbol_id" : type == "cursor" ? "cursor_id" : "blob_id";
    numbers.push_back(idName);
    if (type == "object") {
        for (const char* name : {"angle", "rotation_speed", "rotation_accel"}) numbers.push_back(name);
    } else if (type == "blob") {
        for (const char* name : {"angle", "width", "height", "area", "rotation_speed", "rotation_accel"})
            numbers.push_back(name);
    }
    // Besides the numbers: event, type, state and source.
    if (v.object().size() != numbers.size() + 4) fault = "wrong members: " + line;
    for (const std::string& name : numbers) v[name].number();  // throws for a missing or non-number member
    const std::string state = v["state"].string();
    bool stateFits = event == "add"   ? state == "added"
                     : event == "del" ? state == "removed"
                                      : state != "added" && state != "removed";
    if (!stateFits) fault = "state " + state + " in a " + event + " event: " + line;
    for (const char* coordinate : {"x", "y"}) {
        double value = v[coordinate].number();
        if (value < 0 || value > 1) fault = "off the surface: " + line;
    }
    return LoggedEvent{event, type, int32_t(v["session_id"].number()), int32_t(v[idName].number()), source};
}

// The log's lines while the feed runs, read as they come so the log never
// waits on a full pipe.
class FeedIntoLog : public testing::Test {
protected:
    void startLog(std::vector<std::string> args) {
        port = freeUdpPort();
        args.push_back(std::to_string(port));
        log = std::make_unique<ChildProcess>(command(logProgram, args), std::vector<std::string>{});
        ASSERT_TRUE(waitUntilBound(port, startTimeout)) << "marovin-log did not open its port";
    }

    void startFeed(std::vector<std::string> args) {
        args.insert(args.end(), {"--port", std::to_string(port)});
        feed = std::make_unique<ChildProcess>(command(feedProgram, args), std::vector<std::string>{});
    }

    // Reads log lines until the feed has ended; false when it outlasts the timeout.
    bool readUntilFeedEnds(std::chrono::seconds timeout) {
        auto deadline = Clock::now() + timeout;
        while (!feed->waitForExit(0ms)) {
            if (Clock::now() > deadline) return false;
            readFor(20ms);
        }
        return true;
    }

    // Reads until the condition holds on what was read; false on timeout.
    template <class Condition>
    bool readUntil(Condition done, std::chrono::seconds timeout) {
        auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            readFor(20ms);
        }
        return true;
    }

    // Whatever lines come within the time.
    void readFor(std::chrono::milliseconds time) {
        auto deadline = Clock::now() + time;
        for (auto left = time; left.count() > 0;
             left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) {
            std::optional<std::string> line = log->readLine(left);
            if (!line) return;
            take(*line);
        }
    }

    void take(const std::string& line) {
        lines.push_back(line);
        std::optional<LoggedEvent> event;
        if (json) {
            std::string fault;
            try {
                event = jsonEvent(line, fault);
            } catch (const std::exception& error) {
                fault = error.what();
            }
            if (!fault.empty()) faults.push_back(fault);
        } else {
            event = textEvent(line);
            if (!event) faults.push_back("not an event line: '" + line + "'");
        }
        if (event) stream.add(*event);
    }

    // Stops the log as a user would and checks that it ends cleanly.
    void stopLog() {
        kill(log->pid(), SIGINT);
        EXPECT_EQ(log->waitForExit(endTimeout), 0);
        std::string rest = log->restOfOutput();
        std::size_t start = 0;
        for (std::size_t end; (end = rest.find('\n', start)) != std::string::npos; start = end + 1)
            take(rest.substr(start, end - start));
        EXPECT_EQ(log->errorText(), "listening to TUIO messages on UDP port " + std::to_string(port) + "\n");
    }

    void expectConsistent() {
        EXPECT_TRUE(faults.empty()) << faults.front();
        EXPECT_TRUE(stream.faults().empty()) << stream.faults().front();
    }

    bool json = false;
    int port = 0;
    std::unique_ptr<ChildProcess> log, feed;
    std::vector<std::string> lines;
    std::vector<std::string> faults;
    EventStream stream;
};

}  // namespace

// In 3.5 seconds each of three touches lands at least once and two of them
// twice, and the third landing takes the cursor id that the first lift freed.
TEST_F(FeedIntoLog, TheWholeSceneArrivesAsEventLines) {
    ASSERT_NO_FATAL_FAILURE(startLog({}));
    startFeed({"--duration", "3.5", "--objects", "3", "--cursors", "3"});
    ASSERT_TRUE(readUntilFeedEnds(60s)) << "the feed did not stop after its duration";
    EXPECT_EQ(*feed->waitForExit(0ms), 0);
    EXPECT_EQ(feed->restOfOutput(), "");
    EXPECT_EQ(feed->errorText(), "marovin-feed: sending 3 objects and 3 cursors to 127.0.0.1 port " +
                                     std::to_string(port) + " at 30 frames per second\n");
    // The feed's last datagrams announce empty profiles: everything goes.
    EXPECT_TRUE(readUntil([&] { return stream.events() > 0 && stream.aliveObjects() + stream.aliveCursors() == 0; },
                          endTimeout))
        << stream.aliveObjects() << " objects and " << stream.aliveCursors() << " cursors still alive";
    stopLog();

    expectConsistent();
    EXPECT_EQ(stream.symbolIds(), (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(stream.mostObjectsAlive(), 3);
    EXPECT_EQ(stream.mostCursorsAlive(), 3);
    EXPECT_GE(stream.cursorSessions(), 5);
    EXPECT_TRUE(stream.cursorIdReused());
    EXPECT_GT(stream.events(), 3 * 90) << "every object moves in every frame";
}

TEST_F(FeedIntoLog, JsonLinesParseAndCarryTheSameScene) {
    json = true;
    ASSERT_NO_FATAL_FAILURE(startLog({"--json"}));
    // The periodic full state comes from a thread of the feed's own, beside its frames.
    startFeed({"--duration", "3.5", "--objects", "3", "--cursors", "3", "--fps", "50", "--full-state", "1"});
    ASSERT_TRUE(readUntilFeedEnds(60s));
    EXPECT_EQ(*feed->waitForExit(0ms), 0);
    EXPECT_TRUE(readUntil([&] { return stream.events() > 0 && stream.aliveObjects() + stream.aliveCursors() == 0; },
                          endTimeout));
    stopLog();

    expectConsistent();
    EXPECT_EQ(stream.symbolIds(), (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(stream.mostCursorsAlive(), 3);
    EXPECT_TRUE(stream.cursorIdReused());
    int refreshes = 0;
    for (const std::string& line : lines) refreshes += line.find("\"event\":\"refresh\"") != std::string::npos;
    // One refresh per frame of each profile.
    EXPECT_GT(refreshes, 2 * 150);
}

// A scene whose frames fill the largest datagrams the feed sends arrives
// whole: nothing is cut short or reported as malformed. (Far larger scenes
// send each frame in a burst bigger than the receiving socket's queue.)
TEST_F(FeedIntoLog, ALargeSceneInTheLargestDatagramsArrivesWhole) {
    ASSERT_NO_FATAL_FAILURE(startLog({}));
    startFeed({"--duration", "2", "--fps", "10", "--objects", "200", "--cursors", "200", "--buffer", "65507"});
    ASSERT_TRUE(readUntilFeedEnds(60s));
    EXPECT_EQ(*feed->waitForExit(0ms), 0) << feed->errorText();
    EXPECT_TRUE(readUntil([&] { return stream.events() > 0 && stream.aliveObjects() + stream.aliveCursors() == 0; },
                          endTimeout));
    stopLog();
    expectConsistent();
    EXPECT_EQ(stream.mostObjectsAlive(), 200);
    EXPECT_EQ(stream.symbolIds().size(), 200u);
}

// Two feeds name themselves and send to one port with the same session ids
// and frame numbers of their own: the log tracks both scenes side by side,
// steadily, until one feed stops and only its scene goes.
TEST_F(FeedIntoLog, TwoNamedFeedsOnOnePortAreTrackedSideBySide) {
    json = true;
    ASSERT_NO_FATAL_FAILURE(startLog({"--json"}));
    std::vector<std::string> scene = {"--objects", "3", "--cursors", "0", "--blobs", "2", "--fps", "60",
                                      "--port", std::to_string(port)};
    auto named = [&](const std::string& name) {
        std::vector<std::string> args = scene;
        args.insert(args.end(), {"--source", name});
        return std::make_unique<ChildProcess>(command(feedProgram, args), std::vector<std::string>{});
    };
    std::unique_ptr<ChildProcess> left = named("table-left"), right = named("table-right");
    const std::string leftSource = "table-left@127.0.0.1", rightSource = "table-right@127.0.0.1";
    auto bothTracked = [&] {
        for (const std::string& source : {leftSource, rightSource})
            if (stream.alive("object", source) != 3 || stream.alive("blob", source) != 2) return false;
        return true;
    };
    ASSERT_TRUE(readUntil(bothTracked, startTimeout))
        << stream.aliveObjects() << " objects, " << stream.aliveBlobs() << " blobs";
    int eventsWhenBothTracked = stream.events();
    readFor(2000ms);
    EXPECT_TRUE(bothTracked());
    EXPECT_GT(stream.events(), eventsWhenBothTracked + 2 * 5 * 60) << "both scenes move in every frame";
    EXPECT_EQ(stream.removals(), 0) << "neither feed's alive lists remove the other's entities";
    EXPECT_EQ(stream.alive("object", ""), 0) << "nothing of the default source";

    kill(left->pid(), SIGINT);
    EXPECT_EQ(left->waitForExit(endTimeout), 0);
    EXPECT_TRUE(readUntil([&] { return stream.alive("object", leftSource) + stream.alive("blob", leftSource) == 0; },
                          endTimeout));
    readFor(500ms);
    EXPECT_EQ(stream.removals(), 5) << "the left scene's, and nothing of the right one";
    EXPECT_EQ(stream.alive("object", rightSource), 3);
    EXPECT_EQ(stream.alive("blob", rightSource), 2);
    kill(right->pid(), SIGINT);
    EXPECT_EQ(right->waitForExit(endTimeout), 0);
    EXPECT_TRUE(readUntil([&] { return stream.aliveObjects() + stream.aliveBlobs() == 0; }, endTimeout));
    stopLog();
    expectConsistent();
    EXPECT_EQ(stream.blobSessions(), 4);
}

// A feed that runs until it is interrupted ends with status 0, and only
// after telling the receiver that everything is gone.
TEST_F(FeedIntoLog, SigintAndSigtermEndTheFeedCleanly) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        stream = EventStream();
        ASSERT_NO_FATAL_FAILURE(startLog({}));
        startFeed({"--fps", "60"});
        ASSERT_TRUE(readUntil([&] { return stream.aliveObjects() == 4 && stream.events() > 100; }, startTimeout));
        kill(feed->pid(), signal);
        EXPECT_EQ(feed->waitForExit(endTimeout), 0);
        EXPECT_TRUE(readUntil([&] { return stream.aliveObjects() + stream.aliveCursors() == 0; }, endTimeout))
            << "no empty profiles after the signal";
        stopLog();
        expectConsistent();
    }
}

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The log with the options on a free port, fed by the default scene at 60
// frames per second: its lines once it has ended by itself, or after a
// second and a half and SIGINT.
struct LogRun {
    int status = -1;
    bool endedByItself = false;
    std::vector<std::string> lines;
};

// The log with args, fed by the feed with feedArgs.
LogRun runLog(std::vector<std::string> args, std::vector<std::string> feedArgs = {}) {
    int port = freeUdpPort();
    args.push_back(std::to_string(port));
    ChildProcess log(command(logProgram, args), {});
    LogRun run;
    if (!waitUntilBound(port, startTimeout)) return run;
    feedArgs.insert(feedArgs.end(), {"--fps", "60", "--port", std::to_string(port)});
    ChildProcess feed(command(feedProgram, feedArgs), {});
    std::optional<int> status = log.waitForExit(1500ms);
    run.endedByItself = status.has_value();
    if (!status) {
        kill(log.pid(), SIGINT);
        status = log.waitForExit(endTimeout);
    }
    run.status = status.value_or(-1);
    run.lines = splitLines(log.restOfOutput());
    return run;
}

}  // namespace

TEST(LogProgram, CountAndDurationEndItByItselfWithStatusZero) {
    LogRun counted = runLog({"--count", "25"});
    EXPECT_TRUE(counted.endedByItself);
    EXPECT_EQ(counted.status, 0);
    EXPECT_EQ(counted.lines.size(), 25u);
    for (const std::string& line : counted.lines) EXPECT_TRUE(textEvent(line)) << line;

    LogRun countedJson = runLog({"--json", "-c", "7"});
    EXPECT_EQ(countedJson.status, 0);
    int events = 0;
    for (const std::string& line : countedJson.lines) events += JsonValue::parse(line)["event"].string() != "refresh";
    EXPECT_EQ(events, 7) << "refresh lines do not count";

    auto start = Clock::now();
    LogRun timed = runLog({"--duration", "0.5"});
    EXPECT_TRUE(timed.endedByItself);
    EXPECT_EQ(timed.status, 0);
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_FALSE(timed.lines.empty());
}

TEST(LogProgram, TimestampsBeginEachTextLineWithItsSessionSeconds) {
    LogRun run = runLog({"--timestamps"});
    EXPECT_EQ(run.status, 0);
    ASSERT_GT(run.lines.size(), 50u);
    const std::regex stamped(R"((\d+\.\d{6}) (.*))");
    double last = 0;
    for (const std::string& line : run.lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, stamped)) << line;
        EXPECT_TRUE(textEvent(m[2])) << line;
        double seconds = std::stod(m[1]);
        EXPECT_GE(seconds, last) << line;
        last = seconds;
    }
    EXPECT_LT(last, 60) << "seconds of the log's own session";
}

TEST(LogProgram, ChoosesTypesAndDropsRefreshLines) {
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> types;            // what the event lines are about
        std::set<std::string> refreshProfiles;  // what the refresh lines are for
    };
    const std::vector<Case> cases = {
        {{"--objects"}, {"object"}, {}},
        {{"--cursors"}, {"cursor"}, {}},
        {{"--json", "--cursors"}, {"cursor"}, {"2Dcur"}},
        {{"--json", "--cursors", "--objects"}, {"object", "cursor"}, {"2Dobj", "2Dcur"}},
        {{"--json", "--no-refresh"}, {"object", "cursor"}, {}},
    };
    for (const Case& c : cases) {
        bool json = c.args.front() == "--json";
        LogRun run = runLog(c.args);
        EXPECT_EQ(run.status, 0);
        std::set<std::string> types, refreshProfiles;
        for (const std::string& line : run.lines) {
            if (json) {
                JsonValue v = JsonValue::parse(line);
                if (v["event"].string() == "refresh")
                    refreshProfiles.insert(v["profile"].string());
                else
                    types.insert(v["type"].string());
            } else if (std::optional<LoggedEvent> event = textEvent(line)) {
                types.insert(event->type);
            } else {
                ADD_FAILURE() << line;
            }
        }
        EXPECT_EQ(types, c.types) << c.args.back();
        EXPECT_EQ(refreshProfiles, c.refreshProfiles) << c.args.back();
    }
}

TEST(LogProgram, SigintAndSigtermEndItCleanly) {
    for (int signal : {SIGINT, SIGTERM}) {
        int port = freeUdpPort();
        ChildProcess log(command(logProgram, {std::to_string(port)}), {});
        ASSERT_TRUE(waitUntilBound(port, startTimeout));
        kill(log.pid(), signal);
        EXPECT_EQ(log.waitForExit(endTimeout), 0) << "signal " << signal;
        EXPECT_EQ(log.restOfOutput(), "") << "nothing received, nothing printed";
        EXPECT_FALSE(udpPortTaken(port)) << "the port is free again";
    }
}

// A port that another program holds: every tool that listens says so in one
// line, with its name and the system's reason, and ends with status 1.
TEST(ToolPrograms, APortThatIsTakenGivesOneLineWithTheToolsNameAndTheReason) {
    HeldUdpPort held;
    const std::string port = std::to_string(held.port());
    struct Case {
        std::string program, name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {logProgram, "marovin-log", {port}},
        {MAROVIN_MERGE, "marovin-merge", {"--in", port, "--to", "127.0.0.1:9"}},
        {MAROVIN_WEB, "marovin-web", {"--port", port, "--http", "127.0.0.1:0"}},
        {MAROVIN_RECORD, "marovin-record", {"--port", port, "/dev/null"}},
        {MAROVIN_RELAY, "marovin-relay", {"--port", port, "--to", "127.0.0.1:9"}},
    };
    for (const Case& c : cases) {
        ChildProcess::Result r = ChildProcess::run(command(c.program, c.args), {}, startTimeout);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.name + ": cannot listen on UDP port " + port + ": Address already in use\n");
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST(ToolPrograms, PortsOutsideTheRangeAreBadValues) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string port;
        std::string range;
    };
    std::vector<Case> cases;
    for (const std::string port : {"-1", "65536", "99999999999", "abc", "3x"}) {
        cases.push_back({logProgram, {port}, port, "the port wants a whole number from 0 to 65535"});
        cases.push_back({feedProgram, {"--port", port}, port, "--port wants a whole number from 1 to 65535"});
    }
    cases.push_back({feedProgram, {"--port", "0"}, "0", "--port wants a whole number from 1 to 65535"});
    for (const Case& c : cases) {
        ChildProcess::Result r = ChildProcess::run(command(c.program, c.args), {}, startTimeout);
        std::string name = c.program == logProgram ? "marovin-log" : "marovin-feed";
        EXPECT_EQ(r.status, 2) << name << " " << c.port;
        EXPECT_EQ(r.err, name + ": " + c.range + ", not '" + c.port + "' (see --help)\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(ToolPrograms, BadCommandLinesGetOneLineOnStandardErrorAndStatusTwo) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {feedProgram, {"--fps", "0"}, "marovin-feed: --fps wants a whole number from 1 to 1000, not '0'"},
        {feedProgram, {"--objects"}, "marovin-feed: --objects needs a value"},
        {feedProgram, {"--speed", "2"}, "marovin-feed: unknown option --speed"},
        {feedProgram, {"--host", "no-such-host.invalid"}, "marovin-feed: unknown host 'no-such-host.invalid'"},
        {feedProgram, {"--host", "::1"}, "marovin-feed: host '::1' is IPv6 only; the feed sends over IPv4 only"},
        {logProgram, {"3333", "4444"}, "marovin-log: unexpected argument '4444'"},
        {logProgram, {"--yaml"}, "marovin-log: unknown option --yaml"},
        {logProgram, {"--count", "0"}, "marovin-log: --count wants a whole number from 1 to 2000000000, not '0'"},
    };
    for (const Case& c : cases) {
        ChildProcess::Result r = ChildProcess::run(command(c.program, c.args), {}, startTimeout);
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_EQ(r.err, c.error + " (see --help)\n");
        EXPECT_EQ(r.out, "");
    }
}

// A broadcast address is one the system refuses a plain socket for: the
// feed cannot send, says so and fails, and its output stays empty.
TEST(FeedProgram, WithoutAUsableSocketItFailsWithOneLineAndStatusOne) {
    ChildProcess::Result r = ChildProcess::run(
        command(feedProgram, {"--host", "127.255.255.255", "--port", "4000", "--duration", "1"}), {}, startTimeout);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marovin-feed: cannot send to 127.255.255.255 port 4000: the system refused a socket for it\n");
    EXPECT_EQ(r.out, "");
}

// Whatever 0.0.0.0 is aimed at reaches the local host.
TEST_F(FeedIntoLog, TheAnyAddressReachesTheLocalHost) {
    ASSERT_NO_FATAL_FAILURE(startLog({}));
    startFeed({"--host", "0.0.0.0", "--duration", "1", "--objects", "2", "--cursors", "0"});
    ASSERT_TRUE(readUntilFeedEnds(60s));
    EXPECT_EQ(*feed->waitForExit(0ms), 0) << feed->errorText();
    stopLog();
    expectConsistent();
    EXPECT_EQ(stream.mostObjectsAlive(), 2);
}

// A reader that goes away ends the feed as SIGINT does: status 0, and the
// receiver is told that the scene is gone.
TEST_F(FeedIntoLog, AClosedStandardOutputEndsTheFeedAndWithdrawsItsScene) {
    ASSERT_NO_FATAL_FAILURE(startLog({}));
    // Throws when the feed outlives its reader.
    ChildProcess::Result r = ChildProcess::run(
        {"bash", "-c", "\"$0\" -v --fps 60 --port \"$1\" | head -n 1; exit ${PIPESTATUS[0]}", feedProgram,
         std::to_string(port)},
        {}, endTimeout);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 8), "add obj ");
    EXPECT_TRUE(readUntil([&] { return stream.events() > 0 && stream.aliveObjects() + stream.aliveCursors() == 0; },
                          endTimeout))
        << stream.aliveObjects() << " objects and " << stream.aliveCursors() << " cursors still alive";
    stopLog();
    expectConsistent();
}

// The version that CMake's project() gives, read from the top CMakeLists.txt.
std::string projectVersion() {
    std::ifstream in(std::string(MAROVIN_SOURCE_DIR) + "/CMakeLists.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(R"(project\(Marovin VERSION ([0-9.]+))"))) return "(none)";
    return m[1];
}

TEST(ToolPrograms, VersionIsTheProjectsOnStandardOutput) {
    std::string version = projectVersion();
    ASSERT_NE(version, "(none)");
    for (const auto& [program, name] : {std::pair{feedProgram, "marovin-feed"}, std::pair{logProgram, "marovin-log"}}) {
        ChildProcess::Result r = ChildProcess::run(command(program, {"--version"}), {}, startTimeout);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(name) + " " + version + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(ToolPrograms, HelpGoesToStandardOutputWithStatusZero) {
    struct Case {
        std::string program;
        std::string option;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {feedProgram, "--help", "Usage: marovin-feed [options]"},
        {feedProgram, "-h", "Usage: marovin-feed [options]"},
        {logProgram, "--help", "Usage: marovin-log [options] [port]"},
        {logProgram, "-h", "Usage: marovin-log [options] [port]"},
    };
    for (const Case& c : cases) {
        ChildProcess::Result r = ChildProcess::run(command(c.program, {c.option}), {}, startTimeout);
        EXPECT_EQ(r.status, 0) << c.program << " " << c.option;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine);
        EXPECT_NE(r.out.find("SIGINT"), std::string::npos) << "says how it ends";
        EXPECT_EQ(r.err, "");
    }
}

namespace {

// What the test's own sender sent, to compare with the log's final line.
struct SentScene {
    uint64_t datagrams = 0, bytes = 0;
};

void sendTo(UdpTransmitSocket& socket, const std::vector<char>& datagram, SentScene& sent) {
    socket.Send(datagram.data(), datagram.size());
    ++sent.datagrams;
    sent.bytes += datagram.size();
}

// A cursor frame from a source that names itself first in its bundle.
std::vector<char> namedCursorFrame(const char* source, int32_t frame) {
    tuiotest::TuioPacketBuilder builder;
    builder.beginBundle();
    builder.stream() << osc::BeginMessage(tuiotest::cursorProfile) << "source" << source << osc::EndMessage;
    return builder.alive(tuiotest::cursorProfile, {7}).set(tuiotest::CursorSet{7, 0.5f, 0.5f}).fseq(tuiotest::cursorProfile, frame).endBundle().bytes();
}

const JsonValue* profileEntry(const JsonValue& line, const std::string& profile) {
    for (const JsonValue& entry : line["profiles"].array())
        if (entry["profile"].string() == profile) return &entry;
    return nullptr;
}

}  // namespace

// Two trackers at 50 frames per second for two seconds into one log: the
// objects of the default source with a gap of two frames and a late one,
// the cursors of a named source in order, and some garbage.
TEST(LogStats, TheFinalLineCountsEveryFrameAndDatagramAndTheIntervalLinesMakeSense) {
    int port = freeUdpPort();
    ChildProcess log(command(logProgram, {"--stats", "--json", "--interval", "0.5", std::to_string(port)}), {});
    ASSERT_TRUE(waitUntilBound(port, startTimeout));
    UdpTransmitSocket socket(IpEndpointName(127, 0, 0, 1, port));
    SentScene sent;
    const int frames = 100;
    const auto period = 20ms;
    auto start = Clock::now();
    for (int32_t frame = 1; frame <= frames; ++frame) {
        std::this_thread::sleep_until(start + frame * period);
        if (frame != 50 && frame != 51)
            sendTo(socket, tuiotest::objectFrame(frame, {3}, {{3, 12, 0.5f, 0.5f, 0}}), sent);
        if (frame == 80) sendTo(socket, tuiotest::objectFrame(70, {3}), sent);
        sendTo(socket, namedCursorFrame("table-left@10.0.0.7", 1000 + frame), sent);
    }
    sendTo(socket, {'a', 'b', 'c'}, sent);
    tuiotest::TuioPacketBuilder unknown;
    unknown.stream() << osc::BeginMessage("/tuio/2Dfoo") << "set" << osc::EndMessage;
    sendTo(socket, unknown.bytes(), sent);
    std::this_thread::sleep_for(700ms);
    kill(log.pid(), SIGINT);
    ASSERT_EQ(log.waitForExit(endTimeout), 0);

    std::vector<JsonValue> lines;
    for (const std::string& text : splitLines(log.restOfOutput())) lines.push_back(JsonValue::parse(text));
    ASSERT_GE(lines.size(), 4u) << "lines every half second for two and a half seconds, then the final one";
    const JsonValue& total = lines.back();
    EXPECT_EQ(total["event"].string(), "stats");
    EXPECT_TRUE(total["final"].boolean());
    EXPECT_EQ(total["start"].number(), 0);
    EXPECT_EQ(total["datagrams"].number(), double(sent.datagrams));
    EXPECT_EQ(total["bytes"].number(), double(sent.bytes));
    EXPECT_EQ(total["malformed"].number(), 1);
    EXPECT_EQ(total["unknown"].number(), 1);
    ASSERT_EQ(total["profiles"].array().size(), 2u);
    const JsonValue* objects = profileEntry(total, "2Dobj");
    const JsonValue* cursors = profileEntry(total, "2Dcur");
    ASSERT_TRUE(objects && cursors);
    EXPECT_EQ((*objects)["source_id"].number(), 0);
    EXPECT_TRUE((*objects)["source"].isNull());
    EXPECT_EQ((*objects)["frames"].number(), frames - 2);
    EXPECT_EQ((*objects)["late"].number(), 1);
    EXPECT_EQ((*objects)["missed"].number(), 2);
    EXPECT_EQ((*objects)["unsequenced"].number(), 0);
    EXPECT_EQ((*objects)["tracked"].number(), 1);
    EXPECT_EQ((*cursors)["source_id"].number(), 1);
    EXPECT_EQ((*cursors)["source"].string(), "table-left@10.0.0.7");
    EXPECT_EQ((*cursors)["frames"].number(), frames);
    EXPECT_EQ((*cursors)["late"].number(), 0);
    EXPECT_EQ((*cursors)["missed"].number(), 0);
    EXPECT_EQ((*cursors)["tracked"].number(), 1);

    // A check of sense, not of timing: the intervals add up to the run, and
    // where the trackers sent the frame rates and intervals are near theirs.
    double framesInIntervals = 0, steadyLines = 0, end = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const JsonValue& line = lines[i];
        EXPECT_FALSE(line["final"].boolean());
        EXPECT_NEAR(line["start"].number(), end, 1e-6) << "each interval begins where the one before ended";
        end = line["start"].number() + line["length"].number();
        const JsonValue* cursorsThen = profileEntry(line, "2Dcur");
        if (cursorsThen == nullptr) continue;
        framesInIntervals += (*cursorsThen)["frames"].number();
        double rate = (*cursorsThen)["frames"].number() / line["length"].number();
        EXPECT_LT(rate, 150) << "sent at 50 per second";
        const JsonValue& median = (*cursorsThen)["interval_p50_ms"];
        if (!median.isNull()) {
            EXPECT_GT(median.number(), 2);
            EXPECT_LT(median.number(), 200);
        }
        steadyLines += rate > 25 && rate < 100 && !median.isNull() && median.number() > 10 && median.number() < 40;
    }
    EXPECT_EQ(framesInIntervals, frames);
    EXPECT_GE(steadyLines, 1) << "no interval saw the trackers' rate";
    EXPECT_NEAR(total["length"].number(), end, 0.5);
}

// A 2.0 tracker's frames, of every kind at once, are one part of a line,
// named by the tracker's version, whatever profiles are chosen.
TEST(LogStats, A20TrackerIsOnePartNamedByItsVersion) {
    LogRun text = runLog({"--stats", "--cursors", "--interval", "0.3", "--count", "1"},
                         {"--out-version", "2", "--source", "pad"});
    ASSERT_EQ(text.lines.size(), 2u);
    // Named from its first frame on, the feed has no other part.
    EXPECT_EQ(text.lines[0].find("  pad:0 TUIO 2.0 "), text.lines[0].find("  ")) << text.lines[0];
    EXPECT_EQ(text.lines[0].find(" TUIO 2.0 ", text.lines[0].find(" TUIO 2.0 ") + 1), std::string::npos)
        << text.lines[0];

    LogRun json = runLog({"--stats", "--json", "--interval", "0.3", "--count", "1"}, {"--out-version", "2"});
    ASSERT_EQ(json.lines.size(), 2u);
    JsonValue line = JsonValue::parse(json.lines[0]);
    const JsonValue* found = profileEntry(line, "tuio2");
    ASSERT_NE(found, nullptr) << json.lines[0];
    const JsonValue& frames = *found;
    EXPECT_EQ(frames["profile"].string(), "tuio2");
    EXPECT_EQ(frames["version"].string(), "2.0");
    EXPECT_GT(frames["frames"].number(), 0);
    EXPECT_GE(frames["tracked"].number(), 4) << "the feed's four objects and its touches down";
}

TEST(LogStats, CountDurationAndTheChosenProfilesShapeTheLines) {
    LogRun counted = runLog({"--stats", "--interval", "0.2", "--count", "2"});
    EXPECT_TRUE(counted.endedByItself);
    EXPECT_EQ(counted.status, 0);
    ASSERT_EQ(counted.lines.size(), 3u) << "two interval lines and the run's";
    const std::regex intervalLine(R"(\d+\.\d s  .* fps  p50 .* ms  p99 .* ms  late \d+  missed \d+  tracked \d+  \|  .*)"
                                  R"(\d+ datagrams/s  \d+\.\d kB/s  malformed \d+  unknown \d+)");
    EXPECT_TRUE(std::regex_match(counted.lines[0], intervalLine)) << counted.lines[0];
    EXPECT_EQ(counted.lines[2].rfind("total ", 0), 0u) << counted.lines[2];

    LogRun timed = runLog({"--stats", "--json", "--interval", "0.2", "--duration", "0.5"});
    EXPECT_TRUE(timed.endedByItself);
    EXPECT_EQ(timed.status, 0);
    ASSERT_EQ(timed.lines.size(), 4u) << "lines at 0.2, 0.4 and 0.5 s, and the run's";
    EXPECT_NEAR(JsonValue::parse(timed.lines[2])["length"].number(), 0.1, 0.09) << "the last interval is cut short";
    EXPECT_TRUE(JsonValue::parse(timed.lines[3])["final"].boolean());

    LogRun cursorsOnly = runLog({"--stats", "--json", "--cursors", "--interval", "0.3"});
    EXPECT_EQ(cursorsOnly.status, 0);
    ASSERT_FALSE(cursorsOnly.lines.empty());
    for (const std::string& text : cursorsOnly.lines) {
        JsonValue line = JsonValue::parse(text);
        for (const JsonValue& entry : line["profiles"].array()) EXPECT_EQ(entry["profile"].string(), "2Dcur") << text;
    }
    EXPECT_NE(profileEntry(JsonValue::parse(cursorsOnly.lines.back()), "2Dcur"), nullptr);
}

// A named feed's bundles all carry its name, those it sends as it starts
// and ends too: the log never counts an unnamed source of it.
TEST(LogStats, ANamedFeedIsOneNamedSourceFromItsFirstBundleToItsLast) {
    int port = freeUdpPort();
    ChildProcess log(command(logProgram, {"--stats", "--json", "--interval", "60", std::to_string(port)}), {});
    ASSERT_TRUE(waitUntilBound(port, startTimeout));
    ChildProcess::Result feed = ChildProcess::run(
        command(feedProgram, {"--source", "left", "--duration", "0.3", "--port", std::to_string(port)}), {},
        endTimeout);
    ASSERT_EQ(feed.status, 0) << feed.err;
    std::this_thread::sleep_for(300ms);
    kill(log.pid(), SIGINT);
    ASSERT_EQ(log.waitForExit(endTimeout), 0);

    std::vector<std::string> lines = splitLines(log.restOfOutput());
    ASSERT_FALSE(lines.empty());
    JsonValue total = JsonValue::parse(lines.back());
    std::vector<std::string> sources;
    for (const JsonValue& entry : total["profiles"].array())
        sources.push_back((entry["source"].isNull() ? "(unnamed)" : entry["source"].string()) + " " +
                          entry["profile"].string());
    EXPECT_THAT(sources, testing::ElementsAre("left@127.0.0.1 2Dcur", "left@127.0.0.1 2Dobj"));
}

// A tracker's name with terminal escapes: the text lines and the client's
// own lines print it escaped, the JSON lines carry it whole in JSON's escapes.
TEST(LogStats, ASourceNameWithEscapesIsPrintedEscapedAndKeptWholeInJson) {
    const std::string hostile = "\x1b[2J\x1b[1;31mpwned\x1b[0m\nforged";
    const std::string escaped = "\\x1b[2J\\x1b[1;31mpwned\\x1b[0m\\x0aforged";
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        // Port 0: the log binds a free port itself and names it, so no other
        // test can take the port between a choice here and its bind.
        std::vector<std::string> args = {"--stats", "--interval", "60", "0"};
        if (json) args.insert(args.begin(), "--json");
        ChildProcess log(command(logProgram, args), {});
        const std::string listening = "listening to TUIO messages on UDP port ";
        std::optional<std::string> bound = log.readErrorLine(startTimeout);
        ASSERT_TRUE(bound && bound->rfind(listening, 0) == 0) << bound.value_or("no line");
        UdpTransmitSocket socket(IpEndpointName(127, 0, 0, 1, std::stoi(bound->substr(listening.size()))));
        SentScene sent;
        sendTo(socket, namedCursorFrame(hostile.c_str(), 1), sent);
        // 31 more sources fill the places; one more is refused, by its name.
        for (int i = 0; i < 31; ++i) sendTo(socket, namedCursorFrame(("t" + std::to_string(i)).c_str(), 1), sent);
        sendTo(socket, namedCursorFrame((hostile + "2").c_str(), 1), sent);
        std::this_thread::sleep_for(300ms);
        kill(log.pid(), SIGINT);
        ASSERT_EQ(log.waitForExit(endTimeout), 0);
        const std::string out = log.restOfOutput(), err = log.errorText();
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
        EXPECT_NE(err.find("ignoring TUIO source " + escaped + "2: no more than 32 sources are kept\n"),
                  std::string::npos)
            << err;
        std::vector<std::string> lines = splitLines(out);
        ASSERT_FALSE(lines.empty());
        if (json) {
            JsonValue total = JsonValue::parse(lines.back());
            EXPECT_EQ(total["profiles"].array().at(0)["source"].string(), hostile);
        } else {
            EXPECT_NE(lines.back().find("  " + escaped + " 2Dcur "), std::string::npos) << lines.back();
        }
    }
}
