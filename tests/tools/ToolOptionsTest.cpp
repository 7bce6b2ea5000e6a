// The command lines of marovin-feed and marovin-log, read without running them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/FeedOptions.h"
#include "tools/LogOptions.h"
#include "tools/OptionParser.h"

namespace {

// argv with a program name in front.
struct CommandLine {
    explicit CommandLine(std::vector<std::string> args) : words(std::move(args)) {
        words.insert(words.begin(), "program");
        for (const std::string& w : words) pointers.push_back(w.c_str());
    }
    int argc() const { return int(pointers.size()); }
    const char* const* argv() const { return pointers.data(); }

    std::vector<std::string> words;
    std::vector<const char*> pointers;
};

FeedOptions feed(std::vector<std::string> args) {
    CommandLine line(std::move(args));
    return FeedOptions::parse(line.argc(), line.argv());
}

LogOptions log(std::vector<std::string> args) {
    CommandLine line(std::move(args));
    return LogOptions::parse(line.argc(), line.argv());
}

template <class Parse>
std::string errorOf(Parse parse) {
    try {
        parse();
    } catch (const OptionError& error) {
        return error.what();
    }
    return "(accepted)";
}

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
    EXPECT_EQ(o.framesPerSecond, 30);
    EXPECT_EQ(o.durationSeconds, 0);
    EXPECT_EQ(o.bufferBytes, 1500);
    EXPECT_EQ(o.fullStateSeconds, 0);
    EXPECT_FALSE(o.verbose);
    EXPECT_FALSE(o.help);
}

TEST(FeedOptions, EveryOptionTakesItsValueInBothSpellings) {
    FeedOptions o = feed({"--host", "localhost", "--port=4000", "--objects", "7", "--cursors=0", "--fps", "60",
                          "--duration", "2.5", "--buffer=576", "--full-state", "3", "-v"});
    EXPECT_EQ(o.host, "localhost");
    EXPECT_EQ(o.port, 4000);
    EXPECT_EQ(o.objects, 7);
    EXPECT_EQ(o.cursors, 0);
    EXPECT_EQ(o.framesPerSecond, 60);
    EXPECT_EQ(o.durationSeconds, 2.5);
    EXPECT_EQ(o.bufferBytes, 576);
    EXPECT_EQ(o.fullStateSeconds, 3);
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(feed({"--verbose"}).verbose);
    EXPECT_TRUE(feed({"-h"}).help);
    EXPECT_TRUE(feed({"--help"}).help);
}

// The alive list is repeated in every bundle, so it and one set message must
// fit into one datagram: 269 objects or 273 cursors in 1500 bytes, 85 objects
// or 89 cursors in 576.
TEST(FeedOptions, TheSceneMustFitIntoOneDatagram) {
    EXPECT_EQ(feed({"--objects", "269", "--cursors", "273"}).objects, 269);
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
}

TEST(FeedOptions, RefusesWhatItCannotUseWithOneClearLine) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--colour"}, "unknown option --colour"},
        {{"-x"}, "unknown option -x"},
        {{"--port"}, "--port needs a value"},
        {{"--verbose=yes"}, "--verbose takes no value"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--port", "0"}, "--port wants a whole number from 1 to 65535, not '0'"},
        {{"--port", "65536"}, "--port wants a whole number from 1 to 65535, not '65536'"},
        {{"--port", "33x"}, "--port wants a whole number from 1 to 65535, not '33x'"},
        {{"--port", " 33"}, "--port wants a whole number from 1 to 65535, not ' 33'"},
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
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { feed(c.args); }), c.error) << joined(c.args);
}

TEST(FeedOptions, ADoubleDashEndsTheOptions) {
    EXPECT_EQ(errorOf([] { feed({"--", "--fps"}); }), "unexpected argument '--fps'");
}

TEST(LogOptions, TakesAPortAndJson) {
    struct Case {
        std::vector<std::string> args;
        int port;
        bool json;
    };
    // Numbers reach the client as they are; it refuses the ones it cannot open.
    const std::vector<Case> cases = {
        {{}, 3333, false},          {{"4000"}, 4000, false},         {{"--json"}, 3333, true},
        {{"--json", "0"}, 0, true}, {{"4000", "--json"}, 4000, true}, {{"-5"}, -5, false},
        {{"70000"}, 70000, false},  {{"--", "4001"}, 4001, false},
    };
    for (const Case& c : cases) {
        LogOptions o = log(c.args);
        EXPECT_EQ(o.port, c.port) << joined(c.args);
        EXPECT_EQ(o.json, c.json) << joined(c.args);
        EXPECT_FALSE(o.help);
    }
    EXPECT_TRUE(log({"-h"}).help);
    EXPECT_TRUE(log({"--help", "notaport"}).help);
}

TEST(LogOptions, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"abc"}, "the port must be a number, not 'abc'"},
        {{"4000abc"}, "the port must be a number, not '4000abc'"},
        {{""}, "the port must be a number, not ''"},
        // Cut down to an int this would be port 3333.
        {{"4294970629"}, "the port must be a number, not '4294970629'"},
        {{"4000", "4001"}, "unexpected argument '4001'"},
        {{"--jsn"}, "unknown option --jsn"},
        {{"--json=1"}, "--json takes no value"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { log(c.args); }), c.error) << joined(c.args);
}
