// The command lines of marovin-feed and marovin-log, read without running them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/OptionParser.h"
#include "tools/feed/FeedOptions.h"
#include "tools/log/LogOptions.h"

namespace {

// argv with a program name in front.
struct CommandLine {
    // The program name goes in front because a parser reads its arguments from argv[1] on; without
    // it the first word of a test's command line would be skipped.
    explicit CommandLine(std::vector<std::string> args) : words(std::move(args)) {
        words.insert(words.begin(), "program");
        // Pointers are collected only after the insert, which moves the strings and could leave
        // earlier c_str() results dangling.
        for (const std::string& w : words) pointers.push_back(w.c_str());
    }
    // Counts the program name too, so an empty command line gives 1. No null pointer closes the
    // array, so a reader must stop at argc().
    int argc() const { return int(pointers.size()); }
    const char* const* argv() const { return pointers.data(); }

    // Owns the characters that the pointers refer to: changing a word later, or using a copy after
    // the original is gone, would leave pointers to freed text.
    std::vector<std::string> words;
    std::vector<const char*> pointers;
};

// The CommandLine is destroyed on return, so the options must hold their own copies of text such
// as the host and never point into argv. An OptionError passes through to the caller, where
// errorOf can catch it.
FeedOptions feed(std::vector<std::string> args) {
    CommandLine line(std::move(args));
    return FeedOptions::parse(line.argc(), line.argv());
}

LogOptions log(std::vector<std::string> args) {
    CommandLine line(std::move(args));
    return LogOptions::parse(line.argc(), line.argv());
}

// Turns a refusal into text that can be compared. Any other exception type is let through and
// fails the test.
template <class Parse>
std::string errorOf(Parse parse) {
    try {
        parse();
    } catch (const OptionError& error) {
        return error.what();
    }
    // No refusal reads like this, so a command line that is wrongly accepted shows up as a plain
    // mismatch in the failure output.
    return "(accepted)";
}

// Rebuilds the command line for failure messages, so that a table row can be told from its
// neighbours: {"--port", "0"} gives "--port 0".
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

}  // namespace

TEST(FeedOptions, DefaultsAreTheDocumentedOnes) {
    FeedOptions o = feed({});
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.port, 3333);
    EXPECT_EQ(o.objects, 4);
    EXPECT_EQ(o.cursors, 3);
    EXPECT_EQ(o.blobs, 0) << "a 1.0 receiver gets nothing new";
    EXPECT_EQ(o.source, "");
    EXPECT_EQ(o.framesPerSecond, 30);
    EXPECT_EQ(o.durationSeconds, 0);
    EXPECT_EQ(o.bufferBytes, 1500);
    // Zero can only be the default here: --full-state itself accepts 1 to 3600, so a typed 0 is
    // refused.
    EXPECT_EQ(o.fullStateSeconds, 0);
    EXPECT_EQ(o.outVersion, TUIO::TuioVersion::v1);
    EXPECT_FALSE(o.verbose);
    EXPECT_FALSE(o.help);
}

TEST(FeedOptions, EveryOptionTakesItsValueInBothSpellings) {
    FeedOptions o = feed({"--host", "localhost", "--port=4000", "--objects", "7", "--cursors=0", "--fps", "60",
                          "--duration", "2.5", "--buffer=576", "--full-state", "3", "-v", "--blobs", "5",
                          "--source=table-left"});
    EXPECT_EQ(o.host, "localhost");
    EXPECT_EQ(o.port, 4000);
    EXPECT_EQ(o.objects, 7);
    // An explicit zero must replace the default of 3 and not be taken for a missing value.
    EXPECT_EQ(o.cursors, 0);
    EXPECT_EQ(o.framesPerSecond, 60);
    // 2.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(o.durationSeconds, 2.5);
    EXPECT_EQ(o.bufferBytes, 576);
    EXPECT_EQ(o.fullStateSeconds, 3);
    EXPECT_EQ(o.blobs, 5);
    EXPECT_EQ(o.source, "table-left");
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(feed({"--verbose"}).verbose);
    EXPECT_TRUE(feed({"-h"}).help);
    EXPECT_TRUE(feed({"--help"}).help);
}

