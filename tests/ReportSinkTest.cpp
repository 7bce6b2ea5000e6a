// The library's own lines: every one reaches the sink a client or sender was
// given, or the process's sink, and without either goes on its standard
// stream as it always has.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/HeldUdpPort.h"
#include "support/TestSender.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/ReportSink.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioServer.h"

using namespace TUIO;
using namespace tuiotest;
using Kind = ReportSink::Kind;
using Stream = ReportSink::Stream;

namespace {

struct Report {
    Kind kind;
    Stream stream;
    std::string line;
    bool operator==(const Report& other) const {
        return kind == other.kind && stream == other.stream && line == other.line;
    }
};

// GoogleTest prints mismatching reports with this. It has to stay in the namespace of Report,
// where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Report& report) {
    return out << "{kind " << int(report.kind) << ", " << (report.stream == Stream::output ? "output" : "error")
               << ", \"" << report.line << "\"}";
}

// Keeps every line it is given.
class RecordingSink : public ReportSink {
public:
    // Does not call the base class, so a recorded line goes no further; the tests that expect
    // empty standard streams depend on that.
    void report(Kind kind, Stream stream, const std::string& line) override { reports.push_back({kind, stream, line}); }
    std::vector<Report> reports;
};

// Takes a string, not a C string, so that zero bytes inside a packet survive when the caller gives
// the length.
std::vector<char> bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// Asks the client for its port, since a client opened on port 0 gets whichever free port the
// system picks.
std::string listeningLine(const TuioClient& client) {
    return "listening to TUIO messages on UDP port " + std::to_string(client.getBoundPort());
}

Report listening(const TuioClient& client) { return {Kind::setup, Stream::output, listeningLine(client)}; }

std::unique_ptr<TuioClient> clientWith(ReportSink* sink, int port = 0) {
    ClientOptions options;
    options.port = port;
    options.reports = sink;
    return std::make_unique<TuioClient>(options);
}

// A client on a free port that is fed one datagram: its listening line and
// the datagram's line.
std::vector<Report> clientFed(ReportSink* sink, const std::vector<char>& datagram, const std::string& line) {
    auto client = clientWith(sink);
    feed(*client, datagram);
    return {listening(*client), {Kind::input, Stream::error, line}};
}

// Making the sender is enough to bring on its setup lines, so scenes about a wrong host or port
// drop the result at once.
TestSender senderWith(ReportSink* sink, const char* host, int port, int packetBytes = 1500) {
    SenderOptions options;
    options.host = host;
    options.port = port;
    options.packetBytes = packetBytes;
    options.reports = sink;
    return TestSender(new TuioServer(options));
}

// A way to make the library write a line: it runs with the sink given (null
// for none) and says what it should have written.
struct Scene {
    const char* name;
    // The expected lines come back from the run itself, since some contain a port number that is
    // known only then.
    std::function<std::vector<Report>(ReportSink* sink)> run;
};

