#ifndef MAROVIN_PYTHON_FRAMECOLLECTOR_H
#define MAROVIN_PYTHON_FRAMECOLLECTOR_H

#include <functional>
#include <vector>

#include "Event.h"
#include "tuio/TuioListener.h"

// The listener a Python client gives the library's client: it copies each
// callback into an Event and hands on a whole frame's events at its refresh,
// so that whoever takes them (the queue, the Python listeners with the
// interpreter's lock) is called once a frame rather than once an entity. The
// library calls every entity callback of a frame right before that frame's
// refresh, so nothing waits longer than the frame it belongs to.
class FrameCollector : public TUIO::TuioListener {
public:
    using Deliver = std::function<void(const std::vector<Event>& frame)>;
    explicit FrameCollector(Deliver deliver) : deliver(std::move(deliver)) {}

    void addTuioObject(TUIO::TuioObject* tobj) override { entity(Event::add, "2Dobj", *tobj); }
    void updateTuioObject(TUIO::TuioObject* tobj) override { entity(Event::update, "2Dobj", *tobj); }
    void removeTuioObject(TUIO::TuioObject* tobj) override { entity(Event::remove, "2Dobj", *tobj); }
    void addTuioCursor(TUIO::TuioCursor* tcur) override { entity(Event::add, "2Dcur", *tcur); }
    void updateTuioCursor(TUIO::TuioCursor* tcur) override { entity(Event::update, "2Dcur", *tcur); }
    void removeTuioCursor(TUIO::TuioCursor* tcur) override { entity(Event::remove, "2Dcur", *tcur); }
    void addTuioBlob(TUIO::TuioBlob* tblb) override { entity(Event::add, "2Dblb", *tblb); }
    void updateTuioBlob(TUIO::TuioBlob* tblb) override { entity(Event::update, "2Dblb", *tblb); }
    void removeTuioBlob(TUIO::TuioBlob* tblb) override { entity(Event::remove, "2Dblb", *tblb); }
    void refresh(TUIO::TuioTime) override {}
    void refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) override;

private:
    template <class Entity>
    void entity(Event::Kind kind, const char* profile, const Entity& tracked) {
        Event event;
        event.kind = kind;
        event.profile = profile;
        event.sourceId = tracked.getSourceID();
        event.time = secondsOf(tracked.getTuioTime());
        event.entity = stateOf(tracked);
        frame.push_back(std::move(event));
    }

    Deliver deliver;
    std::vector<Event> frame;  // the receive thread's only
};

#endif
