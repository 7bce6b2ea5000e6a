/*
 * Builds whole TUIO packets in memory with oscpack and parses them again to measure what reading
 * alone costs. framePacket writes one bundle into a buffer sized beforehand and cuts it to the
 * written length. setFrameNumber can then patch the number in place, because framePacket keeps it
 * at a fixed distance from the packet's start in 2.0 and from its end otherwise. fseqStormPacket
 * also ends its bundle with a number, so the same patch reaches its last message.
 */
#include "TuioFrames.h"

#include <cmath>

#include "osc/OscOutboundPacketStream.h"
#include "osc/OscReceivedElements.h"

namespace {

// Bytes a message may take at most: its size field, the address, the type
// tags and the arguments of a blob "set", the longest.
const std::size_t mostBytesPerSet = 104;

void readMessage(const osc::ReceivedMessage& message, float& sink) {
    sink += static_cast<float>(message.AddressPattern()[1]);
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) {
        if (arg->IsInt32())
            sink += static_cast<float>(arg->AsInt32());
        else if (arg->IsFloat())
            sink += arg->AsFloat();
        else if (arg->IsString())
            sink += static_cast<float>(arg->AsString()[0]);
    }
}

// Calls itself for a bundle within a bundle, which OSC allows; the packets built here have one
// level.
void readBundle(const osc::ReceivedBundle& bundle, float& sink) {
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
        if (element->IsBundle())
            readBundle(osc::ReceivedBundle(*element), sink);
        else
            readMessage(osc::ReceivedMessage(*element), sink);
    }
}

}  // namespace

const char* profileAddress(Profile profile) {
    return profile == Profile::objects ? "/tuio/2Dobj" : profile == Profile::cursors ? "/tuio/2Dcur" : "/tuio/2Dblb";
}

namespace {

const char* componentAddress(Profile profile) {
    return profile == Profile::objects ? "/tuio2/tok" : profile == Profile::cursors ? "/tuio2/ptr" : "/tuio2/bnd";
}

// Where a 2.0 frame's frame id lies: after the bundle header, the frm's
// size field, its address and its type tags.
const std::size_t frameIdOffset = 16 + 4 + 12 + 8;

// command is null for the 2.0 "alv", which carries ids alone. With no ids the message is still
// written, with an empty list.
void writeAlive(osc::OutboundPacketStream& out, const char* address, const char* command,
                const std::vector<int32_t>& sessionIds) {
    out << osc::BeginMessage(address);
    if (command) out << command;
    for (int32_t id : sessionIds) out << osc::int32(id);
    out << osc::EndMessage;
}

}  // namespace

