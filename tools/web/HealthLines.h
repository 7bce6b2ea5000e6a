#ifndef MAROVIN_TOOLS_WEB_HEALTHLINES_H
#define MAROVIN_TOOLS_WEB_HEALTHLINES_H

#include <sstream>
#include <string>

#include "events/SourceChoice.h"
#include "events/StatsPrinter.h"
#include "tuio/TuioTime.h"

namespace TUIO {
class TuioClient;
}
class WebTable;

// marovin-web's statistics for its pages: at the end of each second, the
// statistics line of marovin-log --stats --json for that second, of the
// sources shown, published aside on the event stream:
//
//   {"message":"stats","stats":{"event":"stats","start":12.000000,"length":1.000000,...}}
//
// The client and the table are borrowed and outlive it.
class HealthLines {
public:
    HealthLines(const TUIO::TuioClient& client, WebTable& table, SourceChoice sources);

    // The line of the interval since the previous one (or the session's
    // start) to now, a session time.
    void publish(TUIO::TuioTime now);

private:
    const TUIO::TuioClient& client;
    WebTable& table;
    std::ostringstream line;
    StatsPrinter printer;
};

#endif
