// The JSON lines of marovin-log: valid JSON, every field of the entity, exact numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "events/EventLog.h"
#include "events/JsonLine.h"
#include "support/JsonValue.h"
#include "tools/log/LogPrinter.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

using TUIO::TuioBlob;
using TUIO::TuioCursor;
using TUIO::TuioObject;
using TUIO::TuioTime;

namespace {

// JSON has no spelling for a NaN or an infinity, so both stand for inputs whose line must hold
// null instead of a number.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// A stream that counts its flushes.
class CountingBuffer : public std::stringbuf {
public:
    int flushes = 0;

protected:
    // Flushing a std::ostream ends in its buffer's sync(), so the count is of real flushes and not
    // of writes. Zero reports success; -1 would set the stream's badbit, and later output would be
    // dropped.
    int sync() override {
        ++flushes;
        return 0;
    }
};

// A line's field names in the order written: each quoted name after a '{'
// or a ',' and before a ':'. No string of the lines tested holds those.
std::vector<std::string> fieldNames(const std::string& line) {
    std::vector<std::string> names;
    // Walks from one quoted string to the next, keeping those in the position of a name. In
    // {"a":"x"} the first string follows '{' and precedes ':', so a is kept; x follows ':' and is
    // passed over. Escapes are not understood: an escaped quote inside a value would end the
    // string early.
    for (std::size_t at = 0; (at = line.find('"', at)) != std::string::npos;) {
        std::size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        // The look back at at - 1 needs a character before the first quote, which the opening
        // brace of a line provides. The look ahead at end + 1 may reach the string's size, where
        // operator[] yields a null character.
        if ((line[at - 1] == '{' || line[at - 1] == ',') && line[end + 1] == ':')
            names.push_back(line.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A last line without its newline is returned like the others, and empty text gives no lines
    // at all, so the size checks in the tests notice an event that wrote nothing.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(JsonLine, WritesFloatsInTheShortestFormThatReadsBackExactly) {
    struct Case {
        float number;
        std::string text;
    };
    // Shortest means the fewest characters that still identify the float. Near 123456789
    // neighbouring floats are 8 apart, so the literal is stored as 123456792 and that is what must
    // be printed. The largest finite float is here too, to hold the border to the infinities that
    // become null.
    const std::vector<Case> cases = {
        {0.5f, "0.5"},   {1, "1"},           {0, "0"},
        {-0.25f, "-0.25"}, {0.1f, "0.1"},     {0.00002f, "2e-05"},
        {123456789.f, "123456792"},          {3.4028235e38f, "3.4028235e+38"},
        {notANumber, "null"},   {infinity, "null"}, {-infinity, "null"},
    };
    for (const Case& c : cases) {
        std::string line = JsonLine().field("v", c.number).str();
        EXPECT_EQ(line, "{\"v\":" + c.text + "}");
        JsonValue parsed = JsonValue::parse(line);
        // The text is shortest for a float, not for a wider type: 0.1 read at double precision
        // differs from 0.1f. Narrowing the parsed number first makes the comparison exact, with no
        // tolerance needed.
        if (std::isfinite(c.number))
            EXPECT_EQ(float(parsed["v"].number()), c.number) << line;
        else
            EXPECT_TRUE(parsed["v"].isNull()) << line;
    }
}

TEST(JsonLine, WritesTimesAsSecondsExactToTheMicrosecond) {
    struct Case {
        TuioTime time;
        std::string text;
    };
    // The value is seconds plus microseconds, with the sign worked out on the sum: -1 s and 500000
    // us make -0.500000, where printing the two fields side by side would give -1.500000. The last
    // case has the largest 32-bit second, whose total in microseconds needs a wider type.
    const std::vector<Case> cases = {
        {TuioTime(0, 0), "0.000000"},
        {TuioTime(12, 250), "12.000250"},
        {TuioTime(3, 999999), "3.999999"},
        // Fields that are not normalised still give the right number.
        {TuioTime(2, -1), "1.999999"},
        {TuioTime(-1, 500000), "-0.500000"},
        {TuioTime(2147483647, 999999), "2147483647.999999"},
    };
    for (const Case& c : cases) {
        std::string line = JsonLine().field("t", c.time).str();
        EXPECT_EQ(line, "{\"t\":" + c.text + "}");
        EXPECT_NO_THROW(JsonValue::parse(line)) << line;
    }
}

TEST(JsonLine, EscapesStringsAndKeepsTheFieldOrder) {
    std::string line = JsonLine()
                           .field("a", "say \"hi\"\\\n\t\x01")
                           .field("b", int32_t(-2147483647 - 1))
                           .field("c", "")
                           .str();
    EXPECT_EQ(line, "{\"a\":\"say \\\"hi\\\"\\\\\\u000a\\u0009\\u0001\",\"b\":-2147483648,\"c\":\"\"}");
    JsonValue parsed = JsonValue::parse(line);
    EXPECT_EQ(parsed["a"].string(), "say \"hi\"\\\n\t\x01");
    EXPECT_EQ(parsed["b"].number(), -2147483648.0);
    // With no field added the braces must still be there, so that even an empty line parses as an
    // object.
    EXPECT_EQ(JsonLine().str(), "{}");
}

TEST(JsonEventLog, AnObjectLineCarriesEveryFieldOfTheObject) {
    std::ostringstream out;
    EventLog log(out, LineFormat::json);
    TuioObject tobj(TuioTime(1, 500000), 12, 4, 0.5f, 0.25f, 1.5f);
    // The speeds and accelerations are handed over here, not derived from the two positions, so
    // each can be given a different value and a swap of two fields shows. The values are exact
    // binary fractions, which lets the checks below compare without rounding.
    tobj.update(TuioTime(2, 0), 0.75f, 0.5f, 3.0f, 0.5f, -0.25f, 0.125f, 2.0f, -1.0f);
    log.update(tobj);

    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 1u);
    JsonValue v = JsonValue::parse(lines[0]);
    // The count closes the list: a field added to the object's line fails here until a check for
    // it joins those below.
    EXPECT_EQ(v.object().size(), 18u) << lines[0];
    EXPECT_EQ(v["event"].string(), "set");
    EXPECT_EQ(v["type"].string(), "object");
    EXPECT_EQ(v["source_id"].number(), 0);
    EXPECT_TRUE(v["source"].isNull());
    EXPECT_EQ(v["session_id"].number(), 12);
    EXPECT_EQ(v["symbol_id"].number(), 4);
    EXPECT_EQ(v["x"].number(), 0.75);
    EXPECT_EQ(v["y"].number(), 0.5);
    EXPECT_EQ(v["angle"].number(), 3.0);
    EXPECT_EQ(v["x_speed"].number(), 0.5);
    EXPECT_EQ(v["y_speed"].number(), -0.25);
    // The motion speed is the one figure not passed in. It follows from the speeds 0.5 and -0.25,
    // about 0.559, which is no exact fraction, so it is compared as a float with the entity's own
    // getter.
    EXPECT_EQ(float(v["motion_speed"].number()), tobj.getMotionSpeed());
    EXPECT_EQ(v["motion_accel"].number(), 2.0);
    EXPECT_EQ(v["rotation_speed"].number(), 0.125);
    EXPECT_EQ(v["rotation_accel"].number(), -1.0);
    EXPECT_EQ(v["state"].string(), "accelerating");
    EXPECT_EQ(v["time"].number(), 2.0);
    // The start time stays that of the construction, 1.5 s, while the time field has moved on to
    // the update at 2 s.
    EXPECT_EQ(v["start_time"].number(), 1.5);
}

TEST(JsonEventLog, ACursorLineCarriesEveryFieldOfTheCursor) {
    std::ostringstream out;
    EventLog log(out, LineFormat::json);
    TuioCursor tcur(TuioTime(0, 250000), 13, 2, 0.75f, 0.5f);
    // The entity is marked as removed before it is logged: the line takes its state and its time,
    // 4 s, from the entity, and only the event name from the call to the log.
    tcur.remove(TuioTime(4, 0));
    log.remove(tcur);

    JsonValue v = JsonValue::parse(linesOf(out.str()).at(0));
    // Three fields fewer than an object's 18: a cursor has no angle, rotation speed or rotation
    // acceleration.
    EXPECT_EQ(v.object().size(), 15u);
    EXPECT_EQ(v["event"].string(), "del");
    EXPECT_EQ(v["type"].string(), "cursor");
    EXPECT_EQ(v["session_id"].number(), 13);
    EXPECT_EQ(v["cursor_id"].number(), 2);
    EXPECT_EQ(v["x"].number(), 0.75);
    EXPECT_EQ(v["y"].number(), 0.5);
    for (const char* zero : {"x_speed", "y_speed", "motion_speed", "motion_accel"})
        EXPECT_EQ(v[zero].number(), 0) << zero;
    EXPECT_EQ(v["state"].string(), "removed");
    EXPECT_EQ(v["time"].number(), 4.0);
    EXPECT_EQ(v["start_time"].number(), 0.25);
}

TEST(JsonEventLog, EachCallbackWritesItsEventAndFlushesItsLine) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    EventLog log(out, LineFormat::json);
    TuioObject tobj(TuioTime(0, 0), 1, 2, 0.5f, 0.5f, 0);
    TuioCursor tcur(TuioTime(0, 0), 3, 0, 0.5f, 0.5f);

    // The entities are not changed between these calls, so add, set and del in the lines can come
    // only from which callback was called, not from the state of the entity.
    log.add(tobj);
    log.update(tobj);
    log.remove(tobj);
    log.add(tcur);
    log.update(tcur);
    log.remove(tcur);
    TuioBlob tblb(TuioTime(0, 0), 4, 0, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f);
    log.add(tblb);
    log.update(tblb);
    log.remove(tblb);
    log.refresh(TuioTime(7, 40000), "2Dcur", 2);

    std::vector<std::string> lines = linesOf(buffer.str());
    ASSERT_EQ(lines.size(), 10u);
    // One flush for each of the ten lines, so that a program reading the log through a pipe gets
    // an event when it happens and not when a buffer fills.
    EXPECT_EQ(buffer.flushes, 10);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"add", "object"}, {"set", "object"}, {"del", "object"}, {"add", "cursor"}, {"set", "cursor"},
        {"del", "cursor"}, {"add", "blob"},   {"set", "blob"},   {"del", "blob"},
    };
    // Covers the nine entity lines. The tenth, the refresh, has a profile in place of a type and
    // is compared as a whole after the loop.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        JsonValue v = JsonValue::parse(lines[i]);
        EXPECT_EQ(v["event"].string(), expected[i].first) << lines[i];
        EXPECT_EQ(v["type"].string(), expected[i].second) << lines[i];
    }
    EXPECT_EQ(lines[9], "{\"event\":\"refresh\",\"profile\":\"2Dcur\",\"source_id\":2,\"time\":7.040000}");
}

