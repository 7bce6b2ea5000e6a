#ifndef TUIO_DETAIL_PACKETFRAMING_H
#define TUIO_DETAIL_PACKETFRAMING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tuio/TuioEndpoint.h"

namespace TUIO {

// OSC packets over a TCP stream: each one after its size as a 32-bit
// big-endian integer, or between SLIP END bytes with END and ESC escaped.
namespace PacketFraming {

// The largest packet a stream may carry, as large as any UDP datagram.
constexpr std::size_t largestPacket = 65536;

// Appends the packet, framed, to out.
void append(std::string& out, TuioEndpoint::Framing framing, const char* data, std::size_t size);

}  // namespace PacketFraming

// Cuts the bytes of a stream, as they arrive in reads of any size, into the
// packets they frame. A zero size is an empty packet, handed on as such;
// an empty SLIP frame (two END bytes in a row) is no packet.
class PacketDeframer {
public:
    using Packet = std::function<void(const char* data, std::size_t size)>;

    explicit PacketDeframer(TuioEndpoint::Framing framing) : framing(framing) {}

    // Calls packet for every packet that these bytes complete, in order.
    // False when the stream does not frame (a size beyond largestPacket, an
    // ESC followed by anything but its two escapes, a SLIP packet beyond the
    // bound); reason then says why, and the stream is to be given up.
    bool feed(const char* data, std::size_t size, const Packet& packet, std::string& reason);

private:
    bool feedSized(const char* data, std::size_t size, const Packet& packet, std::string& reason);
    bool feedSlip(const char* data, std::size_t size, const Packet& packet, std::string& reason);

    TuioEndpoint::Framing framing;
    // A packet begun in an earlier read; for sized framing, its size field first.
    std::string partial;
    uint32_t expected = 0;   // sized: the size of the packet in partial, once its field is whole
    bool haveSize = false;   // sized: the size field is read
    bool escaped = false;    // SLIP: the last byte was ESC
};

}  // namespace TUIO

#endif
