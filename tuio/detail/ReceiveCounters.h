#ifndef TUIO_DETAIL_RECEIVECOUNTERS_H
#define TUIO_DETAIL_RECEIVECOUNTERS_H

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "ProfileCounters.h"
#include "SingleWriterCounter.h"

#include "tuio/ClientStatistics.h"

namespace TUIO {

// The live counts of everything a client receives, as ClientStatistics
// describes them, and the counts of each source's profiles. Only the thread
// that processes the client's datagrams counts; any thread may take a
// snapshot meanwhile. Counting takes no lock and allocates nothing; only
// adding the counts of a new source's profile does.
class ReceiveCounters {
public:
    void countDatagram(std::size_t bytes) {
        datagrams.add();
        this->bytes.add(bytes);
    }
    void countMalformedPacket() { malformedPackets.add(); }
    void countMalformedBundle() { malformedBundles.add(); }
    void countMalformedMessage() { malformedMessages.add(); }
    void countRefusedBlob() { refusedBlobs.add(); }
    void countBadArguments() { badArguments.add(); }
    void countUnknownAddress() { unknownAddresses.add(); }

    // New counts for a source's profile, kept until reset; the reference
    // stays valid until then. By the counting thread.
    ProfileCounters& addProfile(int32_t sourceId, const std::string& source, const std::string& sourceAddress,
                                const std::string& profile, TuioVersion version = TuioVersion::v1);
    // Drops the counts of a source's profiles, whose references addProfile
    // gave are invalid from here on. By the counting thread.
    void forgetSource(int32_t sourceId);
    // Back to nothing counted and no profiles, as at connect: every reference
    // addProfile gave is invalid from here on. Not while another thread counts.
    void reset();

    ClientStatistics snapshot() const;

private:
    SingleWriterCounter<uint64_t> datagrams, bytes, malformedPackets, malformedBundles, malformedMessages,
        refusedBlobs, badArguments, unknownAddresses;

    // In order of addition; a list, so that each entry stays where it is.
    std::list<ProfileCounters> profiles;  // profilesMutex
    mutable std::mutex profilesMutex;
};

}  // namespace TUIO

#endif