// Builds each scene to open its own clients and senders, so that the same list can run with a
// sink, with the process's sink and with none.
std::vector<Scene> everyLine() {
    return {
        {"a client listening",
         [](ReportSink* sink) {
             auto client = clientWith(sink);
             return std::vector<Report>{listening(*client)};
         }},
        {"a port that is taken",
         [](ReportSink* sink) {
             // Holds the port until the scene ends, so the client's bind fails and no listening
             // line is expected.
             HeldUdpPort taken;
             clientWith(sink, taken.port());
             return std::vector<Report>{
                 {Kind::setup, Stream::error, "could not bind to UDP port " + std::to_string(taken.port())}};
         }},
        {"a datagram that is no OSC packet",
         [](ReportSink* sink) {
             // Three bytes, while the size of an OSC packet has to be a multiple of four.
             return clientFed(sink, bytes("abc"), "malformed OSC packet: element size must be multiple of four");
         }},
        {"a malformed bundle",
         [](ReportSink* sink) {
             // The leading # still marks a bundle, but the name is not #bundle. The length of 16
             // is given because the text contains zero bytes: 8 for the name with its end, 8 for
             // the time tag.
             return clientFed(sink, bytes(std::string("#bundlX\0\0\0\0\0\0\0\0\1", 16)),
                              "malformed OSC bundle: bad bundle address pattern");
         }},
        {"a malformed message",
         [](ReportSink* sink) {
             // z is no OSC type tag; address and tags are padded with zeros to multiples of four,
             // 12 and 4 bytes, so the sizes are in order and the tag is what gets reported.
             return clientFed(sink, bytes(std::string("/tuio/2Dobj\0,z\0\0", 16)),
                              "malformed OSC message: unknown type tag");
         }},
        {"a message without its arguments",
         [](ReportSink* sink) {
             TuioPacketBuilder builder;
             builder.stream() << osc::BeginMessage(cursorProfile) << "fseq" << osc::EndMessage;
             return clientFed(sink, builder.bytes(), "error parsing TUIO message: /tuio/2Dcur - missing argument");
         }},
        {"a source beyond those kept",
         [](ReportSink* sink) {
             auto client = clientWith(sink);
             // Runs up to and including maxSources, so with 32 kept the 33rd source, tracker-32,
             // is the one refused.
             for (int i = 0; i <= TuioClient::maxSources; ++i) {
                 TuioPacketBuilder builder;
                 std::string name = "tracker-" + std::to_string(i);
                 builder.beginBundle().source(objectProfile, name.c_str()).alive(objectProfile, {});
                 feed(*client, builder.fseq(objectProfile, 1).endBundle().bytes());
             }
             return std::vector<Report>{
                 listening(*client),
                 {Kind::input, Stream::error, "ignoring TUIO source tracker-32: no more than 32 sources are kept"}};
         }},
        {"a frame of more set messages than a frame holds",
         [](ReportSink* sink) {
             auto client = clientWith(sink);
             // Sends ids 0 to 65536, one set more than a frame holds, in 65 bundles of 1000 and
             // one of 537. No fseq comes between them, so they all count towards one frame, and
             // the one set left over gives one line.
             for (int sent = 0; sent <= 65536;) {
                 TuioPacketBuilder builder(65536);
                 builder.beginBundle();
                 for (int i = 0; i < 1000 && sent <= 65536; ++i, ++sent) builder.set(CursorSet{sent, 0.5f, 0.5f});
                 feed(*client, builder.endBundle().bytes());
             }
             return std::vector<Report>{
                 listening(*client),
                 {Kind::input, Stream::error, "dropping /tuio/2Dcur set messages beyond 65536 in one frame"}};
         }},
        {"a port beyond 65535",
         [](ReportSink* sink) {
             // The sender's setup failures are expected on standard output, unlike the client's
             // failed bind, which goes to standard error.
             senderWith(sink, "127.0.0.1", 70000);
             return std::vector<Report>{{Kind::setup, Stream::output, "could not send to UDP port 70000"}};
         }},
        {"a host that cannot be resolved",
         [](ReportSink* sink) {
             senderWith(sink, "999.999.999.999", 3333);
             return std::vector<Report>{{Kind::setup, Stream::output, "could not resolve host 999.999.999.999"}};
         }},
        {"no descriptor left for a socket",
         [](ReportSink* sink) {
             rlimit saved{};
             getrlimit(RLIMIT_NOFILE, &saved);
             // dup returns the lowest free descriptor number. With the limit set to it, say 7,
             // numbers 0 to 6 remain allowed and are all in use, so opening a socket fails;
             // descriptors already open keep working.
             int lowestFree = dup(0);
             close(lowestFree);
             rlimit tight = saved;
             tight.rlim_cur = rlim_t(lowestFree);
             setrlimit(RLIMIT_NOFILE, &tight);
             senderWith(sink, "127.0.0.1", 3333);
             // Restored before returning, as later scenes open sockets again.
             setrlimit(RLIMIT_NOFILE, &saved);
             return std::vector<Report>{{Kind::setup, Stream::output, "could not create socket"}};
         }},
        {"a profile too large for its packet",
         [](ReportSink* sink) {
             HeldUdpPort receiver;
             TestSender sender = senderWith(sink, "127.0.0.1", receiver.port(), 576);
             sender->initFrame(TuioTime(100));
             // The cursors are dropped as a whole, with one line for the frame and not one per
             // cursor.
             for (int i = 0; i < 90; ++i) sender->addTuioCursor(0.5f, 0.5f);
             sender->commitFrame();
             return std::vector<Report>{{Kind::trouble, Stream::error,
                                         "dropping cursor bundles: 90 cursors do not fit into a 576-byte packet"}};
         }},
        {"a verbose sender",
         [](ReportSink* sink) {
             HeldUdpPort receiver;
             TestSender sender = senderWith(sink, "127.0.0.1", receiver.port());
             sender->setVerbose(true);
             sender->initFrame(TuioTime(100));
             TuioObject* object = sender->addTuioObject(4, 0.25f, 0.5f, 1.5f);
             // The times are 100 ms apart: x moves by 0.25, which is a speed of 2.5 per second,
             // and that speed reached from rest in 0.1 s is an acceleration of 25, as in the set
             // line below.
             sender->initFrame(TuioTime(200));
             sender->updateTuioObject(object, 0.5f, 0.5f, 1.5f);
             sender->removeTuioObject(object);
             return std::vector<Report>{{Kind::event, Stream::output, "add obj 4 (0) 0.25 0.5 1.5"},
                                        {Kind::event, Stream::output, "set obj 4 (0) 0.5 0.5 1.5 2.5 0 0 25 0"},
                                        {Kind::event, Stream::output, "del obj 4 (0)"}};
         }},
    };
}

