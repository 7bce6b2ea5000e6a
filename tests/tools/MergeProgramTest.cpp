// marovin-merge as a program: trackers (marovin-feed, or a sender in this
// test with exact values) on their ports, through the merge, into
// marovin-log --json, whose lines show what the merged stream carries.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/EventStream.h"
#include "support/HeldUdpPort.h"
#include "support/JsonValue.h"
#include "tests/support/TestSender.h"
#include "tuio/TuioServer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Generous: the sanitizer builds run several times slower, and other tests share the machine.
const auto startTimeout = 30s;
const auto endTimeout = 15s;

const std::string feedProgram = MAROVIN_FEED;
const std::string logProgram = MAROVIN_LOG;
const std::string mergeProgram = MAROVIN_MERGE;

std::vector<std::string> command(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
}

// An entity of the merged stream as the log last showed it.
struct Seen {
    std::string type;
    int32_t session;
    double x, y;
    int32_t symbol;  // objects only
};

// A sender in this test: one frame at a time, with the session clock.
void sendFrame(TUIO::TuioServer& sender, const std::function<void()>& changes) {
    sender.initFrame(TUIO::TuioTime::getSessionTime());
    changes();
    sender.commitFrame();
}

// "add obj SYMBOL (SESSION) X Y ANGLE", as marovin-feed -v prints each object it adds.
struct FeedAdd {
    int32_t symbol, session;
    double x, y, angle;
};

std::vector<FeedAdd> feedAdds(const std::string& output) {
    std::vector<FeedAdd> adds;
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::istringstream words(text);
        std::string verb, type, session;
        FeedAdd add{};
        if (!(words >> verb >> type >> add.symbol >> session >> add.x >> add.y >> add.angle)) continue;
        if (verb != "add" || type != "obj" || session.size() < 3) continue;
        add.session = std::stoi(session.substr(1, session.size() - 2));  // "(7)"
        adds.push_back(add);
    }
    return adds;
}

class MergeIntoLog : public testing::Test {
protected:
    void TearDown() override {
        for (auto* program : {&merge, &log})
            if (*program) (*program)->stop(5s);
    }

    // The log on a free port, then the merge sending to it from the given inputs.
    void start(std::vector<std::string> mergeArgs, const std::vector<int>& inputPorts,
               std::vector<std::string> logArgs = {"--json"}) {
        logPort = freeUdpPort();
        logArgs.push_back(std::to_string(logPort));
        log = std::make_unique<ChildProcess>(command(logProgram, logArgs), std::vector<std::string>{});
        ASSERT_TRUE(waitUntilBound(logPort, startTimeout)) << "marovin-log did not open its port";
        mergeArgs.insert(mergeArgs.end(), {"--to", "127.0.0.1:" + std::to_string(logPort)});
        merge = std::make_unique<ChildProcess>(command(mergeProgram, mergeArgs), std::vector<std::string>{});
        for (int port : inputPorts) ASSERT_TRUE(waitUntilBound(port, startTimeout)) << "marovin-merge did not open " << port;
    }

    std::unique_ptr<ChildProcess> startFeed(int port, std::vector<std::string> args) {
        args.insert(args.end(), {"--port", std::to_string(port)});
        return std::make_unique<ChildProcess>(command(feedProgram, args), std::vector<std::string>{});
    }

