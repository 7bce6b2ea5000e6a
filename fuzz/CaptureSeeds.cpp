// The capture fuzzer's seeds: pcap files of every link type the reader
// knows, holding the packets it reads and those it skips, and a pcapng file
// of two interfaces and time units.
#include "CaptureSeeds.h"

#include <iostream>
#include <stdexcept>
#include <string>

#include "CaptureFileWriter.h"
#include "PcapngFile.h"

namespace {

const int linkTypes[] = {DLT_EN10MB, DLT_LINUX_SLL, DLT_LINUX_SLL2, DLT_RAW, DLT_NULL, DLT_LOOP};

// What a tracker's capture holds, and what else a busy interface carries.
void writeMixedTraffic(CaptureFileWriter& writer, int linkType) {
    writer.add(0, packets::onLink(linkType, packets::ipv4Udp(40000, 3333, "/tuio/2Dcur"), packets::ipv4Type));
    writer.add(0.01, packets::onLink(linkType, packets::ipv4Tcp(40000, 80), packets::ipv4Type));
    writer.add(0.02, packets::onLink(linkType, packets::ipv6Udp(40000, 3333, "six"), packets::ipv6Type));
    writer.add(0.03,
               packets::onLink(linkType, packets::ipv4Udp(40000, 3333, "fragment", 0x2000), packets::ipv4Type));
    writer.add(0.04, packets::onLink(linkType, packets::ipv4Udp(40000, 3333, "cut short"), packets::ipv4Type), 30);
    writer.add(0.05, packets::onLink(linkType, packets::arpRequest(), packets::arpType));
}

// libpcap reads a pcapng file whose interfaces share one link type.
void writePcapngSeeds(const std::string& dir) {
    PcapngFile file;
    int micro = file.addInterface(DLT_EN10MB);
    int nano = file.addInterface(DLT_EN10MB, 9);
    auto frame = [](const std::string& payload) {
        return packets::onLink(DLT_EN10MB, packets::ipv4Udp(40000, 3333, payload), packets::ipv4Type);
    };
    file.addPacket(micro, 1700000000000000, frame("micro"));
    file.addPacket(nano, 1700000000000000000, frame("nano"));
    file.addPacket(nano, ~uint64_t(0), frame("far"));
    file.write(dir + "/pcapng-two-interfaces");
}

}  // namespace

int writeCaptureSeeds(const std::string& dir) {
    try {
        for (int linkType : linkTypes) {
            CaptureFileWriter writer(dir + "/pcap-" + pcap_datalink_val_to_name(linkType), linkType);
            writeMixedTraffic(writer, linkType);
        }
        CaptureFileWriter tagged(dir + "/pcap-tagged-ethernet", DLT_EN10MB);
        tagged.add(0, packets::onTaggedEthernet(packets::ipv4Udp(40000, 3333, "tagged"), packets::ipv4Type));
        writePcapngSeeds(dir);
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
