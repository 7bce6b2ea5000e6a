/*
 * Builds one OSC bundle per call on the stack and sends it as a single UDP datagram to 127.0.0.1.
 * Both send methods take the same path: beginFrame opens the bundle and lists the live sessions,
 * one "set" message follows for each entry, and endFrame adds the frame number and closes the
 * bundle. They share the frame counter.
 */
#include "FrameSender.h"

#include "osc/OscOutboundPacketStream.h"

namespace {

// The whole bundle has to fit in this: the stream throws when its buffer is full and does not grow
// it.
const int bufferSize = 4096;

void beginFrame(osc::OutboundPacketStream& packet, const char* profile, const std::vector<int32_t>& alive) {
    packet << osc::BeginBundleImmediate << osc::BeginMessage(profile) << "alive";
    for (int32_t id : alive) packet << static_cast<osc::int32>(id);
    packet << osc::EndMessage;
}

// Closes the bundle that beginFrame left open, so the two belong in pairs.
void endFrame(osc::OutboundPacketStream& packet, const char* profile, int32_t frame) {
    packet << osc::BeginMessage(profile) << "fseq" << static_cast<osc::int32>(frame) << osc::EndMessage
           << osc::EndBundle;
}

}  // namespace

FrameSender::FrameSender(int port) : socket(IpEndpointName("127.0.0.1", port)) {}

void FrameSender::sendObjects(const std::vector<int32_t>& alive, const std::vector<ObjectSet>& sets) {
    char buffer[bufferSize];
    osc::OutboundPacketStream packet(buffer, bufferSize);
    beginFrame(packet, "/tuio/2Dobj", alive);
    for (const ObjectSet& s : sets)
        packet << osc::BeginMessage("/tuio/2Dobj") << "set" << static_cast<osc::int32>(s.session)
               << static_cast<osc::int32>(s.symbol) << s.x << s.y << s.angle << s.xSpeed << s.ySpeed
               << s.rotationSpeed << s.motionAccel << s.rotationAccel << osc::EndMessage;
    // Raised before use and shared with sendCursors: objects, cursors, objects go out as 1, 2, 3.
    endFrame(packet, "/tuio/2Dobj", ++frame);
    socket.Send(packet.Data(), packet.Size());
}

void FrameSender::sendCursors(const std::vector<int32_t>& alive, const std::vector<CursorSet>& sets) {
    char buffer[bufferSize];
    osc::OutboundPacketStream packet(buffer, bufferSize);
    beginFrame(packet, "/tuio/2Dcur", alive);
    for (const CursorSet& s : sets)
        packet << osc::BeginMessage("/tuio/2Dcur") << "set" << static_cast<osc::int32>(s.session) << s.x << s.y
               << s.xSpeed << s.ySpeed << s.motionAccel << osc::EndMessage;
    endFrame(packet, "/tuio/2Dcur", ++frame);
    socket.Send(packet.Data(), packet.Size());
}
