/*
 * Reads the whole capture in the constructor, up to its end or the first damage, so the queries
 * after it only look at finished counts.
 */
#include "tools/datagram/CaptureSurvey.h"

CaptureSurvey::CaptureSurvey(const std::string& path) {
    PcapDatagramReader reader(path);
    CapturedDatagram datagram;
    for (PcapDatagramReader::Read r; (r = reader.next(datagram)) != PcapDatagramReader::Read::End;) {
        if (r == PcapDatagramReader::Read::Damaged) {
            damage = reader.damageReport();
            break;
        }
        if (r != PcapDatagramReader::Read::Datagram) continue;
        ++datagramsByPort[datagram.destinationPort];
        ++datagrams;
    }
    skipped = reader.skipped();
}

int CaptureSurvey::mostCommonPort() const {
    int port = 0;
    uint64_t most = 0;
    // The map runs from the lowest port up and only a greater count wins: 5000 and 6000 with 7
    // each give 5000.
    for (const auto& [candidate, count] : datagramsByPort)
        if (count > most) port = candidate, most = count;
    return port;
}

uint64_t CaptureSurvey::datagramsTo(int port) const {
    auto found = datagramsByPort.find(port);
    return found == datagramsByPort.end() ? 0 : found->second;
}
