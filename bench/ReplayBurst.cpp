// A fast replay into marovin-log: a capture of one of the feed's scenes
// (1 504 datagrams) replayed with marovin-replay --speed 0 into
// marovin-log --json, whose lines say what arrived. The whole capture comes as
// one burst, so whatever the log's socket cannot queue while the log takes
// the datagrams apart and writes its lines is lost: datagrams missing, and
// touches still tracked at the end that the scene had lifted (their removals
// were lost). The same capture read by marovin-log --read loses nothing and
// takes a fraction of its recorded time.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FigureRow.h"
#include "LoopbackPort.h"
#include "support/ChildProcess.h"
#include "support/FreePortClient.h"
#include "support/HeldUdpPort.h"
#include "support/JsonValue.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tools/datagram/PcapRecording.h"
#include "tools/feed/FeedScene.h"
#include "tuio/TuioServer.h"

#include "ip/IpEndpointName.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::size_t captureDatagrams = 1504;
const int framesPerSecond = 30;

// What one run of the log took.
struct Received {
    long datagrams = 0;
    long cursors = 0;  // tracked at the end
};

// The datagrams of the feed's default scene, frame by frame on a clock of
// its own, as the sender puts them on the wire.
std::vector<std::string> sceneDatagrams() {
    LoopbackPort wire;
    std::vector<std::string> datagrams;
    auto take = [&] {
        std::string bytes(65536, '\0');
        for (ssize_t n; (n = recv(wire.descriptor(), &bytes[0], bytes.size(), MSG_DONTWAIT)) >= 0;)
            datagrams.push_back(bytes.substr(0, std::size_t(n)));
    };
    {
        TUIO::TuioServer sender("127.0.0.1", wire.port());
        FeedScene scene(sender, 4, 3);
        for (long frame = 1; datagrams.size() < captureDatagrams; ++frame) {
            long micros = frame * 1000000 / framesPerSecond;
            scene.advance(TUIO::TuioTime(micros / 1000000, micros % 1000000));
            take();
        }
    }
    take();
    datagrams.resize(captureDatagrams);
    return datagrams;
}

void writeCapture(const std::string& file, const std::vector<std::string>& datagrams) {
    PcapRecording recording(file);
    ReceivedDatagram datagram{};
    datagram.from = LoopbackPort::loopback(40000);
    datagram.to = LoopbackPort::loopback(3333);
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        datagram.data = reinterpret_cast<const unsigned char*>(datagrams[i].data());
        datagram.size = datagrams[i].size();
        long micros = long(i / 2) * 1000000 / framesPerSecond;
        datagram.arrival = timespec{time_t(1700000000 + micros / 1000000), (micros % 1000000) * 1000};
        recording.write(datagram);
    }
    recording.close();
}

// The touches a client tracks once it has taken every datagram.
long cursorsAfterEverything(const std::vector<std::string>& datagrams) {
    FreePortClient bound = clientOnFreePort();
    IpEndpointName from(0x7f000001, 40000);
    for (const std::string& datagram : datagrams)
        bound.client->ProcessPacket(datagram.data(), int(datagram.size()), from);
    return long(bound.client->getTuioCursors().size());
}

// What the log's JSON lines say it took: a refresh line for every datagram
// (each carries one frame), and the cursors added and not removed.
Received readLines(const std::string& events) {
    Received received;
    std::ifstream lines(events);
    for (std::string line; std::getline(lines, line);) {
        JsonValue event = JsonValue::parse(line);
        const std::string& kind = event["event"].string();
        if (kind == "refresh") ++received.datagrams;
        bool cursor = kind != "refresh" && event["type"].string() == "cursor";
        if (cursor && kind == "add") ++received.cursors;
        if (cursor && kind == "del") --received.cursors;
    }
    return received;
}

// The log writes its JSON lines into a file, as a user keeping them would.
Received replayIntoLog(const std::string& capture, const std::string& events) {
    HeldUdpPort held;
    const std::string port = std::to_string(held.port());
    held.release();
    {
        int out = open(events.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) throw std::runtime_error("cannot create " + events);
        ChildProcess log({MAROVIN_LOG, "--json", port}, {}, ChildProcess::ErrorOutput::Discarded, out);
        close(out);
        if (!waitUntilBound(std::stoi(port), 30s)) throw std::runtime_error("marovin-log did not open its port");
        ChildProcess::Result replay =
            ChildProcess::run({MAROVIN_REPLAY, "--speed", "0", "--port", port, capture}, {}, 60s);
        if (replay.status != 0) throw std::runtime_error("the replay failed: " + replay.err);
        // Time for the log to take what its socket holds.
        std::this_thread::sleep_for(1s);
        log.stop(5s);
        if (log.waitForExit(5s) != 0) throw std::runtime_error("marovin-log did not end cleanly");
    }
    return readLines(events);
}

