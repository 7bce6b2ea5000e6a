// PcapDatagramReader on pcapng files built byte by byte: a capture's 64-bit
// times, in any unit, either fit nanoseconds since 1970 or are damage.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>

#include "CaptureFileWriter.h"
#include "PcapngFile.h"
#include "tools/datagram/PcapDatagramReader.h"

namespace {

// Writes a small capture for each case, reads it back and checks which times the reader accepts.
// Every capture starts with a packet at time 1 that must be read, so a failure on the second
// packet comes from its time and not from the file. The cases write to one path in a temporary
// directory, which the fixture creates and removes.
const uint16_t linkTypeRaw = 101;  // raw IPv4 or IPv6, as pcapng files number it
const int64_t mostNs = std::numeric_limits<int64_t>::max();

class PcapDatagramReaderTimes : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(mkdtemp(directory), nullptr); }
    void TearDown() override {
        unlink(path().c_str());
        rmdir(directory);
    }
    std::string path() const { return std::string(directory) + "/times.pcapng"; }

    // mkdtemp fills in the X's in place, so this must be a writable array, and path() is right
    // only after SetUp.
    char directory[32] = "/tmp/pcap-reader-XXXXXX";
};

}  // namespace

TEST_F(PcapDatagramReaderTimes, ATimeBeyondNanosecondsSince1970IsDamage) {
    struct Case {
        uint8_t decimalExponent;
        int64_t unitNs;
        uint64_t time;
        std::string damage;  // empty: the time fits, as mostNs
    };
    // The first two cases lie on either side of the limit, 2^63 - 1 ns. The third counts
    // microseconds: divided by a million it gives the seconds in the message, while times 1000 it
    // no longer fits 64 bits.
    const Case cases[] = {
        {9, 1, uint64_t(mostNs), ""},
        {9, 1, uint64_t(mostNs) + 1, "packet 2 has a time out of range, 9223372036 s since 1970"},
        {6, 1000, std::numeric_limits<uint64_t>::max(),
         "packet 2 has a time out of range, 18446744073709 s since 1970"},
        // Whole seconds past 2^63, which libpcap hands on as a negative time.
        {0, 1000000000, uint64_t(1) << 63, "packet 2 has a time out of range, -9223372036854775808 s since 1970"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("10^-" + std::to_string(c.decimalExponent) + " s units, time " + std::to_string(c.time));
        PcapngFile file;
        int interface = file.addInterface(linkTypeRaw, c.decimalExponent);
        file.addPacket(interface, 1, packets::ipv4Udp(40000, 5000, "first"));
        file.addPacket(interface, c.time, packets::ipv4Udp(40000, 5000, "second"));
        file.write(path());

        PcapDatagramReader reader(path());
        CapturedDatagram datagram{};
        ASSERT_EQ(reader.next(datagram), PcapDatagramReader::Read::Datagram);
        // Time 1 is one unit, so this checks the conversion itself.
        EXPECT_EQ(datagram.timeNs, c.unitNs);
        if (c.damage.empty()) {
            ASSERT_EQ(reader.next(datagram), PcapDatagramReader::Read::Datagram);
            EXPECT_EQ(datagram.timeNs, mostNs);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(datagram.payload), datagram.size), "second");
            EXPECT_EQ(reader.next(datagram), PcapDatagramReader::Read::End);
        } else {
            ASSERT_EQ(reader.next(datagram), PcapDatagramReader::Read::Damaged);
            EXPECT_EQ(reader.damage(), c.damage);
            EXPECT_EQ(reader.packets(), 1u) << "the damaged packet is not a whole one";
        }
    }
}
