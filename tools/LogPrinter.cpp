/*
 * Forwards each object and cursor callback to either the JSON log or the text log, picked anew by
 * format on every call. Both logs exist whatever the format, but only the picked one is written
 * to. The callbacks dereference their pointer unchecked, so it must not be null.
 */
#include "tools/LogPrinter.h"

using TUIO::TuioCursor;
using TUIO::TuioObject;

void LogPrinter::addTuioObject(TuioObject* tobj) {
    if (format == Format::Json)
        json.addTuioObject(*tobj);
    else
        text.addTuioObject(*tobj);
}

void LogPrinter::updateTuioObject(TuioObject* tobj) {
    if (format == Format::Json)
        json.updateTuioObject(*tobj);
    else
        text.updateTuioObject(*tobj);
}

void LogPrinter::removeTuioObject(TuioObject* tobj) {
    if (format == Format::Json)
        json.removeTuioObject(*tobj);
    else
        text.removeTuioObject(*tobj);
}

void LogPrinter::addTuioCursor(TuioCursor* tcur) {
    if (format == Format::Json)
        json.addTuioCursor(*tcur);
    else
        text.addTuioCursor(*tcur);
}

void LogPrinter::updateTuioCursor(TuioCursor* tcur) {
    if (format == Format::Json)
        json.updateTuioCursor(*tcur);
    else
        text.updateTuioCursor(*tcur);
}

void LogPrinter::removeTuioCursor(TuioCursor* tcur) {
    if (format == Format::Json)
        json.removeTuioCursor(*tcur);
    else
        text.removeTuioCursor(*tcur);
}

// In the text format this does nothing, so a frame without events leaves no trace there.
void LogPrinter::refresh(TUIO::TuioTime ftime) {
    if (format == Format::Json) json.refresh(ftime);
}
