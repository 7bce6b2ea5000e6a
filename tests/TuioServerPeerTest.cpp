// The sender's bundles decoded by an OSC implementation other than the one
// that wrote them: liblo's oscdump, run as a child process on loopback.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/HeldUdpPort.h"
#include "tests/support/TestSender.h"
#include "tuio/TuioServer.h"

#include "ip/UdpSocket.h"
#include "osc/OscOutboundPacketStream.h"

// Runs a separate decoder as a child process and compares the text it prints, line by line, with
// the messages a sender should emit. OscDump picks a port, spawns the tool with its standard
// output on a pipe and probes until it answers. A test then sends its frames to that port and
// destroys the sender, so that the closing bundles are out before linesUntilMarker sends a last
// message of its own. What was printed ahead of that marker is the sender's whole output. Time
// tags are cut or replaced before the comparison, since the expected lists hold fixed text.
extern char** environ;

using namespace TUIO;
using namespace std::chrono_literals;

namespace {

// A UDP port that was free a moment ago.
int probeFreePort() {
    HeldUdpPort free;
    // The port has to be let go before the child can bind it. Another process may take it in
    // between, which is why OscDump tries several ports.
    free.release();
    return free.port();
}

// Several probes can be on their way before the first echo is seen, so late copies of this address
// may still be printed during a test. linesUntilMarker drops them.
const char* const readyMarker = "/marovin/ready";

// oscdump listening on a port, its standard output read line by line.
class OscDump {
public:
    OscDump() {
        // Each failed attempt is cleaned up by start itself, so the next one begins with no child,
        // no pipe and no buffered text. After five failures ready stays false, and the tests check
        // that before they use the port.
        for (int attempt = 0; attempt < 5 && !ready; ++attempt) start(probeFreePort());
    }
    ~OscDump() { stop(); }

    bool isReady() const { return ready; }
    int port() const { return listeningPort; }