// The alive list is repeated in every bundle, so it and one set message must
// fit into one datagram: 269 objects or 273 cursors in 1500 bytes, 85 objects
// or 89 cursors in 576.
TEST(FeedOptions, TheSceneMustFitIntoOneDatagram) {
    // Both kinds stand at their limit on one command line, which shows that in 1.1 each is
    // measured alone and not as a sum.
    EXPECT_EQ(feed({"--objects", "269", "--cursors", "273"}).objects, 269);
    // An alive id costs five bytes in OSC: four for the integer and one for its type tag. The 924
    // bytes between 576 and 1500 therefore hold 184 more ids, which takes objects from 85 to 269
    // and cursors from 89 to 273. Padding to four bytes can shift such a count by one.
    EXPECT_EQ(feed({"--buffer", "576", "--objects", "85", "--cursors", "89"}).cursors, 89);
    EXPECT_EQ(errorOf([] { feed({"--objects", "270"}); }),
              "--objects 270 does not fit into a 1500-byte datagram (at most 269; see --buffer)");
    EXPECT_EQ(errorOf([] { feed({"--cursors", "274"}); }),
              "--cursors 274 does not fit into a 1500-byte datagram (at most 273; see --buffer)");
    EXPECT_EQ(errorOf([] { feed({"--buffer", "576", "--objects", "86"}); }),
              "--objects 86 does not fit into a 576-byte datagram (at most 85; see --buffer)");
    EXPECT_EQ(feed({"--buffer", "4096", "--objects", "789", "--cursors", "793"}).objects, 789);
    EXPECT_EQ(errorOf([] { feed({"--buffer", "4096", "--cursors", "794"}); }),
              "--cursors 794 does not fit into a 4096-byte datagram (at most 793; see --buffer)");
    // A blob's set message carries more values than an object's, so one alive id fewer fits beside
    // it: 268 instead of 269.
    EXPECT_EQ(feed({"--blobs", "268"}).blobs, 268);
    EXPECT_EQ(errorOf([] { feed({"--blobs", "269"}); }),
              "--blobs 269 does not fit into a 1500-byte datagram (at most 268; see --buffer)");
    // A source message begins every bundle: 56 bytes for "table-left@" and the longest address.
    EXPECT_EQ(feed({"--source", "table-left", "--objects", "258", "--blobs", "257"}).objects, 258);
    // The 56 bytes are 4 for the element size, 12 for the address /tuio/2Dobj, 4 for the type
    // tags, 8 for "source" and 28 for the padded name of 11 + 15 characters. At five bytes an id
    // that costs 11 objects: 269 - 11 = 258.
    EXPECT_EQ(errorOf([] { feed({"--source", "table-left", "--objects", "259"}); }),
              "--objects 259 does not fit into a 1500-byte datagram (at most 258; see --buffer)");
    EXPECT_EQ(errorOf([] { feed({"--source", "table-left", "--blobs", "258"}); }),
              "--blobs 258 does not fit into a 1500-byte datagram (at most 257; see --buffer)");
}

// A 2.0 frame repeats its frm and the alive ids of every kind together in
// each bundle, beside one component: 266 entities in 1500 bytes, 261 with
// the frm naming "table-left:0@" and the longest address.
TEST(FeedOptions, A20SceneMustFitIntoOneDatagramAsAWhole) {
    EXPECT_EQ(feed({"--out-version", "2"}).outVersion, TUIO::TuioVersion::v2);
    EXPECT_EQ(feed({"--out-version=1"}).outVersion, TUIO::TuioVersion::v1);
    // 100 + 100 + 66 is exactly 266; one more blob below makes 267 and is refused, though each
    // kind alone is far under the limit.
    EXPECT_EQ(feed({"--out-version", "2", "--objects", "100", "--cursors", "100", "--blobs", "66"}).blobs, 66);
    EXPECT_EQ(errorOf([] { feed({"--out-version", "2", "--objects", "100", "--cursors", "100", "--blobs", "67"}); }),
              "267 entities (--objects, --cursors and --blobs together) do not fit into a 1500-byte datagram of "
              "TUIO 2.0 (at most 266; see --buffer)");
    // Cursors must be set to 0 here, since the default 3 would count towards the sum and push it
    // to 264, over the limit of 261.
    EXPECT_EQ(feed({"--out-version", "2", "--source", "table-left", "--objects", "261", "--cursors", "0"}).objects,
              261);
    EXPECT_EQ(errorOf([] {
                  feed({"--out-version", "2", "--source", "table-left", "--objects", "262", "--cursors", "0"});
              }),
              "262 entities (--objects, --cursors and --blobs together) do not fit into a 1500-byte datagram of "
              "TUIO 2.0 (at most 261; see --buffer)");
    // 1.1's limits are each profile's, so the same scene fits there.
    EXPECT_EQ(feed({"--objects", "100", "--cursors", "100", "--blobs", "67"}).blobs, 67);
}

