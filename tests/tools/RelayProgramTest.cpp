// marovin-relay as a program: every datagram reaches every destination
// byte for byte and in order, whatever it holds, while another destination
// is down, slow or coming back; its report, signals and command line. And
// what the three datagram tools share: --help and --version.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "support/LoopbackSocket.h"
#include "support/TuioPacketBuilder.h"

using namespace std::chrono_literals;

namespace {

// Runs the datagram tools as child processes and checks what they send, print and return. The
// fixture starts a relay on a free port, feeds it from one socket and compares what arrives at
// loopback sockets with what was sent. The report is compared as whole lines, built from the same
// datagrams. Order matters throughout: the relay must have bound its port before anything is sent,
// and the destinations are drained before a signal asks for counts. The plain tests at the end
// need no fixture, since each runs a program to its end and looks at status, output and error
// text.
const std::string relayProgram = MAROVIN_RELAY;
// Also the limit for the runs that end by themselves; endTimeout bounds both the wait for exit and
// the wait for one report line.
const auto startTimeout = 30s;
const auto endTimeout = 15s;

std::string text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Datagrams of every sort: TUIO 1.1 and 2.0 frames, malformed OSC, no OSC at
// all, empty and large ones; the index is in each, so a reordering shows.
std::vector<std::string> mixedDatagrams(int first, int count) {
    // The kind depends on the index alone, so a batch from 0 and one from 200 continue one
    // sequence, and the ten datagrams from 0 already hold every kind, the empty and the 8000-byte
    // one included.
    std::vector<std::string> datagrams;
    for (int i = first; i < first + count; ++i) {
        std::string datagram;
        switch (i % 6) {
            case 0:
                datagram = text(tuiotest::cursorFrame(i, {1, 2}, {{1, 0.25f, 0.5f}}));
                break;
            case 1:
                datagram = text(tuiotest::patched(tuiotest::objectFrame(i, {}), "#bundle", "#bungle"));
                break;
            case 2:
                // The explicit length 2 keeps the zero byte; built from the bare literal, the
                // string would end before it.
                datagram = "not OSC " + std::to_string(i) + std::string("\0\xff", 2);
                break;
            case 3:
                // Indices 3, 15, 27 give an empty datagram, while 9, 21, 33 give 8000 bytes that
                // all hold the index cut to one char. Those values repeat only 768 indices apart,
                // so among 400 datagrams no two large ones are alike.
                datagram = i % 12 == 3 ? std::string() : std::string(8000, char(i));
                break;
            case 4:
                datagram = text(tuiotest::version2Frame(i, {tuiotest::pointer(1, 0, 0, {0.25f, 0.5f, 0, 0, 0, 1})}, {1}));
                break;
            default:
                datagram = text(tuiotest::rawBundle({{'/', 'x', 0}})) + std::to_string(i);
                break;
        }
        datagrams.push_back(datagram);
    }
    return datagrams;
}

// Holds one relay at a time. A test may call start again after stopWith, but said is kept between
// runs, so it has to be cleared first.
class RelayProgram : public testing::Test {
protected:
    // The shell takes the relay's path as $0 and the options as "$@", so no argument is split or
    // expanded again. Because of exec the relay takes over the shell's process: signals sent to
    // the child's pid reach the relay itself, and the exit status is its own.
    void start(const std::vector<int>& destinations) {
        port = freeUdpPort();
        // Standard error into standard output, where lines can be read as they come.
        std::vector<std::string> argv = {"sh",         "-c",     "exec \"$0\" \"$@\" 2>&1",
                                         relayProgram, "--port", std::to_string(port)};
        for (int to : destinations) argv.insert(argv.end(), {"--to", "127.0.0.1:" + std::to_string(to)});
        relay = std::make_unique<ChildProcess>(argv, std::vector<std::string>{});
        // UDP does not wait for a listener, so a datagram sent before the port is bound would be
        // lost. A failed assertion leaves only this method, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntilBound(port, startTimeout)) << "marovin-relay did not open its port";
    }

