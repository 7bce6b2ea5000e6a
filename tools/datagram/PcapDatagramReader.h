#ifndef MAROVIN_TOOLS_DATAGRAM_PCAPDATAGRAMREADER_H
#define MAROVIN_TOOLS_DATAGRAM_PCAPDATAGRAMREADER_H

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>
#include <string>

// One UDP datagram over IPv4 found in a capture, valid until the next read.
struct CapturedDatagram {
    int64_t timeNs;  // capture time, nanoseconds since the epoch
    uint32_t sourceAddress, destinationAddress;  // IPv4, in host byte order
    uint16_t sourcePort, destinationPort;
    const unsigned char* payload;
    std::size_t size;
};

// What a capture held besides the datagrams, packet by packet.
struct SkippedPackets {
    uint64_t notUdp = 0;  // not IP, or IPv4 carrying anything but UDP
    uint64_t ipv6 = 0;
    uint64_t fragments = 0;  // IPv4 fragments, whose datagram is not whole in one packet
    uint64_t cut = 0;        // shorter than its headers say: cut by the capture's snapshot length
};

// Reads the UDP datagrams over IPv4 out of a pcap (or pcapng) file written on
// Ethernet, Linux cooked capture (v1 and v2), raw IP, or the BSD and Linux
// loopback/null link types, in file order.
class PcapDatagramReader {
public:
    enum class Read { Datagram, Skipped, End, Damaged };

    // Throws std::runtime_error with the line to show for a file that cannot
    // be opened, is no capture, or has a link type it cannot read.
    explicit PcapDatagramReader(const std::string& path);
    ~PcapDatagramReader();
    PcapDatagramReader(const PcapDatagramReader&) = delete;
    PcapDatagramReader& operator=(const PcapDatagramReader&) = delete;

    Read next(CapturedDatagram& datagram);

    // After a Damaged read, what libpcap said about the damage, or which
    // packet has a time beyond what nanoseconds since 1970 can hold.
    const std::string& damage() const { return damageText; }
    // The same as the words after the file's name in a line that reports
    // it: "is damaged after packet N: " and libpcap's.
    std::string damageReport() const;
    // Whole packets read so far.
    uint64_t packets() const { return packetCount; }
    const SkippedPackets& skipped() const { return skips; }

private:
    Read decode(const pcap_pkthdr& header, const unsigned char* bytes, CapturedDatagram& datagram);

    pcap_t* capture = nullptr;
    int linkType = 0;
    uint64_t packetCount = 0;
    SkippedPackets skips;
    std::string damageText;
};

#endif
