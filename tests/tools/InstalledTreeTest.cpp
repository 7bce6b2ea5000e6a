// The library as others use it: installed into a prefix of its own, the
// example is built against it with find_package and with pkg-config, and
// each build receives the touches of the installed marovin-feed. Every
// installed program has its man page, which agrees with its --help.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cctype>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string sourceDir = MAROVIN_SOURCE_DIR;
const std::string buildDir = MAROVIN_BUILD_DIR;
const std::string compiler = MAROVIN_CXX_COMPILER;
// The sanitizer flags of this build: a library built with them needs them in its consumers too.
const std::string consumerFlags = MAROVIN_CONSUMER_FLAGS;
const auto buildTimeout = 90s;
const auto runTimeout = 30s;

class InstalledTree : public testing::Test {
protected:
    void SetUp() override {
        // Outside the sources and the build, so that a path back into them shows.
        std::string pattern = (fs::temp_directory_path() / "marovin-install-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        work = pattern;
        prefix = work + "/prefix";
        ChildProcess::Result r = run({"cmake", "--install", buildDir, "--prefix", prefix});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }

    void TearDown() override { fs::remove_all(work); }

    static ChildProcess::Result run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        return ChildProcess::run(argv, env, buildTimeout);
    }

    // Runs the example on a free port while the installed feed sends two
    // touches for two seconds; the example's lines.
    std::vector<std::string> touchesSeenBy(const std::string& example) {
        int port;
        {
            HeldUdpPort free;
            port = free.port();
        }
        // The example quits when its standard input ends, here after the feed is done.
        ChildProcess printer({"sh", "-c", "sleep 6 | exec \"$0\" \"$1\"", example, std::to_string(port)}, {});
        EXPECT_EQ(printer.readLine(runTimeout), "listening to TUIO messages on UDP port " + std::to_string(port));
        ChildProcess::Result feed = ChildProcess::run(
            {prefix + "/bin/marovin-feed", "--port", std::to_string(port), "--duration", "2", "--objects", "1",
             "--cursors", "2"},
            {}, runTimeout);
        EXPECT_EQ(feed.status, 0) << feed.err;
        EXPECT_EQ(printer.waitForExit(runTimeout), 0);
        std::vector<std::string> lines;
        std::string rest = printer.restOfOutput();
        for (std::size_t start = 0, end; (end = rest.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(rest.substr(start, end - start));
        EXPECT_EQ(printer.errorText(), "");
        return lines;
    }

    // Every touch lands before it moves and lifts, and none is left down.
    static void expectTouchesLandMoveAndLift(const std::vector<std::string>& lines) {
        const std::regex down(R"(touch (\d+) down at \S+ \S+)"), moved(R"(touch (\d+) moved to \S+ \S+)"),
            up(R"(touch (\d+) up)");
        std::set<std::string> touching;
        int downs = 0, moves = 0;
        for (const std::string& line : lines) {
            std::smatch m;
            if (std::regex_match(line, m, down)) {
                EXPECT_TRUE(touching.insert(m[1]).second) << line;
                ++downs;
            } else if (std::regex_match(line, m, moved)) {
                EXPECT_TRUE(touching.count(m[1])) << line;
                ++moves;
            } else if (std::regex_match(line, m, up)) {
                EXPECT_EQ(touching.erase(m[1]), 1u) << line;
            } else {
                ADD_FAILURE() << "unexpected line: " << line;
            }
        }
        EXPECT_GE(downs, 2);
        EXPECT_GT(moves, 20);
        EXPECT_TRUE(touching.empty()) << "still down at the end of the feed";
    }

    std::string work, prefix;
};

}  // namespace

TEST_F(InstalledTree, HoldsTheLibraryItsHeadersThePackagesAndThePrograms) {
    for (const char* file : {"bin/Marovin", "bin/marovin-feed", "bin/marovin-log", "include/marovin/tuio/TuioClient.h",
                             "include/marovin/tuio/TuioServer.h", "include/marovin/tuio/TuioListener.h",
                             "lib/cmake/Marovin/MarovinConfig.cmake", "lib/cmake/Marovin/MarovinConfigVersion.cmake",
                             "lib/pkgconfig/marovin.pc"})
        EXPECT_TRUE(fs::exists(fs::path(prefix) / file)) << file;
    ChildProcess::Result help = run({prefix + "/bin/marovin-log", "--help"});
    EXPECT_EQ(help.status, 0);

    // Nothing in the tree points back into the build or the sources.
    ChildProcess::Result cflags =
        run({"pkg-config", "--cflags", "--libs", "marovin"}, {"PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig"});
    EXPECT_EQ(cflags.status, 0) << cflags.err;
    EXPECT_NE(cflags.out.find(prefix + "/lib/pkgconfig/../../include/marovin"), std::string::npos) << cflags.out;
    for (const std::string& tree : {sourceDir, buildDir}) {
        EXPECT_EQ(cflags.out.find(tree), std::string::npos) << cflags.out;
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(prefix + "/lib/cmake")) {
            if (!file.is_regular_file()) continue;
            std::ifstream in(file.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text.find(tree), std::string::npos) << file.path();
        }
    }
}