Packet framePacket(Profile profile, const std::vector<int32_t>& sessionIds, int32_t frame, TUIO::TuioVersion version) {
    const bool version2 = version == TUIO::TuioVersion::v2;
    // Must be an upper bound, since oscpack throws when the buffer is full. A blob "set" takes 4 +
    // 12 + 16 + 52 = 84 bytes; the rest of the 104 also covers the type tag byte each id adds to
    // the id list, and the 4 hold the id itself.
    Packet buffer(128 + (mostBytesPerSet + 4) * sessionIds.size());
    osc::OutboundPacketStream out(buffer.data(), buffer.size());
    const char* address = version2 ? componentAddress(profile) : profileAddress(profile);
    out << osc::BeginBundleImmediate;
    if (version2)
        out << osc::BeginMessage("/tuio2/frm") << osc::int32(frame) << osc::TimeTag(1) << osc::int32(0) << ""
            << osc::EndMessage;
    else
        writeAlive(out, address, "alive", sessionIds);
    for (std::size_t i = 0; i < sessionIds.size(); ++i) {
        float phase = 0.05f * static_cast<float>(frame) + 0.3f * static_cast<float>(i);
        // Entities spread over the surface by a fixed scatter, each circling its own place.
        float cx = std::fmod(0.618034f * static_cast<float>(i), 1.0f) * 0.8f + 0.1f;
        float cy = std::fmod(0.414214f * static_cast<float>(i), 1.0f) * 0.8f + 0.1f;
        // The centres lie between 0.1 and 0.9 and the radius is 0.05, so positions stay within
        // 0.05 to 0.95. Entity 2, for example, has cx = 0.236 * 0.8 + 0.1 = 0.289.
        float x = cx + 0.05f * std::sin(phase), y = cy + 0.05f * std::cos(phase);
        float xSpeed = 0.02f * std::cos(phase) + 0.001f, ySpeed = -0.02f * std::sin(phase) + 0.001f;
        out << osc::BeginMessage(address);
        if (!version2) out << "set";
        out << osc::int32(sessionIds[i]);
        if (version2 && profile != Profile::blobs) out << osc::int32(0);  // type and user ids
        // Symbol ids repeat after 64 entities: entity 64 gets 0 again, so only the session id
        // tells them apart.
        if (profile == Profile::objects)
            out << osc::int32(static_cast<int32_t>(i % 64)) << x << y << phase << xSpeed << ySpeed << 0.05f << 0.01f
                << 0.001f;
        else if (profile == Profile::blobs)
            out << x << y << phase << 0.1f + 0.01f * std::sin(phase) << 0.05f << 0.004f << xSpeed << ySpeed << 0.05f
                << 0.01f << 0.001f;
        else if (version2)
            out << osc::int32(static_cast<int32_t>(i)) << x << y << phase << 0.0f << 0.01f << 0.5f << xSpeed
                << ySpeed << 0.0f << 0.01f << 0.0f;
        else
            out << x << y << xSpeed << ySpeed << 0.01f;
        out << osc::EndMessage;
    }
    if (version2)
        writeAlive(out, "/tuio2/alv", nullptr, sessionIds);
    else
        out << osc::BeginMessage(address) << "fseq" << osc::int32(frame) << osc::EndMessage;
    out << osc::EndBundle;
    // Cuts the unused zero bytes off; otherwise a parser would read them as further elements, and
    // the "fseq" number would not be the last four bytes.
    buffer.resize(out.Size());
    return buffer;
}

std::vector<int32_t> sessionRange(int32_t first, int count) {
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i) ids.push_back(first + i);
    return ids;
}

Packet fseqStormPacket(Profile profile, int messages, int32_t firstFrame) {
    // Each message takes 4 + 12 + 4 + 8 + 4 = 32 bytes, within the 40 reserved.
    Packet buffer(32 + 40 * static_cast<std::size_t>(messages));
    osc::OutboundPacketStream out(buffer.data(), buffer.size());
    out << osc::BeginBundleImmediate;
    for (int i = 0; i < messages; ++i)
        out << osc::BeginMessage(profileAddress(profile)) << "fseq" << osc::int32(firstFrame + i) << osc::EndMessage;
    out << osc::EndBundle;
    buffer.resize(out.Size());
    return buffer;
}

// Writes the number big-endian, as OSC has it, from the last byte backwards: 258 becomes 0, 0, 1,
// 2. The packet must already hold a frame of the same version.
void setFrameNumber(Packet& packet, int32_t frame, TUIO::TuioVersion version) {
    auto value = static_cast<uint32_t>(frame);
    char* end = version == TUIO::TuioVersion::v2 ? packet.data() + frameIdOffset + 4 : packet.data() + packet.size();
    for (int byte = 1; byte <= 4; ++byte, value >>= 8) end[-byte] = static_cast<char>(value & 0xff);
}

float parseFloor(const Packet& packet) {
    float sink = 0;
    osc::ReceivedPacket received(packet.data(), static_cast<osc::osc_bundle_element_size_t>(packet.size()));
    if (received.IsBundle())
        readBundle(osc::ReceivedBundle(received), sink);
    else
        readMessage(osc::ReceivedMessage(received), sink);
    return sink;
}