    template <class Condition>
    bool readUntil(Condition done, std::chrono::seconds timeout) {
        auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::optional<std::string> line = log->readLine(20ms);
            if (line) take(*line);
        }
        return true;
    }

    void readFor(std::chrono::milliseconds time) {
        auto deadline = Clock::now() + time;
        readUntil([&] { return Clock::now() >= deadline; }, std::chrono::seconds(60));
    }

    void take(const std::string& line) {
        JsonValue v = JsonValue::parse(line);
        const std::string event = v["event"].string();
        if (event == "refresh") return;
        Seen seen{v["type"].string(), int32_t(v["session_id"].number()), v["x"].number(), v["y"].number(), -1};
        if (seen.type == "object") seen.symbol = int32_t(v["symbol_id"].number());
        const char* idName = seen.type == "object" ? "symbol_id" : seen.type == "cursor" ? "cursor_id" : "blob_id";
        int32_t id = int32_t(v[idName].number());
        stream.add({event, seen.type, seen.session, id, v["source"].isNull() ? "" : v["source"].string()});
        auto key = std::make_pair(seen.type, seen.session);
        if (event == "add") added.push_back(v);
        if (event == "set") {
            ++updates[key];
            lastSet.insert_or_assign(key, v);
        }
        if (event == "del") {
            alive.erase(key);
            removed.insert(key);
        } else {
            alive[key] = seen;
        }
    }

    // Alive objects whose x lies in [from, to).
    int objectsBetween(double from, double to) const {
        int count = 0;
        for (const auto& [key, seen] : alive) count += seen.type == "object" && seen.x >= from && seen.x < to;
        return count;
    }

    std::string stopMerge() {
        kill(merge->pid(), SIGTERM);
        EXPECT_EQ(merge->waitForExit(endTimeout), 0);
        return merge->errorText();
    }

    // A sender of exact values on one input, whose --in is the port with
    // inputArgs[0] after it and the rest of inputArgs after that: an object
    // and a cursor are added, moved once and removed.
    void moveAnObjectAndACursorThrough(std::vector<std::string> inputArgs) {
        const int input = freeUdpPort();
        inputArgs[0] = std::to_string(input) + inputArgs[0];
        inputArgs.insert(inputArgs.begin(), "--in");
        ASSERT_NO_FATAL_FAILURE(start(inputArgs, {input}));
        {
            TUIO::TuioTime::initSession();
            TUIO::TuioServer sender("127.0.0.1", input);
            sender.initFrame(TUIO::TuioTime::getSessionTime());
            TUIO::TuioObject object(sender.getFrameTime(), sender.getSessionID(), 5, 0.5f, 0.5f, 1.0f);
            TUIO::TuioCursor cursor(sender.getFrameTime(), sender.getSessionID(), 0, 0.2f, 0.8f);
            sender.addExternalTuioObject(&object);
            sender.addExternalTuioCursor(&cursor);
            sender.commitFrame();
            ASSERT_TRUE(readUntil([&] { return alive.size() == 2; }, startTimeout));

            std::this_thread::sleep_for(20ms);
            sender.initFrame(TUIO::TuioTime::getSessionTime());
            object.update(sender.getFrameTime(), 0.6f, 0.4f, 1.2f, 0.2f, -0.4f, 0.3f, 0.6f, 0.1f);
            cursor.update(sender.getFrameTime(), 0.1f, 0.9f, -0.2f, 0.1f, 0.8f);
            sender.updateExternalTuioObject(&object);
            sender.updateExternalTuioCursor(&cursor);
            sender.commitFrame();
            ASSERT_TRUE(readUntil([&] { return updates.size() == 2; }, startTimeout));
            sender.removeExternalTuioObject(&object);
            sender.removeExternalTuioCursor(&cursor);
        }
        ASSERT_EQ(added.size(), 2u);
        EXPECT_TRUE(readUntil([&] { return alive.empty(); }, endTimeout)) << "the sender's removals did not arrive";
        stopMerge();
    }

    struct Expected {
        const char* member;
        double value;
    };
    // The last set line of the type has these values.
    void expectLastSet(const std::string& type, const std::vector<Expected>& values) {
        SCOPED_TRACE(type);
        const JsonValue* set = nullptr;
        for (const auto& [key, line] : lastSet)
            if (key.first == type) set = &line;
        ASSERT_NE(set, nullptr);
        for (const Expected& e : values) EXPECT_NEAR((*set)[e.member].number(), e.value, 1e-5) << e.member;
    }

    int logPort = 0;
    std::unique_ptr<ChildProcess> log, merge;
    EventStream stream;
    std::map<std::pair<std::string, int32_t>, Seen> alive;
    std::set<std::pair<std::string, int32_t>> removed;
    std::map<std::pair<std::string, int32_t>, int> updates;
    std::vector<JsonValue> added;  // every add line, in order
    std::map<std::pair<std::string, int32_t>, JsonValue> lastSet;
};

}  // namespace

// Two feeds hand out the same session ids; at the output every entity is
// there once, with a session id of its own, in its input's half.
TEST_F(MergeIntoLog, TwoFeedsWithTheSameSessionIdsArriveOnceEachInTheirHalves) {
    const int left = freeUdpPort(), right = freeUdpPort();
    ASSERT_NO_FATAL_FAILURE(start(
        {"--in", std::to_string(left) + ":0,0,0.5,1", "--in", std::to_string(right) + ":0.5,0,0.5,1"}, {left, right}));
    auto leftFeed = startFeed(left, {"-v", "--objects", "3", "--cursors", "2", "--duration", "2.5"});
    auto rightFeed = startFeed(right, {"-v", "--objects", "3", "--cursors", "2", "--duration", "2.5"});
    EXPECT_EQ(leftFeed->waitForExit(60s), 0);
    EXPECT_EQ(rightFeed->waitForExit(60s), 0);
    // Each feed's last datagrams announce empty profiles: everything goes.
    EXPECT_TRUE(readUntil([&] { return !added.empty() && alive.empty(); }, endTimeout))
        << alive.size() << " entities still alive";

    EXPECT_TRUE(stream.faults().empty()) << stream.faults().front();
    EXPECT_EQ(stream.mostObjectsAlive(), 6);
    std::set<int32_t> sessions;
    std::map<bool, std::map<int32_t, const JsonValue*>> objectAdds;  // by half (right?), then symbol id
    for (const JsonValue& add : added) {
        EXPECT_TRUE(sessions.insert(int32_t(add["session_id"].number())).second)
            << "session id given twice: " << add["session_id"].number();
        const double x = add["x"].number();
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, 1.0);
        if (add["type"].string() == "object") objectAdds[x >= 0.5][int32_t(add["symbol_id"].number())] = &add;
    }

    // Where each feed added its objects, mapped into its half.
    const std::vector<FeedAdd> fromLeft = feedAdds(leftFeed->restOfOutput());
    const std::vector<FeedAdd> fromRight = feedAdds(rightFeed->restOfOutput());
    ASSERT_EQ(fromLeft.size(), 3u);
    ASSERT_EQ(fromRight.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(fromLeft[i].session, fromRight[i].session) << "the feeds' session ids collide";
    for (bool rightHalf : {false, true}) {
        ASSERT_EQ(objectAdds[rightHalf].size(), 3u) << (rightHalf ? "right" : "left");
        for (const FeedAdd& input : rightHalf ? fromRight : fromLeft) {
            const JsonValue* output = objectAdds[rightHalf][input.symbol];
            ASSERT_NE(output, nullptr) << "symbol " << input.symbol;
            EXPECT_NEAR((*output)["x"].number(), (rightHalf ? 0.5 : 0.0) + 0.5 * input.x, 1e-4);
            EXPECT_NEAR((*output)["y"].number(), input.y, 1e-4);
            EXPECT_NEAR((*output)["angle"].number(), input.angle, 1e-4);
        }
    }
    EXPECT_EQ(stopMerge().find("marovin-merge: nothing from"), std::string::npos)
        << "no input was silent for 5 s";
}