TEST(JsonEventLog, ABlobLineCarriesEveryFieldOfTheBlob) {
    std::ostringstream out;
    EventLog log(out, LineFormat::json);
    TuioBlob tblb(TuioTime(1, 0), 21, 3, 0.5f, 0.25f, 0.5f, 0.125f, 0.0625f, 0.0078125f);
    // No speeds are given here, unlike in the object's test, so the blob derives them from its
    // earlier position and the 0.5 s between: y goes from 0.25 to 0.5, which makes 0.25 / 0.5 =
    // 0.5.
    tblb.update(TuioTime(1, 500000), 0.5f, 0.5f, 1.5f, 0.25f, 0.125f, 0.03125f);
    log.update(tblb);

    JsonValue v = JsonValue::parse(linesOf(out.str()).at(0));
    EXPECT_EQ(v.object().size(), 21u) << out.str();
    EXPECT_EQ(v["event"].string(), "set");
    EXPECT_EQ(v["type"].string(), "blob");
    EXPECT_EQ(v["session_id"].number(), 21);
    EXPECT_EQ(v["blob_id"].number(), 3);
    EXPECT_EQ(v["x"].number(), 0.5);
    EXPECT_EQ(v["y"].number(), 0.5);
    EXPECT_EQ(v["angle"].number(), 1.5);
    EXPECT_EQ(v["width"].number(), 0.25);
    EXPECT_EQ(v["height"].number(), 0.125);
    EXPECT_EQ(v["area"].number(), 0.03125);
    // A quarter of the surface in half a second, a radian in half a second.
    EXPECT_EQ(v["x_speed"].number(), 0);
    EXPECT_EQ(v["y_speed"].number(), 0.5);
    EXPECT_EQ(v["motion_speed"].number(), 0.5);
    EXPECT_EQ(float(v["motion_accel"].number()), tblb.getMotionAccel());
    EXPECT_EQ(float(v["rotation_speed"].number()), tblb.getRotationSpeed());
    // The comparison with the getter would also hold if both were zero. The angle grew from 0.5 to
    // 1.5, so the speed must be positive.
    EXPECT_GT(v["rotation_speed"].number(), 0);
    EXPECT_EQ(float(v["rotation_accel"].number()), tblb.getRotationAccel());
    // The blob both moves and turns in this update. Which of the two names its state is left to
    // the entity; the line only has to agree with it.
    EXPECT_EQ(v["state"].string(), tblb.getTuioState() == TUIO::Rotating ? "rotating" : "accelerating");
    EXPECT_EQ(v["time"].number(), 1.5);
    EXPECT_EQ(v["start_time"].number(), 1.0);
}

