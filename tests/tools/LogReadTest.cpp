// marovin-log --read on capture files written here with libpcap: every link
// type the replayer reads, a file cut short, a capture whose times have gaps
// (its statistics come from the file, not from the clock), the sources
// chosen with --source, and every output mode on a capture.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CaptureFileWriter.h"
#include "support/ChildProcess.h"
#include "support/JsonValue.h"
#include "support/TuioPacketBuilder.h"
#include "support/UnreadPipe.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tuiotest::CursorSet;
using tuiotest::ObjectSet;
using tuiotest::TuioPacketBuilder;

namespace {

const std::string logProgram = MAROVIN_LOG;
const auto runTimeout = 30s;

std::string text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::string> lines(const std::string& output) {
    std::vector<std::string> result;
    for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(output.substr(start, end - start));
    return result;
}

// A frame of a profile from a source that names itself first in its bundle.
template <class Set>
std::string namedFrame(const char* profile, const char* source, int32_t frame, const std::vector<int32_t>& alive,
                       const std::vector<Set>& sets) {
    TuioPacketBuilder builder;
    builder.beginBundle().source(profile, source).alive(profile, alive);
    for (const Set& set : sets) builder.set(set);
    return text(builder.fseq(profile, frame).endBundle().bytes());
}

// A datagram of a capture: when it was captured, from which port to which.
struct Captured {
    double seconds;
    std::string payload;
    uint16_t to = 3333;
};

// An object added, moved and removed a quarter of a second apart, from a
// second 1000 into the capture: the times the log prints begin at 0.
const std::vector<Captured> objectScene = {
    {1000.0, text(tuiotest::objectFrame(1, {5}, {{5, 2, 0.25f, 0.5f, 0}}))},
    {1000.25, text(tuiotest::objectFrame(2, {5}, {{5, 2, 0.5f, 0.5f, 1, 1, 0, 0, 0.5f, 0}}))},
    {1000.5, text(tuiotest::objectFrame(3, {}))},
};
const std::vector<std::string> objectLines = {
    "add obj 2 (5) 0.25 0.5 0",
    "set obj 2 (5) 0.5 0.5 1 1 0 0.5 0",
    "del obj 2 (5)",
};

class LogRead : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "marovin-log-read-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string path(const std::string& name) const { return directory + "/" + name; }

    std::string capture(const std::vector<Captured>& datagrams, int linkType = DLT_RAW,
                        const std::string& name = "capture.pcap") {
        std::string file = path(name);
        CaptureFileWriter writer(file, linkType);
        for (const Captured& d : datagrams)
            writer.add(d.seconds,
                       packets::onLink(linkType, packets::ipv4Udp(40000, d.to, d.payload), packets::ipv4Type));
        return file;
    }

    static ChildProcess::Result log(std::vector<std::string> args) {
        args.insert(args.begin(), logProgram);
        return ChildProcess::run(args, {}, runTimeout);
    }

    std::string directory;
};

}  // namespace

