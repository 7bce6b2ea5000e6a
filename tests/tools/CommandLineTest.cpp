// The start every tool shares: its command line read, --help and --version
// answered, a command line that cannot be used told, before anything runs.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/CommandLine.h"

namespace {

// The options of a made-up tool: the two flags every tool has, a port, and
// no positional arguments.
struct ToyOptions {
    bool help = false;
    bool version = false;
    int port = 3333;

    static ToyOptions parse(int argc, const char* const argv[]) {
        ToyOptions options;
        OptionParser parser;
        parser.flag({"-h", "--help"}, options.help);
        parser.flag({"--version"}, options.version);
        parser.value({"--port"}, [&options](const std::string&, const std::string& value) {
            options.port = std::stoi(value);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("toy takes no arguments");
        return options;
    }
    static std::string usage() { return "Usage: toy [--port PORT]\n"; }
};

struct Outcome {
    std::optional<int> status;
    std::string out, err;
    ToyOptions options;
};

// readCommandLine on "toy" and the words, with what it prints caught.
Outcome read(std::vector<std::string> words) {
    words.insert(words.begin(), "toy");
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    Outcome outcome;
    outcome.status = readCommandLine("toy", int(argv.size()), argv.data(), outcome.options);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

TEST(CommandLine, ACommandLineThatCanRunGoesOnSilentlyWithItsOptions) {
    Outcome plain = read({});
    EXPECT_EQ(plain.status, std::nullopt);
    EXPECT_EQ(plain.options.port, 3333);
    Outcome port = read({"--port", "4000"});
    EXPECT_EQ(port.status, std::nullopt);
    EXPECT_EQ(port.options.port, 4000);
    for (const Outcome& outcome : {plain, port}) {
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(CommandLine, HelpVersionAndBadUsageEndAtOnceWithTheirStatusAndText) {
    const std::string version = std::string("toy ") + MAROVIN_VERSION + "\n";
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, "Usage: toy [--port PORT]\n", ""},
        {{"-h", "--port", "4000"}, 0, "Usage: toy [--port PORT]\n", ""},
        // The usage wins over the version line, whatever their order.
        {{"--version", "--help"}, 0, "Usage: toy [--port PORT]\n", ""},
        {{"--version"}, 0, version, ""},
        {{"--bogus"}, 2, "", "toy: unknown option --bogus (see --help)\n"},
        {{"--port"}, 2, "", "toy: --port needs a value (see --help)\n"},
        // A command line that cannot be used is told even beside --help.
        {{"--help", "extra"}, 2, "", "toy: toy takes no arguments (see --help)\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = read(c.words);
        std::string words = testing::PrintToString(c.words);
        EXPECT_EQ(outcome.status, c.status) << words;
        EXPECT_EQ(outcome.out, c.out) << words;
        EXPECT_EQ(outcome.err, c.err) << words;
    }
}

}  // namespace