// An input that stops without a word loses its entities at the output once
// the timeout has passed, the other input's stay and go on moving, and when
// it sends again its entities come back under new session ids.
TEST_F(MergeIntoLog, ASilentInputLosesItsEntitiesAfterTheTimeoutAndGetsThemBack) {
    const int left = freeUdpPort(), right = freeUdpPort();
    ASSERT_NO_FATAL_FAILURE(start({"--timeout", "1", "--in", std::to_string(left) + ":0,0,0.5,1", "--in",
                                   std::to_string(right) + ":0.5,0,0.5,1"},
                                  {left, right}));
    auto leftFeed = startFeed(left, {"--objects", "2", "--cursors", "0"});
    auto rightFeed = startFeed(right, {"--objects", "2", "--cursors", "0"});
    ASSERT_TRUE(readUntil([&] { return objectsBetween(0, 0.5) == 2 && objectsBetween(0.5, 1.01) == 2; },
                          startTimeout));
    const auto rightSessions = alive;

    // Stopped, the feed sends nothing, not even its goodbye.
    kill(leftFeed->pid(), SIGSTOP);
    EXPECT_TRUE(readUntil([&] { return objectsBetween(0, 0.5) == 0; }, endTimeout))
        << "the silent input's objects were not removed";
    std::map<std::pair<std::string, int32_t>, int> updatesBefore = updates;
    readFor(500ms);
    EXPECT_EQ(objectsBetween(0.5, 1.01), 2);
    for (const auto& [key, seen] : rightSessions) {
        if (seen.x < 0.5) continue;
        EXPECT_EQ(removed.count(key), 0u) << "the other input's object " << key.second << " was removed";
        EXPECT_GT(updates[key], updatesBefore[key]) << "the other input's object " << key.second << " stood still";
    }

    kill(leftFeed->pid(), SIGCONT);
    EXPECT_TRUE(readUntil([&] { return objectsBetween(0, 0.5) == 2; }, endTimeout))
        << "the input's objects did not come back";
    for (const auto& [key, seen] : alive) EXPECT_EQ(removed.count(key), 0u) << "session id " << key.second << " reused";

    leftFeed->stop(endTimeout);
    rightFeed->stop(endTimeout);
    EXPECT_TRUE(readUntil([&] { return alive.empty(); }, endTimeout));
    EXPECT_TRUE(stream.faults().empty()) << stream.faults().front();
    const std::string messages = stopMerge();
    EXPECT_NE(
        messages.find("marovin-merge: nothing from port " + std::to_string(left) + " for 1 s: 2 entities removed\n"),
        std::string::npos)
        << messages;
    EXPECT_NE(messages.find("marovin-merge: port " + std::to_string(left) + " is back\n"), std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("nothing from port " + std::to_string(right) + " for 1 s: 2"), std::string::npos)
        << messages;
}

// Exact values from a sender in this test: the rectangle moves positions and
// scales velocities and accelerations; angles and rotation pass unchanged.
TEST_F(MergeIntoLog, PositionsVelocitiesAndAccelerationsAreMappedAndAnglesKept) {
    ASSERT_NO_FATAL_FAILURE(moveAnObjectAndACursorThrough({":0.5,0.25,0.5,0.5"}));
    // Speeds scale by 0.5 on both axes, and so does the change of speed.
    expectLastSet("object", {{"x", 0.8},
                             {"y", 0.45},
                             {"angle", 1.2},
                             {"x_speed", 0.1},
                             {"y_speed", -0.2},
                             {"rotation_speed", 0.3},
                             {"motion_accel", 0.3},
                             {"rotation_accel", 0.1}});
    expectLastSet("cursor", {{"x", 0.55}, {"y", 0.7}, {"x_speed", -0.1}, {"y_speed", 0.05}, {"motion_accel", 0.4}});
}

