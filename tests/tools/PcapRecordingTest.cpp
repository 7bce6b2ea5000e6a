#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/LoopbackSocket.h"
#include "tools/datagram/PcapDatagramReader.h"
#include "tools/datagram/PcapRecording.h"

namespace {

struct Read {
    int64_t timeNs;
    std::string payload;
};

std::vector<Read> readBack(const std::string& path) {
    PcapDatagramReader reader(path);
    std::vector<Read> read;
    CapturedDatagram datagram{};
    while (reader.next(datagram) == PcapDatagramReader::Read::Datagram)
        read.push_back({datagram.timeNs, std::string(reinterpret_cast<const char*>(datagram.payload), datagram.size)});
    return read;
}

}  // namespace

// The first datagram of a recording may carry a stamp taken when it was read,
// later than the next one's arrival: the file still keeps its times in order,
// and every other stamp as it came, to the microsecond.
TEST(PcapRecording, KeepsArrivalTimesInFileOrder) {
    char directory[] = "/tmp/pcap-recording-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/times.pcap";
    const std::vector<std::string> payloads = {"first", "second", "third"};
    const std::vector<timespec> stamps = {{100, 5'000'000}, {100, 2'000'000}, {100, 8'000'000}};
    {
        PcapRecording recording(path);
        for (std::size_t k = 0; k < payloads.size(); ++k) {
            const std::string& bytes = payloads[k];
            ReceivedDatagram datagram{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                      loopbackAddress(4000), loopbackAddress(3333), stamps[k]};
            recording.write(datagram);
        }
        recording.close();
    }
    std::vector<Read> read = readBack(path);
    unlink(path.c_str());
    rmdir(directory);

    ASSERT_EQ(read.size(), payloads.size());
    const int64_t expectedNs[] = {100'005'000'000, 100'005'000'000, 100'008'000'000};
    for (std::size_t k = 0; k < read.size(); ++k) {
        SCOPED_TRACE("datagram " + std::to_string(k));
        EXPECT_EQ(read[k].payload, payloads[k]);
        EXPECT_EQ(read[k].timeNs, expectedNs[k]);
    }
}
