#ifndef MAROVIN_TOOLS_DATAGRAM_PCAPRECORDING_H
#define MAROVIN_TOOLS_DATAGRAM_PCAPRECORDING_H

#include <pcap/pcap.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/datagram/PacketForwarder.h"

// A pcap file of raw IPv4 packets, one per received datagram, rebuilt with
// the datagram's addresses, ports and arrival time. The file holds whole
// packets at every moment: packets collect in a buffer that is written out
// only between packets, and a write that fails part way is cut back to the
// last whole packet.
class PcapRecording {
public:
    // What to do with a regular file already at the path: keep it (and
    // throw), or replace it. Pipes and devices are written to either way.
    enum class Existing { keep, replace };

    // Creates the file and writes its header. Throws std::runtime_error
    // with the line to show.
    explicit PcapRecording(const std::string& path, Existing existing = Existing::keep);
    ~PcapRecording();
    PcapRecording(const PcapRecording&) = delete;
    PcapRecording& operator=(const PcapRecording&) = delete;

    // Throws std::runtime_error when the file cannot be written.
    void write(const ReceivedDatagram& datagram);
    // Writes out what is buffered; throws as write does.
    void flush();
    // Flushes and closes; throws as write does. The destructor closes quietly.
    void close();

private:
    void closeQuietly();
    [[noreturn]] void failed();

    std::string path;
    std::vector<char> buffer;  // the file's stdio buffer
    std::size_t buffered = 0;  // bytes in it
    long wholeBytes = 0;       // the file's length up to its last whole packet on disk
    pcap_t* format = nullptr;  // link type and snapshot length of the file
    pcap_dumper_t* dumper = nullptr;
    std::FILE* file = nullptr;
    uint16_t nextIdentification = 0;
    timeval lastArrival{};  // of the packet written last
    std::vector<unsigned char> packet;
};

#endif
