/*
 * Ends a frame: appends its closing event, delivers the batch, then empties it for the next.
 */
#include "FrameCollector.h"

void FrameCollector::refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) {
    Event event;
    event.profile = profile;
    event.sourceId = sourceId;
    event.time = secondsOf(ftime);
    frame.push_back(std::move(event));
    deliver(frame);
    frame.clear();
}
