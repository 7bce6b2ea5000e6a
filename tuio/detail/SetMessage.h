#ifndef TUIO_DETAIL_SETMESSAGE_H
#define TUIO_DETAIL_SETMESSAGE_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "tuio/ProfileValue.h"
#include "tuio/ProfileValues.h"
#include "tuio/TuioTime.h"
#include "tuio/TuioVersion.h"

#include "osc/OscOutboundPacketStream.h"
#include "osc/OscReceivedElements.h"

namespace TUIO {

// The most values after the ids that a message of the profile carries, in
// either version.
template <class Profile>
constexpr std::size_t mostValues() {
    return std::max(ProfileValues<Profile>::count, ProfileValues<typename Profile::Version2>::count);
}

// A pending message of a profile by value, of either version: its ids,
// then the values in the order of its version's description, the shape's
// before the motion's.
template <class Profile>
struct SetEntry {
    bool added;
    TuioVersion version;
    // False for a 2.0 message that left out its motion.
    bool withMotion;
    int32_t sessionId;
    int32_t symbolId;    // profiles numbered by symbol only
    int32_t typeUserId;  // 2.0 messages that carry it only
    std::array<float, mostValues<Profile>()> values;

    float x() const { return values[0]; }
    float y() const { return values[1]; }
};

// A profile's message of one version as its description lays it out: for
// 1.1 the "set" command, the session id, the symbol id when the profile is
// numbered by symbol, the shape, then the motion; for 2.0 (the profile's
// Version2) the session id, the type and user ids and the component id
// where it has them, the shape, then the motion or nothing. Reads one into
// an entry, writes one from an entity, and creates and updates entities
// from entries.
template <class Profile, TuioVersion version = TuioVersion::v1>
struct SetMessage {
    using Entity = typename Profile::Entity;
    using Entry = SetEntry<Profile>;
    static constexpr bool version2 = version == TuioVersion::v2;
    using Description = std::conditional_t<version2, typename Profile::Version2, Profile>;
    using Layout = ProfileValues<Description>;
    static constexpr std::size_t shapeCount = Layout::shapeCount;
    static constexpr std::size_t valueCount = Layout::count;
    static constexpr bool numberedBySymbol = Profile::numbering == Numbering::symbol;
    static constexpr bool carriesTypeUser = [] {
        if constexpr (version2) return Description::typeUser;
        return false;
    }();
    static constexpr bool carriesNumber = [] {
        if constexpr (version2) return Description::component;
        return numberedBySymbol;
    }();

    static constexpr bool named(const ProfileValue<Entity>& value, const char* name) {
        return std::char_traits<char>::compare(value.name, name, std::char_traits<char>::length(name) + 1) == 0;
    }
    // The client numbers by position and derives motion from the path along
    // x and y: those come first.
    static_assert(named(Description::shape[0], "x") && named(Description::shape[1], "y"), "a shape begins with x, y");
    static_assert(named(Description::motion[0], "x_speed") && named(Description::motion[1], "y_speed"),
                  "a motion begins with the speeds along x and y");

    // The values after the command (1.1) or the address (2.0). A 2.0
    // message ends after its shape or after its whole motion; anything else
    // throws, as a missing or wrongly typed value does.
    static Entry read(osc::ReceivedMessageArgumentStream& args) {
        Entry entry{false, version, true, 0, 0, 0, {}};
        osc::int32 id;
        args >> id;
        entry.sessionId = id;
        if constexpr (carriesTypeUser) {
            args >> id;
            entry.typeUserId = id;
        }
        if constexpr (carriesNumber) {
            args >> id;
            entry.symbolId = numberedBySymbol ? id : 0;
        }
        for (std::size_t i = 0; i < shapeCount; ++i) args >> entry.values[i];
        if constexpr (version2) {
            entry.withMotion = !args.Eos();
            if (!entry.withMotion) return entry;
        }
        for (std::size_t i = shapeCount; i < valueCount; ++i) args >> entry.values[i];
        if constexpr (version2) args >> osc::EndMessage;
        return entry;
    }

