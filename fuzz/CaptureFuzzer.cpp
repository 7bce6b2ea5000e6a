// libFuzzer target: any bytes as a capture file, read to its end by the
// reader that marovin-replay uses, and every datagram it hands out read
// whole. A sanitizer report, a leak or a broken promise is a crash.
//
// libpcap reads a file by its path, so the bytes go to a memory file that
// is opened afresh by its /proc path for every input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tools/datagram/PcapDatagramReader.h"

namespace {

// The largest UDP payload: a datagram's length field holds 16 bits, 8 of
// them its header.
const std::size_t largestPayload = 65535 - 8;

int memoryFile = -1;
std::string memoryPath;

void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

// Summed into a volatile, so that AddressSanitizer sees every byte read.
void readWhole(const CapturedDatagram& datagram) {
    static volatile unsigned sum;
    unsigned total = 0;
    for (std::size_t i = 0; i < datagram.size; ++i) total += datagram.payload[i];
    sum = sum + total;
}

void readCapture() {
    PcapDatagramReader reader(memoryPath);
    CapturedDatagram datagram{};
    uint64_t packets = 0;
    for (;;) {
        PcapDatagramReader::Read read = reader.next(datagram);
        if (read == PcapDatagramReader::Read::End) break;
        if (read == PcapDatagramReader::Read::Damaged) {
            require(!reader.damage().empty(), "damage is said");
            require(reader.packets() == packets, "a damaged packet is not counted as whole");
            break;
        }
        require(reader.packets() == packets + 1, "each whole packet is counted once");
        packets = reader.packets();
        if (read != PcapDatagramReader::Read::Datagram) continue;
        require(datagram.timeNs >= 0, "a datagram's time is since 1970");
        require(datagram.size <= largestPayload, "a payload fits a UDP datagram");
        readWhole(datagram);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memoryFile = memfd_create("capture", MFD_CLOEXEC);
    if (memoryFile < 0) {
        std::perror("memfd_create");
        std::exit(1);
    }
    memoryPath = "/proc/self/fd/" + std::to_string(memoryFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(memoryFile, 0) != 0 || pwrite(memoryFile, data, size, 0) != ssize_t(size)) {
        std::perror("writing the memory file");
        std::abort();
    }
    try {
        readCapture();
    } catch (const std::runtime_error&) {
        // No capture, or a link type without datagrams: said, never a crash.
    }
    return 0;
}