// What a run writes on standard output and standard error.
struct Written {
    std::vector<Report> expected;
    std::string out, err;
};

Written runWithoutSink(const Scene& scene) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Written written;
    // Null leaves the library to pick the process's sink if one is set, or else the standard
    // streams.
    written.expected = scene.run(nullptr);
    written.out = testing::internal::GetCapturedStdout();
    written.err = testing::internal::GetCapturedStderr();
    return written;
}

}  // namespace

TEST(ReportSink, EveryLineOfTheLibraryReachesTheSinkItWasGivenAndNoStream) {
    for (const Scene& scene : everyLine()) {
        SCOPED_TRACE(scene.name);
        RecordingSink sink;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::vector<Report> expected = scene.run(&sink);
        // Reading the captured text also ends the capture, so failure messages show again.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(sink.reports, expected);
    }
}

TEST(ReportSink, TheProcessSinkTakesTheLinesOfThoseGivenNoneUntilItIsReplaced) {
    RecordingSink processWide;
    ReportSink::setProcessSink(&processWide);
    for (const Scene& scene : everyLine()) {
        SCOPED_TRACE(scene.name);
        processWide.reports.clear();
        Written written = runWithoutSink(scene);
        EXPECT_EQ(written.out, "");
        EXPECT_EQ(written.err, "");
        EXPECT_EQ(processWide.reports, written.expected);
    }
    // Taken back before processWide goes out of scope, since the library would otherwise keep
    // writing to an object that is gone.
    ReportSink::setProcessSink(nullptr);
    processWide.reports.clear();
    Written written = runWithoutSink(everyLine().front());
    EXPECT_TRUE(processWide.reports.empty());
    EXPECT_EQ(written.out, written.expected.front().line + "\n");
}

TEST(ReportSink, WithoutASinkEachLineGoesOnItsStandardStreamAsAlways) {
    for (const Scene& scene : everyLine()) {
        SCOPED_TRACE(scene.name);
        Written written = runWithoutSink(scene);
        std::string out, err;
        // Order is checked within a stream; how output and error lines interleave is not.
        for (const Report& report : written.expected)
            (report.stream == Stream::output ? out : err) += report.line + "\n";
        EXPECT_EQ(written.out, out);
        EXPECT_EQ(written.err, err);
    }
}

TEST(ReportSink, ASinkMayLeaveSomeLinesToTheStandardOne) {
    // Moves the client's listening line to standard error, as a program whose
    // standard output carries only its events does.
    struct OutputToError : ReportSink {
        void report(Kind kind, Stream, const std::string& line) override {
            // The base class writes the line on the standard stream it is given, so changing that
            // argument is all it takes to redirect.
            ReportSink::report(kind, Stream::error, line);
        }
    } sink;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto client = clientWith(&sink);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), listeningLine(*client) + "\n");
}