// The same capture read by the log itself, without a socket; the seconds it took.
Received readIntoLog(const std::string& capture, const std::string& events, double& seconds) {
    int out = open(events.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot create " + events);
    auto start = std::chrono::steady_clock::now();
    ChildProcess log({MAROVIN_LOG, "--json", "--read", capture}, {}, ChildProcess::ErrorOutput::Discarded, out);
    close(out);
    if (log.waitForExit(60s) != 0) throw std::runtime_error("marovin-log --read did not end cleanly");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return readLines(events);
}

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 10;
    try {
        OptionParser parser;
        parser.value({"--runs"}, [&](const std::string& option, const std::string& value) {
            runs = wholeNumberValue(option, value, 1, 1000);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "replay_burst: " << error.what() << std::endl;
        return 2;
    }

    std::string directory = (fs::temp_directory_path() / "marovin-burst-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr) return 1;
    try {
        std::vector<std::string> datagrams = sceneDatagrams();
        std::string file = directory + "/scene.pcap";
        writeCapture(file, datagrams);
        long expectedCursors = cursorsAfterEverything(datagrams);

        long lossyRuns = 0, lost = 0, mostLost = 0, mostStale = 0;
        for (int run = 0; run < runs; ++run) {
            Received received = replayIntoLog(file, directory + "/events.json");
            // A log that took nothing measured nothing.
            if (received.datagrams == 0) throw std::runtime_error("marovin-log took no datagram of the replay");
            long missing = long(captureDatagrams) - received.datagrams;
            lossyRuns += missing > 0;
            lost += missing;
            mostLost = std::max(mostLost, missing);
            mostStale = std::max(mostStale, received.cursors - expectedCursors);
        }
        auto percent = [](double datagrams) { return fixed(100.0 * datagrams / double(captureDatagrams), 1) + " %"; };
        printFigureRow(
            "20. Replay burst into marovin-log",
            "loss " + percent(double(lost) / runs) + " on average, " + std::to_string(lossyRuns) + " of " +
                std::to_string(runs) + " runs lossy, at most " + percent(double(mostLost)) + " (" +
                std::to_string(mostLost) + " datagrams), at most " + std::to_string(mostStale) + " stale cursors",
            "no loss",
            std::to_string(runs) +
                " runs of marovin-replay --speed 0 of a capture of marovin-feed's "
                "default scene (" +
                std::to_string(captureDatagrams) +
                " datagrams) into marovin-log --json writing to a file, on 127.0.0.1; loss: datagrams "
                "without their refresh line; stale: cursors tracked at the end beyond those of a client that took "
                "every datagram");

        long readLost = 0, readStale = 0;
        double slowest = 0;
        for (int run = 0; run < runs; ++run) {
            double seconds = 0;
            Received received = readIntoLog(file, directory + "/read.json", seconds);
            readLost = std::max(readLost, long(captureDatagrams) - received.datagrams);
            readStale = std::max(readStale, received.cursors - expectedCursors);
            slowest = std::max(slowest, seconds);
        }
        const double recorded = double(captureDatagrams / 2) / framesPerSecond;
        printFigureRow("35. The same capture read by marovin-log --read",
                       "loss " + percent(double(readLost)) + " in every run, " + std::to_string(readStale) +
                           " stale cursors; at most " + fixed(slowest * 1000, 0) + " ms for its " + fixed(recorded, 1) +
                           " s, " + fixed(double(captureDatagrams) / slowest, 0) + " datagrams/s",
                       "no loss",
                       std::to_string(runs) +
                           " runs of marovin-log --json --read of the same capture, writing to a file; the "
                           "time from start to exit of the program, with its survey of the file");
    } catch (const std::exception& error) {
        std::cerr << "replay_burst: " << error.what() << std::endl;
        fs::remove_all(directory);
        return 1;
    }
    fs::remove_all(directory);
    return 0;
}