    // Sends a message of its own and returns the lines printed before it.
    std::vector<std::string> linesUntilMarker(const char* marker) {
        // The marker travels to the same socket as the sender's datagrams and is queued behind
        // them, so call this after the last bundle has been sent. Anything sent later would be
        // missing from the result.
        send(marker);
        std::vector<std::string> lines;
        // One deadline covers the whole read, not each line. When it passes, or the child closes
        // its output, the test is marked failed and the lines read so far are returned for the
        // comparison to show.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string line;
        while (nextLine(line, deadline)) {
            if (line.find(marker) != std::string::npos) return lines;
            if (line.find(readyMarker) == std::string::npos) lines.push_back(line);
        }
        ADD_FAILURE() << "oscdump did not print " << marker;
        return lines;
    }

private:
    void start(int port) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child has no use for the read end. Holding it would keep the pipe open for reading
        // even after the test had closed its own end.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string portText = std::to_string(port);
        // Standard output is block-buffered when it goes to a pipe; -L makes oscdump flush line by
        // line, without which the echo of a probe would sit in the child's buffer. The argument
        // array wants writable char pointers, hence the casts and the address of the string's
        // first character.
        char* argv[] = {const_cast<char*>("oscdump"), const_cast<char*>("-L"), &portText[0], nullptr};
        int spawned = posix_spawnp(&child, "oscdump", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end. Otherwise read would not report end of
        // file once the child exits, and nextLine would wait out its deadline instead.
        close(out[1]);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot run oscdump (Debian package liblo-tools)";
            close(out[0]);
            // The pid is unspecified after a failed spawn, so it is reset to keep stop from
            // signalling some unrelated process. The write end is already closed by now.
            child = -1;
            return;
        }
        output = out[0];
        // send takes its destination from this field, so it must be set before the first probe.
        listeningPort = port;
        // Probe until oscdump echoes a message; a port taken meanwhile makes it exit.
        auto deadline = std::chrono::steady_clock::now() + 5s;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline && !ready) {
            // A datagram that arrives before the child has bound its port is lost, so the probe is
            // repeated on each pass rather than sent once.
            send(readyMarker);
            // Every line gets a fresh 50 ms, so this drains the output until it falls quiet,
            // including further echoes after the first one.
            while (nextLine(line, std::chrono::steady_clock::now() + 50ms))
                if (line.find(readyMarker) != std::string::npos) ready = true;
            // WNOHANG only asks whether the child has ended. If it has, this call reaps it and the
            // pid may be reused, so child is cleared before stop can see it.
            if (waitpid(child, nullptr, WNOHANG) == child) {
                child = -1;
                break;
            }
        }
        if (!ready) stop();
    }

    void stop() {
        // The guard matters beyond tidiness: kill with a pid of -1 would signal every process the
        // user may signal. With it, and the resets below, stop can run after a failed start and
        // again from the destructor.
        if (child > 0) {
            kill(child, SIGTERM);
            // Waiting reaps the child, so no zombie is left and its port is free again by the time
            // this returns.
            waitpid(child, nullptr, 0);
        }
        child = -1;
        if (output >= 0) close(output);
        output = -1;
        pending.clear();
    }

    void send(const char* address) {
        // Both markers fit easily: "/marovin/ready" is 14 characters, padded to 16 bytes, and the
        // empty type tag string adds 4, so 20 of the 64 bytes are used. A much longer address
        // would make the packet stream throw.
        char buffer[64];
        osc::OutboundPacketStream packet(buffer, sizeof buffer);
        packet << osc::BeginMessage(address) << osc::EndMessage;
        UdpTransmitSocket(IpEndpointName("127.0.0.1", listeningPort)).Send(packet.Data(), packet.Size());
    }

    bool nextLine(std::string& line, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            // Buffered text is served before the deadline is looked at, so lines that came in one
            // read are all handed out even if time has run out meanwhile.
            std::size_t end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd request{output, POLLIN, 0};
            // The check for zero or less comes first because poll takes a negative timeout as no
            // limit. A timeout and a poll error both count as no line.
            if (left.count() <= 0 || poll(&request, 1, int(left.count())) != 1) return false;
            char chunk[4096];
            ssize_t length = read(output, chunk, sizeof chunk);
            // Zero means the child has closed its output. An unfinished last line stays in pending
            // and is not returned.
            if (length <= 0) return false;
            pending.append(chunk, std::size_t(length));
        }
    }

    pid_t child = -1;
    int output = -1;
    int listeningPort = 0;
    bool ready = false;
    std::string pending;
};

// oscdump starts each message of a bundle with the bundle's time tag.
std::vector<std::string> withoutTimeTags(const std::vector<std::string>& lines) {
    // Anchored at the start, so a time tag printed as an argument further along the line is kept.
    // The version 2 test handles that one separately.
    static const std::regex timeTag("^[0-9a-f]{8}\\.[0-9a-f]{8} ");
    std::vector<std::string> result;
    for (const std::string& line : lines) result.push_back(std::regex_replace(line, timeTag, ""));
    return result;
}

TuioTime ms(long millis) { return TuioTime(millis); }

}  // namespace

