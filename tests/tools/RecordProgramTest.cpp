// marovin-record and marovin-replay together and with independent peers:
// the recorder's file as tshark decodes it and as the replayer sends it
// back; a recorder stopped or killed leaves a readable file; a capture made
// by tcpdump while the feed runs, replayed into the log, prints what the
// live log printed.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "support/LoopbackSocket.h"
#include "support/TuioPacketBuilder.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Runs the built programs as child processes on real sockets and files. The fixture gives each
// test a directory, a free port and a list of the datagrams sent; a test starts the recorder,
// which must have opened its port before anything is sent, stops it with a signal and waits for
// its exit before it looks at the file. The file is then judged twice, by tshark's decoding and by
// what the replayer sends, against the list of what was sent.
const std::string recordProgram = MAROVIN_RECORD;
const std::string replayProgram = MAROVIN_REPLAY;
const std::string feedProgram = MAROVIN_FEED;
const std::string logProgram = MAROVIN_LOG;
// Limits, not pauses. This one is also given to complete runs of tshark and the replayer, not only
// to start-ups.
const auto startTimeout = 30s;
const auto endTimeout = 15s;

// Empty parts in the middle are kept, but an empty last one is dropped: "a,,b," gives "a", "" and
// "b". Text that ends in a newline therefore yields no extra line, and a row whose last field is
// empty comes out one shorter.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    if (start < text.size()) parts.push_back(text.substr(start));
    return parts;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Reads the bytes as unsigned: a negative char would shift to a negative index. The high half
    // comes first, as in tshark's payload field, so 0x2f becomes "2f".
    for (unsigned char byte : bytes) text += {digits[byte >> 4], digits[byte & 15]};
    return text;
}

// A cursor frame whose alive ids, set message and frame number follow k.
std::string frame(int k) {
    // For k = 5 the alive ids are 5 and 6, the cursor set is 5 and the frame number is 1005. No
    // two values of k give the same bytes, so a lost, repeated or swapped datagram shows up in a
    // comparison.
    std::vector<char> bytes = tuiotest::cursorFrame(1000 + k, {k, k + 1}, {{k, 0.25f, 0.5f}});
    return std::string(bytes.begin(), bytes.end());
}

// tshark's fields for every packet of the file, one row of tab-separated
// fields per packet; fails the test when tshark does not read it cleanly.
// OSC's heuristic goes first: tshark gives a few ports of the range the
// system picks free ports from (PROFINET's 34962, for one) to other
// protocols' dissectors, which would otherwise take the datagrams.
std::vector<std::vector<std::string>> tsharkFields(const std::string& file, const std::vector<std::string>& fields) {
    std::vector<std::string> argv = {"tshark", "-n", "-r", file, "--enable-heuristic", "osc_udp",
                                     "-o", "udp.try_heuristic_first:TRUE", "-T", "fields"};
    // The columns of each row come in the order of the fields asked for, which the tests index by
    // number.
    for (const std::string& field : fields) argv.insert(argv.end(), {"-e", field});
    ChildProcess::Result r = ChildProcess::run(argv, {}, startTimeout);
    EXPECT_EQ(r.status, 0) << r.err;
    // tshark says this when a file ends in the middle of a packet; the tests for a killed recorder
    // rely on it being caught.
    EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : split(r.out, '\n')) rows.push_back(split(line, '\t'));
    return rows;
}

