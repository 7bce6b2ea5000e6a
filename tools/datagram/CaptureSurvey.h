#ifndef MAROVIN_TOOLS_DATAGRAM_CAPTURESURVEY_H
#define MAROVIN_TOOLS_DATAGRAM_CAPTURESURVEY_H

#include <cstdint>
#include <map>
#include <string>

#include "tools/datagram/PcapDatagramReader.h"

// A capture read once before it is used: which ports its datagrams go to,
// and what it holds besides.
struct CaptureSurvey {
    std::map<int, uint64_t> datagramsByPort;
    uint64_t datagrams = 0;
    SkippedPackets skipped;
    std::string damage;  // PcapDatagramReader::damageReport, when the file is damaged

    // Throws std::runtime_error as PcapDatagramReader does.
    explicit CaptureSurvey(const std::string& path);

    // The lowest of the most common ports; 0 when there is no datagram.
    int mostCommonPort() const;
    uint64_t datagramsTo(int port) const;
};

#endif
