// The sizes a sender and the feed plan datagrams with, of both versions,
// against the bytes oscpack writes for the same messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TuioPacketBuilder.h"
#include "tuio/BundleSizes.h"
#include "tuio/TuioProfiles.h"
#include "tuio/Version2Frame.h"

using namespace TUIO;
using namespace tuiotest;

namespace {

// A profile like objects under an address four bytes longer once padded.
struct LongerAddress : ObjectProfile {
    // These 12 characters and their null pad to 16 bytes, where the 11 of "/tuio/2Dobj" and a null
    // fill exactly 12. A size that assumed one address length would fail for this profile.
    static constexpr const char* address = "/tuio/25Dobj";
};

// A profile's set message as a test writes it with oscpack, with every value 0.
template <class Profile>
void writeSet(osc::OutboundPacketStream& out);

// The general template has no body, so a profile added to the list of types below needs a
// specialization as well.
template <>
void writeSet<ObjectProfile>(osc::OutboundPacketStream& out) {
    // In a bundle this takes 76 bytes: 4 for the size field, 12 for the address, 16 for the type
    // tags (13 with comma and null, padded), 4 for "set", 8 for two integers and 32 for eight
    // floats.
    out << osc::BeginMessage("/tuio/2Dobj") << "set" << osc::int32(1) << osc::int32(2);
    for (int i = 0; i < 8; ++i) out << 0.0f;
    out << osc::EndMessage;
}
template <>
void writeSet<CursorProfile>(osc::OutboundPacketStream& out) {
    // Here 56 bytes: the tags are 9 with comma and null and pad to 12, followed by "set", one
    // integer and five floats.
    out << osc::BeginMessage("/tuio/2Dcur") << "set" << osc::int32(1);
    for (int i = 0; i < 5; ++i) out << 0.0f;
    out << osc::EndMessage;
}
template <>
void writeSet<BlobProfile>(osc::OutboundPacketStream& out) {
    // Here 84 bytes: the tags are 15 with comma and null and pad to 16, followed by "set", one
    // integer and eleven floats.
    out << osc::BeginMessage("/tuio/2Dblb") << "set" << osc::int32(1);
    for (int i = 0; i < 11; ++i) out << 0.0f;
    out << osc::EndMessage;
}
template <>
void writeSet<LongerAddress>(osc::OutboundPacketStream& out) {
    out << osc::BeginMessage("/tuio/25Dobj") << "set" << osc::int32(1) << osc::int32(2);
    for (int i = 0; i < 8; ++i) out << 0.0f;
    out << osc::EndMessage;
}

// The bytes one message takes in a bundle, with its size field: the
// bundle's size less its header.
template <class Write>
std::size_t bundledSize(Write write) {
    TuioPacketBuilder bundle;
    bundle.beginBundle();
    write(bundle.stream());
    bundle.endBundle();
    // The header is 16 bytes: "#bundle" with its null takes 8, the time tag another 8.
    return bundle.bytes().size() - 16;
}

template <class Profile>
class BundleSizesOf : public testing::Test {};

using Profiles = testing::Types<ObjectProfile, CursorProfile, BlobProfile, LongerAddress>;
// Runs each typed test below once for each profile in the list.
TYPED_TEST_SUITE(BundleSizesOf, Profiles);

}  // namespace

TYPED_TEST(BundleSizesOf, AreTheBytesOscpackWrites) {
    using Sizes = BundleSizes<TypeParam>;
    const char* address = TypeParam::address;
    TuioPacketBuilder empty;
    empty.beginBundle().endBundle();
    EXPECT_EQ(Sizes::header, empty.bytes().size());
    EXPECT_EQ(Sizes::set, bundledSize([](osc::OutboundPacketStream& out) { writeSet<TypeParam>(out); }));
    EXPECT_EQ(Sizes::fseq, bundledSize([&](osc::OutboundPacketStream& out) {
                  out << osc::BeginMessage(address) << "fseq" << osc::int32(7) << osc::EndMessage;
              }));
    // The range crosses several padding steps of the type tags: with one id, comma, "s", "i" and
    // null fill 4 bytes, and a second id makes them 8.
    for (std::size_t ids = 0; ids <= 9; ++ids) {
        SCOPED_TRACE(testing::Message() << ids << " alive ids");
        EXPECT_EQ(Sizes::alive(ids), bundledSize([&](osc::OutboundPacketStream& out) {
                      out << osc::BeginMessage(address) << "alive";
                      for (std::size_t id = 0; id < ids; ++id) out << osc::int32(id);
                      out << osc::EndMessage;
                  }));
    }
    // An empty name still takes 4 bytes, its null and padding; 3 characters fit in the same 4, and
    // 4 characters need 8.
    for (std::size_t length = 0; length <= 9; ++length) {
        SCOPED_TRACE(testing::Message() << "a name of " << length);
        std::string name(length, 'n');
        EXPECT_EQ(Sizes::source(length), bundledSize([&](osc::OutboundPacketStream& out) {
                      out << osc::BeginMessage(address) << "source" << name.c_str() << osc::EndMessage;
                  }));
    }
}

TYPED_TEST(BundleSizesOf, AComponentOfVersion2IsTheBytesOscpackWrites) {
    using Version2 = typename TypeParam::Version2;
    // One integer is in every component message, and typeUser and component add one each where the
    // profile has them.
    const std::size_t ids = 1 + (Version2::typeUser ? 1 : 0) + (Version2::component ? 1 : 0);
    // Only the number of floats matters, as each takes one tag and 4 bytes whatever its value.
    const std::size_t floats = std::size(Version2::shape) + std::size(Version2::motion);
    EXPECT_EQ(BundleSizes<TypeParam>::component, bundledSize([&](osc::OutboundPacketStream& out) {
                  out << osc::BeginMessage(Version2::address);
                  for (std::size_t i = 0; i < ids; ++i) out << osc::int32(1);
                  for (std::size_t i = 0; i < floats; ++i) out << 0.0f;
                  out << osc::EndMessage;
              }));
}

TEST(Version2FrameSizes, AreTheBytesOscpackWrites) {
    for (std::size_t length = 0; length <= 9; ++length) {
        SCOPED_TRACE(testing::Message() << length << " characters, or ids");
        std::string text(length, 'n');
        EXPECT_EQ(Version2Frame::frame(length), bundledSize([&](osc::OutboundPacketStream& out) {
                      out << osc::BeginMessage("/tuio2/frm") << osc::int32(1) << osc::TimeTag(1) << osc::int32(0)
                          << text.c_str() << osc::EndMessage;
                  }));
        // The two lengths run against each other, from 0 and 9 to 9 and 0, so padding them
        // together would show: 4 and 5 characters take 8 bytes each, 16 in all, while 9 characters
        // and two nulls padded as one would take 12.
        EXPECT_EQ(Version2Frame::symbol(length, 9 - length), bundledSize([&](osc::OutboundPacketStream& out) {
                      std::string data(9 - length, 'd');
                      out << osc::BeginMessage("/tuio2/sym") << osc::int32(1) << osc::int32(2) << osc::int32(3)
                          << text.c_str() << data.c_str() << osc::EndMessage;
                  }));
        // No word precedes the ids here, so the tags grow at other counts than in the older alive
        // message: two ids still fit in 4 bytes, three need 8.
        EXPECT_EQ(Version2Frame::alive(length), bundledSize([&](osc::OutboundPacketStream& out) {
                      out << osc::BeginMessage("/tuio2/alv");
                      for (std::size_t id = 0; id < length; ++id) out << osc::int32(id);
                      out << osc::EndMessage;
                  }));
    }
}
