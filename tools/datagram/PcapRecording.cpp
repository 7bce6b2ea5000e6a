#include "tools/datagram/PcapRecording.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

const std::size_t ipHeaderBytes = 20, udpHeaderBytes = 8;
const std::size_t recordHeaderBytes = 16;  // a pcap record's header in the file
const int snapshotLength = 65535;          // the largest IPv4 packet
const std::size_t bufferBytes = 1 << 20;   // more than the largest record

void put16(unsigned char* at, uint32_t value) {
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

// The ones' complement sum of 16-bit words, not yet folded.
uint32_t sum16(const unsigned char* bytes, std::size_t size, uint32_t sum = 0) {
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += uint32_t(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2 == 1) sum += uint32_t(bytes[size - 1] << 8);
    return sum;
}

uint16_t folded(uint32_t sum) {
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return uint16_t(~sum);
}

// The file opened for writing. A regular file that is already there is kept
// unless it is to be replaced; anything else that is there (a pipe, a
// device) is written to as it is.
std::FILE* openForWriting(const std::string& path, PcapRecording::Existing existing) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        struct stat there {};
        bool regular = stat(path.c_str(), &there) == 0 && S_ISREG(there.st_mode);
        if (regular && existing == PcapRecording::Existing::keep)
            throw std::runtime_error(path + " exists already; --force replaces it");
        fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(error));
    }
    return file;
}

}  // namespace

PcapRecording::PcapRecording(const std::string& path, Existing existing) : path(path), buffer(bufferBytes) {
    file = openForWriting(path, existing);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    format = pcap_open_dead(DLT_RAW, snapshotLength);
    dumper = format ? pcap_dump_fopen(format, file) : nullptr;
    if (dumper == nullptr) {
        std::fclose(file);
        file = nullptr;
        throw std::runtime_error("cannot start a pcap file in " + path);
    }
    buffered = 24;  // the file header
    try {
        flush();
    } catch (...) {
        closeQuietly();
        throw;
    }
}

PcapRecording::~PcapRecording() { closeQuietly(); }

void PcapRecording::write(const ReceivedDatagram& datagram) {
    const std::size_t packetBytes = ipHeaderBytes + udpHeaderBytes + datagram.size;
    if (buffered + recordHeaderBytes + packetBytes > buffer.size()) flush();

    packet.resize(packetBytes);
    unsigned char* ip = packet.data();
    unsigned char* udp = ip + ipHeaderBytes;
    std::memset(ip, 0, ipHeaderBytes + udpHeaderBytes);
    ip[0] = 0x45;  // version 4, five words of header
    put16(ip + 2, uint32_t(packetBytes));
    put16(ip + 4, nextIdentification++);
    put16(ip + 6, 0x4000);  // don't fragment
    ip[8] = 64;             // time to live
    ip[9] = IPPROTO_UDP;
    std::memcpy(ip + 12, &datagram.from.sin_addr, 4);
    std::memcpy(ip + 16, &datagram.to.sin_addr, 4);
    put16(ip + 10, folded(sum16(ip, ipHeaderBytes)));

    std::memcpy(udp, &datagram.from.sin_port, 2);
    std::memcpy(udp + 2, &datagram.to.sin_port, 2);
    put16(udp + 4, uint32_t(udpHeaderBytes + datagram.size));
    std::memcpy(udp + udpHeaderBytes, datagram.data, datagram.size);
    // Over the pseudo-header (addresses, protocol, length), the header and the data.
    uint32_t pseudo = sum16(ip + 12, 8) + IPPROTO_UDP + uint32_t(udpHeaderBytes + datagram.size);
    uint16_t checksum = folded(sum16(udp, udpHeaderBytes + datagram.size, pseudo));
    put16(udp + 6, checksum == 0 ? 0xffff : checksum);  // 0 would mean "no checksum"

    // A socket's queue is first in, first out, so no datagram arrived before
    // the one read ahead of it. Yet the kernel stamps a datagram that came in
    // before its timestamping was switched on (a moment after the socket
    // asked) when it is read, which can be later than the next one's stamp.
    // The file keeps its times in order, which a replay's schedule needs.
    timeval arrival{datagram.arrival.tv_sec, datagram.arrival.tv_nsec / 1000};
    if (timercmp(&arrival, &lastArrival, <)) arrival = lastArrival;
    lastArrival = arrival;
    pcap_pkthdr header{};
    header.ts = arrival;
    header.caplen = header.len = uint32_t(packetBytes);
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, packet.data());
    buffered += recordHeaderBytes + packetBytes;
}

void PcapRecording::flush() {
    if (pcap_dump_flush(dumper) != 0 || std::ferror(file)) failed();
    buffered = 0;
    wholeBytes = std::ftell(file);
}

void PcapRecording::close() {
    flush();
    closeQuietly();
}

void PcapRecording::closeQuietly() {
    if (dumper != nullptr) pcap_dump_close(dumper);  // closes the file too
    if (format != nullptr) pcap_close(format);
    dumper = nullptr;
    format = nullptr;
    file = nullptr;
}

void PcapRecording::failed() {
    std::string reason = std::strerror(errno);
    // What is still buffered is given up, so that closing cannot write part of it.
    __fpurge(file);
    // A short write leaves part of a packet behind: cut the file back to the whole ones.
    if (ftruncate(fileno(file), wholeBytes) != 0) reason += " (and cannot cut the file back)";
    throw std::runtime_error("cannot write " + path + ": " + reason);
}
