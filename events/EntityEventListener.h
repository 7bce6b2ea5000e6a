#ifndef MAROVIN_EVENTS_ENTITYEVENTLISTENER_H
#define MAROVIN_EVENTS_ENTITYEVENTLISTENER_H

#include <cstdint>

#include "events/EntityEvent.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioListener.h"
#include "tuio/TuioObject.h"

// A listener that takes every entity's callbacks, whatever its profile, as
// one EntityEvent, and each committed frame as the client describes it.
class EntityEventListener : public TUIO::TuioListener {
public:
    // On the client's thread; the entity is valid during the call only.
    virtual void entityEvent(const EntityEvent& event) = 0;
    void frameCommitted(const TUIO::TuioFrame& frame) override = 0;

    void addTuioObject(TUIO::TuioObject* tobj) override { report(EntityEvent::Change::add, *tobj); }
    void updateTuioObject(TUIO::TuioObject* tobj) override { report(EntityEvent::Change::set, *tobj); }
    void removeTuioObject(TUIO::TuioObject* tobj) override { report(EntityEvent::Change::del, *tobj); }
    void addTuioCursor(TUIO::TuioCursor* tcur) override { report(EntityEvent::Change::add, *tcur); }
    void updateTuioCursor(TUIO::TuioCursor* tcur) override { report(EntityEvent::Change::set, *tcur); }
    void removeTuioCursor(TUIO::TuioCursor* tcur) override { report(EntityEvent::Change::del, *tcur); }
    void addTuioBlob(TUIO::TuioBlob* tblb) override { report(EntityEvent::Change::add, *tblb); }
    void updateTuioBlob(TUIO::TuioBlob* tblb) override { report(EntityEvent::Change::set, *tblb); }
    void removeTuioBlob(TUIO::TuioBlob* tblb) override { report(EntityEvent::Change::del, *tblb); }
    // A frame told by its time, profile and source alone, as a 1.1 frame
    // with nothing more to say.
    void refreshFrame(TUIO::TuioTime frameTime, const char* profile, int32_t sourceId) override {
        static const std::string none;
        frameCommitted({frameTime, profile, sourceId, none, none, TUIO::TuioVersion::v1, 0, 0, 0, 0});
    }
    // The client reports every frame through frameCommitted, which does not call this.
    void refresh(TUIO::TuioTime) override {}

private:
    template <class Entity>
    void report(EntityEvent::Change change, const Entity& entity) {
        entityEvent(EntityEvent::of(change, entity));
    }
};

#endif
