/*
 * Forwards an event or frame when its source is chosen, keeping the verdicts in a table indexed by
 * source id.
 */
#include "events/SourceFilter.h"

#include "tuio/TuioClient.h"

bool SourceFilter::keeps(int32_t sourceId) {
    if (choice.keepsAll()) return true;
    if (sourceId < 0) return false;
    auto index = static_cast<std::size_t>(sourceId);
    // Id 5 on an empty table makes six entries, all unjudged, so the ids skipped over are still
    // judged when they appear.
    if (index >= judged.size()) judged.resize(index + 1, unjudged);
    if (judged[index] == unjudged)
        judged[index] = choice.keeps(sourceId, client.getSourceName(sourceId), client.getSourceAddress(sourceId))
                            ? kept
                            : dropped;
    return judged[index] == kept;
}

void SourceFilter::entityEvent(const EntityEvent& event) {
    if (keeps(event.entity.getSourceID())) next.entityEvent(event);
}

void SourceFilter::frameCommitted(const TUIO::TuioFrame& frame) {
    if (keeps(frame.sourceId)) next.frameCommitted(frame);
}
