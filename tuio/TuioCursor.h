#ifndef TUIO_TUIOCURSOR_H
#define TUIO_TUIOCURSOR_H

#include "TuioContainer.h"

namespace TUIO {

// A touch point. Its cursor id is a small number handed out by whoever
// numbers the cursors (the receiving client or the sender) and reused.
class TuioCursor : public TuioContainer {
public:
    TuioCursor(long si, int ci, float xp, float yp) : TuioContainer(si, xp, yp), cursorId(ci) {}
    TuioCursor(TuioTime ttime, long si, int ci, float xp, float yp)
        : TuioContainer(ttime, si, xp, yp), cursorId(ci) {}

    int32_t getCursorID() const { return cursorId; }

protected:
    int32_t cursorId;
};

}  // namespace TUIO

#endif