// Mirrored top to bottom, then a quarter turn clockwise, then the rectangle:
// (0.6, 0.4) goes to (0.6, 0.6), (0.4, 0.6) and (0.7, 0.55); the angle 1.2
// to -1.2 and a quarter turn more; the mirror reverses the rotation.
TEST_F(MergeIntoLog, ACalibratedInputIsMirroredAndTurnedBeforeItsRectangle) {
    ASSERT_NO_FATAL_FAILURE(moveAnObjectAndACursorThrough({":0.5,0.25,0.5,0.5", "--mirror", "y", "--turn", "90"}));
    expectLastSet("object", {{"x", 0.7},
                             {"y", 0.55},
                             {"angle", M_PI / 2 - 1.2},
                             {"x_speed", -0.2},
                             {"y_speed", 0.1},
                             {"rotation_speed", -0.3},
                             {"motion_accel", 0.3},
                             {"rotation_accel", -0.1}});
    expectLastSet("cursor", {{"x", 0.95}, {"y", 0.3}, {"x_speed", 0.05}, {"y_speed", -0.1}, {"motion_accel", 0.4}});
}

TEST(MergeProgram, BadCommandLinesAndHostsGetOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--to", "127.0.0.1:3333"}, "marovin-merge: at least one --in PORT is needed (see --help)"},
        {{"--in", "3334"}, "marovin-merge: --to HOST:PORT is needed (see --help)"},
        {{"--in", "3334:0,0,2,1", "--to", "127.0.0.1:3333"},
         "marovin-merge: --in wants PORT or PORT:X,Y,W,H with the rectangle inside the unit square, not "
         "'0,0,2,1' (see --help)"},
        {{"--in", "3334", "--to", "no-such-host.invalid:3333"},
         "marovin-merge: unknown host 'no-such-host.invalid' (see --help)"},
        // Its own port on this machine, by any of its names: the merge would feed itself.
        {{"--in", "4100", "--to", "127.0.0.1:4100"},
         "marovin-merge: --to 127.0.0.1:4100 would send everything back to itself (see --help)"},
        {{"--in", "3334", "--in", "4100:0.5,0,0.5,1", "--to", "localhost:4100"},
         "marovin-merge: --to localhost:4100 would send everything back to itself (see --help)"},
        {{"--in", "4100", "--to", "0.0.0.0:4100"},
         "marovin-merge: --to 0.0.0.0:4100 would send everything back to itself (see --help)"},
    };
    for (const Case& c : cases) {
        ChildProcess::Result r = ChildProcess::run(command(mergeProgram, c.args), {}, startTimeout);
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_EQ(r.err, c.error + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(MergeProgram, HelpAndVersionGoToStandardOutput) {
    ChildProcess::Result help = ChildProcess::run(command(mergeProgram, {"--help"}), {}, startTimeout);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')),
              "Usage: marovin-merge --in PORT[:X,Y,W,H] [--in ...] --to HOST:PORT [options]");
    ChildProcess::Result version = ChildProcess::run(command(mergeProgram, {"--version"}), {}, startTimeout);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("marovin-merge ") + MAROVIN_VERSION + "\n");
}

// SIGINT and SIGTERM end it with status 0, and the receiver is told that
// everything is gone while the trackers still send.
TEST_F(MergeIntoLog, SigintAndSigtermEndItAndEmptyTheOutput) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        alive.clear();
        const int input = freeUdpPort();
        ASSERT_NO_FATAL_FAILURE(start({"--in", std::to_string(input)}, {input}));
        auto feed = startFeed(input, {"--objects", "2", "--cursors", "1"});
        ASSERT_TRUE(readUntil([&] { return objectsBetween(0, 1.01) == 2; }, startTimeout));
        kill(merge->pid(), signal);
        EXPECT_EQ(merge->waitForExit(endTimeout), 0);
        EXPECT_TRUE(readUntil([&] { return alive.empty(); }, endTimeout)) << "the output was not emptied";
        feed->stop(endTimeout);
        log->stop(endTimeout);
    }
}

