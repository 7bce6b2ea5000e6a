/*
 * Builds network packets byte by byte and writes them to a capture file through libpcap. The
 * packet functions nest: a UDP or TCP header gets an IP header in front, and onLink() or
 * onTaggedEthernet() adds the link header that matches the file's link type. CaptureFileWriter
 * takes the finished frames with a time and an optional cut. The link type given to onLink() has
 * to be the one the writer was opened with, or readers will misplace the packet.
 */
#include "CaptureFileWriter.h"

#include <cmath>
#include <stdexcept>

namespace packets {

const std::vector<LinkType> readableLinkTypes = {
    {"Ethernet", DLT_EN10MB},
    {"Linux cooked v1", DLT_LINUX_SLL},
    {"Linux cooked v2", DLT_LINUX_SLL2},
    {"raw IP", DLT_RAW},
    {"raw IPv4", DLT_IPV4},
    {"BSD loopback", DLT_NULL},
    {"OpenBSD loopback", DLT_LOOP},
};

namespace {

void put16(std::string& bytes, std::size_t at, uint32_t value) {
    // The conversion to char keeps the low eight bits, so 0x1234 is stored as 0x12, 0x34, in
    // network order.
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

std::string be16(uint32_t value) { return {char(value >> 8), char(value)}; }

// An IPv4 header before the payload of the protocol; the checksum is left 0,
// which no reader of captures insists on.
std::string ipv4(uint8_t protocol, const std::string& payload, uint16_t fragment) {
    std::string ip(20, '\0');
    // Version 4 and a header of five 32-bit words, the 20 bytes allocated above.
    ip[0] = 0x45;
    put16(ip, 2, uint32_t(20 + payload.size()));
    // The raw flags and offset word: 0x2000 means more fragments follow, and the low 13 bits count
    // units of 8 bytes, so 1 stands for offset 8.
    put16(ip, 6, fragment);
    ip[8] = 64;
    ip[9] = char(protocol);
    ip[12] = ip[16] = 127;
    ip[15] = ip[19] = 1;
    return ip + payload;
}

std::string udp(uint16_t sourcePort, uint16_t destinationPort, const std::string& payload) {
    // The UDP length includes its own 8 bytes, so 100 bytes of payload give 108.
    return be16(sourcePort) + be16(destinationPort) + be16(uint32_t(8 + payload.size())) + be16(0) + payload;
}

}  // namespace

std::string ipv4Udp(uint16_t sourcePort, uint16_t destinationPort, const std::string& payload, uint16_t fragment) {
    return ipv4(17, udp(sourcePort, destinationPort, payload), fragment);
}

std::string ipv4Tcp(uint16_t sourcePort, uint16_t destinationPort) {
    std::string tcp = be16(sourcePort) + be16(destinationPort) + std::string(16, '\0');
    tcp[12] = 0x50;  // five words of header
    return ipv4(6, tcp, 0);
}

std::string ipv6Udp(uint16_t sourcePort, uint16_t destinationPort, const std::string& payload) {
    std::string datagram = udp(sourcePort, destinationPort, payload);
    std::string ip(40, '\0');
    ip[0] = 0x60;
    // Unlike the IPv4 total length, this one leaves out the IP header itself.
    put16(ip, 4, uint32_t(datagram.size()));
    ip[6] = 17;
    ip[7] = 64;
    ip[23] = ip[39] = 1;  // ::1 to ::1
    return ip + datagram;
}

std::string arpRequest() {
    // Hardware type Ethernet, protocol IPv4, address lengths 6 and 4, operation 1 for a request.
    // The 20 zero bytes are the two address pairs, 2 * (6 + 4).
    std::string arp = be16(1) + be16(ipv4Type) + std::string{6, 4} + be16(1) + std::string(20, '\0');
    return arp;
}

std::string onLink(int linkType, const std::string& packet, uint16_t etherType) {
    switch (linkType) {
        case DLT_EN10MB:
            return std::string(12, '\0') + be16(etherType) + packet;
        case DLT_LINUX_SLL:
            // Sent by us, loopback device, no link address.
            return be16(4) + be16(772) + be16(0) + std::string(8, '\0') + be16(etherType) + packet;
        case DLT_LINUX_SLL2:
            // Here the protocol comes first, then interface index 1, the loopback device type,
            // packet type 4 for outgoing and an address length of 0, 20 bytes in all.
            return be16(etherType) + be16(0) + std::string{0, 0, 0, 1} + be16(772) + std::string{4, 0} +
                   std::string(8, '\0') + packet;
        case DLT_NULL: {
            // The family in this machine's byte order: AF_INET is 2 everywhere.
            uint32_t family = etherType == ipv4Type ? 2 : 10;
            return std::string(reinterpret_cast<const char*>(&family), 4) + packet;
        }
        case DLT_LOOP:
            // The same four-byte family as above but in network order on any machine, with 24 for
            // IPv6.
            return std::string{0, 0} + be16(etherType == ipv4Type ? 2 : 24) + packet;
        default:
            return packet;  // raw IP
    }
}

std::string onTaggedEthernet(const std::string& packet, uint16_t etherType) {
    // 0x8100 announces a VLAN tag; the 7 is VLAN 7 at priority 0. The real type follows, so the
    // packet starts at byte 18 instead of 14.
    return std::string(12, '\0') + be16(0x8100) + be16(7) + be16(etherType) + packet;
}

}  // namespace packets

CaptureFileWriter::CaptureFileWriter(const std::string& path, int linkType) {
    // A handle without a device behind it, which supplies the link type and snapshot length for
    // the file header.
    format = pcap_open_dead_with_tstamp_precision(linkType, 262144, PCAP_TSTAMP_PRECISION_MICRO);
    dumper = format ? pcap_dump_open(format, path.c_str()) : nullptr;
    if (dumper == nullptr) throw std::runtime_error("cannot write a capture to " + path);
}

void CaptureFileWriter::add(double seconds, const std::string& frame, std::size_t captured) {
    const double start = 1.7e9;  // some day in 2023
    // Rounding down keeps the microseconds from going negative: -0.25 becomes -1 s and 750000 µs.
    double whole = std::floor(seconds);
    pcap_pkthdr header{};
    header.ts.tv_sec = time_t(start + whole);
    header.ts.tv_usec = suseconds_t(std::lround((seconds - whole) * 1e6));
    header.len = uint32_t(frame.size());
    // A captured length below the frame's marks it as cut short. The minimum keeps pcap_dump from
    // reading past the end of frame.
    header.caplen = uint32_t(std::min(captured, frame.size()));
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, reinterpret_cast<const u_char*>(frame.data()));
}

void CaptureFileWriter::close() {
    // Closing flushes what is still buffered, so the file is complete after this. The pointers are
    // cleared so that a second call does nothing.
    if (dumper != nullptr) pcap_dump_close(dumper);
    if (format != nullptr) pcap_close(format);
    dumper = nullptr;
    format = nullptr;
}
