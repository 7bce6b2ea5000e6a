/*
 * Compares the exact text EventLog writes for add, update and remove of objects, cursors and
 * blobs, blanks and newlines included. Three builders make a TUIO value with known ids, position
 * and motion; logged hands a fresh log on a string stream to a callable and returns the text. Two
 * tests set up the stream themselves instead: one records flushes apart from plain writes, the
 * other gives the stream and the process a foreign number format, which it must put back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "events/EventLog.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using namespace TUIO;

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// An object with the given motion: motion speed is the length of (xs, ys).
TuioObject object(int symbol, long session, float x, float y, float angle, float xs = 0, float ys = 0,
                  float rs = 0, float ma = 0, float ra = 0) {
    // The constructor takes no motion, so update adds it; passing the same position and angle
    // again leaves those as constructed.
    TuioObject tobj(TuioTime(0L), session, symbol, x, y, angle);
    tobj.update(x, y, angle, xs, ys, rs, ma, ra);
    return tobj;
}

// Takes the cursor id before the session, in the order of the logged "cur 2 (13)", whereas the
// constructor wants the session first. Both are integers, so swapping them would compile and show
// up in the text alone.
TuioCursor cursor(int cursorId, long session, float x, float y, float xs = 0, float ys = 0, float ma = 0) {
    TuioCursor tcur(TuioTime(0L), session, cursorId, x, y);
    tcur.update(x, y, xs, ys, ma);
    return tcur;
}

// A blob of the given shape and motion, in the order of its update.
TuioBlob blob(int blobId, long session, float x, float y, float angle, float width, float height, float area,
              float xs = 0, float ys = 0, float rs = 0, float ma = 0, float ra = 0) {
    TuioBlob tblb(TuioTime(0L), session, blobId, x, y, angle, width, height, area);
    tblb.update(x, y, angle, width, height, area, xs, ys, rs, ma, ra);
    return tblb;
}

// The log and its stream live for one call, so nothing carries over from one expectation to the
// next.
std::string logged(const std::function<void(EventLog&)>& write) {
    std::ostringstream out;
    EventLog log(out);
    write(log);
    return out.str();
}

// Records what has been flushed apart from what is still waiting.
class FlushRecorder : public std::streambuf {
public:
    // pending holds what was written since the last flush, delivered all that flushes have passed
    // on so far.
    std::string pending, delivered;

protected:
    // No put area is ever set, so single characters arrive here and runs in xsputn at once;
    // nothing waits unseen in the base class. The end-of-file value carries no character and is
    // not stored.
    int overflow(int c) override {
        if (c != traits_type::eof()) pending += static_cast<char>(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending.append(s, static_cast<size_t>(n));
        return n;
    }
    // Runs when the stream is flushed. Returning 0 reports success; -1 would set the stream's bad
    // bit and stop later writes.
    int sync() override {
        delivered += pending;
        pending.clear();
        return 0;
    }
};

// Decimal comma and grouping by thousands: what a non-C locale may do to numbers.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3, not the digit, makes groups of three: 1234567 would print as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(EventLog, WritesOneLinePerEventInItsFixedLayout) {
    struct Case {
        const char* what;
        std::function<void(EventLog&)> write;
        std::string line;
    } cases[] = {
        {"object added", [](EventLog& l) { l.add(object(4, 12, 0.5f, 0.25f, 1.5f)); },
         "add obj 4 (12) 0.5 0.25 1.5\n"},
        {"object at rest updated", [](EventLog& l) { l.update(object(4, 12, 0.5f, 0.25f, 1.5f)); },
         "set obj 4 (12) 0.5 0.25 1.5 0 0 0 0\n"},
        // motion speed, rotation speed, motion acceleration, rotation acceleration
        {"object speeds interleaved",
         [](EventLog& l) { l.update(object(4, 12, 0.5f, 0.25f, 1.5f, 3, 4, 0.25f, -2, 0.125f)); },
         "set obj 4 (12) 0.5 0.25 1.5 5 0.25 -2 0.125\n"},
        {"object removed, ids only", [](EventLog& l) { l.remove(object(4, 12, 0.5f, 0.25f, 1.5f)); },
         "del obj 4 (12)\n"},
        {"negative ids", [](EventLog& l) { l.add(object(-3, -70000, 1, 0, 0)); },
         "add obj -3 (-70000) 1 0 0\n"},
        {"cursor added", [](EventLog& l) { l.add(cursor(0, 13, 0.75f, 0.5f)); },
         "add cur 0 (13) 0.75 0.5\n"},
        {"cursor at rest updated, trailing blank", [](EventLog& l) { l.update(cursor(0, 13, 0.75f, 0.5f)); },
         "set cur 0 (13) 0.75 0.5 0 0 \n"},
        {"cursor moving updated",
         [](EventLog& l) { l.update(cursor(2, 13, 0.75f, 0.5f, 0.6f, -0.8f, -1.5f)); },
         "set cur 2 (13) 0.75 0.5 1 -1.5 \n"},
        {"cursor removed, ids only", [](EventLog& l) { l.remove(cursor(0, 13, 0.75f, 0.5f)); },
         "del cur 0 (13)\n"},
        // x, y, angle, width, height, area
        {"blob added", [](EventLog& l) { l.add(blob(1, 14, 0.5f, 0.25f, 1.5f, 0.2f, 0.1f, 0.015f)); },
         "add blb 1 (14) 0.5 0.25 1.5 0.2 0.1 0.015\n"},
        {"blob at rest updated",
         [](EventLog& l) { l.update(blob(1, 14, 0.5f, 0.25f, 1.5f, 0.2f, 0.1f, 0.015f)); },
         "set blb 1 (14) 0.5 0.25 1.5 0.2 0.1 0.015 0 0 0 0\n"},
        // then motion speed, rotation speed, motion acceleration, rotation acceleration, as for objects
        {"blob speeds interleaved",
         [](EventLog& l) {
             l.update(blob(3, 14, 0.5f, 0.25f, 1.5f, 0.2f, 0.1f, 0.015f, 3, 4, 0.25f, -2, 0.125f));
         },
         "set blb 3 (14) 0.5 0.25 1.5 0.2 0.1 0.015 5 0.25 -2 0.125\n"},
        {"blob removed, ids only",
         [](EventLog& l) { l.remove(blob(3, 14, 0.5f, 0.25f, 1.5f, 0.2f, 0.1f, 0.015f)); },
         "del blb 3 (14)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(logged(c.write), c.line);
    }
}

// %g keeps six significant digits, drops trailing zeros and turns to an exponent below 0.0001 or
// from a million up: 0.0001 stays plain, 0.00002 becomes 2e-05 and 1234567 becomes 1.23457e+06.
TEST(EventLog, WritesFloatsAsPercentG) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},           {1, "1"},
        {0, "0"},                {-0.25f, "-0.25"},
        {0.1f, "0.1"},           {0.123456789f, "0.123457"},
        {0.00002f, "2e-05"},     {0.0001f, "0.0001"},
        {100000, "100000"},      {1234567, "1.23457e+06"},
        {-3e-7f, "-3e-07"},      {notANumber, "nan"},
        {-infinity, "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The value in every float column of an object and a cursor.
        std::string v = c.text;
        EXPECT_EQ(logged([&](EventLog& l) { l.add(object(1, 2, c.value, c.value, c.value)); }),
                  "add obj 1 (2) " + v + " " + v + " " + v + "\n");
        // The fourth 0 is the motion speed, worked out from two zero velocities; the value under
        // test goes into the three columns that are passed straight in.
        EXPECT_EQ(logged([&](EventLog& l) {
                      l.update(object(1, 2, 0, 0, 0, 0, 0, c.value, c.value, c.value));
                  }),
                  "set obj 1 (2) 0 0 0 0 " + v + " " + v + " " + v + "\n");
        EXPECT_EQ(logged([&](EventLog& l) { l.update(cursor(1, 2, c.value, c.value, 0, 0, c.value)); }),
                  "set cur 1 (2) " + v + " " + v + " 0 " + v + " \n");
        EXPECT_EQ(logged([&](EventLog& l) {
                      l.update(
                          blob(1, 2, c.value, c.value, c.value, c.value, c.value, c.value, 0, 0, c.value, c.value, c.value));
                  }),
                  "set blb 1 (2) " + v + " " + v + " " + v + " " + v + " " + v + " " + v + " 0 " + v + " " + v + " " +
                      v + "\n");
    }
}

// The speed is the root of 0.25 + 0.0625 = 0.3125, that is 0.559017; the minus sign of the second
// velocity is lost in the square.
TEST(EventLog, MotionSpeedComesFromBothVelocities) {
    EXPECT_EQ(logged([](EventLog& l) { l.update(cursor(0, 20, 0.75f, 0.5f, 0.5f, -0.25f, 0.00002f)); }),
              "set cur 0 (20) 0.75 0.5 0.559017 2e-05 \n");
}

TEST(EventLog, FlushesEveryLineAsItIsWritten) {
    FlushRecorder sink;
    std::ostream out(&sink);
    EventLog log(out);
    std::string expected;
    const std::function<void()> events[] = {
        [&] { log.add(object(4, 12, 0.5f, 0.25f, 1.5f)); },
        [&] { log.update(cursor(0, 13, 0.75f, 0.5f)); },
        [&] { log.remove(cursor(0, 13, 0.75f, 0.5f)); },
    };
    const char* lines[] = {"add obj 4 (12) 0.5 0.25 1.5\n", "set cur 0 (13) 0.75 0.5 0 0 \n", "del cur 0 (13)\n"};
    for (int i = 0; i < 3; ++i) {
        events[i]();
        expected += lines[i];
        // Delivered text that matches proves the line was flushed, and empty pending text that
        // nothing was written after that flush.
        EXPECT_EQ(sink.delivered, expected);
        EXPECT_EQ(sink.pending, "");
    }
}

TEST(EventLog, KeepsItsFormatWhateverTheStreamAndGlobalLocale) {
    // The locale owns the facet and deletes it with its last copy.
    std::locale comma(std::locale::classic(), new CommaNumbers);
    std::locale previous = std::locale::global(comma);
    std::ostringstream out;
    out.imbue(comma);
    // With these settings and the comma locale, 0.5 put straight into the stream would read +0,50.
    out << std::fixed << std::setprecision(2) << std::showpos;
    EventLog log(out);
    log.update(object(4, 1234567, 0.5f, 1234.5f, 1.5f, 3, 4, 0, 0.00002f, 0));
    log.add(blob(2, 1234568, 0.5f, 1234.5f, 1.5f, 0.25f, 0.00002f, 1000));
    // Put back before the comparison, since the global locale would otherwise reach later tests in
    // this process.
    std::locale::global(previous);
    EXPECT_EQ(out.str(),
              "set obj 4 (1234567) 0.5 1234.5 1.5 5 0 2e-05 0\n"
              "add blb 2 (1234568) 0.5 1234.5 1.5 0.25 2e-05 1000\n");
}