TEST(FeedOptions, RefusesWhatItCannotUseWithOneClearLine) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Ranges are probed just outside their ends, such as 575 and 65508 for the buffer. The
    // twenty-digit port exceeds 64 bits and must be reported, not wrapped. "nan" needs its own row
    // because it compares false with both bounds, so a check for too small or too large alone
    // would let it pass. The 201-character name is one over the limit, and its message leaves the
    // value out.
    const std::vector<Case> cases = {
        {{"--colour"}, "unknown option --colour"},
        {{"-x"}, "unknown option -x"},
        {{"--port"}, "--port needs a value"},
        {{"--verbose=yes"}, "--verbose takes no value"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--port="}, "--port wants a whole number from 1 to 65535, not ''"},
        {{"--port", "99999999999999999999"},
         "--port wants a whole number from 1 to 65535, not '99999999999999999999'"},
        {{"--objects", "-1"}, "--objects wants a whole number from 0 to 100000, not '-1'"},
        {{"--fps", "0"}, "--fps wants a whole number from 1 to 1000, not '0'"},
        {{"--fps", "1001"}, "--fps wants a whole number from 1 to 1000, not '1001'"},
        {{"--fps", "2.5"}, "--fps wants a whole number from 1 to 1000, not '2.5'"},
        {{"--duration", "-1"}, "--duration wants seconds from 0 to 1e+07, not '-1'"},
        {{"--duration", "nan"}, "--duration wants seconds from 0 to 1e+07, not 'nan'"},
        {{"--duration", "inf"}, "--duration wants seconds from 0 to 1e+07, not 'inf'"},
        {{"--duration", "2s"}, "--duration wants seconds from 0 to 1e+07, not '2s'"},
        {{"--buffer", "575"}, "--buffer wants a whole number from 576 to 65507, not '575'"},
        {{"--buffer", "65508"}, "--buffer wants a whole number from 576 to 65507, not '65508'"},
        {{"--full-state", "0"}, "--full-state wants a whole number from 1 to 3600, not '0'"},
        {{"--host", ""}, "--host wants a host name or address"},
        {{"--blobs", "-2"}, "--blobs wants a whole number from 0 to 100000, not '-2'"},
        {{"--source", ""}, "--source wants a name without '@', not ''"},
        {{"--source", "left@10.0.0.1"}, "--source wants a name without '@', not 'left@10.0.0.1'"},
        {{"--source", std::string(201, 'n')}, "--source wants a name of at most 200 characters"},
        {{"--out-version", "3"}, "--out-version wants 1 (TUIO 1.1) or 2 (TUIO 2.0), not '3'"},
        {{"--out-version", "2.0"}, "--out-version wants 1 (TUIO 1.1) or 2 (TUIO 2.0), not '2.0'"},
    };
    // feed takes its arguments by value, so the row is still whole when joined prints it.
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { feed(c.args); }), c.error) << joined(c.args);
}

TEST(FeedOptions, ADoubleDashEndsTheOptions) {
    // After "--" the word is a plain argument, and the feed takes none; read as an option it would
    // give "--fps needs a value" instead.
    EXPECT_EQ(errorOf([] { feed({"--", "--fps"}); }), "unexpected argument '--fps'");
}

TEST(LogOptions, DefaultsAreTheDocumentedOnes) {
    LogOptions o = log({});
    EXPECT_EQ(o.port, 3333);
    EXPECT_FALSE(o.json);
    // Zero stands for no limit and cannot be typed, as --count starts at 1.
    EXPECT_EQ(o.count, 0);
    EXPECT_EQ(o.durationSeconds, 0);
    EXPECT_FALSE(o.timestamps);
    // With none of the three chosen the log prints every type; the parser reports the choice as
    // made and does not switch all three on.
    EXPECT_FALSE(o.objects || o.cursors || o.blobs);
    EXPECT_FALSE(o.noRefresh);
    EXPECT_FALSE(o.stats);
    EXPECT_EQ(o.intervalSeconds, 1);
    EXPECT_FALSE(o.help || o.version);
}