// The source as the tracker sent it: its name, and its address after an @
// when it gave one; the default source has none.
TEST(JsonEventLog, EveryEntityLineNamesItsSource) {
    struct Case {
        int32_t id;
        std::string name, address;
        std::string source;  // empty for null
    };
    // The third case has a name without an address and so no @ either. The last puts quotes into
    // the name, which must be escaped in the line and come back unchanged from the parser.
    const std::vector<Case> cases = {
        {0, "", "", ""},
        {1, "table-left", "192.168.1.20", "table-left@192.168.1.20"},
        {2, "table-right", "", "table-right"},
        {3, "say \"hi\"", "", "say \"hi\""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        EventLog log(out, LineFormat::json);
        TuioObject tobj(TuioTime(0, 0), 1, 2, 0.5f, 0.5f, 0);
        TuioCursor tcur(TuioTime(0, 0), 3, 0, 0.5f, 0.5f);
        TuioBlob tblb(TuioTime(0, 0), 4, 0, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f);
        for (TUIO::TuioContainer* entity : std::vector<TUIO::TuioContainer*>{&tobj, &tcur, &tblb})
            entity->setSource(c.id, c.name, c.address);
        // A different callback for each type, so the source is checked on add, del and set lines
        // alike.
        log.add(tobj);
        log.remove(tcur);
        log.update(tblb);
        for (const std::string& line : linesOf(out.str())) {
            JsonValue v = JsonValue::parse(line);
            EXPECT_EQ(v["source_id"].number(), c.id) << line;
            if (c.source.empty())
                EXPECT_TRUE(v["source"].isNull()) << line;
            else
                EXPECT_EQ(v["source"].string(), c.source) << line;
        }
    }
}

// An entity that came in TUIO 2.0 has what 2.0 adds after its 1.1 fields:
// the type and user ids of tokens and pointers, the pointer's shape and the
// pressure's motion, a token's symbol; bounds add nothing. A 1.1 entity has
// none of them.
TEST(JsonEventLog, AVersion2EntityLineEndsWithWhat20Adds) {
    TuioCursor pen(TuioTime(1, 0), 20, 0, 0.5f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.75f);
    // The 0.5 and the last value, -0.25, are the pressure's speed and acceleration, as the checks
    // on the first line show.
    pen.update(TuioTime(2, 0), 0.5f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.75f, 0, 0, 0.5f, 0, -0.25f);
    TuioObject token(TuioTime(1, 0), 21, 18, 0.5f, 0.5f, 1);
    token.setSymbol("qr/url", "https://example.org/");
    TuioObject bare(TuioTime(1, 0), 22, 19, 0.5f, 0.5f, 1);
    TuioBlob bounds(TuioTime(1, 0), 23, 0, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f);
    for (TUIO::TuioContainer* entity : std::vector<TUIO::TuioContainer*>{&pen, &token, &bare, &bounds}) {
        entity->setSource(1, "pad:0", "10.0.0.5", TUIO::TuioVersion::v2);
        // Both ids share one integer, the type in the upper 16 bits and the user in the lower: 21
        // * 65536 + 3 = 1376259 must come out as type_id 21 and user_id 3. The bounds get it as
        // well, though their line shows neither.
        entity->setTypeUserID((21 << 16) | 3);
    }
    std::ostringstream out;
    EventLog log(out, LineFormat::json);
    log.update(pen);
    log.add(token);
    log.add(bare);
    log.add(bounds);
    // Never given a source or version, so this is the 1.1 entity whose line must keep its plain 15
    // fields.
    TuioCursor touch(TuioTime(1, 0), 24, 1, 0.5f, 0.5f);
    log.add(touch);

    // The counts are those of the 1.1 lines plus the additions: 15 + 8 for the pen, 18 + 4 for
    // each token, 21 and 15 unchanged. Entries stand in the order of the log calls above.
    struct Expected {
        std::vector<std::string> lastFields;
        std::size_t fields;
    } expected[] = {
        {{"type_id", "user_id", "angle", "shear", "radius", "pressure", "pressure_speed", "pressure_accel"}, 23},
        {{"type_id", "user_id", "symbol_group", "symbol_data"}, 22},
        {{"type_id", "user_id", "symbol_group", "symbol_data"}, 22},
        {{"state", "time", "start_time"}, 21},
        {{"state", "time", "start_time"}, 15},
    };
    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Asserted, not just expected, because the slice below counts back from the end of the
        // names and must not start before the first one.
        ASSERT_EQ(JsonValue::parse(lines[i]).object().size(), expected[i].fields) << lines[i];
        std::vector<std::string> names = fieldNames(lines[i]);
        std::vector<std::string> last(names.end() - std::ptrdiff_t(expected[i].lastFields.size()), names.end());
        EXPECT_EQ(last, expected[i].lastFields) << lines[i];
    }
    JsonValue p = JsonValue::parse(lines[0]);
    EXPECT_EQ(p["source"].string(), "pad:0@10.0.0.5");
    EXPECT_EQ(p["type_id"].number(), 21);
    EXPECT_EQ(p["user_id"].number(), 3);
    EXPECT_EQ(p["angle"].number(), 0.25);
    EXPECT_EQ(p["shear"].number(), 0.125);
    EXPECT_EQ(p["radius"].number(), 0.0625);
    EXPECT_EQ(p["pressure"].number(), 0.75);
    EXPECT_EQ(p["pressure_speed"].number(), 0.5);
    EXPECT_EQ(p["pressure_accel"].number(), -0.25);
    JsonValue t = JsonValue::parse(lines[1]);
    EXPECT_EQ(t["symbol_group"].string(), "qr/url");
    EXPECT_EQ(t["symbol_data"].string(), "https://example.org/");
    JsonValue b = JsonValue::parse(lines[2]);
    // A token without a symbol keeps both keys with null values, so a reader finds the same fields
    // on every 2.0 token line.
    EXPECT_TRUE(b["symbol_group"].isNull());
    EXPECT_TRUE(b["symbol_data"].isNull());
}

