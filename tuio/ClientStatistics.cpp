/*
 * Looks up one source's counts for a profile, and subtracts an earlier snapshot from a later one
 * entry by entry, pairing entries through that same lookup.
 */
#include "ClientStatistics.h"

namespace TUIO {

// The pointer leads into this object's own vector, so it holds only while that vector stays
// unchanged.
const ProfileStatistics* ClientStatistics::find(int32_t sourceId, const std::string& profile) const {
    for (const ProfileStatistics& entry : profiles)
        if (entry.sourceId == sourceId && entry.profile == profile) return &entry;
    return nullptr;
}

ClientStatistics ClientStatistics::since(const ClientStatistics& earlier) const {
    ClientStatistics difference;
    // The counts are unsigned, so a snapshot passed in the wrong order wraps to a huge number
    // instead of going negative.
    difference.datagrams = datagrams - earlier.datagrams;
    difference.bytes = bytes - earlier.bytes;
    difference.malformedPackets = malformedPackets - earlier.malformedPackets;
    difference.malformedBundles = malformedBundles - earlier.malformedBundles;
    difference.malformedMessages = malformedMessages - earlier.malformedMessages;
    difference.refusedBlobs = refusedBlobs - earlier.refusedBlobs;
    difference.badArguments = badArguments - earlier.badArguments;
    difference.unknownAddresses = unknownAddresses - earlier.unknownAddresses;
    difference.receiveBufferBytes = receiveBufferBytes;
    for (const ProfileStatistics& entry : profiles) {
        const ProfileStatistics* before = earlier.find(entry.sourceId, entry.profile);
        difference.profiles.push_back(before == nullptr ? entry : entry.since(*before));
    }
    return difference;
}

}  // namespace TUIO