TEST(LogOptions, EveryOptionTakesItsValue) {
    LogOptions o = log({"--json", "--count=12", "--duration", "1.5", "--timestamps", "--objects", "--blobs",
                        "--no-refresh", "4000"});
    EXPECT_EQ(o.port, 4000);
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.count, 12);
    EXPECT_EQ(o.durationSeconds, 1.5);
    EXPECT_TRUE(o.timestamps);
    EXPECT_TRUE(o.objects);
    EXPECT_FALSE(o.cursors);
    EXPECT_TRUE(o.blobs);
    EXPECT_TRUE(o.noRefresh);
    EXPECT_EQ(log({"-c", "3"}).count, 3);
    EXPECT_TRUE(log({"-t"}).timestamps);
    EXPECT_TRUE(log({"--cursors"}).cursors);
    // Unlike the feed, the log takes a plain argument, its port, so the word after "--" is used.
    EXPECT_EQ(log({"--", "4001"}).port, 4001);
    EXPECT_TRUE(log({"-h"}).help);
    // Help wins over a bad port, which would otherwise be refused.
    EXPECT_TRUE(log({"--help", "notaport"}).help);
    EXPECT_TRUE(log({"--version"}).version);
    // --interval is accepted only together with --stats, so the two are tested as a pair.
    LogOptions stats = log({"--stats", "--interval", "0.25"});
    EXPECT_TRUE(stats.stats);
    EXPECT_EQ(stats.intervalSeconds, 0.25);
}

// Both tools read ports alike: outside the range is a bad value, whatever
// its spelling. The log takes 0, a free port; the feed cannot send to it.
TEST(ToolOptions, PortsAreReadAlikeInBothTools) {
    // The two refusal marks differ because 0 is a valid port for the log but not for the feed.
    struct Case {
        std::string port;
        int logPort;   // -1 when refused
        int feedPort;  // 0 when refused
    };
    // 4294970629 is 2^32 + 3333, so a reader that cut it to 32 bits would quietly accept it as
    // port 3333. The blank before 40 is there because the standard number functions skip leading
    // blanks.
    const std::vector<Case> cases = {
        {"3334", 3334, 3334},   {"65535", 65535, 65535}, {"1", 1, 1},
        {"0", 0, 0},            {"-1", -1, 0},           {"65536", -1, 0},
        {"99999999999", -1, 0}, {"4294970629", -1, 0},   {"abc", -1, 0},
        {"40x", -1, 0},         {"", -1, 0},             {" 40", -1, 0},
    };
    for (const Case& c : cases) {
        // "-1" must reach the port check although it begins with a dash; treated as an option it
        // would give "unknown option" instead.
        std::string logError = errorOf([&] { log({c.port}); });
        std::string feedError = errorOf([&] { feed({"--port", c.port}); });
        if (c.logPort >= 0)
            EXPECT_EQ(log({c.port}).port, c.logPort) << c.port;
        else
            EXPECT_EQ(logError, "the port wants a whole number from 0 to 65535, not '" + c.port + "'");
        // Strictly greater than zero, unlike the log's test above, so that port 0 goes to the
        // branch that expects a refusal.
        if (c.feedPort > 0)
            EXPECT_EQ(feed({"--port", c.port}).port, c.feedPort) << c.port;
        else
            EXPECT_EQ(feedError, "--port wants a whole number from 1 to 65535, not '" + c.port + "'");
    }
}

TEST(LogOptions, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // An error repeats the option as it was typed, "-c" and not "--count". A second plain argument
    // is refused even when it would be a valid port, and --interval without --stats is refused
    // even with a good value.
    const std::vector<Case> cases = {
        {{"4000", "4001"}, "unexpected argument '4001'"},
        {{"--jsn"}, "unknown option --jsn"},
        {{"--json=1"}, "--json takes no value"},
        {{"--count"}, "--count needs a value"},
        {{"--count", "0"}, "--count wants a whole number from 1 to 2000000000, not '0'"},
        {{"-c", "ten"}, "-c wants a whole number from 1 to 2000000000, not 'ten'"},
        {{"--duration", "-2"}, "--duration wants seconds from 0 to 1e+07, not '-2'"},
        {{"--timestamps=yes"}, "--timestamps takes no value"},
        {{"--stats", "--interval", "0"}, "--interval wants seconds from 0.01 to 1e+07, not '0'"},
        {{"--stats", "--interval"}, "--interval needs a value"},
        {{"--interval", "2"}, "--interval needs --stats"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { log(c.args); }), c.error) << joined(c.args);
}
