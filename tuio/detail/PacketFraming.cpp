/*
 * Writes packets into a byte stream and cuts them out again, either by a size field or by SLIP
 * delimiters. Writing keeps no state, while a deframer carries an unfinished packet from one read
 * to the next, so the reads of one stream must go to one deframer in order. In sized framing the
 * same buffer first gathers a split size field and then the body.
 */
#include "PacketFraming.h"

#include <algorithm>

namespace TUIO {

namespace {

const char slipEnd = char(0xC0);
const char slipEsc = char(0xDB);
const char slipEscapedEnd = char(0xDC);
const char slipEscapedEsc = char(0xDD);

uint32_t readBigEndian32(const char* p) {
    // Going through unsigned char keeps bytes from 0x80 up from sign-extending over the higher
    // ones. The bytes 00 00 01 2C give 256 + 44 = 300.
    auto byte = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::string beyondBound(uint64_t size) {
    return "a packet of " + std::to_string(size) + " bytes is beyond the bound of " +
           std::to_string(PacketFraming::largestPacket);
}

}  // namespace

void PacketFraming::append(std::string& out, TuioEndpoint::Framing framing, const char* data, std::size_t size) {
    if (framing == TuioEndpoint::Framing::size) {
        auto n = static_cast<uint32_t>(size);
        const char field[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        out.append(field, 4);
        out.append(data, size);
        return;
    }
    // Leaves room for the two END bytes and for one byte in eight being escaped: 800 bytes add
    // 902. With more escapes the string just grows again.
    out.reserve(out.size() + size + size / 8 + 2);
    out += slipEnd;
    for (const char* p = data; p != data + size; ++p) {
        if (*p == slipEnd)
            out.append({slipEsc, slipEscapedEnd});
        else if (*p == slipEsc)
            out.append({slipEsc, slipEscapedEsc});
        else
            out += *p;
    }
    out += slipEnd;
}

bool PacketDeframer::feed(const char* data, std::size_t size, const Packet& packet, std::string& reason) {
    return framing == TuioEndpoint::Framing::size ? feedSized(data, size, packet, reason)
                                                   : feedSlip(data, size, packet, reason);
}

// Packets whole within this read are handed on where they lie; only one
// that straddles reads is copied.
bool PacketDeframer::feedSized(const char* data, std::size_t size, const Packet& packet, std::string& reason) {
    const char* end = data + size;
    while (data != end) {
        if (!haveSize) {
            if (partial.empty() && end - data >= 4) {
                expected = readBigEndian32(data);
                data += 4;
            } else {
                // The field may arrive over several reads: with 3 bytes held, only 1 more is
                // taken. Clearing partial afterwards lets it count body bytes alone.
                std::size_t take = std::min<std::size_t>(4 - partial.size(), std::size_t(end - data));
                partial.append(data, take);
                data += take;
                if (partial.size() < 4) return true;
                expected = readBigEndian32(partial.data());
                partial.clear();
            }
            // Checked before any of the body is stored, so a huge announced size never makes
            // partial grow.
            if (expected > PacketFraming::largestPacket) {
                reason = beyondBound(expected);
                return false;
            }
            haveSize = true;
        }
        std::size_t missing = expected - partial.size();
        if (partial.empty() && std::size_t(end - data) >= missing) {
            packet(data, missing);
            data += missing;
        } else {
            std::size_t take = std::min(missing, std::size_t(end - data));
            partial.append(data, take);
            data += take;
            // This read is used up; haveSize stays true, so the next one goes on with the body.
            if (partial.size() < expected) return true;
            packet(partial.data(), partial.size());
            partial.clear();
        }
        haveSize = false;
    }
    return true;
}

bool PacketDeframer::feedSlip(const char* data, std::size_t size, const Packet& packet, std::string& reason) {
    for (const char* p = data; p != data + size; ++p) {
        char c = *p;
        if (escaped) {
            escaped = false;
            if (c != slipEscapedEnd && c != slipEscapedEsc) {
                reason = "a SLIP escape is followed by neither of its two escaped bytes";
                return false;
            }
            // The restored byte goes straight to the append below and is not tested as a
            // delimiter: DB DC becomes a C0 within the packet.
            c = c == slipEscapedEnd ? slipEnd : slipEsc;
        } else if (c == slipEsc) {
            escaped = true;
            continue;
        } else if (c == slipEnd) {
            if (!partial.empty()) packet(partial.data(), partial.size());
            partial.clear();
            continue;
        }
        // Counts bytes after unescaping and before appending, so a packet of exactly largestPacket
        // passes and one more data byte fails.
        if (partial.size() == PacketFraming::largestPacket) {
            reason = "a SLIP packet runs beyond the bound of " + std::to_string(PacketFraming::largestPacket) + " bytes";
            return false;
        }
        partial += c;
    }
    return true;
}

}  // namespace TUIO
