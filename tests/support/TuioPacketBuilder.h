#ifndef MAROVIN_TESTS_SUPPORT_TUIOPACKETBUILDER_H
#define MAROVIN_TESTS_SUPPORT_TUIOPACKETBUILDER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "osc/OscOutboundPacketStream.h"

namespace TUIO {
class TuioClient;
}

namespace tuiotest {

extern const char* const objectProfile;  // "/tuio/2Dobj"
extern const char* const cursorProfile;  // "/tuio/2Dcur"
extern const char* const blobProfile;    // "/tuio/2Dblb"

// The values of one object "set" message, in message order.
struct ObjectSet {
    int32_t sessionId;
    int32_t symbolId;
    float x, y, angle;
    float xSpeed = 0, ySpeed = 0, rotationSpeed = 0, motionAccel = 0, rotationAccel = 0;
};

// The values of one cursor "set" message, in message order.
struct CursorSet {
    int32_t sessionId;
    float x, y;
    float xSpeed = 0, ySpeed = 0, motionAccel = 0;
};

// The values of one blob "set" message, in message order.
struct BlobSet {
    int32_t sessionId;
    float x, y, angle, width, height, area;
    float xSpeed = 0, ySpeed = 0, rotationSpeed = 0, motionAccel = 0, rotationAccel = 0;
};

// A TUIO 2.0 component as a test writes it: its address, the int32 values
// after it (the session id first) and the floats.
struct Component {
    const char* address;
    std::vector<int32_t> ids;
    std::vector<float> values;
};
// "/tuio2/tok s_id tu_id c_id x y a [X Y A m r]"
Component token(int32_t sessionId, int32_t typeUser, int32_t symbolId, std::vector<float> values);
// "/tuio2/ptr s_id tu_id c_id x y a shear radius press [X Y P m p]"
Component pointer(int32_t sessionId, int32_t typeUser, int32_t componentId, std::vector<float> values);
// "/tuio2/bnd s_id x y a w h f [X Y A m r]"
Component bounds(int32_t sessionId, std::vector<float> values);

// Writes one TUIO datagram with oscpack: bundles (nested as deep as wanted),
// the messages of both profiles, and through stream() any other message.
class TuioPacketBuilder {
public:
    explicit TuioPacketBuilder(std::size_t capacity = 8192);

    TuioPacketBuilder& beginBundle();
    TuioPacketBuilder& endBundle();
    TuioPacketBuilder& alive(const char* profile, const std::vector<int32_t>& sessionIds);
    TuioPacketBuilder& set(const ObjectSet& values);
    TuioPacketBuilder& set(const CursorSet& values);
    TuioPacketBuilder& set(const BlobSet& values);
    // "source" naming the sender of the profile's messages that follow.
    TuioPacketBuilder& source(const char* profile, const char* name);
    TuioPacketBuilder& fseq(const char* profile, int32_t frame);
    // TUIO 2.0: "frm", a component, "sym" and "alv".
    TuioPacketBuilder& frm(int32_t frame, const char* source = "", int32_t dimension = 0, uint64_t timeTag = 1);
    TuioPacketBuilder& component(const Component& values);
    TuioPacketBuilder& sym(int32_t sessionId, int32_t typeUser, int32_t componentId, const char* group,
                           const char* data);
    TuioPacketBuilder& alv(const std::vector<int32_t>& sessionIds);

    osc::OutboundPacketStream& stream() { return packet; }
    std::vector<char> bytes() const;

private:
    std::unique_ptr<char[]> buffer;
    osc::OutboundPacketStream packet;
};

// One frame of a profile as the sender writes it: a bundle of "alive", the
// "set" messages and "fseq".
std::vector<char> objectFrame(int32_t frame, const std::vector<int32_t>& alive,
                              const std::vector<ObjectSet>& sets = {});
std::vector<char> cursorFrame(int32_t frame, const std::vector<int32_t>& alive,
                              const std::vector<CursorSet>& sets = {});
std::vector<char> blobFrame(int32_t frame, const std::vector<int32_t>& alive, const std::vector<BlobSet>& sets = {});

// One 2.0 frame as a sender writes it: a bundle of "frm", the components
// and "alv".
std::vector<char> version2Frame(int32_t frame, const std::vector<Component>& components,
                                const std::vector<int32_t>& alive, const char* source = "");

// A bundle of the given elements, each taken as it is (well-formed or not),
// with its size before it and an immediate time tag.
std::vector<char> rawBundle(const std::vector<std::vector<char>>& elements);

// Hands the datagram to the client in a heap buffer of exactly its size, so
// that AddressSanitizer sees any read past its end.
void feed(TUIO::TuioClient& client, const std::vector<char>& datagram);

// Replaces the first occurrence of a byte sequence by another of the same
// length: for turning a well-formed datagram into a malformed one.
std::vector<char> patched(std::vector<char> datagram, const std::string& from, const std::string& to);

}  // namespace tuiotest

#endif
