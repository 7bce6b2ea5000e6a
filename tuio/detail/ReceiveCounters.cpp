/*
 * Holds the totals for a client's incoming traffic and a list with one entry for each profile
 * added. Totals are bare counters; the mutex guards only the list, so that a snapshot can walk it
 * while the counting thread adds or drops entries.
 */
#include "ReceiveCounters.h"

namespace TUIO {

ProfileCounters& ReceiveCounters::addProfile(int32_t sourceId, const std::string& source,
                                             const std::string& sourceAddress, const std::string& profile,
                                             TuioVersion version) {
    std::lock_guard<std::mutex> lock(profilesMutex);
    return profiles.emplace_back(sourceId, source, sourceAddress, profile, version);
}

void ReceiveCounters::forgetSource(int32_t sourceId) {
    std::lock_guard<std::mutex> lock(profilesMutex);
    // Removing from a list leaves references to the other sources' entries valid.
    profiles.remove_if([sourceId](const ProfileCounters& entry) { return entry.getSourceId() == sourceId; });
}

void ReceiveCounters::reset() {
    for (SingleWriterCounter<uint64_t>* count : {&datagrams, &bytes, &malformedPackets, &malformedBundles,
                                                 &malformedMessages, &refusedBlobs, &badArguments, &unknownAddresses})
        count->set(0);
    std::lock_guard<std::mutex> lock(profilesMutex);
    profiles.clear();
}

ClientStatistics ReceiveCounters::snapshot() const {
    ClientStatistics statistics;
    statistics.datagrams = datagrams.read();
    statistics.bytes = bytes.read();
    statistics.malformedPackets = malformedPackets.read();
    statistics.malformedBundles = malformedBundles.read();
    statistics.malformedMessages = malformedMessages.read();
    statistics.refusedBlobs = refusedBlobs.read();
    statistics.badArguments = badArguments.read();
    statistics.unknownAddresses = unknownAddresses.read();
    // The totals above are read before the lock, so they may be slightly older than the profile
    // counts. Holding it to the end keeps entries from being removed while they are copied.
    std::lock_guard<std::mutex> lock(profilesMutex);
    for (const ProfileCounters& entry : profiles) statistics.profiles.push_back(entry.snapshot());
    return statistics;
}

}  // namespace TUIO
