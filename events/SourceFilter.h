#ifndef MAROVIN_EVENTS_SOURCEFILTER_H
#define MAROVIN_EVENTS_SOURCEFILTER_H

#include <cstdint>
#include <utility>
#include <vector>

#include "events/SourceChoice.h"
#include "tuio/TuioListener.h"

namespace TUIO {
class TuioClient;
}

// A listener between a client and another listener that passes on the
// events and frames of the chosen sources only. A source is judged once, at
// its first event or frame: its name comes from the client, which keeps
// names for its life.
//
// Called on the client's receive thread only; the client and the next
// listener are borrowed and outlive the filter.
class SourceFilter : public TUIO::TuioListener {
public:
    SourceFilter(SourceChoice choice, const TUIO::TuioClient& client, TUIO::TuioListener& next)
        : choice(std::move(choice)), client(client), next(next) {}

    void addTuioObject(TUIO::TuioObject* tobj) override;
    void updateTuioObject(TUIO::TuioObject* tobj) override;
    void removeTuioObject(TUIO::TuioObject* tobj) override;
    void addTuioCursor(TUIO::TuioCursor* tcur) override;
    void updateTuioCursor(TUIO::TuioCursor* tcur) override;
    void removeTuioCursor(TUIO::TuioCursor* tcur) override;
    void addTuioBlob(TUIO::TuioBlob* tblb) override;
    void updateTuioBlob(TUIO::TuioBlob* tblb) override;
    void removeTuioBlob(TUIO::TuioBlob* tblb) override;
    void refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) override;
    // The client reports every frame through refreshFrame; a frame reported
    // only this way has no source to judge and is passed on.
    void refresh(TUIO::TuioTime ftime) override { next.refresh(ftime); }

private:
    bool keeps(int32_t sourceId);

    const SourceChoice choice;
    const TUIO::TuioClient& client;
    TUIO::TuioListener& next;
    enum Judgement : signed char { unjudged, kept, dropped };
    std::vector<Judgement> judged;  // by source id
};

#endif
