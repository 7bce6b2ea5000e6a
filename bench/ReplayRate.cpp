// Replay rate: marovin-replay --speed 0 sending a file of datagrams to an
// unread loopback port, against a bare sendto loop sending the same
// datagrams from memory. The replayer's time is its whole run: starting,
// reading the file twice (once to choose the port) and sending.
#include <stdlib.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "FigureRow.h"
#include "LoopbackPort.h"
#include "UnreadPort.h"
#include "support/ChildProcess.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tools/datagram/PcapRecording.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Datagrams of the sizes the feed sends, a millisecond apart.
std::vector<std::string> datagrams(int count) {
    // The same count gives the same payloads on each call, so main can write them to the recording
    // and later send them from memory.
    std::vector<std::string> result;
    // The size cycles through seven steps, 100 to 460 bytes, and the fill letter through 26: i = 8
    // gives 100 + 1 * 60 = 160 bytes of 'i'.
    for (int i = 0; i < count; ++i) result.push_back(std::string(std::size_t(100 + i % 7 * 60), char('a' + i % 26)));
    return result;
}

// The port becomes each datagram's recorded destination, so it has to be known, and its socket
// open, before the recording is written.
void writeRecording(const std::string& file, const std::vector<std::string>& payloads, int port) {
    PcapRecording recording(file);
    ReceivedDatagram datagram{};
    datagram.from = LoopbackPort::loopback(40000);
    datagram.to = LoopbackPort::loopback(port);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        // Only a pointer into the payload string is set here, so payloads must stay unchanged
        // until write returns.
        datagram.data = reinterpret_cast<const unsigned char*>(payloads[i].data());
        datagram.size = payloads[i].size();
        // Splitting i into whole seconds and a remainder keeps the nanosecond part below 1 000 000
        // 000: i = 1500 becomes second 1700000001 and 500 000 000 ns.
        datagram.arrival = timespec{time_t(1700000000 + i / 1000), long(i % 1000) * 1000000};
        recording.write(datagram);
    }
    recording.close();
}

// The clock covers the sends alone; opening and closing the socket fall outside it.
double bareSendtoSeconds(const std::vector<std::string>& payloads, int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = LoopbackPort::loopback(port);
    auto start = Clock::now();
    for (const std::string& payload : payloads)
        sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
    int count = 300000;
    try {
        OptionParser parser;
        parser.value({"--datagrams"}, [&](const std::string& option, const std::string& value) {
            count = wholeNumberValue(option, value, 1000, 5000000);
        });
        if (!parser.parse(argc, argv).empty()) throw OptionError("no arguments besides the options");
    } catch (const OptionError& error) {
        std::cerr << "replay_rate: " << error.what() << std::endl;
        return 2;
    }

    std::string directory = (fs::temp_directory_path() / "marovin-rate-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so paths below the directory can be built
    // only after this call.
    if (mkdtemp(directory.data()) == nullptr) return 1;
    std::string file = directory + "/datagrams.pcap";
    try {
        // Lives to the end of the try block, so the replayer and the bare loop send to the same
        // open port.
        UnreadPort unread;
        std::vector<std::string> payloads = datagrams(count);
        writeRecording(file, payloads, unread.port());

        // Taken before the process is launched, so its start counts towards the replay's time.
        auto start = Clock::now();
        ChildProcess::Result replay = ChildProcess::run(
            {MAROVIN_REPLAY, "--speed", "0", "--port", std::to_string(unread.port()), file}, {}, 600s);
        double replaySeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (replay.status != 0) throw std::runtime_error("the replay failed: " + replay.err);
        double bareSeconds = bareSendtoSeconds(payloads, unread.port());

        // For example, 300000 datagrams in 0.6 s are 500 k/s; against 0.5 s for the bare loop, 600
        // k/s, the row shows 83 %.
        double replayRate = count / replaySeconds, bareRate = count / bareSeconds;
        printFigureRow("Replay rate, --speed 0",
                       fixed(replayRate / 1000, 0) + " k datagrams/s, bare sendto loop " + fixed(bareRate / 1000, 0) +
                           " k/s: " + fixed(100 * replayRate / bareRate, 0) + " %",
                       "at least 90 % of the bare loop",
                       std::to_string(count) +
                           " datagrams of 100 to 460 bytes to an unread port on 127.0.0.1: marovin-replay's whole "
                           "run from a pcap file (start, survey, send) against sendto from memory in this process");
    } catch (const std::exception& error) {
        std::cerr << "replay_rate: " << error.what() << std::endl;
        fs::remove_all(directory);
        return 1;
    }
    fs::remove_all(directory);
    return 0;
}