// A blob's width and height lie along its own axes: on a surface squeezed
// to half its width they shrink by half along x, whichever way it is turned.
TEST_F(MergeIntoLog, BlobsKeepTheirAngleAndScaleTheirSizeAlongTheirOwnAxes) {
    const int input = freeUdpPort();
    ASSERT_NO_FATAL_FAILURE(start({"--source", "merged", "--in", std::to_string(input) + ":0,0,0.5,1"}, {input}));
    TUIO::TuioTime::initSession();
    TUIO::TuioServer sender("127.0.0.1", input);
    std::unique_ptr<TUIO::TuioBlob> blob;
    sendFrame(sender, [&] {
        blob = std::make_unique<TUIO::TuioBlob>(sender.getFrameTime(), sender.getSessionID(), 0, 0.4f, 0.6f, 0.0f, 0.2f,
                                                0.1f, 0.02f);
        sender.addExternalTuioBlob(blob.get());
    });
    ASSERT_TRUE(readUntil([&] { return added.size() == 1; }, startTimeout));
    const JsonValue& add = added.front();
    EXPECT_EQ(add["type"].string(), "blob");
    // The output names itself, with its address as its socket towards the log sees it.
    EXPECT_EQ(add["source"].string(), "merged@127.0.0.1");
    for (auto [member, value] : {std::pair<const char*, double>{"x", 0.2}, {"y", 0.6}, {"angle", 0.0},
                                 {"width", 0.1}, {"height", 0.1}, {"area", 0.01}})
        EXPECT_NEAR(add[member].number(), value, 1e-5) << member;

    // A quarter turn: the width now lies along y and keeps its size, the height shrinks.
    std::this_thread::sleep_for(20ms);
    sendFrame(sender, [&] {
        blob->update(sender.getFrameTime(), 0.5f, 0.5f, float(M_PI / 2), 0.2f, 0.1f, 0.02f, 0.2f, 0.1f, 0.5f, 0.4f,
                     0.2f);
        sender.updateExternalTuioBlob(blob.get());
    });
    ASSERT_TRUE(readUntil([&] { return !lastSet.empty(); }, startTimeout));
    const JsonValue& set = lastSet.begin()->second;
    const double accel = 0.4 * std::hypot(0.1, 0.1) / std::hypot(0.2, 0.1);
    for (auto [member, value] :
         {std::pair<const char*, double>{"x", 0.25}, {"y", 0.5}, {"angle", M_PI / 2}, {"width", 0.2}, {"height", 0.05},
          {"area", 0.01}, {"x_speed", 0.1}, {"y_speed", 0.1}, {"rotation_speed", 0.5}, {"motion_accel", accel},
          {"rotation_accel", 0.2}})
        EXPECT_NEAR(set[member].number(), value, 1e-5) << member;
    sendFrame(sender, [&] { sender.removeExternalTuioBlob(blob.get()); });
    EXPECT_TRUE(readUntil([&] { return alive.empty(); }, endTimeout));
    EXPECT_TRUE(stream.faults().empty()) << stream.faults().front();
    stopMerge();
}

// Two trackers on one port, told apart by their source messages, hand out
// the same session ids and count their own frames: at the output they are
// two entities, each removed only by its own tracker, and a tracker that
// falls silent loses its entity while the other stays.
TEST_F(MergeIntoLog, TwoSourcesOnOnePortAreKeptApart) {
    const int input = freeUdpPort();
    ASSERT_NO_FATAL_FAILURE(start({"--timeout", "1", "--in", std::to_string(input)}, {input}));
    TUIO::TuioTime::initSession();
    TUIO::TuioServer leftSender("127.0.0.1", input), rightSender("127.0.0.1", input);
    leftSender.setSourceName("left");
    rightSender.setSourceName("right");
    TUIO::TuioObject *leftObject = nullptr, *rightObject = nullptr;
    sendFrame(leftSender, [&] { leftObject = leftSender.addTuioObject(1, 0.2f, 0.5f, 0.0f); });
    // The right tracker's frames run far ahead of the left one's.
    for (int i = 0; i < 150; ++i) sendFrame(rightSender, [] {});
    sendFrame(rightSender, [&] { rightObject = rightSender.addTuioObject(2, 0.8f, 0.5f, 0.0f); });
    ASSERT_EQ(leftObject->getSessionID(), rightObject->getSessionID()) << "the trackers' session ids collide";
    ASSERT_TRUE(readUntil([&] { return alive.size() == 2; }, startTimeout)) << alive.size() << " alive";

    // Each tracker's frames, with its own alive list, leave the other's object alone.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(20ms);
        sendFrame(leftSender, [&] { leftSender.updateTuioObject(leftObject, 0.2f + 0.01f * i, 0.5f, 0.0f); });
        sendFrame(rightSender, [&] { rightSender.updateTuioObject(rightObject, 0.8f - 0.01f * i, 0.5f, 0.0f); });
    }
    readFor(200ms);
    ASSERT_EQ(alive.size(), 2u);
    std::set<int32_t> symbols;
    for (const auto& [key, seen] : alive) symbols.insert(seen.symbol);
    EXPECT_EQ(symbols, (std::set<int32_t>{1, 2}));
    EXPECT_TRUE(removed.empty());

    // The left tracker falls silent; the right one goes on.
    auto until = Clock::now() + endTimeout;
    for (int i = 0; Clock::now() < until && objectsBetween(0, 0.5) > 0; ++i) {
        float x = 0.7f + 0.001f * float(i % 50);
        sendFrame(rightSender, [&] { rightSender.updateTuioObject(rightObject, x, 0.5f, 0.0f); });
        readFor(50ms);
    }
    EXPECT_EQ(objectsBetween(0, 0.5), 0) << "the silent source's object stayed";
    EXPECT_EQ(objectsBetween(0.5, 1.01), 1) << "the other source's object went too";

    sendFrame(rightSender, [&] { rightSender.removeTuioObject(rightObject); });
    sendFrame(leftSender, [&] { leftSender.removeTuioObject(leftObject); });
    EXPECT_TRUE(readUntil([&] { return alive.empty(); }, endTimeout));
    EXPECT_TRUE(stream.faults().empty()) << stream.faults().front();
    const std::string messages = stopMerge();
    EXPECT_NE(messages.find("nothing from port " + std::to_string(input) + " source left for 1 s: 1 entity removed"),
              std::string::npos)
        << messages;
}