    void send(const std::vector<std::string>& datagrams) {
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
            sender.sendTo(port, datagrams[i]);
            // A short breath now and then, so a burst never outruns the loopback queues.
            if (i % 20 == 19) std::this_thread::sleep_for(2ms);
        }
    }

    // Returns the lines of the whole run, those already taken by nextLine first, so an index into
    // the report means the same however many lines a test read along the way.
    std::vector<std::string> stopWith(int signal) {
        kill(relay->pid(), signal);
        EXPECT_EQ(relay->waitForExit(endTimeout), 0);
        std::vector<std::string> lines = said;
        for (const std::string& line : reportLines(relay->restOfOutput())) lines.push_back(line);
        return lines;
    }

    // The relay's next line on standard error; empty when none comes in time.
    std::string nextLine() {
        std::string line = relay->readLine(endTimeout).value_or("");
        // A timeout is recorded too, as an empty line, and so shows up in the line count of
        // stopWith.
        said.push_back(line);
        return line;
    }

    // Only lines ended by a newline count: "a\nb\nc" gives "a" and "b", and an unfinished tail is
    // dropped.
    static std::vector<std::string> reportLines(const std::string& err) {
        std::vector<std::string> result;
        for (std::size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(err.substr(start, end - start));
        return result;
    }

    // The error count is passed as text so that it can be left empty, which gives a line to
    // compare when the number is not known beforehand.
    std::string destinationLine(int to, const std::vector<std::string>& datagrams, const std::string& errors) const {
        std::size_t bytes = 0;
        for (const std::string& d : datagrams) bytes += d.size();
        return "marovin-relay: to 127.0.0.1:" + std::to_string(to) + ": " + std::to_string(datagrams.size()) +
               " datagrams, " + std::to_string(bytes) + " bytes, " + errors + " send errors";
    }

    int port = 0;
    std::vector<std::string> said;  // lines taken by nextLine
    LoopbackSocket sender;
    std::unique_ptr<ChildProcess> relay;
};

}  // namespace

