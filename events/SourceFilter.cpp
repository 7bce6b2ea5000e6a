#include "events/SourceFilter.h"

#include "tuio/TuioBlob.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using TUIO::TuioBlob;
using TUIO::TuioCursor;
using TUIO::TuioObject;

bool SourceFilter::keeps(int32_t sourceId) {
    if (choice.keepsAll()) return true;
    if (sourceId < 0) return false;
    auto index = static_cast<std::size_t>(sourceId);
    if (index >= judged.size()) judged.resize(index + 1, unjudged);
    if (judged[index] == unjudged)
        judged[index] =
            choice.keeps(sourceId, client.getSourceName(sourceId), client.getSourceAddress(sourceId)) ? kept : dropped;
    return judged[index] == kept;
}

void SourceFilter::addTuioObject(TuioObject* tobj) {
    if (keeps(tobj->getSourceID())) next.addTuioObject(tobj);
}

void SourceFilter::updateTuioObject(TuioObject* tobj) {
    if (keeps(tobj->getSourceID())) next.updateTuioObject(tobj);
}

void SourceFilter::removeTuioObject(TuioObject* tobj) {
    if (keeps(tobj->getSourceID())) next.removeTuioObject(tobj);
}

void SourceFilter::addTuioCursor(TuioCursor* tcur) {
    if (keeps(tcur->getSourceID())) next.addTuioCursor(tcur);
}

void SourceFilter::updateTuioCursor(TuioCursor* tcur) {
    if (keeps(tcur->getSourceID())) next.updateTuioCursor(tcur);
}

void SourceFilter::removeTuioCursor(TuioCursor* tcur) {
    if (keeps(tcur->getSourceID())) next.removeTuioCursor(tcur);
}

void SourceFilter::addTuioBlob(TuioBlob* tblb) {
    if (keeps(tblb->getSourceID())) next.addTuioBlob(tblb);
}

void SourceFilter::updateTuioBlob(TuioBlob* tblb) {
    if (keeps(tblb->getSourceID())) next.updateTuioBlob(tblb);
}

void SourceFilter::removeTuioBlob(TuioBlob* tblb) {
    if (keeps(tblb->getSourceID())) next.removeTuioBlob(tblb);
}

void SourceFilter::refreshFrame(TUIO::TuioTime ftime, const char* profile, int32_t sourceId) {
    if (keeps(sourceId)) next.refreshFrame(ftime, profile, sourceId);
}