// Paced, the merge coalesces: a feed's hundreds of frames go out as a few
// dozen, and the objects still move in them.
TEST_F(MergeIntoLog, PacedOutputCoalescesTheInputsFrames) {
    const int input = freeUdpPort();
    ASSERT_NO_FATAL_FAILURE(start({"--fps", "10", "--in", std::to_string(input)}, {input}));
    auto feed = startFeed(input, {"--objects", "2", "--cursors", "0", "--fps", "200", "--duration", "2"});
    EXPECT_EQ(feed->waitForExit(60s), 0);
    EXPECT_TRUE(readUntil([&] { return !added.empty() && alive.empty(); }, endTimeout));
    stopMerge();
    log->stop(endTimeout);
    std::istringstream rest(log->restOfOutput());
    for (std::string line; std::getline(rest, line);) take(line);
    int sets = 0;
    for (const auto& [key, count] : updates) sets += count;
    EXPECT_GT(sets, 2 * 5) << "the objects did not move at the output";
    // 400 input frames in 2 s; at 10 a second about 20 go out, besides keep-alives.
    EXPECT_LT(sets, 2 * 100) << "the input's frames were not coalesced";
}

// Every frame of the feed is a bundle for each profile under one number; at
// the output each profile's numbers go on without a gap when the merge sends
// a frame for each input frame. Paced, faster than the input, they do too
// while the merge keeps up; a stall of the merge that lets two input frames
// meet in one output frame leaves the profile the next one lacks a gap of
// a number never sent, so a few are borne there, not one in every frame.
TEST_F(MergeIntoLog, EachProfilesFrameNumbersHaveNoGapWhereNothingIsLost) {
    for (const char* fps : {"", "100"}) {
        SCOPED_TRACE(*fps ? std::string("--fps ") + fps : "unpaced");
        const int input = freeUdpPort();
        std::vector<std::string> mergeArgs = {"--in", std::to_string(input)};
        if (*fps) mergeArgs.insert(mergeArgs.end(), {"--fps", fps});
        ASSERT_NO_FATAL_FAILURE(start(mergeArgs, {input}, {"--stats", "--json"}));
        auto feed = startFeed(input, {"--objects", "3", "--cursors", "2", "--fps", "60", "--duration", "2"});
        EXPECT_EQ(feed->waitForExit(60s), 0);
        stopMerge();
        log->stop(endTimeout);
        std::string last;
        std::istringstream lines(log->restOfOutput());
        for (std::string line; std::getline(lines, line);) last = line;
        JsonValue total = JsonValue::parse(last);
        ASSERT_TRUE(total["final"].boolean()) << last;
        std::set<std::string> profiles;
        for (const JsonValue& profile : total["profiles"].array()) {
            profiles.insert(profile["profile"].string());
            EXPECT_GT(profile["frames"].number(), 30) << last;
            if (*fps)
                EXPECT_LE(20 * profile["missed"].number(), profile["frames"].number()) << last;
            else
                EXPECT_EQ(profile["missed"].number(), 0) << last;
            EXPECT_EQ(profile["late"].number(), 0) << last;
        }
        EXPECT_EQ(profiles, (std::set<std::string>{"2Dobj", "2Dcur"}));
        merge.reset();
        log.reset();
    }
}

// A tracker's name reaches the merge's lines escaped: it can neither clear
// the terminal nor forge a line.
TEST_F(MergeIntoLog, ASourceNameWithEscapesIsPrintedEscaped) {
    const int input = freeUdpPort();
    ASSERT_NO_FATAL_FAILURE(start({"--timeout", "1", "--in", std::to_string(input)}, {input}));
    {
        TUIO::TuioTime::initSession();
        std::unique_ptr<TUIO::TuioObject> object;  // still registered when the sender goes: ours to delete
        TUIO::TuioServer sender("127.0.0.1", input);
        sender.setSourceName("\x1b[2J\x1b[1;31mpwned\x1b[0m\nmarovin-merge: forged");
        sendFrame(sender, [&] { object.reset(sender.addTuioObject(1, 0.5f, 0.5f, 0.0f)); });
        ASSERT_TRUE(readUntil([&] { return alive.size() == 1; }, startTimeout));
        // Silent from here on: the sender's goodbye is left unsent.
        ASSERT_TRUE(readUntil([&] { return alive.empty(); }, endTimeout)) << "the silent tracker kept its object";
        sender.setSourceName("");
    }
    const std::string messages = stopMerge();
    EXPECT_NE(messages.find("marovin-merge: nothing from port " + std::to_string(input) +
                            " source \\x1b[2J\\x1b[1;31mpwned\\x1b[0m\\x0amarovin-merge: forged for 1 s: 1 entity "
                            "removed\n"),
              std::string::npos)
        << messages;
    EXPECT_EQ(messages.find('\x1b'), std::string::npos) << messages;
    EXPECT_EQ(messages.find("\nmarovin-merge: forged"), std::string::npos) << messages;
}

