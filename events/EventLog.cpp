#include "events/EventLog.h"

#include <locale>
#include <sstream>

#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using TUIO::TuioBlob;
using TUIO::TuioCursor;
using TUIO::TuioObject;

namespace {

// A fresh stream has the default format (general, precision 6); floats are
// widened to double on insertion.
std::ostringstream lineStream() {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    return line;
}

// "<verb> obj <symbol id> (<session id>)"
std::ostringstream objectLine(const char* verb, const TuioObject& tobj) {
    std::ostringstream line = lineStream();
    line << verb << " obj " << tobj.getSymbolID() << " (" << tobj.getSessionID() << ")";
    return line;
}

// "<verb> cur <cursor id> (<session id>)"
std::ostringstream cursorLine(const char* verb, const TuioCursor& tcur) {
    std::ostringstream line = lineStream();
    line << verb << " cur " << tcur.getCursorID() << " (" << tcur.getSessionID() << ")";
    return line;
}

// "<verb> blb <blob id> (<session id>)"
std::ostringstream blobLine(const char* verb, const TuioBlob& tblb) {
    std::ostringstream line = lineStream();
    line << verb << " blb " << tblb.getBlobID() << " (" << tblb.getSessionID() << ")";
    return line;
}

// " <x> <y> <angle> <width> <height> <area>"
void addBlobShape(std::ostringstream& line, const TuioBlob& tblb) {
    line << ' ' << tblb.getX() << ' ' << tblb.getY() << ' ' << tblb.getAngle() << ' ' << tblb.getWidth() << ' '
         << tblb.getHeight() << ' ' << tblb.getArea();
}

}  // namespace

void EventLog::addTuioObject(const TuioObject& tobj) {
    std::ostringstream line = objectLine("add", tobj);
    line << ' ' << tobj.getX() << ' ' << tobj.getY() << ' ' << tobj.getAngle();
    writeLine(line.str());
}

void EventLog::updateTuioObject(const TuioObject& tobj) {
    std::ostringstream line = objectLine("set", tobj);
    line << ' ' << tobj.getX() << ' ' << tobj.getY() << ' ' << tobj.getAngle() << ' ' << tobj.getMotionSpeed()
         << ' ' << tobj.getRotationSpeed() << ' ' << tobj.getMotionAccel() << ' ' << tobj.getRotationAccel();
    writeLine(line.str());
}

void EventLog::removeTuioObject(const TuioObject& tobj) { writeLine(objectLine("del", tobj).str()); }

void EventLog::addTuioCursor(const TuioCursor& tcur) {
    std::ostringstream line = cursorLine("add", tcur);
    line << ' ' << tcur.getX() << ' ' << tcur.getY();
    writeLine(line.str());
}

// The only line that ends with a blank before its newline; programs that
// read the log expect exactly that.
void EventLog::updateTuioCursor(const TuioCursor& tcur) {
    std::ostringstream line = cursorLine("set", tcur);
    line << ' ' << tcur.getX() << ' ' << tcur.getY() << ' ' << tcur.getMotionSpeed() << ' '
         << tcur.getMotionAccel() << ' ';
    writeLine(line.str());
}

void EventLog::removeTuioCursor(const TuioCursor& tcur) { writeLine(cursorLine("del", tcur).str()); }

void EventLog::addTuioBlob(const TuioBlob& tblb) {
    std::ostringstream line = blobLine("add", tblb);
    addBlobShape(line, tblb);
    writeLine(line.str());
}

// The speeds interleaved as on an object's line.
void EventLog::updateTuioBlob(const TuioBlob& tblb) {
    std::ostringstream line = blobLine("set", tblb);
    addBlobShape(line, tblb);
    line << ' ' << tblb.getMotionSpeed() << ' ' << tblb.getRotationSpeed() << ' ' << tblb.getMotionAccel() << ' '
         << tblb.getRotationAccel();
    writeLine(line.str());
}

void EventLog::removeTuioBlob(const TuioBlob& tblb) { writeLine(blobLine("del", tblb).str()); }

void EventLog::writeLine(const std::string& line) {
    out << line + '\n';
    out.flush();
}
