#ifndef TUIO_CLIENTSTATISTICS_H
#define TUIO_CLIENTSTATISTICS_H

#include <cstdint>
#include <vector>

#include "ProfileStatistics.h"

namespace TUIO {

// What a client has received since it connected, as TuioClient::getStatistics
// hands it out. Every count only grows while the client stays connected, so
// a reader takes two and looks at later.since(earlier).
struct ClientStatistics {
    // Datagrams handed to the client, whole or not, and their bytes.
    uint64_t datagrams = 0;
    uint64_t bytes = 0;
    // Malformed input, each kind counted once per line the client reports
    // for it: a datagram that is no OSC packet, a bundle or a
    // message oscpack refuses, a message with a blob argument, and a TUIO
    // message whose arguments are missing or of the wrong type.
    uint64_t malformedPackets = 0;
    uint64_t malformedBundles = 0;
    uint64_t malformedMessages = 0;
    uint64_t refusedBlobs = 0;
    uint64_t badArguments = 0;
    // Messages to an address that is none of the profiles, which are ignored.
    uint64_t unknownAddresses = 0;
    // The receive buffer of the client's socket in bytes, as the system
    // granted it (0 without a socket): a setting, which a difference takes
    // from the later count. A burst beyond it while the client is busy is
    // lost at the socket and counted nowhere here.
    uint64_t receiveBufferBytes = 0;

    // One entry per source and profile that has sent a frame ("fseq") since
    // connecting, in the order of their first frames.
    std::vector<ProfileStatistics> profiles;

    uint64_t malformed() const {
        return malformedPackets + malformedBundles + malformedMessages + refusedBlobs + badArguments;
    }
    // The entry of a source's profile ("2Dobj", ...); null when it has none.
    const ProfileStatistics* find(int32_t sourceId, const std::string& profile) const;

    // What was counted since earlier, a snapshot of the same client taken
    // before this one. An entry that earlier lacks is taken whole.
    ClientStatistics since(const ClientStatistics& earlier) const;
};

}  // namespace TUIO

#endif