namespace {

// A log's entity lines as they read without what each hop hands out anew
// (session ids, sources, times): kind by kind, each in its order.
class EntityLines {
public:
    explicit EntityLines(ChildProcess& log) : log(log) {}

    // Reads until count entity lines have come; false on timeout.
    bool readUntil(std::size_t count, std::chrono::seconds timeout) {
        auto deadline = Clock::now() + timeout;
        while (lines.size() < count && Clock::now() < deadline) {
            std::optional<std::string> line = log.readLine(20ms);
            if (line) take(*line);
        }
        return lines.size() >= count;
    }
    std::vector<std::string> byKind() const {
        std::vector<std::string> sorted = lines;
        auto kind = [](const std::string& line) { return line.substr(line.find(' ') + 1, 4); };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const std::string& a, const std::string& b) { return kind(a) < kind(b); });
        return sorted;
    }

private:
    void take(const std::string& text) {
        JsonValue v = JsonValue::parse(text);
        if (v["event"].string() == "refresh") return;
        const std::string type = v["type"].string();
        const char* idName = type == "object" ? "symbol_id" : type == "cursor" ? "cursor_id" : "blob_id";
        std::ostringstream line;
        line << v["event"].string() << ' ' << type << ' ' << v[idName].number() << std::fixed << std::setprecision(5);
        for (const char* value : {"x", "y", "angle", "width", "height", "area", "x_speed", "y_speed", "motion_accel",
                                  "rotation_speed", "rotation_accel"})
            if (v.object().count(value)) line << ' ' << value << '=' << v[value].number();
        line << ' ' << v["state"].string();
        lines.push_back(line.str());
    }

    ChildProcess& log;
    std::vector<std::string> lines;
};

}  // namespace

// A 1.1 tracker through a merge that sends 2.0 and a merge that turns it
// back into 1.1: the log at the end reads what a log of the tracker itself
// reads. The same scene goes to both from two senders in step.
TEST(MergeBridge, From11To20AndBackEndsWithTheEventsItBeganWith) {
    const int direct = freeUdpPort(), bridged = freeUdpPort(), into20 = freeUdpPort(), backTo11 = freeUdpPort();
    ChildProcess directLog(command(logProgram, {"--json", std::to_string(direct)}), {});
    ChildProcess bridgedLog(command(logProgram, {"--json", std::to_string(bridged)}), {});
    ASSERT_TRUE(waitUntilBound(direct, startTimeout) && waitUntilBound(bridged, startTimeout));
    // Each hop listens before the one that sends to it starts: a datagram to a
    // port where nothing listens would cost the sender its next one too.
    ChildProcess toVersion1(command(mergeProgram, {"--in", std::to_string(backTo11), "--out-version", "1", "--to",
                                                   "127.0.0.1:" + std::to_string(bridged)}),
                            {});
    ASSERT_TRUE(waitUntilBound(backTo11, startTimeout));
    ChildProcess toVersion2(command(mergeProgram, {"--in", std::to_string(into20), "--out-version", "2", "--to",
                                                   "127.0.0.1:" + std::to_string(backTo11)}),
                            {});
    ASSERT_TRUE(waitUntilBound(into20, startTimeout));

    TUIO::TuioTime::initSession();
    TUIO::TuioServer toLog("127.0.0.1", direct), toBridge("127.0.0.1", into20);
    std::vector<TUIO::TuioServer*> senders{&toLog, &toBridge};
    // Each step on both senders alike, at the same frame times, so that
    // both send the same values.
    auto step = [&](long millis, const std::function<void(TUIO::TuioServer&)>& change) {
        for (TUIO::TuioServer* sender : senders) {
            sender->initFrame(TUIO::TuioTime(millis));
            change(*sender);
            sender->commitFrame();
        }
        std::this_thread::sleep_for(50ms);
    };
    step(100, [](TUIO::TuioServer& s) {
        s.addTuioObject(5, 0.25f, 0.5f, 1);
        s.addTuioCursor(0.5f, 0.5f);
        s.addTuioBlob(0.75f, 0.5f, 0.5f, 0.2f, 0.1f, 0.02f);
    });
    step(200, [](TUIO::TuioServer& s) {
        s.updateTuioObject(s.getTuioObjects().front(), 0.3f, 0.5f, 1.25f);
        s.updateTuioCursor(s.getTuioCursors().front(), 0.55f, 0.45f);
        s.updateTuioBlob(s.getTuioBlobs().front(), 0.7f, 0.55f, 0.75f, 0.25f, 0.1f, 0.025f);
    });
    step(300, [](TUIO::TuioServer& s) {
        s.addTuioCursor(0.2f, 0.2f);
        s.removeTuioObject(s.getTuioObjects().front());
    });
    step(400, [](TUIO::TuioServer& s) { removeEveryEntity(s); });

    EntityLines fromTracker(directLog), throughBridge(bridgedLog);
    const std::size_t events = 3 + 3 + 2 + 3;  // adds, moves, an add and a removal, the last removals
    ASSERT_TRUE(fromTracker.readUntil(events, endTimeout));
    ASSERT_TRUE(throughBridge.readUntil(events, endTimeout)) << "the bridge lost events";
    EXPECT_EQ(throughBridge.byKind(), fromTracker.byKind());
    for (ChildProcess* program : {&toVersion2, &toVersion1, &directLog, &bridgedLog}) program->stop(endTimeout);
}