TEST(SenderPeer, AnotherOscImplementationDecodesEveryKindOfBundle) {
    TuioTime::initSession();
    OscDump dump;
    ASSERT_TRUE(dump.isReady()) << "oscdump did not start";

    // The 576-byte limit is what splits the nine-cursor frame. Its bundle header takes 16 bytes,
    // the alive message with ten ids 80, each set message 56 and fseq 32, sizes included: with
    // eight sets that is 16 + 80 + 448 + 32 = 576 exactly, and a ninth would make 632.
    auto sender = TestSender(new TuioServer("127.0.0.1", dump.port(), 576));
    sender->initFrame(ms(100));
    sender->addTuioCursor(0.25f, 0.5f);
    sender->addTuioObject(3, 0.5f, 0.75f, 1.5f);
    sender->commitFrame();
    // Nothing changes in this frame, but 900 ms have passed since the last one, enough for
    // keep-alives: alive and fseq without any set message.
    sender->initFrame(ms(1000));
    sender->commitFrame();
    sender->sendFullMessages();
    sender->initFrame(ms(1100));
    // Cursors and objects draw session ids from one sequence. The first cursor has 0 and the
    // object 1, so these nine get 2 to 10.
    for (int i = 0; i < 9; ++i) sender->addTuioCursor(0.125f, 1);
    sender->commitFrame();
    sender.reset();

    std::vector<std::string> expected{
        // empty bundles at construction
        "/tuio/2Dcur s \"alive\"",
        "/tuio/2Dcur si \"fseq\" -1",
        "/tuio/2Dobj s \"alive\"",
        "/tuio/2Dobj si \"fseq\" -1",
        // a frame that adds one of each
        "/tuio/2Dcur si \"alive\" 0",
        "/tuio/2Dcur sifffff \"set\" 0 0.250000 0.500000 0.000000 0.000000 0.000000",
        "/tuio/2Dcur si \"fseq\" 0",
        "/tuio/2Dobj si \"alive\" 1",
        "/tuio/2Dobj siiffffffff \"set\" 1 3 0.500000 0.750000 1.500000 0.000000 0.000000 0.000000 0.000000 "
        "0.000000",
        "/tuio/2Dobj si \"fseq\" 0",
        // keep-alives
        "/tuio/2Dcur si \"alive\" 0",
        "/tuio/2Dcur si \"fseq\" 1",
        "/tuio/2Dobj si \"alive\" 1",
        "/tuio/2Dobj si \"fseq\" 1",
        // full state
        "/tuio/2Dcur si \"alive\" 0",
        "/tuio/2Dcur sifffff \"set\" 0 0.250000 0.500000 0.000000 0.000000 0.000000",
        "/tuio/2Dcur si \"fseq\" -1",
        "/tuio/2Dobj si \"alive\" 1",
        "/tuio/2Dobj siiffffffff \"set\" 1 3 0.500000 0.750000 1.500000 0.000000 0.000000 0.000000 0.000000 "
        "0.000000",
        "/tuio/2Dobj si \"fseq\" -1",
    };
    // a frame split in two: eight set messages, then the ninth
    const std::string alive = "/tuio/2Dcur siiiiiiiiii \"alive\" 0 2 3 4 5 6 7 8 9 10";
    // Both parts repeat the full alive list, so neither datagram makes the other's cursors look
    // removed. Id 1 is absent because it belongs to the object, and cursor 0 is listed but has no
    // set message since it did not move.
    expected.push_back(alive);
    for (int sid = 2; sid <= 9; ++sid)
        expected.push_back("/tuio/2Dcur sifffff \"set\" " + std::to_string(sid) +
                           " 0.125000 1.000000 0.000000 0.000000 0.000000");
    expected.push_back("/tuio/2Dcur si \"fseq\" 2");
    expected.push_back(alive);
    expected.push_back("/tuio/2Dcur sifffff \"set\" 10 0.125000 1.000000 0.000000 0.000000 0.000000");
    // The same frame number closes both parts, which marks them as one frame. The full state
    // before them went out as -1 and used up no number.
    expected.push_back("/tuio/2Dcur si \"fseq\" 2");
    // the unchanged objects send nothing in that frame; empty bundles at destruction
    for (const char* line : {"/tuio/2Dcur s \"alive\"", "/tuio/2Dcur si \"fseq\" -1", "/tuio/2Dobj s \"alive\"",
                             "/tuio/2Dobj si \"fseq\" -1"})
        expected.push_back(line);

    EXPECT_EQ(withoutTimeTags(dump.linesUntilMarker("/marovin/done")), expected);
}

