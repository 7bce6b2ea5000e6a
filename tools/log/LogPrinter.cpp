#include "tools/log/LogPrinter.h"

#include <cstring>

#include "events/JsonLine.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using TUIO::TuioBlob;
using TUIO::TuioCursor;
using TUIO::TuioObject;

template <class Entity>
void LogPrinter::print(bool typeChosen, const Entity& entity, void (EventLog::*textLine)(const Entity&),
                       void (JsonEventLog::*jsonLine)(const Entity&)) {
    if (!typeChosen || silent()) return;
    if (format == Format::Json) {
        (json.*jsonLine)(entity);
    } else if (!choice.timestamps) {
        (text.*textLine)(entity);
    } else {
        stampedLine.str("");
        (stampedText.*textLine)(entity);
        // One write, so that the line stays whole.
        out << secondsText(entity.getTuioTime()) + ' ' + stampedLine.str();
        out.flush();
    }
    if (++printed == choice.count && countReached) countReached();
}

void LogPrinter::addTuioObject(TuioObject* tobj) {
    print(choice.objects, *tobj, &EventLog::addTuioObject, &JsonEventLog::addTuioObject);
}

void LogPrinter::updateTuioObject(TuioObject* tobj) {
    print(choice.objects, *tobj, &EventLog::updateTuioObject, &JsonEventLog::updateTuioObject);
}

void LogPrinter::removeTuioObject(TuioObject* tobj) {
    print(choice.objects, *tobj, &EventLog::removeTuioObject, &JsonEventLog::removeTuioObject);
}

void LogPrinter::addTuioCursor(TuioCursor* tcur) {
    print(choice.cursors, *tcur, &EventLog::addTuioCursor, &JsonEventLog::addTuioCursor);
}

void LogPrinter::updateTuioCursor(TuioCursor* tcur) {
    print(choice.cursors, *tcur, &EventLog::updateTuioCursor, &JsonEventLog::updateTuioCursor);
}

void LogPrinter::removeTuioCursor(TuioCursor* tcur) {
    print(choice.cursors, *tcur, &EventLog::removeTuioCursor, &JsonEventLog::removeTuioCursor);
}

void LogPrinter::addTuioBlob(TuioBlob* tblb) {
    print(choice.blobs, *tblb, &EventLog::addTuioBlob, &JsonEventLog::addTuioBlob);
}

void LogPrinter::updateTuioBlob(TuioBlob* tblb) {
    print(choice.blobs, *tblb, &EventLog::updateTuioBlob, &JsonEventLog::updateTuioBlob);
}

void LogPrinter::removeTuioBlob(TuioBlob* tblb) {
    print(choice.blobs, *tblb, &EventLog::removeTuioBlob, &JsonEventLog::removeTuioBlob);
}

void LogPrinter::refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) {
    if (format != Format::Json || !choice.refreshes || silent()) return;
    bool profileChosen = std::strcmp(profile, "2Dobj") == 0   ? choice.objects
                         : std::strcmp(profile, "2Dcur") == 0 ? choice.cursors
                         : std::strcmp(profile, "2Dblb") == 0 ? choice.blobs
                                                              : true;
    if (profileChosen) json.refresh(ftime, profile, sourceId);
}

// The client reports every frame through refreshFrame, which does not call this.
void LogPrinter::refresh(TUIO::TuioTime) {}