    // A new entity is added at rest: the message's motion values are dropped.
    static Entry atRest(const Entry& entry) {
        Entry rest = entry;
        rest.added = true;
        std::fill(rest.values.begin() + shapeCount, rest.values.begin() + valueCount, 0.0f);
        return rest;
    }

    // Whether an update entry would change the tracked entity; without
    // motion, only what it carries counts.
    static bool changes(const Entry& entry, const Entity& tracked) {
        if (carriesTypeUser && entry.typeUserId != tracked.getTypeUserID()) return true;
        if (!entry.withMotion) return changes(entry, tracked, std::make_index_sequence<shapeCount>());
        return changes(entry, tracked, std::make_index_sequence<valueCount>());
    }

    // id: the number handed out, for a profile that is not numbered by symbol.
    static Entity* create(TuioTime time, const Entry& entry, int32_t id) {
        Entity* entity =
            create(time, entry, numberedBySymbol ? entry.symbolId : id, std::make_index_sequence<shapeCount>());
        if constexpr (carriesTypeUser) entity->setTypeUserID(entry.typeUserId);
        return entity;
    }

    // A position that changed on an axis whose sent speed is 0 means the
    // sender sends no motion: it is derived from the path instead, as it is
    // for a message without motion.
    static void update(Entity& tracked, TuioTime time, const Entry& entry) {
        const float xSpeed = entry.values[shapeCount], ySpeed = entry.values[shapeCount + 1];
        if (!entry.withMotion || (entry.x() != tracked.getX() && xSpeed == 0) ||
            (entry.y() != tracked.getY() && ySpeed == 0))
            update(tracked, time, entry, std::make_index_sequence<shapeCount>());
        else
            update(tracked, time, entry, std::make_index_sequence<valueCount>());
        if constexpr (carriesTypeUser) tracked.setTypeUserID(entry.typeUserId);
    }

    // An update entry of the entity as it is now.
    static Entry entryOf(const Entity& entity) {
        Entry entry{false, version, true, entity.getSessionID(), 0, entity.getTypeUserID(), {}};
        if constexpr (numberedBySymbol) entry.symbolId = Layout::numberOf(entity);
        for (std::size_t i = 0; i < valueCount; ++i) entry.values[i] = Layout::at(i).of(entity);
        return entry;
    }

    static void write(osc::OutboundPacketStream& packet, const Entity& entity) {
        packet << osc::BeginMessage(Description::address);
        if constexpr (!version2) packet << "set";
        packet << osc::int32(entity.getSessionID());
        if constexpr (carriesTypeUser) packet << osc::int32(entity.getTypeUserID());
        if constexpr (carriesNumber) packet << osc::int32(Layout::numberOf(entity));
        write(packet, entity, std::make_index_sequence<valueCount>());
        packet << osc::EndMessage;
    }

private:
    template <std::size_t... Index>
    static bool changes(const Entry& entry, const Entity& tracked, std::index_sequence<Index...>) {
        return ((entry.values[Index] != Layout::template valueOf<Index>(tracked)) || ...);
    }

    template <std::size_t... Index>
    static Entity* create(TuioTime time, const Entry& entry, int32_t number, std::index_sequence<Index...>) {
        return new Entity(time, entry.sessionId, number, entry.values[Index]...);
    }

    template <std::size_t... Index>
    static void update(Entity& tracked, TuioTime time, const Entry& entry, std::index_sequence<Index...>) {
        tracked.update(time, entry.values[Index]...);
    }

    template <std::size_t... Index>
    static void write(osc::OutboundPacketStream& packet, const Entity& entity, std::index_sequence<Index...>) {
        (packet << ... << Layout::template valueOf<Index>(entity));
    }
};

}  // namespace TUIO

#endif
