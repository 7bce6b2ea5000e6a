#ifndef MAROVIN_TESTS_TOOLS_CAPTUREFILEWRITER_H
#define MAROVIN_TESTS_TOOLS_CAPTUREFILEWRITER_H

#include <pcap/pcap.h>

#include <cstdint>
#include <string>

#include <vector>

// Packets built byte by byte, as a capture on some link would hold them.
namespace packets {

// A link type of a capture, with its name for a test's trace.
struct LinkType {
    const char* name;
    int type;
};
// Every link type the tools read datagrams from.
extern const std::vector<LinkType> readableLinkTypes;

const uint16_t ipv4Type = 0x0800, ipv6Type = 0x86dd, arpType = 0x0806;

// An IPv4 packet from 127.0.0.1 to 127.0.0.1 with a UDP datagram; fragment
// is the IPv4 flags-and-offset field (0x2000: more fragments follow).
std::string ipv4Udp(uint16_t sourcePort, uint16_t destinationPort, const std::string& payload, uint16_t fragment = 0);
std::string ipv4Tcp(uint16_t sourcePort, uint16_t destinationPort);
std::string ipv6Udp(uint16_t sourcePort, uint16_t destinationPort, const std::string& payload);
std::string arpRequest();

// The packet in the link header of the link type, saying the EtherType
// where the link header has a place for it.
std::string onLink(int linkType, const std::string& packet, uint16_t etherType);
// An Ethernet frame with an 802.1Q tag before the type.
std::string onTaggedEthernet(const std::string& packet, uint16_t etherType);

}  // namespace packets

// Writes a pcap file of one link type with libpcap, packet by packet.
class CaptureFileWriter {
public:
    // Throws std::runtime_error when the file cannot be made.
    CaptureFileWriter(const std::string& path, int linkType);
    ~CaptureFileWriter() { close(); }
    CaptureFileWriter(const CaptureFileWriter&) = delete;
    CaptureFileWriter& operator=(const CaptureFileWriter&) = delete;

    // A frame captured at the given seconds into the capture; captured less
    // than its size keeps only that many bytes, as a short snapshot length does.
    void add(double seconds, const std::string& frame, std::size_t captured = std::string::npos);
    void close();

private:
    pcap_t* format = nullptr;
    pcap_dumper_t* dumper = nullptr;
};

#endif