// Three destinations: one is down for the first half and comes up for the
// second, one never reads and overflows. The other two lose nothing.
TEST_F(RelayProgram, EveryDestinationGetsEveryDatagramExactlyAndInOrderWhileOthersAreDownOrFull) {
    LoopbackSocket first, second;
    LoopbackSocket full(0, 1);  // a queue of the smallest size, never read
    int late;
    {
        // Held only long enough to learn a port number; leaving the block releases it, so the
        // relay starts with nobody listening there.
        HeldUdpPort held;
        late = held.port();
    }
    ASSERT_NO_FATAL_FAILURE(start({first.port(), late, full.port(), second.port()}));

    std::vector<std::string> before = mixedDatagrams(0, 200);
    send(before);
    // Draining both sockets here lets the first half go by while the late port is still closed,
    // and keeps their queues from filling up.
    EXPECT_EQ(first.receive(before.size()), before);
    EXPECT_EQ(second.receive(before.size()), before);

    // Bound before the second half is sent, so all 200 of those datagrams are due here.
    LoopbackSocket lateComer(late);
    std::vector<std::string> after = mixedDatagrams(200, 200);
    send(after);
    EXPECT_EQ(first.receive(after.size()), after);
    EXPECT_EQ(second.receive(after.size()), after);
    // Back by itself, with nothing lost once it is there.
    EXPECT_EQ(lateComer.receive(after.size()), after);
    // receive stops at the number asked for, so a datagram delivered twice at the end would only
    // show here.
    EXPECT_TRUE(first.takeAll(100ms).empty());

    std::vector<std::string> all = before;
    all.insert(all.end(), after.begin(), after.end());
    std::vector<std::string> report = stopWith(SIGTERM);
    // The opening line, the received total, then one line for each of the four destinations in
    // command-line order.
    ASSERT_EQ(report.size(), 6u);
    EXPECT_EQ(report[0], "marovin-relay: relaying UDP port " + std::to_string(port) +
                             " to 127.0.0.1:" + std::to_string(first.port()) + ", 127.0.0.1:" + std::to_string(late) +
                             ", 127.0.0.1:" + std::to_string(full.port()) +
                             ", 127.0.0.1:" + std::to_string(second.port()));
    std::size_t bytes = 0;
    for (const std::string& d : all) bytes += d.size();
    EXPECT_EQ(report[1], "marovin-relay: received 400 datagrams, " + std::to_string(bytes) + " bytes");
    EXPECT_EQ(report[2], destinationLine(first.port(), all, "0"));
    EXPECT_EQ(report[5], destinationLine(second.port(), all, "0"));
    // Refused while it was down: each refusal is counted, and the datagram that met it is sent again.
    const std::string refused = destinationLine(late, all, "");
    // With an empty count the line ends in "bytes,  send errors"; cutting off " send errors"
    // leaves everything up to where the number starts. For "... bytes, 37 send errors" atoi then
    // reads 37.
    const std::string stem = refused.substr(0, refused.size() - std::string(" send errors").size());
    ASSERT_EQ(report[3].rfind(stem, 0), 0u) << report[3];
    int errors = std::atoi(report[3].c_str() + stem.size());
    // atoi stops quietly at anything that is no digit, so the line is rebuilt from the number it
    // read and compared whole.
    EXPECT_EQ(report[3], destinationLine(late, all, std::to_string(errors)));
    EXPECT_GT(errors, 0);
    // At most one refusal for each of the 200 datagrams of the first half. The datagram count in
    // the same line is still 400, as it includes those sent while the port was closed.
    EXPECT_LE(errors, 200);
    // A full queue drops at the receiver, which the sender never hears of.
    EXPECT_EQ(report[4], destinationLine(full.port(), all, "0"));
}

TEST_F(RelayProgram, Sigusr1ReportsAndSigintOrSigtermEndIt) {
    for (int signal : {SIGINT, SIGTERM}) {
        LoopbackSocket destination;
        ASSERT_NO_FATAL_FAILURE(start({destination.port()}));
        std::vector<std::string> datagrams = mixedDatagrams(0, 10);
        send(datagrams);
        ASSERT_EQ(destination.receive(datagrams.size()), datagrams);
        // The fixture lives through both rounds, so lines from the SIGINT round would otherwise
        // shift the report of the SIGTERM round.
        said.clear();
        EXPECT_EQ(nextLine().rfind("marovin-relay: relaying UDP port", 0), 0u);
        // Sent only after all ten have arrived, and both report lines are read before the next
        // batch goes out, so this report must say 10.
        kill(relay->pid(), SIGUSR1);
        EXPECT_EQ(nextLine().rfind("marovin-relay: received 10 datagrams", 0), 0u);
        EXPECT_EQ(nextLine().rfind("marovin-relay: to ", 0), 0u);
        send(datagrams);
        ASSERT_EQ(destination.receive(datagrams.size()), datagrams);
        std::vector<std::string> report = stopWith(signal);
        std::vector<std::string> twice = datagrams;
        twice.insert(twice.end(), datagrams.begin(), datagrams.end());
        std::size_t bytes = 0;
        for (const std::string& d : datagrams) bytes += d.size();
        // One opening line, two lines for SIGUSR1 and two at the end. The counts run on after
        // SIGUSR1 instead of starting from zero, hence 20 datagrams and twice the bytes.
        ASSERT_EQ(report.size(), 5u);
        EXPECT_EQ(report[1], "marovin-relay: received 10 datagrams, " + std::to_string(bytes) + " bytes");
        EXPECT_EQ(report[2], destinationLine(destination.port(), datagrams, "0"));
        EXPECT_EQ(report[3], "marovin-relay: received 20 datagrams, " + std::to_string(2 * bytes) + " bytes");
        EXPECT_EQ(report[4], destinationLine(destination.port(), twice, "0"));
        EXPECT_FALSE(udpPortTaken(port)) << "the port is free again";
    }
}