// A 1.1 and a 2.0 tracker into one 2.0 stream: what 2.0 carries goes
// through whole, and a token and the bounds of one session stay one session.
TEST_F(MergeIntoLog, A11AndA20TrackerBecomeOne20Stream) {
    const int old = freeUdpPort(), newer = freeUdpPort();
    ASSERT_NO_FATAL_FAILURE(start({"--out-version", "2", "--in", std::to_string(old), "--in",
                                   std::to_string(newer) + ":0.5,0,0.5,1"},
                                  {old, newer}));
    TUIO::TuioTime::initSession();
    TUIO::SenderOptions version2;
    version2.port = newer;
    version2.version = TUIO::TuioVersion::v2;
    TUIO::TuioServer tracker11("127.0.0.1", old), tracker20(version2);
    sendFrame(tracker11, [&] { tracker11.addTuioObject(3, 0.25f, 0.5f, 0); });
    tracker20.initFrame(TUIO::TuioTime::getSessionTime());
    const TUIO::TuioTime now = tracker20.getFrameTime();
    TUIO::TuioCursor pen(now, 40, 0, 0.5f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.75f);
    pen.setTypeUserID((21 << 16) | 2);
    TUIO::TuioObject token(now, 41, 18, 0.5f, 0.25f, 1);
    token.setSymbol("qr/url", "https://example.org/");
    TUIO::TuioBlob bounds(now, 41, 0, 0.5f, 0.25f, 1, 0.2f, 0.1f, 0.02f);
    tracker20.addExternalTuioCursor(&pen);
    tracker20.addExternalTuioObject(&token);
    tracker20.addExternalTuioBlob(&bounds);
    tracker20.commitFrame();
    ASSERT_TRUE(readUntil([&] { return alive.size() == 4; }, startTimeout)) << alive.size() << " alive";

    // Each added line by its type, objects with their symbol id.
    std::map<std::string, JsonValue> addedAs;
    for (const JsonValue& line : added) {
        std::string type = line["type"].string();
        if (type == "object") type += " " + std::to_string(int(line["symbol_id"].number()));
        addedAs.emplace(type, line);
    }
    const JsonValue& cursor = addedAs.at("cursor");
    EXPECT_EQ(cursor["type_id"].number(), 21);
    EXPECT_EQ(cursor["user_id"].number(), 2);
    EXPECT_EQ(cursor["pressure"].number(), 0.75);
    EXPECT_EQ(cursor["shear"].number(), 0.125);
    // The radius scales as the root of the rectangle's area, half the surface's.
    EXPECT_NEAR(cursor["radius"].number(), 0.0625 * std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(cursor["x"].number(), 0.75, 1e-7);
    const JsonValue& tokenLine = addedAs.at("object 18");
    EXPECT_EQ(tokenLine["symbol_group"].string(), "qr/url");
    EXPECT_EQ(tokenLine["symbol_data"].string(), "https://example.org/");
    EXPECT_EQ(tokenLine["session_id"].number(), addedAs.at("blob")["session_id"].number());
    EXPECT_NE(tokenLine["session_id"].number(), cursor["session_id"].number());
    const JsonValue& fromOld = addedAs.at("object 3");
    EXPECT_EQ(fromOld["type_id"].number(), 0) << "a 1.1 object arrives as a 2.0 token";
    EXPECT_TRUE(fromOld["symbol_group"].isNull());

    sendFrame(tracker20, [&] {
        tracker20.removeExternalTuioCursor(&pen);
        tracker20.removeExternalTuioObject(&token);
        tracker20.removeExternalTuioBlob(&bounds);
    });
    sendFrame(tracker11, [&] { removeEveryEntity(tracker11); });
    EXPECT_TRUE(readUntil([&] { return alive.empty(); }, endTimeout));
    EXPECT_TRUE(stream.faults().empty()) << stream.faults().front();
}
