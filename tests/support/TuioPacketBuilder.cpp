/*
 * Writes TUIO messages of the /tuio and /tuio2 addresses into OSC datagrams and hands them to a
 * client without a network. The builder's methods append to one packet stream in call order and
 * return the builder, so calls chain; beginBundle and endBundle must pair up. The frame functions
 * use that to write a whole bundle and return a copy of its bytes. rawBundle and patched work on
 * bytes instead, for datagrams that need not be well-formed, and feed passes the result to the
 * client's packet handler.
 */
#include "support/TuioPacketBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "ip/IpEndpointName.h"
#include "tuio/TuioClient.h"

namespace tuiotest {

const char* const objectProfile = "/tuio/2Dobj";
const char* const cursorProfile = "/tuio/2Dcur";
const char* const blobProfile = "/tuio/2Dblb";

// buffer is declared before packet and so exists when packet takes its address. The stream writes
// into that memory without owning it, and throws once a message no longer fits in capacity.
TuioPacketBuilder::TuioPacketBuilder(std::size_t capacity)
    : buffer(new char[capacity]), packet(buffer.get(), capacity) {}

TuioPacketBuilder& TuioPacketBuilder::beginBundle() {
    packet << osc::BeginBundleImmediate;
    return *this;
}

TuioPacketBuilder& TuioPacketBuilder::endBundle() {
    packet << osc::EndBundle;
    return *this;
}

// An empty list still writes the message, with "alive" as its only argument: the way to say that
// no entity is left.
TuioPacketBuilder& TuioPacketBuilder::alive(const char* profile, const std::vector<int32_t>& sessionIds) {
    packet << osc::BeginMessage(profile) << "alive";
    for (int32_t id : sessionIds) packet << osc::int32(id);
    packet << osc::EndMessage;
    return *this;
}

// The casts pick the int32 overload and the floats go out as OSC floats, so the arguments are
// "set", two int32 and eight floats.
TuioPacketBuilder& TuioPacketBuilder::set(const ObjectSet& v) {
    packet << osc::BeginMessage(objectProfile) << "set" << osc::int32(v.sessionId) << osc::int32(v.symbolId) << v.x
           << v.y << v.angle << v.xSpeed << v.ySpeed << v.rotationSpeed << v.motionAccel << v.rotationAccel
           << osc::EndMessage;
    return *this;
}

TuioPacketBuilder& TuioPacketBuilder::set(const CursorSet& v) {
    packet << osc::BeginMessage(cursorProfile) << "set" << osc::int32(v.sessionId) << v.x << v.y << v.xSpeed
           << v.ySpeed << v.motionAccel << osc::EndMessage;
    return *this;
}

// Eleven floats follow the session id, with the size and area between the angle and the speeds.
TuioPacketBuilder& TuioPacketBuilder::set(const BlobSet& v) {
    packet << osc::BeginMessage(blobProfile) << "set" << osc::int32(v.sessionId) << v.x << v.y << v.angle << v.width
           << v.height << v.area << v.xSpeed << v.ySpeed << v.rotationSpeed << v.motionAccel << v.rotationAccel
           << osc::EndMessage;
    return *this;
}

TuioPacketBuilder& TuioPacketBuilder::source(const char* profile, const char* name) {
    packet << osc::BeginMessage(profile) << "source" << name << osc::EndMessage;
    return *this;
}

TuioPacketBuilder& TuioPacketBuilder::fseq(const char* profile, int32_t frame) {
    packet << osc::BeginMessage(profile) << "fseq" << osc::int32(frame) << osc::EndMessage;
    return *this;
}

// The message order differs from that of the parameters: frame, time tag, dimension, source. A
// time tag of 1 is OSC's "immediately".
TuioPacketBuilder& TuioPacketBuilder::frm(int32_t frame, const char* source, int32_t dimension, uint64_t timeTag) {
    packet << osc::BeginMessage("/tuio2/frm") << osc::int32(frame) << osc::TimeTag(timeTag) << osc::int32(dimension)
           << source << osc::EndMessage;
    return *this;
}

// No word such as "set" comes first: the ids and floats follow the address directly, and the
// number of floats alone tells whether the optional ones are there.
TuioPacketBuilder& TuioPacketBuilder::component(const Component& values) {
    packet << osc::BeginMessage(values.address);
    for (int32_t id : values.ids) packet << osc::int32(id);
    for (float value : values.values) packet << value;
    packet << osc::EndMessage;
    return *this;
}

TuioPacketBuilder& TuioPacketBuilder::sym(int32_t sessionId, int32_t typeUser, int32_t componentId,
                                          const char* group, const char* data) {
    packet << osc::BeginMessage("/tuio2/sym") << osc::int32(sessionId) << osc::int32(typeUser)
           << osc::int32(componentId) << group << data << osc::EndMessage;
    return *this;
}

TuioPacketBuilder& TuioPacketBuilder::alv(const std::vector<int32_t>& sessionIds) {
    packet << osc::BeginMessage("/tuio2/alv");
    for (int32_t id : sessionIds) packet << osc::int32(id);
    packet << osc::EndMessage;
    return *this;
}

// A copy, so the bytes outlive the builder and its buffer.
std::vector<char> TuioPacketBuilder::bytes() const { return std::vector<char>(packet.Data(), packet.Data() + packet.Size()); }

// alive and sets are not compared, so a test can name an entity in one and leave it out of the
// other.
std::vector<char> objectFrame(int32_t frame, const std::vector<int32_t>& alive, const std::vector<ObjectSet>& sets) {
    TuioPacketBuilder builder;
    builder.beginBundle().alive(objectProfile, alive);
    for (const ObjectSet& values : sets) builder.set(values);
    return builder.fseq(objectProfile, frame).endBundle().bytes();
}

std::vector<char> cursorFrame(int32_t frame, const std::vector<int32_t>& alive, const std::vector<CursorSet>& sets) {
    TuioPacketBuilder builder;
    builder.beginBundle().alive(cursorProfile, alive);
    for (const CursorSet& values : sets) builder.set(values);
    return builder.fseq(cursorProfile, frame).endBundle().bytes();
}

std::vector<char> blobFrame(int32_t frame, const std::vector<int32_t>& alive, const std::vector<BlobSet>& sets) {
    TuioPacketBuilder builder;
    builder.beginBundle().alive(blobProfile, alive);
    for (const BlobSet& values : sets) builder.set(values);
    return builder.fseq(blobProfile, frame).endBundle().bytes();
}

// token(7, 0, 3, {0.5, 0.5, 0}) becomes "/tuio2/tok" with the int32 values 7, 0, 3 and then three
// floats.
Component token(int32_t sessionId, int32_t typeUser, int32_t symbolId, std::vector<float> values) {
    return {"/tuio2/tok", {sessionId, typeUser, symbolId}, std::move(values)};
}

Component pointer(int32_t sessionId, int32_t typeUser, int32_t componentId, std::vector<float> values) {
    return {"/tuio2/ptr", {sessionId, typeUser, componentId}, std::move(values)};
}

Component bounds(int32_t sessionId, std::vector<float> values) { return {"/tuio2/bnd", {sessionId}, std::move(values)}; }

std::vector<char> version2Frame(int32_t frame, const std::vector<Component>& components,
                                const std::vector<int32_t>& alive, const char* source) {
    TuioPacketBuilder builder;
    builder.beginBundle().frm(frame, source);
    for (const Component& values : components) builder.component(values);
    return builder.alv(alive).endBundle().bytes();
}

std::vector<char> rawBundle(const std::vector<std::vector<char>>& elements) {
    static const char header[16] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::vector<char> bundle(header, header + sizeof header);
    for (const std::vector<char>& element : elements) {
        uint32_t size = static_cast<uint32_t>(element.size());
        // Big-endian, as OSC wants it: a size of 300 is pushed as 0, 0, 1, 44.
        for (int shift = 24; shift >= 0; shift -= 8) bundle.push_back(static_cast<char>(size >> shift));
        bundle.insert(bundle.end(), element.begin(), element.end());
    }
    return bundle;
}

void feed(TUIO::TuioClient& client, const std::vector<char>& datagram) {
    // The client must be done with the bytes when ProcessPacket returns, as the buffer goes with
    // this call.
    std::unique_ptr<char[]> exact(new char[datagram.size()]);
    std::copy(datagram.begin(), datagram.end(), exact.get());
    client.ProcessPacket(exact.get(), static_cast<int>(datagram.size()), IpEndpointName());
}

std::vector<char> patched(std::vector<char> datagram, const std::string& from, const std::string& to) {
    // Equal lengths keep OSC's element sizes and four-byte alignment as they were.
    if (from.size() != to.size()) throw std::invalid_argument("a patch keeps the length");
    auto at = std::search(datagram.begin(), datagram.end(), from.begin(), from.end());
    // Throwing keeps a test from running on with an unchanged datagram.
    if (at == datagram.end()) throw std::invalid_argument("nothing to patch");
    std::copy(to.begin(), to.end(), at);
    return datagram;
}

}  // namespace tuiotest