TEST_F(InstalledTree, TheExampleBuiltWithFindPackageReceivesTheFeedsTouches) {
    std::string tree = work + "/example-cmake";
    ChildProcess::Result configure =
        run({"cmake", "-S", sourceDir + "/examples", "-B", tree, "-DCMAKE_PREFIX_PATH=" + prefix,
             "-DCMAKE_CXX_COMPILER=" + compiler, "-DCMAKE_CXX_FLAGS=" + consumerFlags,
             "-DCMAKE_EXE_LINKER_FLAGS=" + consumerFlags});
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    ChildProcess::Result cache = run({"cmake", "-L", "-N", tree});
    EXPECT_NE(cache.out.find("Marovin_DIR:PATH=" + prefix + "/lib/cmake/Marovin"), std::string::npos)
        << "found another Marovin:\n" << cache.out;
    ChildProcess::Result build = run({"cmake", "--build", tree});
    ASSERT_EQ(build.status, 0) << build.out << build.err;

    expectTouchesLandMoveAndLift(touchesSeenBy(tree + "/touch-printer"));
}

TEST_F(InstalledTree, TheExampleBuiltWithPkgConfigReceivesTheFeedsTouches) {
    std::string program = work + "/touch-printer";
    ChildProcess::Result build = run({"make", "-C", sourceDir + "/examples", "OUT=" + program, "CXX=" + compiler,
                                      "CXXFLAGS=-O1 " + consumerFlags, "LDFLAGS=" + consumerFlags},
                                     {"PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig"});
    ASSERT_EQ(build.status, 0) << build.out << build.err;

    expectTouchesLandMoveAndLift(touchesSeenBy(program));
}

namespace {

// The options that a --help text lists: its lines indented by two blanks
// that begin with a dash, each naming one option or two ("-c, --count N").
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    const std::regex listed(R"(^  (-[^ ]+(?: [A-Z]+)?(?:, -[^ ]+(?: [A-Z]+)?)*)(?:  |$))");
    const std::regex name(R"(-[-a-z0-9]+)");
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, listed)) continue;
        std::string names = m[1];
        for (std::sregex_iterator it(names.begin(), names.end(), name), end; it != end; ++it)
            options.insert(it->str());
    }
    return options;
}

