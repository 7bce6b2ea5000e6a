#ifndef TUIO_DETAIL_SETMESSAGE_H
#define TUIO_DETAIL_SETMESSAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "tuio/ProfileValue.h"
#include "tuio/ProfileValues.h"
#include "tuio/TuioTime.h"

#include "osc/OscOutboundPacketStream.h"
#include "osc/OscReceivedElements.h"

namespace TUIO {

// A profile's "set" message as its description lays it out: the session
// id, the symbol id when the profile is numbered by symbol, the shape, then
// the motion. Reads one into an Entry, writes one from an entity, and
// creates and updates entities from entries.
template <class Profile>
struct SetMessage {
    using Entity = typename Profile::Entity;
    using Layout = ProfileValues<Profile>;
    static constexpr std::size_t shapeCount = Layout::shapeCount;
    static constexpr std::size_t valueCount = Layout::count;
    static constexpr bool carriesSymbol = Profile::numbering == Numbering::symbol;

    static constexpr bool named(const ProfileValue<Entity>& value, const char* name) {
        return std::char_traits<char>::compare(value.name, name, std::char_traits<char>::length(name) + 1) == 0;
    }
    // The client numbers by position and derives motion from the path along
    // x and y: those come first.
    static_assert(named(Profile::shape[0], "x") && named(Profile::shape[1], "y"), "a shape begins with x, y");
    static_assert(named(Profile::motion[0], "x_speed") && named(Profile::motion[1], "y_speed"),
                  "a motion begins with the speeds along x and y");

    // A pending "set" by value: the shape's values, then the motion's.
    struct Entry {
        bool added;
        int32_t sessionId;
        int32_t symbolId;  // profiles numbered by symbol only
        typename Layout::Values values;

        float x() const { return values[0]; }
        float y() const { return values[1]; }
        float xSpeed() const { return values[shapeCount]; }
        float ySpeed() const { return values[shapeCount + 1]; }
    };

    // The values after the command.
    static Entry read(osc::ReceivedMessageArgumentStream& args) {
        Entry entry{false, 0, 0, {}};
        osc::int32 id;
        args >> id;
        entry.sessionId = id;
        if constexpr (carriesSymbol) {
            args >> id;
            entry.symbolId = id;
        }
        for (float& value : entry.values) args >> value;
        return entry;
    }

    // A new entity is added at rest: the message's motion values are dropped.
    static Entry atRest(const Entry& entry) {
        Entry rest = entry;
        rest.added = true;
        std::fill(rest.values.begin() + shapeCount, rest.values.end(), 0.0f);
        return rest;
    }

    // Whether an update entry would change the tracked entity.
    static bool changes(const Entry& entry, const Entity& tracked) {
        return changes(entry, tracked, std::make_index_sequence<valueCount>());
    }

    // id: the number handed out, for a profile that is not numbered by symbol.
    static Entity* create(TuioTime time, const Entry& entry, int32_t id) {
        return Layout::create(time, entry.sessionId, carriesSymbol ? entry.symbolId : id, entry.values).release();
    }

    // A position that changed on an axis whose sent speed is 0 means the
    // sender sends no motion: it is derived from the path instead.
    static void update(Entity& tracked, TuioTime time, const Entry& entry) {
        if ((entry.x() != tracked.getX() && entry.xSpeed() == 0) ||
            (entry.y() != tracked.getY() && entry.ySpeed() == 0))
            Layout::updateShape(tracked, time, entry.values);
        else
            Layout::update(tracked, time, entry.values);
    }

    static void write(osc::OutboundPacketStream& packet, const Entity& entity) {
        packet << osc::BeginMessage(Profile::address) << "set" << osc::int32(entity.getSessionID());
        if constexpr (carriesSymbol) packet << osc::int32(Layout::numberOf(entity));
        write(packet, entity, std::make_index_sequence<valueCount>());
        packet << osc::EndMessage;
    }

private:
    template <std::size_t... Index>
    static bool changes(const Entry& entry, const Entity& tracked, std::index_sequence<Index...>) {
        return ((entry.values[Index] != Layout::template valueOf<Index>(tracked)) || ...);
    }

    template <std::size_t... Index>
    static void write(osc::OutboundPacketStream& packet, const Entity& entity, std::index_sequence<Index...>) {
        (packet << ... << Layout::template valueOf<Index>(entity));
    }
};

}  // namespace TUIO

#endif