TEST(JsonEventLog, AVersion2FrameLineNamesItsSourceIdAndSensorSize) {
    std::ostringstream out;
    EventLog log(out, LineFormat::json);
    const std::string name = "pad:0", address = "10.0.0.5", none;
    log.refresh({TuioTime(3, 500000), "tuio2", 1, name, address, TUIO::TuioVersion::v2, 42, 1920, 1080, 7});
    // Without a name and address the source is null but still present, and an unknown sensor size
    // is written as zeros.
    log.refresh({TuioTime(3, 500000), "tuio2", 0, none, none, TUIO::TuioVersion::v2, 43, 0, 0, 7});
    // The 1.1 frame carries a name, an address and the frame id 44, yet none of them may appear:
    // its line keeps the four fields it shares with the older refresh call.
    log.refresh({TuioTime(3, 500000), "2Dobj", 1, name, address, TUIO::TuioVersion::v1, 44, 0, 0, 0});
    EXPECT_EQ(linesOf(out.str()),
              (std::vector<std::string>{
                  "{\"event\":\"refresh\",\"profile\":\"tuio2\",\"source_id\":1,\"time\":3.500000,"
                  "\"source\":\"pad:0@10.0.0.5\",\"frame_id\":42,\"sensor_width\":1920,\"sensor_height\":1080}",
                  "{\"event\":\"refresh\",\"profile\":\"tuio2\",\"source_id\":0,\"time\":3.500000,"
                  "\"source\":null,\"frame_id\":43,\"sensor_width\":0,\"sensor_height\":0}",
                  "{\"event\":\"refresh\",\"profile\":\"2Dobj\",\"source_id\":1,\"time\":3.500000}",
              }));
}