TEST_F(LogRead, EveryLinkTypeGivesTheSameEventsTimedByTheCapture) {
    for (const packets::LinkType& c : packets::readableLinkTypes) {
        SCOPED_TRACE(c.name);
        std::string file = capture(objectScene, c.type);
        ChildProcess::Result r = log({"--read", file, "--timestamps"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "no socket, no listening line";
        EXPECT_EQ(lines(r.out), (std::vector<std::string>{"0.000000 " + objectLines[0], "0.250000 " + objectLines[1],
                                                          "0.500000 " + objectLines[2]}));
    }
}

// The datagrams to the capture's most common port, or to the port given;
// other ports' are not read.
TEST_F(LogRead, ReadsTheMostCommonPortOrTheOneGiven) {
    std::vector<Captured> mixed = objectScene;
    mixed.push_back({1000.1, text(tuiotest::cursorFrame(1, {9}, {{9, 0.5f, 0.5f}})), 4000});
    std::string file = capture(mixed);
    ChildProcess::Result r = log({"--read", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), objectLines);

    r = log({"--read", file, "4000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), std::vector<std::string>{"add cur 0 (9) 0.5 0.5"});
}

// A capture cut off in the middle of a packet, as a crash or a full disk
// leaves one: what is before the cut is read, then one line and status 1.
TEST_F(LogRead, ADamagedFileIsReadUpToTheDamageThenFailsWithOneLine) {
    std::string file = capture(objectScene);
    fs::resize_file(file, fs::file_size(file) - 3);
    ChildProcess::Result r = log({"--read", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.out), std::vector<std::string>(objectLines.begin(), objectLines.begin() + 2));
    std::vector<std::string> said = lines(r.err);
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_EQ(said[0].rfind("marovin-log: " + file + " is damaged after packet 2: ", 0), 0u) << said[0];

    // With statistics, the run up to the damage is still summed up.
    r = log({"--read", file, "--stats", "--json"});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(lines(r.out).empty());
    JsonValue total = JsonValue::parse(lines(r.out).back());
    EXPECT_TRUE(total["final"].boolean());
    EXPECT_EQ(total["datagrams"].number(), 2);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

TEST_F(LogRead, AFileItCannotUseGivesOneLineAndStatusOne) {
    std::string empty = path("empty.pcap");
    CaptureFileWriter(empty, DLT_EN10MB).close();
    std::string scene = capture(objectScene);
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--read", path("missing.pcap")},
         "marovin-log: cannot read " + path("missing.pcap") + ": No such file or directory"},
        {{"--read", empty}, "marovin-log: " + empty + " holds no UDP datagrams over IPv4"},
        {{"--read", scene, "5000"}, "marovin-log: " + scene + " holds no UDP datagrams over IPv4 to port 5000"},
    };
    for (const Case& c : cases) {
        ChildProcess::Result r = log(c.args);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// Two trackers, their frames 20 ms apart, then a pause of two and a half
// seconds and frames 40 ms apart; the named one loses a frame. The whole
// capture is read in far less than its length, and yet every interval, rate
// and percentile is the capture's.
TEST_F(LogRead, StatisticsComeFromTheCapturesTimesNotTheClock) {
    std::vector<Captured> datagrams;
    double t = 10;
    int32_t frame = 0;
    auto both = [&](bool loseNamed) {
        ++frame;
        datagrams.push_back({t, text(tuiotest::objectFrame(frame, {1}, {{1, 3, 0.5f, 0.5f, 0}}))});
        if (!loseNamed)
            datagrams.push_back(
                {t, namedFrame<CursorSet>(tuiotest::cursorProfile, "left@10.0.0.2", frame, {4}, {{4, 0.5f, 0.5f}})});
    };
    for (int i = 0; i < 25; ++i, t += 0.02) both(false);  // 0 to 0.48 s
    t += 2.5 - 0.02;                                      // 2.98 s, 2.5 s after the last
    for (int i = 0; i < 25; ++i, t += 0.04) both(i == 10);
    std::string file = capture(datagrams);

    ChildProcess::Result r = log({"--read", file, "--stats", "--json", "--interval", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> said = lines(r.out);
    // Intervals ending at 1, 2 and 3 s (the one that ends at 4 s is cut
    // short by the capture's end), then the whole run.
    ASSERT_EQ(said.size(), 4u) << r.out;
    struct Interval {
        double start;
        std::size_t profiles;
        double objectFrames;
    } expected[] = {{0, 2, 25}, {1, 0, 0}, {2, 2, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        JsonValue line = JsonValue::parse(said[i]);
        EXPECT_FALSE(line["final"].boolean());
        EXPECT_DOUBLE_EQ(line["start"].number(), expected[i].start);
        EXPECT_DOUBLE_EQ(line["length"].number(), 1);
        ASSERT_EQ(line["profiles"].array().size(), expected[i].profiles);
        if (expected[i].profiles > 0) {
            EXPECT_EQ(line["profiles"].array()[0]["frames"].number(), expected[i].objectFrames);
        }
    }
    JsonValue first = JsonValue::parse(said[0]);
    EXPECT_DOUBLE_EQ(first["profiles"].array()[0]["interval_p50_ms"].number(), 20);
    EXPECT_DOUBLE_EQ(first["profiles"].array()[0]["interval_p99_ms"].number(), 20);

    JsonValue total = JsonValue::parse(said[3]);
    EXPECT_TRUE(total["final"].boolean());
    EXPECT_NEAR(total["length"].number(), 2.98 + 24 * 0.04, 1e-6) << "up to the last datagram";
    ASSERT_EQ(total["profiles"].array().size(), 2u);
    const JsonValue& objects = total["profiles"].array()[0];
    EXPECT_EQ(objects["frames"].number(), 50);
    EXPECT_EQ(objects["missed"].number(), 0);
    // 24 intervals of 20 ms, one of 2.5 s and 24 of 40 ms.
    EXPECT_DOUBLE_EQ(objects["interval_p50_ms"].number(), 40);
    EXPECT_NEAR(objects["interval_p99_ms"].number(), 2500, 25);
    const JsonValue& cursors = total["profiles"].array()[1];
    EXPECT_EQ(cursors["source"].string(), "left@10.0.0.2");
    EXPECT_EQ(cursors["frames"].number(), 49);
    EXPECT_EQ(cursors["missed"].number(), 1);

    // The text line says the same.
    r = log({"--read", file, "--stats", "--count", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(lines(r.out).size(), 2u) << r.out;
    EXPECT_EQ(lines(r.out)[0],
              "0.0 s  2Dobj 25.0 fps  p50 20.0 ms  p99 20.0 ms  late 0  missed 0  tracked 1  |  left 2Dcur 25.0 fps  "
              "p50 20.0 ms  p99 20.0 ms  late 0  missed 0  tracked 1  |  50 datagrams/s  " +
                  lines(r.out)[0].substr(lines(r.out)[0].find("datagrams/s  ") + 13));
    EXPECT_EQ(lines(r.out)[1].rfind("total 1.0 s  ", 0), 0u) << "a run of one interval";
}

// --duration counts the capture's time, --count the events, the type
// choices and the JSON lines work as on a port. The touch comes from a
// tracker of its own, with frame numbers of its own.
TEST_F(LogRead, EveryOutputModeWorksOnACapture) {
    std::vector<Captured> datagrams = objectScene;
    datagrams.insert(datagrams.begin() + 1,
                     {1000.1, namedFrame<CursorSet>(tuiotest::cursorProfile, "touch", 1, {9}, {{9, 0.5f, 0.25f}})});
    std::string file = capture(datagrams);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> out;
    };
    const std::vector<Case> cases = {
        {{"--count", "2"}, {objectLines[0], "add cur 0 (9) 0.5 0.25"}},
        {{"--duration", "0.3"}, {objectLines[0], "add cur 0 (9) 0.5 0.25", objectLines[1]}},
        {{"--objects"}, objectLines},
        {{"--cursors", "-t"}, {"0.100000 add cur 0 (9) 0.5 0.25"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--read", file});
        ChildProcess::Result r = log(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines(r.out), c.out) << c.args[0];
    }

    ChildProcess::Result json = log({"--read", file, "--json", "--cursors"});
    EXPECT_EQ(json.status, 0) << json.err;
    std::vector<std::string> said = lines(json.out);
    ASSERT_EQ(said.size(), 2u) << json.out;
    JsonValue add = JsonValue::parse(said[0]);
    EXPECT_EQ(add["event"].string(), "add");
    EXPECT_EQ(add["cursor_id"].number(), 0);
    EXPECT_DOUBLE_EQ(add["time"].number(), 0.1);
    JsonValue refresh = JsonValue::parse(said[1]);
    EXPECT_EQ(refresh["event"].string(), "refresh");
    EXPECT_EQ(refresh["profile"].string(), "2Dcur");
}

// --source keeps the sources named or numbered, for the events, their
// refresh lines (also of a frame without entities, before the source has
// any) and the statistics.
TEST_F(LogRead, SourceKeepsOnlyTheChosenSources) {
    std::vector<Captured> datagrams = {
        {1.0, namedFrame<ObjectSet>(tuiotest::objectProfile, "left@10.0.0.2", 1, {}, {})},
        {1.1, namedFrame<ObjectSet>(tuiotest::objectProfile, "right", 1, {7}, {{7, 1, 0.75f, 0.5f, 0}})},
        {1.2, text(tuiotest::objectFrame(1, {8}, {{8, 4, 0.5f, 0.5f, 0}}))},
        {1.3, namedFrame<ObjectSet>(tuiotest::objectProfile, "left@10.0.0.2", 2, {6}, {{6, 3, 0.25f, 0.5f, 0}})},
    };
    std::string file = capture(datagrams);
    // Sources in order of appearance: left 1, right 2, the default one 0.
    struct Case {
        std::vector<std::string> sources;
        std::vector<std::string> out;
    };
    const std::vector<Case> cases = {
        {{}, {"add obj 1 (7) 0.75 0.5 0", "add obj 4 (8) 0.5 0.5 0", "add obj 3 (6) 0.25 0.5 0"}},
        {{"left"}, {"add obj 3 (6) 0.25 0.5 0"}},
        {{"left@10.0.0.2"}, {"add obj 3 (6) 0.25 0.5 0"}},
        {{"left@10.0.0.3"}, {}},
        {{"0"}, {"add obj 4 (8) 0.5 0.5 0"}},
        {{"right", "0"}, {"add obj 1 (7) 0.75 0.5 0", "add obj 4 (8) 0.5 0.5 0"}},
        {{"2"}, {"add obj 1 (7) 0.75 0.5 0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--read", file};
        for (const std::string& source : c.sources) args.insert(args.end(), {"--source", source});
        ChildProcess::Result r = log(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines(r.out), c.out) << (c.sources.empty() ? "every source" : c.sources[0]);
    }

    ChildProcess::Result json = log({"--read", file, "--json", "--source", "left"});
    EXPECT_EQ(json.status, 0) << json.err;
    std::vector<std::string> said = lines(json.out);
    ASSERT_EQ(said.size(), 3u) << json.out;
    for (std::size_t i : {0, 2}) {
        JsonValue refresh = JsonValue::parse(said[i]);
        EXPECT_EQ(refresh["event"].string(), "refresh") << said[i];
        EXPECT_EQ(refresh["source_id"].number(), 1);
    }
    EXPECT_EQ(JsonValue::parse(said[1])["source"].string(), "left@10.0.0.2");

    ChildProcess::Result stats = log({"--read", file, "--stats", "--json", "--source", "right", "--source", "0"});
    EXPECT_EQ(stats.status, 0) << stats.err;
    JsonValue total = JsonValue::parse(lines(stats.out).back());
    ASSERT_EQ(total["profiles"].array().size(), 2u);
    EXPECT_EQ(total["profiles"].array()[0]["source"].string(), "right");
    EXPECT_TRUE(total["profiles"].array()[1]["source"].isNull());
    EXPECT_EQ(total["datagrams"].number(), 4) << "the port's, whatever sent them";
}

TEST(LogSourceOption, RefusesWhatNamesNoSource) {
    for (std::string value : {"", "2147483648", "99999999999"}) {
        ChildProcess::Result r = ChildProcess::run({logProgram, "--source", value}, {}, runTimeout);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "marovin-log: --source wants a source's name or id, not '" + value + "' (see --help)\n");
    }
}

// A capture read into a pager that has stopped reading: SIGINT and SIGTERM
// still end the log, with status 0, once it waits for its output.
TEST_F(LogRead, SigintAndSigtermEndAReadWhoseOutputHasStalled) {
    std::string file = capture(objectScene);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        UnreadPipe out;
        out.fill();
        ChildProcess log({logProgram, "--read", file}, {}, ChildProcess::ErrorOutput::Captured, out.writeEnd());
        // Asleep: waiting for room in the pipe, its signals set up long before.
        auto asleep = [&] {
            std::ifstream stat("/proc/" + std::to_string(log.pid()) + "/stat");
            std::string pid, name, state;
            return stat >> pid >> name >> state && state == "S";
        };
        for (int i = 0; i < 1500 && !asleep(); ++i) std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(asleep()) << "the log never waited for its output";
        kill(log.pid(), signal);
        EXPECT_EQ(log.waitForExit(runTimeout), 0) << "did not end while its output was stalled";
        EXPECT_EQ(log.errorText(), "");
    }
}
