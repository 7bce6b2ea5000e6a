/*
 * Tests how client statistics become a line of text or JSON, and how a printer makes such lines
 * from running totals. The helpers fill ClientStatistics by hand, with no network or clock, so the
 * expected numbers follow from the arguments in each test. StatsLine is given counts that already
 * belong to one interval, with its start, its length and whether it is final. StatsPrinter is
 * given totals since the start of the run, works out the difference for interval lines, and can
 * narrow the profiles shown by name or by source.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "events/StatsLine.h"
#include "events/StatsPrinter.h"
#include "support/JsonValue.h"

using TUIO::ClientStatistics;
using TUIO::ProfileStatistics;
using TUIO::TuioTime;

namespace {

// A profile that sent frames at a steady interval, and some late and missed.
ProfileStatistics profile(int32_t sourceId, const std::string& source, const std::string& name, uint64_t frames,
                          double intervalMicros, uint64_t late = 0, uint64_t missed = 0, uint64_t tracked = 0) {
    ProfileStatistics entry;
    entry.sourceId = sourceId;
    entry.source = source;
    entry.profile = name;
    entry.accepted = frames;
    entry.late = late;
    entry.missed = missed;
    entry.tracked = tracked;
    // Frames have one gap fewer than their number: 60 frames add 59 intervals, while 0 or 1 add
    // none. Counting up from 1 also avoids frames - 1, which would wrap around for an unsigned 0.
    for (uint64_t i = 1; i < frames; ++i) entry.intervals.add(intervalMicros);
    return entry;
}

// Datagrams and bytes are not derived from the profiles, so a test that expects a rate for them
// must pass them itself.
ClientStatistics client(std::vector<ProfileStatistics> profiles, uint64_t datagrams = 0, uint64_t bytes = 0) {
    ClientStatistics statistics;
    statistics.profiles = std::move(profiles);
    statistics.datagrams = datagrams;
    statistics.bytes = bytes;
    return statistics;
}

// Changes the version alone; the profile name stays as the caller gave it, "tuio2" in the tests
// below.
ProfileStatistics version2(ProfileStatistics entry) {
    entry.version = TUIO::TuioVersion::v2;
    return entry;
}

// The first three counts add up to 1 + 2 + 1 = 4, the "malformed" figure in both formats. Unknown
// addresses stay apart as 5.
ClientStatistics withMalformed(ClientStatistics statistics) {
    statistics.malformedPackets = 1;
    statistics.refusedBlobs = 2;
    statistics.badArguments = 1;
    statistics.unknownAddresses = 5;
    return statistics;
}

}  // namespace

TEST(StatsLine, TheTextLineNamesEachProfileThatSentThenTheClientsCounts) {
    // The 30 frames bring 29 intervals of 33.3 ms, and two of 250 ms make 31. The median stays at
    // 33.3 ms, but the slow two are over 6% of them, so p99 shows 250.0 ms. The frame count
    // remains 30, which is 15.0 fps over two seconds.
    ProfileStatistics stuttering = profile(0, "", "2Dcur", 30, 33333, 0, 4, 1);
    stuttering.intervals.add(250000);
    stuttering.intervals.add(250000);
    // No intervals are added here, so the rate comes from the unsequenced frames and both
    // percentiles print as "-".
    ProfileStatistics unsequenced;
    unsequenced.profile = "2Dblb";
    unsequenced.unsequenced = 10;
    // Frames, datagrams and bytes are divided by the length, while late, missed and tracked are
    // printed as they are. Over two seconds, 120 frames give 60.0 fps, 150 datagrams give 75 per
    // second and 20000 bytes give 10.0 kB/s, a kB being 1000 bytes.
    struct Case {
        const char* name;
        ClientStatistics between;
        // TuioTime takes seconds and microseconds: (2, 500000) prints as "2.5 s".
        TuioTime start, length;
        // A final line opens with "total" and the length; other lines open with the start. The run
        // of length zero must print rates of 0, though 0 / 0 in floating point is not a number.
        bool final;
        std::string line;
    } cases[] = {
        {"a steady tracker", client({profile(0, "", "2Dobj", 60, 16667, 0, 0, 4)}, 62, 9100), TuioTime(12, 0),
         TuioTime(1, 0), false,
         "12.0 s  2Dobj 60.0 fps  p50 16.7 ms  p99 16.7 ms  late 0  missed 0  tracked 4  |  62 datagrams/s  9.1 kB/s"
         "  malformed 0  unknown 0"},
        {"two profiles over two seconds",
         client({profile(0, "", "2Dobj", 120, 16667, 2, 1, 3), stuttering}, 150, 20000), TuioTime(2, 500000),
         TuioTime(2, 0), false,
         "2.5 s  2Dobj 60.0 fps  p50 16.7 ms  p99 16.7 ms  late 2  missed 1  tracked 3  |  2Dcur 15.0 fps  p50 33.3 ms"
         "  p99 250.0 ms  late 0  missed 4  tracked 1  |  75 datagrams/s  10.0 kB/s  malformed 0  unknown 0"},
        {"a named source", client({profile(1, "table-left", "2Dobj", 30, 33333)}, 30, 3000), TuioTime(0, 0),
         TuioTime(1, 0), false,
         "0.0 s  table-left 2Dobj 30.0 fps  p50 33.3 ms  p99 33.3 ms  late 0  missed 0  tracked 0  |  30 datagrams/s"
         "  3.0 kB/s  malformed 0  unknown 0"},
        {"a profile that sent nothing is left out",
         client({profile(0, "", "2Dobj", 0, 0), profile(0, "", "2Dcur", 10, 100000)}, 10, 1000), TuioTime(3, 0),
         TuioTime(1, 0), false,
         "3.0 s  2Dcur 10.0 fps  p50 100.0 ms  p99 100.0 ms  late 0  missed 0  tracked 0  |  10 datagrams/s  1.0 kB/s"
         "  malformed 0  unknown 0"},
        {"a single frame has no interval", client({profile(0, "", "2Dobj", 1, 0)}, 1, 100), TuioTime(4, 0),
         TuioTime(1, 0), false,
         "4.0 s  2Dobj 1.0 fps  p50 - ms  p99 - ms  late 0  missed 0  tracked 0  |  1 datagrams/s  0.1 kB/s"
         "  malformed 0  unknown 0"},
        {"unsequenced frames count as frames", client({unsequenced}, 10, 1000), TuioTime(5, 0), TuioTime(1, 0), false,
         "5.0 s  2Dblb 10.0 fps  p50 - ms  p99 - ms  late 0  missed 0  tracked 0  |  10 datagrams/s  1.0 kB/s"
         "  malformed 0  unknown 0"},
        // Messages of other profiles are ignored: "unknown" tells them from silence.
        {"nothing but garbage", withMalformed(client({}, 4, 64)), TuioTime(7, 0), TuioTime(1, 0), false,
         "7.0 s  no frames  |  4 datagrams/s  0.1 kB/s  malformed 4  unknown 5"},
        {"the whole run", client({profile(0, "", "2Dobj", 600, 16667, 0, 0, 4)}, 620, 91000), TuioTime(),
         TuioTime(10, 0), true,
         "total 10.0 s  2Dobj 60.0 fps  p50 16.7 ms  p99 16.7 ms  late 0  missed 0  tracked 4  |  62 datagrams/s"
         "  9.1 kB/s  malformed 0  unknown 0"},
        {"a run that ended at once", client({}), TuioTime(), TuioTime(), true,
         "total 0.0 s  no frames  |  0 datagrams/s  0.0 kB/s  malformed 0  unknown 0"},
        {"a 2.0 source beside a 1.1 one",
         client({profile(0, "", "2Dcur", 30, 33333), version2(profile(1, "pad:0", "tuio2", 60, 16667, 0, 0, 3))}, 90,
                9000),
         TuioTime(1, 0), TuioTime(1, 0), false,
         "1.0 s  2Dcur 30.0 fps  p50 33.3 ms  p99 33.3 ms  late 0  missed 0  tracked 0  |  pad:0 TUIO 2.0 60.0 fps"
         "  p50 16.7 ms  p99 16.7 ms  late 0  missed 0  tracked 3  |  90 datagrams/s  9.0 kB/s  malformed 0"
         "  unknown 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(StatsLine(c.between, c.start, c.length, c.final).text(), c.line) << c.name;
}

TEST(StatsLine, TheJsonLineCarriesEveryCountOfTheInterval) {
    ProfileStatistics blobs = profile(2, "table-right", "2Dblb", 50, 20000, 1, 3, 7);
    blobs.sourceAddress = "192.168.1.21";
    blobs.unsequenced = 6;
    // The 2Dobj profile has no frames, so it is left out and the array checked below holds the
    // blobs alone.
    ClientStatistics between = withMalformed(client({profile(0, "", "2Dobj", 0, 0), blobs}, 57, 5700));
    between.receiveBufferBytes = 8388608;
    JsonValue line = JsonValue::parse(StatsLine(between, TuioTime(12, 250000), TuioTime(1, 0), false).json());

    EXPECT_EQ(line["event"].string(), "stats");
    // JSON keeps the fraction that the text line would round to one decimal.
    EXPECT_DOUBLE_EQ(line["start"].number(), 12.25);
    EXPECT_DOUBLE_EQ(line["length"].number(), 1.0);
    EXPECT_FALSE(line["final"].boolean());
    EXPECT_EQ(line["datagrams"].number(), 57);
    EXPECT_EQ(line["bytes"].number(), 5700);
    EXPECT_EQ(line["malformed"].number(), 4);
    EXPECT_EQ(line["unknown"].number(), 5);
    EXPECT_EQ(line["receive_buffer_bytes"].number(), 8388608);
    // This has to be an ASSERT, because the next line reads element 0.
    ASSERT_EQ(line["profiles"].array().size(), 1u);
    const JsonValue& entry = line["profiles"].array()[0];
    EXPECT_EQ(entry["source_id"].number(), 2);
    EXPECT_EQ(entry["source"].string(), "table-right@192.168.1.21");
    EXPECT_EQ(entry["profile"].string(), "2Dblb");
    EXPECT_EQ(entry["version"].string(), "1.1");
    // The text line adds sequenced and unsequenced frames into one rate; here the 50 and the 6
    // remain separate.
    EXPECT_EQ(entry["frames"].number(), 50);  // sequenced only
    EXPECT_EQ(entry["late"].number(), 1);
    EXPECT_EQ(entry["missed"].number(), 3);
    EXPECT_EQ(entry["unsequenced"].number(), 6);
    EXPECT_EQ(entry["tracked"].number(), 7);
    EXPECT_NEAR(entry["interval_p50_ms"].number(), 20.0, 0.1);
    EXPECT_NEAR(entry["interval_p99_ms"].number(), 20.0, 0.1);
}

TEST(StatsLine, TheJsonLineNamesTheVersionOfEachSource) {
    ClientStatistics between =
        client({profile(0, "", "2Dobj", 10, 100000), version2(profile(1, "pad:0", "tuio2", 10, 100000))});
    JsonValue line = JsonValue::parse(StatsLine(between, TuioTime(), TuioTime(1, 0), false).json());
    ASSERT_EQ(line["profiles"].array().size(), 2u);
    EXPECT_EQ(line["profiles"].array()[0]["version"].string(), "1.1");
    EXPECT_EQ(line["profiles"].array()[1]["profile"].string(), "tuio2");
    EXPECT_EQ(line["profiles"].array()[1]["version"].string(), "2.0");
}

TEST(StatsLine, TheJsonLineHasNullsForTheDefaultSourceAndForIntervalsNotMeasured) {
    // One frame leaves no interval to measure, and source 0 has neither name nor address. Both
    // must come out as null rather than as 0 or an empty string.
    ClientStatistics between = client({profile(0, "", "2Dcur", 1, 0)}, 1, 40);
    JsonValue line = JsonValue::parse(StatsLine(between, TuioTime(), TuioTime(3, 0), true).json());
    EXPECT_TRUE(line["final"].boolean());
    const JsonValue& entry = line["profiles"].array()[0];
    EXPECT_TRUE(entry["source"].isNull());
    EXPECT_TRUE(entry["interval_p50_ms"].isNull());
    EXPECT_TRUE(entry["interval_p99_ms"].isNull());
    // Without profiles the key is still there, holding an empty array, and a run of length zero
    // still gives JSON that parses.
    EXPECT_TRUE(JsonValue::parse(StatsLine(client({}), TuioTime(), TuioTime(), true).json())["profiles"]
                    .array()
                    .empty());
}

// Both calls take running totals and the time since the start. The second interval runs from 1 s
// to 2.5 s, so it is 1.5 s long, with 100 - 60 = 40 object frames and 120 - 60 = 60 datagrams. The
// cursors are new in it and count in full. The final line subtracts nothing: it starts at 0, lasts
// 2.7 s and has 100 object frames and 120 datagrams.
TEST(StatsPrinter, EachIntervalLineCountsSinceThePreviousAndTheFinalLineTheWholeRun) {
    std::ostringstream out;
    StatsPrinter printer(out, LineFormat::json);
    ClientStatistics first = client({profile(0, "", "2Dobj", 60, 16667)}, 60, 6000);
    ClientStatistics second = client({profile(0, "", "2Dobj", 100, 16667), profile(0, "", "2Dcur", 20, 50000)}, 120,
                                     12000);
    printer.interval(first, TuioTime(1, 0));
    printer.interval(second, TuioTime(2, 500000));
    printer.final(second, TuioTime(2, 700000));

    std::istringstream lines(out.str());
    std::vector<JsonValue> written;
    // Reading by line and parsing each one also checks that a record never spans two lines.
    for (std::string text; std::getline(lines, text);) written.push_back(JsonValue::parse(text));
    ASSERT_EQ(written.size(), 3u);
    struct Expected {
        double start, length;
        bool final;
        double datagrams, objectFrames;
        std::size_t profiles;
    } expected[] = {{0, 1, false, 60, 60, 1}, {1, 1.5, false, 60, 40, 2}, {0, 2.7, true, 120, 100, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(written[i]["start"].number(), expected[i].start) << i;
        EXPECT_DOUBLE_EQ(written[i]["length"].number(), expected[i].length) << i;
        EXPECT_EQ(written[i]["final"].boolean(), expected[i].final) << i;
        EXPECT_EQ(written[i]["datagrams"].number(), expected[i].datagrams) << i;
        EXPECT_EQ(written[i]["profiles"].array().size(), expected[i].profiles) << i;
        // Element 0 is the object profile in all three records, so the printer has to keep the
        // order of the statistics.
        EXPECT_EQ(written[i]["profiles"].array()[0]["frames"].number(), expected[i].objectFrames) << i;
    }
}

TEST(StatsPrinter, TheTextFormatWritesTheTextLine) {
    std::ostringstream out;
    StatsPrinter(out, LineFormat::text).final(client({}, 2, 2000), TuioTime(2, 0));
    // The newline comes from the printer; the text of a StatsLine has none.
    EXPECT_EQ(out.str(), "total 2.0 s  no frames  |  1 datagrams/s  1.0 kB/s  malformed 0  unknown 0\n");
}

TEST(StatsPrinter, ShowsOnlyTheChosenProfiles) {
    std::ostringstream out;
    // The choice narrows the profiles but not the client's counts: the 30 datagrams still include
    // those of the hidden 2Dobj.
    StatsPrinter printer(out, LineFormat::text, {"2Dcur"});
    printer.final(client({profile(0, "", "2Dobj", 20, 50000), profile(0, "", "2Dcur", 10, 100000)}, 30, 3000),
                  TuioTime(1, 0));
    EXPECT_EQ(out.str(),
              "total 1.0 s  2Dcur 10.0 fps  p50 100.0 ms  p99 100.0 ms  late 0  missed 0  tracked 0  |  30 datagrams/s"
              "  3.0 kB/s  malformed 0  unknown 0\n");
}

TEST(StatsPrinter, ShowsOnlyTheChosenSources) {
    // One source is chosen by name and one by id. Source 3 sent no name, so its id is the way to
    // pick it, and its profile prints without a source in front. The empty profile list in the
    // printer's constructor leaves every profile in.
    SourceChoice left;
    left.add("left");
    left.add("3");
    std::ostringstream out;
    StatsPrinter printer(out, LineFormat::text, {}, left);
    printer.final(client({profile(0, "", "2Dobj", 20, 50000), profile(1, "left", "2Dcur", 10, 100000),
                          profile(2, "right", "2Dcur", 10, 100000), profile(3, "", "2Dblb", 5, 200000)},
                         45, 4500),
                  TuioTime(1, 0));
    EXPECT_EQ(
        out.str(),
        "total 1.0 s  left 2Dcur 10.0 fps  p50 100.0 ms  p99 100.0 ms  late 0  missed 0  tracked 0  |  2Dblb 5.0 fps"
        "  p50 200.0 ms  p99 200.0 ms  late 0  missed 0  tracked 0  |  45 datagrams/s  4.5 kB/s  malformed 0"
        "  unknown 0\n");
}

// A 2.0 source is counted under "tuio2", which a choice of 1.1 profiles such as "2Dcur" does not
// match, so it has to pass by its version. The 1.1 source's 2Dobj is still dropped.
TEST(StatsPrinter, ShowsA20SourceWhateverProfilesAreChosen) {
    std::ostringstream out;
    StatsPrinter printer(out, LineFormat::text, {"2Dcur"});
    printer.final(client({profile(0, "", "2Dobj", 20, 50000), version2(profile(1, "pad:0", "tuio2", 10, 100000))}, 30,
                         3000),
                  TuioTime(1, 0));
    EXPECT_EQ(out.str(),
              "total 1.0 s  pad:0 TUIO 2.0 10.0 fps  p50 100.0 ms  p99 100.0 ms  late 0  missed 0  tracked 0  |  30 "
              "datagrams/s  3.0 kB/s  malformed 0  unknown 0\n");
}