class RecordProgram : public testing::Test {
protected:
    // mkdtemp writes the final name into the string's own buffer, so the pattern is a local that
    // can be changed.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "marovin-record-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        file = directory + "/session.pcap";
    }
    void TearDown() override { fs::remove_all(directory); }

    // Extra arguments go between the port and the file. A datagram sent before the port is bound
    // would be lost, hence the wait. A failed ASSERT leaves only this function, so callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void startRecorder(std::vector<std::string> args = {}) {
        port = freeUdpPort();
        args.insert(args.begin(), {recordProgram, "--port", std::to_string(port)});
        args.push_back(file);
        recorder = std::make_unique<ChildProcess>(args, std::vector<std::string>{});
        ASSERT_TRUE(waitUntilBound(port, startTimeout)) << "marovin-record did not open its port";
    }

    // Remembers each datagram in sending order for later comparison. The short pause keeps a burst
    // from overrunning the recorder's receive buffer, as UDP would drop the excess without a word.
    void send(int from, int count) {
        for (int k = from; k < from + count; ++k) {
            sender.sendTo(port, frame(k));
            sent.push_back(frame(k));
            std::this_thread::sleep_for(2ms);
        }
    }

    // What the replayer sends from the file, as fast as it can.
    std::vector<std::string> replayed() {
        // The sink is bound before the replayer starts and is read only after it has ended, so the
        // whole replay has to fit in the socket's receive buffer.
        LoopbackSocket sink;
        ChildProcess::Result r = ChildProcess::run(
            {replayProgram, "--speed", "0", "--port", std::to_string(sink.port()), file}, {}, startTimeout);
        EXPECT_EQ(r.status, 0) << r.err;
        return sink.takeAll();
    }

    std::string directory, file;
    int port = 0;
    LoopbackSocket sender;
    std::vector<std::string> sent;
    std::unique_ptr<ChildProcess> recorder;
};

}  // namespace

TEST_F(RecordProgram, TsharkDecodesTheSameTuioMessagesWithTheirAddressesAndTheReplayerSendsThemBack) {
    LoopbackSocket application;
    ASSERT_NO_FATAL_FAILURE(startRecorder({"--forward", "127.0.0.1:" + std::to_string(application.port())}));
    send(0, 20);
    // Waiting for all the forwarded copies also makes sure that the recorder has taken every
    // datagram off its socket before it is told to stop.
    EXPECT_EQ(application.receive(sent.size()), sent) << "forwarded unchanged";
    kill(recorder->pid(), SIGTERM);
    ASSERT_EQ(recorder->waitForExit(endTimeout), 0);

    std::vector<std::vector<std::string>> rows =
        tsharkFields(file, {"ip.src", "ip.dst", "udp.srcport", "udp.dstport", "osc.message.header.path",
                            "osc.message.string", "osc.message.int32", "udp.payload", "frame.time_relative"});
    ASSERT_EQ(rows.size(), sent.size());
    // Below zero, so that the first packet, at relative time 0, passes the comparison.
    double previous = -1;
    for (int k = 0; k < int(rows.size()); ++k) {
        SCOPED_TRACE("packet " + std::to_string(k));
        const std::vector<std::string>& row = rows[std::size_t(k)];
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[0], "127.0.0.1");
        EXPECT_EQ(row[1], "127.0.0.1");
        EXPECT_EQ(row[2], std::to_string(sender.port())) << "the real sender's port";
        EXPECT_EQ(row[3], std::to_string(port));
        // A datagram holds three messages, and tshark joins the values of a repeated field with
        // commas.
        EXPECT_EQ(row[4], "/tuio/2Dcur,/tuio/2Dcur,/tuio/2Dcur");
        EXPECT_EQ(row[5], "alive,set,fseq");
        // The integers of all three messages in a row: the two alive ids, the cursor's id and the
        // frame number, "5,6,5,1005" for k = 5.
        std::ostringstream ints;
        ints << k << "," << k + 1 << "," << k << "," << 1000 + k;
        EXPECT_EQ(row[6], ints.str());
        EXPECT_EQ(row[7], hex(sent[std::size_t(k)]));
        double time = std::stod(row[8]);
        EXPECT_GE(time, previous) << "arrival times in order";
        previous = time;
    }
    EXPECT_EQ(replayed(), sent);

    // Only payload bytes are counted; the headers that the capture adds are not part of the
    // recorder's totals.
    std::size_t bytes = 0;
    for (const std::string& d : sent) bytes += d.size();
    std::vector<std::string> said = split(recorder->errorText(), '\n');
    ASSERT_FALSE(said.empty());
    // Progress lines may stand between the first and the last line, depending on timing, so only
    // those two are compared.
    EXPECT_EQ(said.front(), "marovin-record: recording UDP port " + std::to_string(port) + " into " + file +
                                ", forwarding to 127.0.0.1:" + std::to_string(application.port()));
    EXPECT_EQ(said.back(), "marovin-record: 20 datagrams, " + std::to_string(bytes) +
                               " bytes recorded; forwarded to 127.0.0.1:" + std::to_string(application.port()) +
                               ": 20 datagrams, " + std::to_string(bytes) + " bytes, 0 send errors");
}