TEST(JsonEventLog, NamesEveryState) {
    struct Case {
        TuioTime updateTime;
        float x, angle;
        std::string state;
    };
    // From rest at (0.5, 0.5), angle 0, time 1 s: moving away accelerates; turning in place rotates.
    const std::vector<Case> cases = {
        {TuioTime(0, 0), 0.5f, 0, "added"},
        {TuioTime(2, 0), 0.75f, 0, "accelerating"},
        {TuioTime(2, 0), 0.5f, 0, "stopped"},
        {TuioTime(2, 0), 0.5f, 1, "rotating"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        TuioObject tobj(TuioTime(1, 0), 1, 2, 0.5f, 0.5f, 0);
        // A zero update time marks the case in which the object is never updated and so is still
        // in the state it was created with.
        if (c.updateTime != TuioTime(0, 0)) tobj.update(c.updateTime, c.x, 0.5f, c.angle);
        EventLog(out, LineFormat::json).update(tobj);
        EXPECT_EQ(JsonValue::parse(out.str())["state"].string(), c.state);
    }
    std::ostringstream out;
    TuioCursor tcur(TuioTime(1, 0), 1, 0, 0.5f, 0.5f);
    tcur.update(TuioTime(2, 0), 0.75f, 0.5f);
    // The first step covers 0.25 in a second, the second only 0.05, so the speed falls from 0.25
    // to 0.05 and the acceleration is negative.
    tcur.update(TuioTime(3, 0), 0.8f, 0.5f);
    EventLog(out, LineFormat::json).update(tcur);
    EXPECT_EQ(JsonValue::parse(out.str())["state"].string(), "decelerating");
}

// The other tests rest on this parser being strict. If it took nan or a repeated key, a bad line
// could pass as valid JSON and the field counts would mean less.
TEST(JsonValue, RefusesWhatIsNotJson) {
    for (const char* text : {"{\"a\":nan}", "{\"a\":inf}", "{\"a\":01}", "{\"a\":.5}", "{\"a\":5.}", "{\"a\":+1}",
                             "{\"a\":1,}", "{\"a\":1", "{\"a\":1}x", "{\"a\":\"\x01\"}", "{\"a\":1,\"a\":2}", "{a:1}"})
        EXPECT_THROW(JsonValue::parse(text), std::runtime_error) << text;
    EXPECT_EQ(JsonValue::parse(" {\"a\":[1,-2.5e-3,true,null,\"\\u0041\"]} ")["a"].array().size(), 5u);
}

namespace {

// A printer's lines for a fixed run of events: an object, a cursor and a
// blob each added, moved and removed, with a refresh after each frame of
// their profiles.
std::vector<std::string> printedLines(LineFormat format, LogChoice choice, int* countCalls = nullptr) {
    std::ostringstream out;
    // The printer calls this when its count is reached. A null countCalls means that the caller
    // does not care how often.
    LogPrinter printer(out, format, choice, [countCalls] {
        if (countCalls) ++*countCalls;
    });
    TuioObject tobj(TuioTime(1, 0), 10, 4, 0.5f, 0.25f, 1.5f);
    TuioCursor tcur(TuioTime(1, 0), 11, 0, 0.75f, 0.5f);
    TuioBlob tblb(TuioTime(1, 0), 12, 0, 0.25f, 0.75f, 0.5f, 0.2f, 0.1f, 0.02f);
    printer.addTuioObject(&tobj);
    printer.refreshFrame(TuioTime(1, 0), "2Dobj", 0);
    printer.addTuioCursor(&tcur);
    printer.refreshFrame(TuioTime(1, 0), "2Dcur", 0);
    printer.addTuioBlob(&tblb);
    printer.refreshFrame(TuioTime(1, 0), "2Dblb", 0);
    // The step from 1 s to 2.25 s lasts 1.25 s and each entity moves by 0.25, which gives the
    // round speed 0.25 / 1.25 = 0.2 and acceleration 0.2 / 1.25 = 0.16 in the text lines.
    tobj.update(TuioTime(2, 250000), 0.5f, 0.5f, 1.5f);
    tcur.update(TuioTime(2, 250000), 0.75f, 0.75f);
    tblb.update(TuioTime(2, 250000), 0.25f, 0.5f, 0.5f, 0.2f, 0.1f, 0.02f);
    printer.updateTuioObject(&tobj);
    printer.updateTuioCursor(&tcur);
    printer.updateTuioBlob(&tblb);
    tobj.remove(TuioTime(3, 0));
    tcur.remove(TuioTime(3, 0));
    tblb.remove(TuioTime(3, 0));
    printer.removeTuioObject(&tobj);
    printer.removeTuioCursor(&tcur);
    printer.removeTuioBlob(&tblb);
    // Only the object profile is refreshed at the end, so a printer without objects ends on a del
    // line.
    printer.refreshFrame(TuioTime(3, 0), "2Dobj", 0);
    return linesOf(out.str());
}

std::vector<std::string> jsonShapes(const std::vector<std::string>& lines) {
    std::vector<std::string> shapes;
    for (const std::string& line : lines) {
        JsonValue v = JsonValue::parse(line);
        std::string event = v["event"].string();
        // A refresh line has no type, so its profile takes that place. Parsing each line also
        // makes a malformed one throw.
        shapes.push_back(event == "refresh" ? "refresh " + v["profile"].string()
                                            : event + " " + v["type"].string());
    }
    return shapes;
}

}  // namespace

TEST(LogPrinter, TextLinesAreTheViewersAndBeginWithTheirTimeWhenAsked) {
    LogChoice stamped;
    stamped.timestamps = true;
    std::vector<std::string> plain = printedLines(LineFormat::text, LogChoice());
    std::vector<std::string> timed = printedLines(LineFormat::text, stamped);
    // The number before the parentheses is the symbol, cursor or blob id, the one inside is the
    // session id. The blob moves the other way, from 0.75 to 0.5, but its motion speed is a
    // magnitude and still 0.2. The run's four refreshes leave no line in the text format.
    const std::vector<std::string> expected = {
        "add obj 4 (10) 0.5 0.25 1.5",
        "add cur 0 (11) 0.75 0.5",
        "add blb 0 (12) 0.25 0.75 0.5 0.2 0.1 0.02",
        "set obj 4 (10) 0.5 0.5 1.5 0.2 0 0.16 0",
        "set cur 0 (11) 0.75 0.75 0.2 0.16 ",
        "set blb 0 (12) 0.25 0.5 0.5 0.2 0.1 0.02 0.2 0 0.16 0",
        "del obj 4 (10)",
        "del cur 0 (11)",
        "del blb 0 (12)",
    };
    EXPECT_EQ(plain, expected);
    // The stamps are the times of the entities, not the clock's, which is why they can be written
    // down here.
    const std::vector<std::string> times = {"1.000000", "1.000000", "1.000000", "2.250000", "2.250000",
                                            "2.250000", "3.000000", "3.000000", "3.000000"};
    ASSERT_EQ(timed.size(), expected.size());
    for (std::size_t i = 0; i < timed.size(); ++i) EXPECT_EQ(timed[i], times[i] + " " + expected[i]);
}

TEST(LogPrinter, PrintsOnlyTheChosenTypesAndTheirRefreshes) {
    struct Case {
        bool objects, cursors, blobs, refreshes;
        std::vector<std::string> shapes;
    };
    const std::vector<Case> cases = {
        {true, true, true, true,
         {"add object", "refresh 2Dobj", "add cursor", "refresh 2Dcur", "add blob", "refresh 2Dblb", "set object",
          "set cursor", "set blob", "del object", "del cursor", "del blob", "refresh 2Dobj"}},
        {true, false, false, true, {"add object", "refresh 2Dobj", "set object", "del object", "refresh 2Dobj"}},
        {false, true, false, false, {"add cursor", "set cursor", "del cursor"}},
        {false, true, true, true,
         {"add cursor", "refresh 2Dcur", "add blob", "refresh 2Dblb", "set cursor", "set blob", "del cursor",
          "del blob"}},
    };
    for (const Case& c : cases) {
        LogChoice choice;
        choice.objects = c.objects;
        choice.cursors = c.cursors;
        choice.blobs = c.blobs;
        choice.refreshes = c.refreshes;
        EXPECT_EQ(jsonShapes(printedLines(LineFormat::json, choice)), c.shapes);
    }
}

// The count is of events of the chosen types; refresh lines do not count,
// and after the last event nothing more is written.
TEST(LogPrinter, FallsSilentAfterItsCountAndSaysSoOnce) {
    LogChoice choice;
    // The fourth event is the object's update: three adds come before it, and the three refreshes
    // between them are not counted. Five more events and a refresh follow, and must neither print
    // nor call back again.
    choice.count = 4;
    int calls = 0;
    EXPECT_EQ(jsonShapes(printedLines(LineFormat::json, choice, &calls)),
              (std::vector<std::string>{"add object", "refresh 2Dobj", "add cursor", "refresh 2Dcur", "add blob",
                                        "refresh 2Dblb", "set object"}));
    EXPECT_EQ(calls, 1);
    // The count stays at 4 but only cursors are left, which have three events in the run. Events
    // of types not chosen must not use up the count, so it is never reached and the callback stays
    // uncalled.
    choice.objects = false;
    choice.blobs = false;
    calls = 0;
    EXPECT_EQ(printedLines(LineFormat::text, choice, &calls),
              (std::vector<std::string>{"add cur 0 (11) 0.75 0.5", "set cur 0 (11) 0.75 0.75 0.2 0.16 ",
                                        "del cur 0 (11)"}));
    EXPECT_EQ(calls, 0) << "three cursor events of four";
}