// Whether the text holds the word, not as part of a longer one.
bool holdsWord(const std::string& text, const std::string& word) {
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool startsWord = at == 0 || !isWordChar(text[at - 1]);
        bool endsWord = at + word.size() == text.size() || !isWordChar(text[at + word.size()]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace

TEST_F(InstalledTree, EveryProgramHasAManPageThatAgreesWithItsHelp) {
    int tools = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(prefix + "/bin")) {
        std::string program = file.path().filename();
        SCOPED_TRACE(program);
        std::string page = prefix + "/share/man/man1/" + program + ".1";
        ASSERT_TRUE(fs::exists(page));
        ChildProcess::Result shown = run({"man", "-l", page}, {"MANWIDTH=200", "LC_ALL=C.UTF-8"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("NAME\n       " + program + " - "), std::string::npos) << shown.out.substr(0, 400);

        if (program == "Marovin") {
            // The viewer keeps its own command line: the page's synopsis is its usage line.
            ChildProcess::Result usage = run({file.path().string(), "-h"});
            EXPECT_EQ(usage.status, 0);
            ASSERT_EQ(usage.out.rfind("usage: ", 0), 0u) << usage.out;
            std::string synopsis = usage.out.substr(7, usage.out.find('\n') - 7);
            EXPECT_NE(shown.out.find("SYNOPSIS\n       " + synopsis + "\n"), std::string::npos) << shown.out;
            continue;
        }
        ++tools;
        ChildProcess::Result help = run({file.path().string(), "--help"});
        EXPECT_EQ(help.status, 0);
        std::set<std::string> options = helpOptions(help.out);
        EXPECT_TRUE(options.count("--help") && options.count("--version")) << help.out;
        for (const std::string& option : options) EXPECT_TRUE(holdsWord(shown.out, option)) << option;
        // help2man made a synopsis of the usage line and took the version.
        EXPECT_NE(shown.out.find("SYNOPSIS\n       " + program + " "), std::string::npos) << shown.out;
        ChildProcess::Result version = run({file.path().string(), "--version"});
        std::string number = version.out.substr(version.out.find(' ') + 1);
        number.pop_back();
        EXPECT_NE(shown.out.find(program + " " + number), std::string::npos);
    }
    EXPECT_GE(tools, 2);
}

// The library alone, for an application that wants nothing else: none of
// the packages of the programs, tests and benchmarks is looked for, and an
// application builds against what it installs.
TEST_F(InstalledTree, ALibraryOnlyBuildNeedsNoPackageOfTheProgramsOrTests) {
    std::string tree = work + "/library-only", libraryPrefix = work + "/library-prefix";
    std::vector<std::string> configure = {"cmake", "-S", sourceDir, "-B", tree, "-DMAROVIN_PROGRAMS=OFF",
                                          "-DCMAKE_CXX_COMPILER=" + compiler};
    for (const char* package : {"GTest", "benchmark", "PkgConfig", "OpenGL", "GLUT", "X11"})
        configure.push_back(std::string("-DCMAKE_DISABLE_FIND_PACKAGE_") + package + "=ON");
    ChildProcess::Result configured = run(configure);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    ChildProcess::Result built = run({"cmake", "--build", tree, "-j", "2"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    ChildProcess::Result installed = run({"cmake", "--install", tree, "--prefix", libraryPrefix});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_FALSE(fs::exists(libraryPrefix + "/bin"));
    EXPECT_TRUE(fs::exists(libraryPrefix + "/include/marovin/tuio/TuioClient.h"));

    std::string example = work + "/example-on-library-only";
    ChildProcess::Result exampleConfigured = run({"cmake", "-S", sourceDir + "/examples", "-B", example,
                                                  "-DCMAKE_PREFIX_PATH=" + libraryPrefix,
                                                  "-DCMAKE_CXX_COMPILER=" + compiler});
    ASSERT_EQ(exampleConfigured.status, 0) << exampleConfigured.out << exampleConfigured.err;
    ChildProcess::Result exampleBuilt = run({"cmake", "--build", example});
    EXPECT_EQ(exampleBuilt.status, 0) << exampleBuilt.out << exampleBuilt.err;
    EXPECT_TRUE(fs::exists(example + "/touch-printer"));
}

// The library example in the README compiles as printed, on the installed headers.
TEST_F(InstalledTree, TheReadmesLibrarySnippetCompilesAsPrinted) {
    std::ifstream readme(sourceDir + "/README.md");
    std::string snippet;
    bool inSection = false, inBlock = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "## Using the library") {
            inSection = true;
            continue;
        }
        if (!inSection) continue;
        bool indented = line.rfind("    ", 0) == 0;
        if (indented) {
            inBlock = true;
            snippet += line.substr(4) + "\n";
        } else if (inBlock && !line.empty()) {
            break;
        } else if (inBlock) {
            snippet += "\n";
        }
    }
    ASSERT_NE(snippet.find("int main"), std::string::npos) << snippet;
    std::string file = work + "/snippet.cpp";
    std::ofstream(file) << snippet;
    ChildProcess::Result cflags =
        run({"pkg-config", "--cflags", "marovin"}, {"PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig"});
    ASSERT_EQ(cflags.status, 0) << cflags.err;
    ChildProcess::Result compiled =
        run({"sh", "-c", "exec \"$0\" -std=c++17 -Wall -Wextra -Werror -fsyntax-only $1 \"$2\"", compiler, cflags.out,
             file});
    EXPECT_EQ(compiled.status, 0) << compiled.err << snippet;
}

// The installed headers are the library's public ones, those beside its
// sources and not in detail/, and each compiles on its own: none needs a
// header that is not installed, or one that it does not include itself.
TEST_F(InstalledTree, InstallsThePublicHeadersEachOfWhichCompilesAlone) {
    auto headersIn = [](const std::string& folder) {
        std::set<std::string> names;
        for (const fs::directory_entry& file : fs::directory_iterator(folder))
            if (file.path().extension() == ".h") names.insert(file.path().filename());
        return names;
    };
    std::string installed = prefix + "/include/marovin/tuio";
    std::set<std::string> headers = headersIn(installed);
    EXPECT_EQ(headers, headersIn(sourceDir + "/tuio"));
    EXPECT_FALSE(fs::exists(installed + "/detail"));
    ASSERT_TRUE(headers.count("TuioClient.h") && headers.count("TuioServer.h"));

    ChildProcess::Result cflags =
        run({"pkg-config", "--cflags", "marovin"}, {"PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig"});
    ASSERT_EQ(cflags.status, 0) << cflags.err;
    std::string sources;
    for (const std::string& header : headers) {
        std::string file = work + "/" + fs::path(header).stem().string() + "Alone.cpp";
        std::ofstream(file) << "#include \"tuio/" << header << "\"\n";
        sources += " \"" + file + "\"";
    }
    ChildProcess::Result compiled = run(
        {"sh", "-c", "exec \"$0\" -std=c++17 -Wall -Wextra -Werror -fsyntax-only $1" + sources, compiler, cflags.out});
    EXPECT_EQ(compiled.status, 0) << compiled.err;
}

// What the README's builds leave in the sources is ignored by git.
TEST(SourceTree, GitIgnoresWhatTheReadmesBuildsLeaveBehind) {
    if (!fs::exists(sourceDir + "/.git")) GTEST_SKIP() << "not a git checkout";
    auto ignored = [](const std::string& path) {
        return ChildProcess::run({"git", "-C", sourceDir, "check-ignore", "-q", path}, {}, runTimeout).status == 0;
    };
    for (const char* path : {"build/CMakeCache.txt", "build/demo.png", "build-lib/CMakeCache.txt",
                             "build-example/touch-printer", "examples/touch-printer"})
        EXPECT_TRUE(ignored(path)) << path;
    EXPECT_FALSE(ignored("examples/TouchPrinter.cpp")) << "a source is ignored";
}
