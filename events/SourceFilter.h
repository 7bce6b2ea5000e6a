#ifndef MAROVIN_EVENTS_SOURCEFILTER_H
#define MAROVIN_EVENTS_SOURCEFILTER_H

#include <cstdint>
#include <utility>
#include <vector>

#include "events/EntityEventListener.h"
#include "events/SourceChoice.h"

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
class SourceFilter : public EntityEventListener {
public:
    SourceFilter(SourceChoice choice, const TUIO::TuioClient& client, EntityEventListener& next)
        : choice(std::move(choice)), client(client), next(next) {}

    void entityEvent(const EntityEvent& event) override;
    void frameCommitted(const TUIO::TuioFrame& frame) override;

private:
    bool keeps(int32_t sourceId);

    const SourceChoice choice;
    const TUIO::TuioClient& client;
    EntityEventListener& next;
    enum Judgement : signed char { unjudged, kept, dropped };
    std::vector<Judgement> judged;  // by source id
};

#endif
