#ifndef TUIO_TUIOLISTENER_H
#define TUIO_TUIOLISTENER_H

#include <cstdint>

#include "TuioFrame.h"
#include "TuioTime.h"

namespace TUIO {

class TuioObject;
class TuioCursor;
class TuioBlob;

// What a client reports. Calls come from the thread that runs the client's
// receive loop, never while the client holds a list lock, in registration
// order. Entity pointers are borrowed and valid only during the call.
class TuioListener {
public:
    virtual ~TuioListener() {}

    virtual void addTuioObject(TuioObject* tobj) = 0;
    virtual void updateTuioObject(TuioObject* tobj) = 0;
    // The object is in state Removed and is freed once the call returns.
    virtual void removeTuioObject(TuioObject* tobj) = 0;

    virtual void addTuioCursor(TuioCursor* tcur) = 0;
    virtual void updateTuioCursor(TuioCursor* tcur) = 0;
    // The cursor is in state Removed and may be freed once the call returns.
    virtual void removeTuioCursor(TuioCursor* tcur) = 0;

    // Blobs, which only TUIO 1.1 and 2.0 trackers send. The bodies do nothing, so
    // that a listener for objects and cursors alone needs none of them.
    virtual void addTuioBlob(TuioBlob*) {}
    virtual void updateTuioBlob(TuioBlob*) {}
    // The blob is in state Removed and may be freed once the call returns.
    virtual void removeTuioBlob(TuioBlob*) {}

    // Once per committed frame of any profile, with the frame time.
    virtual void refresh(TuioTime ftime) = 0;

    // What frameCommitted calls by default: the frame time, the profile's
    // name ("2Dobj", "2Dcur", "2Dblb" or "tuio2") and the id of the source
    // that sent the frame (0 for the default source). By default it only
    // calls refresh; a listener that wants to know which frame ended
    // overrides it, and then refresh is called only if it calls it.
    virtual void refreshFrame(TuioTime ftime, const char* profile, int32_t sourceId) {
        (void)profile;
        (void)sourceId;
        refresh(ftime);
    }

    // What the client calls first for each committed frame, with all it
    // knows of the frame. By default it calls refreshFrame; a listener that
    // wants what a 2.0 frame carries overrides it, and then refreshFrame is
    // called only if it calls it. A 2.0 frame, which covers every kind of
    // component, is refreshed once, as profile "tuio2".
    virtual void frameCommitted(const TuioFrame& frame) { refreshFrame(frame.time, frame.profile, frame.sourceId); }
};

}  // namespace TUIO

#endif