TEST(RelayCommandLine, BadCommandLinesGetOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Several cases also lack a valid --to, so they fix which complaint wins: "--from 3333" is
    // reported as an unknown option, not as a missing destination. The .invalid domain is reserved
    // and never resolves, so that case does not depend on the network.
    const std::vector<Case> cases = {
        {{}, "at least one --to HOST:PORT is needed"},
        {{"--to"}, "--to needs a value"},
        {{"--to", "127.0.0.1"}, "--to wants HOST:PORT, not '127.0.0.1'"},
        {{"--to", ":4000"}, "--to wants HOST:PORT, not ':4000'"},
        {{"--to", "127.0.0.1:0"}, "--to port wants a whole number from 1 to 65535, not '0'"},
        {{"--to", "no-such-host.invalid:4000"}, "unknown host 'no-such-host.invalid'"},
        {{"--port", "4000", "--to", "127.0.0.1:4000"}, "--to 127.0.0.1:4000 would send everything back to itself"},
        {{"--to", "127.0.0.1:4000", "extra"}, "unexpected argument 'extra'"},
        {{"--from", "3333"}, "unknown option --from"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), relayProgram);
        ChildProcess::Result r = ChildProcess::run(argv, {}, startTimeout);
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_EQ(r.err, "marovin-relay: " + c.error + " (see --help)\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(RelayCommandLine, APortItCannotListenOnGivesOneLineAndStatusOne) {
    // Stays alive until the test ends, so the port is taken for the relay's whole run. Comparing
    // the full error text also shows that no "relaying" line comes before the failure.
    HeldUdpPort held;
    std::string port = std::to_string(held.port());
    ChildProcess::Result r = ChildProcess::run({relayProgram, "--port", port, "--to", "127.0.0.1:9"}, {}, startTimeout);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marovin-relay: cannot listen on UDP port " + port + ": Address already in use\n");
}

TEST(DatagramTools, HelpAndVersionGoToStandardOutputWithStatusZero) {
    struct Case {
        std::string program, name, usage;
    };
    const std::vector<Case> cases = {
        {MAROVIN_RELAY, "marovin-relay", "Usage: marovin-relay [--port N] --to HOST:PORT [--to HOST:PORT ...]"},
        {MAROVIN_RECORD, "marovin-record", "Usage: marovin-record [--port N] [--forward HOST:PORT] [--force] FILE"},
        {MAROVIN_REPLAY, "marovin-replay",
         "Usage: marovin-replay [--host H] [--port N] [--speed X] [--loop] [--filter-port P] FILE"},
    };
    for (const Case& c : cases) {
        for (const char* option : {"--help", "-h"}) {
            ChildProcess::Result r = ChildProcess::run({c.program, option}, {}, startTimeout);
            EXPECT_EQ(r.status, 0) << c.name << " " << option;
            EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.usage);
            EXPECT_NE(r.out.find("SIGINT"), std::string::npos) << "says how it ends";
            EXPECT_EQ(r.err, "");
        }
        ChildProcess::Result r = ChildProcess::run({c.program, "--version"}, {}, startTimeout);
        EXPECT_EQ(r.status, 0);
        // For "marovin-relay 1.2.3" this skips 13 letters and a space and leaves "1.2.3". The min
        // matters when the output is shorter than the name: substr would throw past the end,
        // whereas an empty number lets the checks below fail with the output shown.
        const std::string number = r.out.substr(std::min(r.out.size(), c.name.size() + 1));
        EXPECT_EQ(r.out.rfind(c.name + " ", 0), 0u) << r.out;
        EXPECT_EQ(number.find_first_not_of("0123456789.\n"), std::string::npos) << r.out;
        EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << "major.minor.patch: " << r.out;
    }
}