// TUIO 2.0 frames are datagrams as any other: recorded and replayed byte for
// byte, and tshark reads their messages.
TEST_F(RecordProgram, Tuio20FramesAreRecordedAndReplayedAsTheyCame) {
    ASSERT_NO_FATAL_FAILURE(startRecorder());
    for (int k = 0; k < 10; ++k) {
        // Frame numbers run from 1 and the pointer moves by 0.05 each time, which makes every
        // datagram different.
        std::vector<char> datagram = tuiotest::version2Frame(
            k + 1, {tuiotest::pointer(7, 0, 0, {0.05f * float(k), 0.5f, 0, 0, 0, 1})}, {7}, "pad:0@10.0.0.5");
        sent.emplace_back(datagram.begin(), datagram.end());
        sender.sendTo(port, sent.back());
        std::this_thread::sleep_for(2ms);
    }
    kill(recorder->pid(), SIGTERM);
    ASSERT_EQ(recorder->waitForExit(endTimeout), 0);

    std::vector<std::vector<std::string>> rows =
        tsharkFields(file, {"osc.message.header.path", "osc.message.string", "udp.payload"});
    ASSERT_EQ(rows.size(), sent.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("packet " + std::to_string(k));
        ASSERT_EQ(rows[k].size(), 3u);
        EXPECT_EQ(rows[k][0], "/tuio2/frm,/tuio2/ptr,/tuio2/alv");
        // The source name is the only string in the three messages, so the field holds it alone.
        EXPECT_EQ(rows[k][1], "pad:0@10.0.0.5");
        EXPECT_EQ(rows[k][2], hex(sent[k]));
    }
    EXPECT_EQ(replayed(), sent);
}