TEST(SenderPeer, AnotherOscImplementationDecodesBlobBundles) {
    TuioTime::initSession();
    OscDump dump;
    ASSERT_TRUE(dump.isReady()) << "oscdump did not start";

    auto sender = TestSender(new TuioServer("127.0.0.1", dump.port(), 1500));
    sender->initFrame(ms(100));
    TuioBlob* blob = sender->addTuioBlob(0.25f, 0.5f, 1.5f, 0.125f, 0.25f, 0.0625f);
    sender->commitFrame();
    sender->initFrame(ms(200));
    // Only x changes: 0.25 in 0.1 s gives a speed of 2.5, and reaching it from rest in 0.1 s gives
    // an acceleration of 25. The coordinates are exact binary fractions, so six printed decimals
    // show them without rounding.
    sender->updateTuioBlob(blob, 0.5f, 0.5f, 1.5f, 0.125f, 0.25f, 0.0625f);
    sender->commitFrame();
    sender.reset();

    // The blob profile is missing from the opening bundles but present in the closing ones,
    // because it joins in once a blob has been added.
    const std::vector<std::string> expected{
        "/tuio/2Dcur s \"alive\"",
        "/tuio/2Dcur si \"fseq\" -1",
        "/tuio/2Dobj s \"alive\"",
        "/tuio/2Dobj si \"fseq\" -1",
        "/tuio/2Dblb si \"alive\" 0",
        "/tuio/2Dblb sifffffffffff \"set\" 0 0.250000 0.500000 1.500000 0.125000 0.250000 0.062500 0.000000 "
        "0.000000 0.000000 0.000000 0.000000",
        "/tuio/2Dblb si \"fseq\" 0",
        // moved by 0.25 in 0.1 s from rest
        "/tuio/2Dblb si \"alive\" 0",
        "/tuio/2Dblb sifffffffffff \"set\" 0 0.500000 0.500000 1.500000 0.125000 0.250000 0.062500 2.500000 "
        "0.000000 0.000000 25.000000 0.000000",
        "/tuio/2Dblb si \"fseq\" 1",
        "/tuio/2Dcur s \"alive\"",
        "/tuio/2Dcur si \"fseq\" -1",
        "/tuio/2Dobj s \"alive\"",
        "/tuio/2Dobj si \"fseq\" -1",
        "/tuio/2Dblb s \"alive\"",
        "/tuio/2Dblb si \"fseq\" -1",
    };
    EXPECT_EQ(withoutTimeTags(dump.linesUntilMarker("/marovin/done")), expected);
}

TEST(SenderPeer, AnotherOscImplementationDecodesTheSourceMessage) {
    TuioTime::initSession();
    OscDump dump;
    ASSERT_TRUE(dump.isReady()) << "oscdump did not start";

    auto sender = TestSender(new TuioServer("127.0.0.1", dump.port(), 1500));
    // The name is set after construction, so the two opening bundles go out without a source
    // message and the later ones carry it.
    sender->setSourceName("table-left");
    sender->initFrame(ms(100));
    sender->addTuioCursor(0.25f, 0.5f);
    sender->commitFrame();
    sender.reset();

    const std::vector<std::string> expected{
        // unnamed at construction
        "/tuio/2Dcur s \"alive\"",
        "/tuio/2Dcur si \"fseq\" -1",
        "/tuio/2Dobj s \"alive\"",
        "/tuio/2Dobj si \"fseq\" -1",
        "/tuio/2Dcur ss \"source\" \"table-left@127.0.0.1\"",
        "/tuio/2Dcur si \"alive\" 0",
        "/tuio/2Dcur sifffff \"set\" 0 0.250000 0.500000 0.000000 0.000000 0.000000",
        "/tuio/2Dcur si \"fseq\" 0",
        "/tuio/2Dcur ss \"source\" \"table-left@127.0.0.1\"",
        "/tuio/2Dcur s \"alive\"",
        "/tuio/2Dcur si \"fseq\" -1",
        "/tuio/2Dobj ss \"source\" \"table-left@127.0.0.1\"",
        "/tuio/2Dobj s \"alive\"",
        "/tuio/2Dobj si \"fseq\" -1",
    };
    EXPECT_EQ(withoutTimeTags(dump.linesUntilMarker("/marovin/done")), expected);
}

