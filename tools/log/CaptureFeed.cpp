/*
 * Replays the datagrams of a capture that went to one port, choosing that port in a first pass
 * over the file and reading them one by one in a second. A caller alternates next and handTo;
 * handTo passes on what the last successful next found.
 */
#include "tools/log/CaptureFeed.h"

#include <algorithm>
#include <stdexcept>

#include "ip/IpEndpointName.h"
#include "tools/datagram/CaptureSurvey.h"
#include "tuio/TuioClient.h"

namespace {

// The port read: the one given, or the capture's most common one.
int portOf(const CaptureSurvey& survey, const std::string& path, int port) {
    int chosen = port != 0 ? port : survey.mostCommonPort();
    if (survey.datagramsTo(chosen) > 0) return chosen;
    // Damage is named first, since it may be why no datagram was found.
    if (!survey.damage.empty()) throw std::runtime_error(path + " " + survey.damage);
    throw std::runtime_error(path + " holds no UDP datagrams over IPv4" +
                             (port != 0 ? " to port " + std::to_string(port) : ""));
}

}  // namespace

CaptureFeed::CaptureFeed(const std::string& path, int port)
    : path(path), reader(path), chosenPort(portOf(CaptureSurvey(path), path, port)) {}

bool CaptureFeed::next() {
    for (;;) {
        PcapDatagramReader::Read r = reader.next(datagram);
        if (r == PcapDatagramReader::Read::End) return false;
        if (r == PcapDatagramReader::Read::Damaged) {
            damageText = path + " " + reader.damageReport();
            return false;
        }
        if (r == PcapDatagramReader::Read::Datagram && datagram.destinationPort == chosenPort) break;
    }
    if (!started) firstNs = latestNs = datagram.timeNs;
    started = true;
    // Keeps time from running backwards: datagrams at 5.0, 5.2 and 5.1 seconds arrive at 0, 0.2
    // and 0.2.
    latestNs = std::max(latestNs, datagram.timeNs);
    int64_t sinceFirst = latestNs - firstNs;
    // Whole seconds, then the rest in microseconds: 1234567890 ns gives 1 and 234567.
    arrivalTime = TUIO::TuioTime(long(sinceFirst / 1000000000), long(sinceFirst % 1000000000 / 1000));
    return true;
}

void CaptureFeed::handTo(TUIO::TuioClient& client) const {
    client.processDatagramAt(reinterpret_cast<const char*>(datagram.payload), static_cast<int>(datagram.size),
                             IpEndpointName(datagram.sourceAddress, datagram.sourcePort), arrivalTime);
}