// Stopped, the recorder closes the file with everything in it; killed, it
// leaves every packet up to its last flush, a second ago at most, and no
// part of one.
TEST_F(RecordProgram, StoppedOrKilledItLeavesAReadableFile) {
    // The expected exit status: 0 for an orderly stop, and 128 plus the signal's number, 137 for
    // SIGKILL, when the signal ended the process.
    struct Case {
        int signal;
        int status;
    };
    for (const Case& c : {Case{SIGTERM, 0}, Case{SIGKILL, 128 + SIGKILL}}) {
        SCOPED_TRACE(c.signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        // Both rounds share the fixture, so the list and the file of the first must go. The
        // recorder would also refuse to start on a file that exists.
        sent.clear();
        fs::remove(file);
        ASSERT_NO_FATAL_FAILURE(startRecorder());
        send(0, 30);
        // Longer than the second between flushes, so the first 30 datagrams should be in the file
        // by now, while the 5 that follow may still be in memory when the signal comes.
        std::this_thread::sleep_for(1500ms);
        send(30, 5);
        kill(recorder->pid(), c.signal);
        ASSERT_EQ(recorder->waitForExit(endTimeout), c.status);

        std::vector<std::vector<std::string>> rows = tsharkFields(file, {"udp.payload"});
        std::vector<std::string> inFile = replayed();
        if (c.signal == SIGTERM) {
            EXPECT_EQ(inFile, sent);
            std::size_t firstBytes = 0;
            // The progress line looked for is the one from the pause, when only the first 30
            // datagrams had come.
            for (int k = 0; k < 30; ++k) firstBytes += sent[std::size_t(k)].size();
            std::string progress = "marovin-record: 30 datagrams, " + std::to_string(firstBytes) + " bytes\n";
            EXPECT_NE(recorder->errorText().find(progress), std::string::npos) << recorder->errorText();
        } else {
            EXPECT_GE(inFile.size(), 30u) << "lost more than the last second";
            // Keeps the range built in the next line within the list.
            ASSERT_LE(inFile.size(), sent.size());
            // What survives must be an unbroken beginning of what was sent, with no gap and no
            // change.
            EXPECT_EQ(inFile, std::vector<std::string>(sent.begin(), sent.begin() + long(inFile.size())));
        }
        // Both readers must see the same number of packets, also in the file of a killed recorder.
        EXPECT_EQ(rows.size(), inFile.size());
    }
}

// tcpdump captures the feed on the loopback interface while a log listens;
// the capture replayed into a second log prints the same lines, and the
// replayer sends exactly the payloads that tshark reads from the capture.
TEST_F(RecordProgram, ATcpdumpCaptureOfTheFeedReplaysIntoTheLogAsItWasLive) {
    if (geteuid() != 0) GTEST_SKIP() << "capturing on the loopback interface needs root";
    // Uses EXPECT where other code asserts, because a fatal ASSERT cannot be used in a function
    // that returns a value.
    auto startLog = [](int logPort) {
        auto log = std::make_unique<ChildProcess>(std::vector<std::string>{logProgram, std::to_string(logPort)},
                                                  std::vector<std::string>{});
        EXPECT_TRUE(waitUntilBound(logPort, startTimeout));
        return log;
    };
    // Every line until none has come for a while after the sender ended.
    auto linesOf = [](ChildProcess& log, ChildProcess& sender) {
        std::vector<std::string> lines;
        auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            // Half a second without a line is not the end by itself: the loop stops only when the
            // sender has exited too. The deadline bounds it if lines never stop coming.
            std::optional<std::string> line = log.readLine(500ms);
            if (line)
                lines.push_back(*line);
            else if (sender.waitForExit(0ms))
                break;
        }
        // Stopping the log lets it write out what it still holds, which is then added to the lines
        // already read.
        kill(log.pid(), SIGINT);
        EXPECT_EQ(log.waitForExit(endTimeout), 0);
        for (const std::string& line : split(log.restOfOutput(), '\n')) lines.push_back(line);
        return lines;
    };

    int livePort = freeUdpPort();
    std::unique_ptr<ChildProcess> liveLog = startLog(livePort);
    // The shell joins tcpdump's messages to its output, where readLine can see them. exec puts
    // tcpdump in the shell's place under the same process id, so the SIGINT sent later reaches it.
    // The word after the script is only the shell's $0.
    ChildProcess tcpdump({"sh", "-c", "exec tcpdump \"$@\" 2>&1", "tcpdump", "-i", "lo", "-n", "--immediate-mode", "-U",
                          "-w", file, "udp", "dst", "port", std::to_string(livePort)},
                         {});
    std::optional<std::string> ready;
    // Skips lines until the capture is running. A feed started earlier would reach the live log
    // with frames missing from the file, and the two logs would differ.
    while ((ready = tcpdump.readLine(startTimeout)) && ready->find("listening on") == std::string::npos) {
    }
    ASSERT_TRUE(ready) << "tcpdump did not start";
    ChildProcess feed({feedProgram, "--port", std::to_string(livePort), "--duration", "2", "--fps", "60", "--objects",
                       "3", "--cursors", "2"},
                      {});
    std::vector<std::string> live = linesOf(*liveLog, feed);
    EXPECT_EQ(feed.waitForExit(0ms), 0);
    kill(tcpdump.pid(), SIGINT);
    ASSERT_EQ(tcpdump.waitForExit(endTimeout), 0);
    // Guards the comparison below: two empty logs would be equal too.
    ASSERT_GT(live.size(), 100u);

    int replayPort = freeUdpPort();
    std::unique_ptr<ChildProcess> replayLog = startLog(replayPort);
    auto replayStart = Clock::now();
    // No --speed here, so the replay follows the times in the capture; the later call to
    // replayed() sends the same file without waiting.
    ChildProcess replay({replayProgram, "--port", std::to_string(replayPort), file}, {});
    std::vector<std::string> again = linesOf(*replayLog, replay);
    EXPECT_EQ(replay.waitForExit(0ms), 0) << replay.errorText();
    EXPECT_EQ(again.size(), live.size());
    // Stops at the first difference or at the end of the shorter list, so either iterator may be
    // at its end, and the message prints an empty text for it.
    auto differs = std::mismatch(again.begin(), again.end(), live.begin(), live.end());
    if (differs.first != again.end() || differs.second != live.end())
        ADD_FAILURE() << "line " << differs.first - again.begin() << " differs: '"
                      << (differs.first != again.end() ? *differs.first : "") << "' replayed, '"
                      << (differs.second != live.end() ? *differs.second : "") << "' live";
    EXPECT_EQ(split(replay.errorText(), '\n').at(0).rfind("marovin-replay: replaying the ", 0), 0u);

    std::vector<std::vector<std::string>> rows = tsharkFields(file, {"udp.payload", "frame.time_relative"});
    std::vector<std::string> payloads = replayed();
    ASSERT_EQ(payloads.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(hex(payloads[i]), rows[i].at(0)) << "datagram " << i;
    // The replay keeps the capture's pace: it cannot have been quicker than
    // the capture's span, and both took about the feed's two seconds.
    double span = std::stod(rows.back().at(1));
    EXPECT_GT(span, 1.5);
    // The margin allows for small differences in timing. Only too quick a replay fails; a slow
    // machine does not.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - replayStart).count(), span - 0.05);
}

// On a terminal the progress line is rewritten in place each second, and
// the closing line stays.
TEST_F(RecordProgram, OnATerminalTheProgressLineUpdatesInPlace) {
    // The recorder needs a terminal as its error output, which is why this test forks by itself
    // instead of using ChildProcess.
    int terminal = -1, childSide = -1;
    ASSERT_EQ(openpty(&terminal, &childSide, nullptr, nullptr, nullptr), 0);
    port = freeUdpPort();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the error output goes to the terminal. The two original descriptors are then
        // closed, so the recorder does not inherit them.
        dup2(childSide, STDERR_FILENO);
        close(terminal);
        close(childSide);
        execl(recordProgram.c_str(), recordProgram.c_str(), "--port", std::to_string(port).c_str(), file.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the cleanup and buffered
        // output the child copied from the test process.
        _exit(127);
    }
    // With the test's own copy closed, reading the terminal fails once the recorder has exited,
    // and the reading loop can end.
    close(childSide);
    EXPECT_TRUE(waitUntilBound(port, startTimeout));
    send(0, 3);
    std::string shown;
    auto readFor = [&](std::chrono::milliseconds time) {
        auto deadline = Clock::now() + time;
        char buffer[4096];
        for (pollfd request{terminal, POLLIN, 0}; Clock::now() < deadline;) {
            // Waits in slices of 50 ms so that the deadline is looked at even when nothing
            // arrives.
            if (poll(&request, 1, 50) != 1) continue;
            ssize_t got = read(terminal, buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, std::size_t(got));
        }
    };
    // Long enough for at least two of the updates that come each second.
    readFor(2500ms);
    kill(child, SIGTERM);
    // Collects the closing line before the exit status is asked for.
    readFor(500ms);
    int status = -1;
    waitpid(child, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::size_t bytes = sent[0].size() + sent[1].size() + sent[2].size();
    std::string counts = "marovin-record: 3 datagrams, " + std::to_string(bytes) + " bytes";
    // The escape sequence that erases from the cursor to the end of the line, so nothing of a
    // longer earlier text remains.
    const std::string clearToEnd = "\033[K";
    std::size_t first = shown.find("\r" + counts + clearToEnd);
    ASSERT_NE(first, std::string::npos) << shown;
    EXPECT_NE(shown.find("\r" + counts + clearToEnd, first + 1), std::string::npos) << "a second update" << shown;
    // The terminal turns the recorder's newline into "\r\n", and only the closing line may have
    // one; an update ends without it.
    EXPECT_NE(shown.find("\r" + counts + " recorded" + clearToEnd + "\r\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(counts + "\r\n"), std::string::npos) << "no plain progress lines on a terminal";
}

TEST_F(RecordProgram, AFileOrPortItCannotHaveGivesOneLineAndStatusOne) {
    // Keeps its port bound while the test runs, so the recorder's own attempt must fail.
    HeldUdpPort held;
    std::string heldPort = std::to_string(held.port());
    std::string missing = directory + "/no/such/directory/x.pcap";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // Writing to /dev/full always fails as on a full disk. Its expected line has no newline, since
    // it is compared only as a beginning.
    const std::vector<Case> cases = {
        {{"--port", std::to_string(freeUdpPort()), missing},
         "marovin-record: cannot create " + missing + ": No such file or directory\n"},
        {{"--port", heldPort, file},
         "marovin-record: cannot listen on UDP port " + heldPort + ": Address already in use\n"},
        // A disk that is full from the first byte.
        {{"--port", std::to_string(freeUdpPort()), "/dev/full"},
         "marovin-record: cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), recordProgram);
        ChildProcess::Result r = ChildProcess::run(argv, {}, startTimeout);
        EXPECT_EQ(r.status, 1) << c.line;
        // rfind with position 0 tests whether the text starts with the line; the count below then
        // makes sure nothing follows on a second line.
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(split(r.err, '\n').size(), 1u) << r.err;
    }
    EXPECT_FALSE(fs::exists(file)) << "a port it cannot have leaves no file behind";
}

// A recording already there is kept, whole, unless --force replaces it.
TEST_F(RecordProgram, AnExistingFileIsKeptUnlessForceIsGiven) {
    const std::string earlier = "an earlier recording, " + std::string(81 * 1024, 'x');
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the recorder starts.
    std::ofstream(file, std::ios::binary) << earlier;
    ChildProcess::Result r =
        ChildProcess::run({recordProgram, "--port", std::to_string(freeUdpPort()), file}, {}, startTimeout);
    // Status 1, as for a missing directory or a taken port: the command line itself was sound,
    // which sets this apart from the status 2 below.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marovin-record: " + file + " exists already; --force replaces it\n");
    std::ifstream kept(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), earlier) << "the file was changed";

    ASSERT_NO_FATAL_FAILURE(startRecorder({"--force"}));
    send(0, 3);
    // Time to take them off the socket: a stop ends the recording at once.
    std::this_thread::sleep_for(1500ms);
    kill(recorder->pid(), SIGTERM);
    ASSERT_EQ(recorder->waitForExit(endTimeout), 0) << recorder->errorText();
    EXPECT_EQ(replayed(), sent) << "replaced by the new recording";
}

TEST(RecordCommandLine, BadCommandLinesGetOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{}, "the file to record into is missing"},
        {{"a.pcap", "b.pcap"}, "unexpected argument 'b.pcap'"},
        {{"--port", "0", "a.pcap"}, "--port wants a whole number from 1 to 65535, not '0'"},
        {{"--forward", "no-such-host.invalid:3333", "a.pcap"}, "unknown host 'no-such-host.invalid'"},
        {{"--forward", "127.0.0.1:3333", "a.pcap"}, "--forward 127.0.0.1:3333 would send everything back to itself"},
        {{"--forward", "localhost", "a.pcap"}, "--forward wants HOST:PORT, not 'localhost'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), recordProgram);
        ChildProcess::Result r = ChildProcess::run(argv, {}, startTimeout);
        EXPECT_EQ(r.status, 2) << c.error;
        // The whole error output is compared, so a second line or a different ending fails.
        EXPECT_EQ(r.err, "marovin-record: " + c.error + " (see --help)\n");
        EXPECT_EQ(r.out, "");
    }
}