TEST(SenderPeer, ASenderNamedAtConstructionNamesEveryBundleFromTheFirst) {
    TuioTime::initSession();
    OscDump dump;
    ASSERT_TRUE(dump.isReady()) << "oscdump did not start";

    SenderOptions options;
    options.port = dump.port();
    options.sourceName = "table-left";
    auto sender = TestSender(new TuioServer(options));
    sender->initFrame(ms(100));
    sender->addTuioCursor(0.25f, 0.5f);
    sender->commitFrame();
    sender.reset();

    const std::string cursorSource = "/tuio/2Dcur ss \"source\" \"table-left@127.0.0.1\"";
    // As the sender starts and as it ends.
    const std::vector<std::string> emptyBundles{
        cursorSource,
        "/tuio/2Dcur s \"alive\"",
        "/tuio/2Dcur si \"fseq\" -1",
        "/tuio/2Dobj ss \"source\" \"table-left@127.0.0.1\"",
        "/tuio/2Dobj s \"alive\"",
        "/tuio/2Dobj si \"fseq\" -1",
    };
    std::vector<std::string> expected = emptyBundles;
    expected.insert(expected.end(), {cursorSource, "/tuio/2Dcur si \"alive\" 0",
                                     "/tuio/2Dcur sifffff \"set\" 0 0.250000 0.500000 0.000000 0.000000 0.000000",
                                     "/tuio/2Dcur si \"fseq\" 0"});
    // The closing bundles are copied from the separate list, since inserting a vector's own range
    // into itself is not allowed.
    expected.insert(expected.end(), emptyBundles.begin(), emptyBundles.end());
    EXPECT_EQ(withoutTimeTags(dump.linesUntilMarker("/marovin/done")), expected);
}

TEST(SenderPeer, AnotherOscImplementationDecodesEveryVersion2Message) {
    TuioTime::initSession();
    OscDump dump;
    ASSERT_TRUE(dump.isReady()) << "oscdump did not start";

    SenderOptions options;
    options.port = dump.port();
    options.sourceName = "wall";
    options.version = TuioVersion::v2;
    auto sender = TestSender(new TuioServer(options));
    // The size is packed as width * 65536 + height: 640 * 65536 + 480 = 41943520, the number in
    // the expected frames. The opening frame was sent before this call and so carries 0.
    sender->setSensorSize(640, 480);
    sender->initFrame(ms(100));
    TuioObject* tobj = sender->addTuioObject(3, 0.5f, 0.75f, 1.5f);
    // The symbol is set before the commit, so its message travels in the same frame as the token.
    tobj->setSymbol("fidtrk/18", "0122");
    sender->addTuioCursor(0.25f, 0.5f);
    sender->addTuioBlob(0.25f, 0.5f, 1.5f, 0.125f, 0.25f, 0.0625f);
    sender->commitFrame();
    sender->initFrame(ms(1000));
    sender->commitFrame();
    sender.reset();

    // The frame's time tag is printed as "seconds.fraction" in hexadecimal.
    const std::regex frameTime("^/tuio2/frm itis (-?[0-9]+) [0-9a-f]{8}\\.[0-9a-f]{8} (.*)$");
    std::vector<std::string> lines;
    for (const std::string& line : withoutTimeTags(dump.linesUntilMarker("/marovin/done")))
        lines.push_back(std::regex_replace(line, frameTime, "/tuio2/frm itis $1 TIME $2"));
    const std::string zeros5 = " 0.000000 0.000000 0.000000 0.000000 0.000000";
    const std::vector<std::string> expected{
        // an empty frame at construction, named as every later one
        "/tuio2/frm itis -1 TIME 0 \"wall:0@127.0.0.1\"",
        "/tuio2/alv ",
        // a frame that adds one of each, the token with its symbol
        "/tuio2/frm itis 0 TIME 41943520 \"wall:0@127.0.0.1\"",
        "/tuio2/ptr iiifffffffffff 1 0 0 0.250000 0.500000 0.000000 0.000000 0.000000 0.000000" + zeros5,
        "/tuio2/tok iiiffffffff 0 0 3 0.500000 0.750000 1.500000" + zeros5,
        "/tuio2/sym iiiss 0 0 3 \"fidtrk/18\" \"0122\"",
        "/tuio2/bnd ifffffffffff 2 0.250000 0.500000 1.500000 0.125000 0.250000 0.062500" + zeros5,
        "/tuio2/alv iii 0 1 2",
        // a keep-alive
        "/tuio2/frm itis 1 TIME 41943520 \"wall:0@127.0.0.1\"",
        "/tuio2/alv iii 0 1 2",
        // an empty frame at destruction
        "/tuio2/frm itis -1 TIME 41943520 \"wall:0@127.0.0.1\"",
        "/tuio2/alv ",
    };
    EXPECT_EQ(lines, expected);
}
