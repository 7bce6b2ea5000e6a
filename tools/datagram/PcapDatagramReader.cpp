#include "tools/datagram/PcapDatagramReader.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

const uint16_t ipv4Type = 0x0800, ipv6Type = 0x86dd;
// IEEE 802.1Q and 802.1ad tags, each four bytes before the real type.
const uint16_t vlanType = 0x8100, stackedVlanType = 0x88a8;

uint16_t be16(const unsigned char* at) { return uint16_t(at[0] << 8 | at[1]); }
uint32_t be32(const unsigned char* at) { return uint32_t(be16(at)) << 16 | be16(at + 2); }

// Where the network layer starts and what it is, in EtherType terms; a type
// of 0 for a link header that is cut or carries something else.
struct NetworkLayer {
    std::size_t offset;
    uint16_t type;
};

// Raw IP and the loopback link types say no type: the version in the first
// nibble does.
NetworkLayer byVersion(const unsigned char* bytes, std::size_t size, std::size_t offset) {
    if (offset >= size) return {offset, 0};
    switch (bytes[offset] >> 4) {
        case 4:
            return {offset, ipv4Type};
        case 6:
            return {offset, ipv6Type};
        default:
            return {offset, 0};
    }
}

bool readable(int linkType) {
    switch (linkType) {
        case DLT_EN10MB:
        case DLT_LINUX_SLL:
        case DLT_LINUX_SLL2:
        case DLT_RAW:
        case DLT_NULL:
        case DLT_LOOP:
        case DLT_IPV4:
        case DLT_IPV6:
            return true;
        default:
            return false;
    }
}

NetworkLayer networkLayer(int linkType, const unsigned char* bytes, std::size_t size) {
    switch (linkType) {
        case DLT_EN10MB: {
            std::size_t offset = 12;
            if (size < offset + 2) return {offset, 0};
            uint16_t type = be16(bytes + offset);
            while ((type == vlanType || type == stackedVlanType) && size >= offset + 6) {
                offset += 4;
                type = be16(bytes + offset);
            }
            return {offset + 2, type};
        }
        case DLT_LINUX_SLL:
            return size < 16 ? NetworkLayer{16, 0} : NetworkLayer{16, be16(bytes + 14)};
        case DLT_LINUX_SLL2:
            return size < 20 ? NetworkLayer{20, 0} : NetworkLayer{20, be16(bytes)};
        case DLT_NULL:
        case DLT_LOOP:
            // A four-byte address family in the capturing host's byte order
            // (network order for DLT_LOOP); its values differ between systems.
            return byVersion(bytes, size, 4);
        case DLT_IPV6:
            return {0, ipv6Type};
        default:
            return byVersion(bytes, size, 0);
    }
}

// The time in nanoseconds since the epoch; false for a time beyond their
// range, which a capture's 64-bit times can reach and libpcap passes on.
bool nanosecondsOf(const timeval& time, int64_t& ns) {
    const int64_t second = 1000000000;
    const int64_t seconds = time.tv_sec, fraction = time.tv_usec;  // tv_usec holds nanoseconds here
    if (seconds < 0 || fraction < 0 || fraction >= second) return false;
    if (seconds > (std::numeric_limits<int64_t>::max() - fraction) / second) return false;
    ns = seconds * second + fraction;
    return true;
}

}  // namespace

PcapDatagramReader::PcapDatagramReader(const std::string& path) {
    char error[PCAP_ERRBUF_SIZE] = "";
    capture = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    if (capture == nullptr) {
        // libpcap names the file itself when it cannot open it, but not when it is no capture.
        std::string reason = error;
        if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
        throw std::runtime_error("cannot read " + path + ": " + reason);
    }
    linkType = pcap_datalink(capture);
    if (!readable(linkType)) {
        const char* name = pcap_datalink_val_to_name(linkType);
        pcap_close(capture);
        throw std::runtime_error(path + " is a capture of link type " + (name ? name : std::to_string(linkType)) +
                                 ", which holds no datagrams it can read");
    }
}

PcapDatagramReader::~PcapDatagramReader() { pcap_close(capture); }

PcapDatagramReader::Read PcapDatagramReader::next(CapturedDatagram& datagram) {
    pcap_pkthdr* header = nullptr;
    const u_char* bytes = nullptr;
    int result = pcap_next_ex(capture, &header, &bytes);
    if (result == PCAP_ERROR_BREAK) return Read::End;
    if (result != 1) {
        damageText = pcap_geterr(capture);
        return Read::Damaged;
    }
    int64_t timeNs = 0;
    if (!nanosecondsOf(header->ts, timeNs)) {
        damageText = "packet " + std::to_string(packetCount + 1) + " has a time out of range, " +
                     std::to_string(header->ts.tv_sec) + " s since 1970";
        return Read::Damaged;
    }
    ++packetCount;
    Read read = decode(*header, bytes, datagram);
    if (read == Read::Datagram) datagram.timeNs = timeNs;
    return read;
}

std::string PcapDatagramReader::damageReport() const {
    return "is damaged after packet " + std::to_string(packetCount) + ": " + damageText;
}

PcapDatagramReader::Read PcapDatagramReader::decode(const pcap_pkthdr& header, const unsigned char* bytes,
                                                    CapturedDatagram& datagram) {
    const std::size_t size = header.caplen;
    NetworkLayer network = networkLayer(linkType, bytes, size);
    if (network.type == ipv6Type) {
        ++skips.ipv6;
        return Read::Skipped;
    }
    if (network.type != ipv4Type) {
        ++skips.notUdp;
        return Read::Skipped;
    }
    const unsigned char* ip = bytes + network.offset;
    const std::size_t available = size - network.offset;
    const std::size_t headerBytes = available >= 1 ? std::size_t(ip[0] & 0x0f) * 4 : 0;
    if (available < 20 || headerBytes < 20 || available < headerBytes) {
        ++skips.cut;
        return Read::Skipped;
    }
    if (ip[9] != 17) {
        ++skips.notUdp;
        return Read::Skipped;
    }
    // More fragments, or a fragment offset: the datagram is not whole here.
    if ((be16(ip + 6) & 0x3fff) != 0) {
        ++skips.fragments;
        return Read::Skipped;
    }
    const std::size_t totalBytes = be16(ip + 2);
    const unsigned char* udp = ip + headerBytes;
    // The UDP length, not the captured size, which may include a link's padding.
    if (totalBytes < headerBytes + 8 || available < headerBytes + 8) {
        ++skips.cut;
        return Read::Skipped;
    }
    const std::size_t udpBytes = be16(udp + 4);
    if (udpBytes < 8 || udpBytes > totalBytes - headerBytes || available < headerBytes + udpBytes) {
        ++skips.cut;
        return Read::Skipped;
    }
    datagram.sourceAddress = be32(ip + 12);
    datagram.destinationAddress = be32(ip + 16);
    datagram.sourcePort = be16(udp);
    datagram.destinationPort = be16(udp + 2);
    datagram.payload = udp + 8;
    datagram.size = udpBytes - 8;
    return Read::Datagram;
}
