// What the tools cost: one frame of the feed's scene, sent, by the size of
// the scene; and one event line of marovin-log, as text and as JSON, each
// beside the floor of writing the same line's bytes by hand in C.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "UnreadPort.h"
#include "events/EventLog.h"
#include "tools/feed/FeedScene.h"
#include "tuio/TuioObject.h"
#include "tuio/TuioServer.h"

namespace {

using namespace TUIO;

// Arguments: objects, touches, datagram size. Frames 1/60 s apart, so the
// touches land and lift as they do in a real run.
void feedFrame(benchmark::State& state) {
    UnreadPort port;
    TuioServer server("127.0.0.1", port.port(), int(state.range(2)));
    FeedScene scene(server, int(state.range(0)), int(state.range(1)));
    long frame = 0;
    for (auto _ : state) scene.advance(TuioTime(long(++frame * 1000 / 60)));
    state.counters["entities"] = double(state.range(0) + state.range(1));
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(feedFrame)->Args({4, 3, 1500})->Args({100, 100, 1500})->Args({260, 260, 1500})->Args({700, 700, 4096});

// Swallows what is written, as a fast reader at the end of a pipe would.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

TuioObject movingObject() {
    TuioObject tobj(TuioTime(1, 0), 12, 4, 0.5f, 0.25f, 1.5f);
    tobj.update(TuioTime(1, 40000), 0.51f, 0.26f, 1.6f);
    return tobj;
}

void textLine(benchmark::State& state) {
    NullBuffer buffer;
    std::ostream out(&buffer);
    EventLog log(out);
    TuioObject tobj = movingObject();
    for (auto _ : state) log.update(tobj);
}
BENCHMARK(textLine);

void jsonLine(benchmark::State& state) {
    NullBuffer buffer;
    std::ostream out(&buffer);
    EventLog log(out, LineFormat::json);
    TuioObject tobj = movingObject();
    for (auto _ : state) log.update(tobj);
}
BENCHMARK(jsonLine);

// The line the event log writes for the object's update.
std::string logLine(LineFormat format) {
    std::ostringstream out;
    EventLog log(out, format);
    log.update(movingObject());
    return out.str();
}

// The floor of the text line: the same bytes from one snprintf, as C writes
// them, into a buffer of its own.
std::size_t textFloorLine(const TuioObject& tobj, char* line, std::size_t room) {
    int size = std::snprintf(line, room, "set obj %d (%d) %g %g %g %g %g %g %g\n", tobj.getSymbolID(),
                             tobj.getSessionID(), double(tobj.getX()), double(tobj.getY()), double(tobj.getAngle()),
                             double(tobj.getMotionSpeed()), double(tobj.getRotationSpeed()),
                             double(tobj.getMotionAccel()), double(tobj.getRotationAccel()));
    return static_cast<std::size_t>(size);
}

// Appends to a fixed buffer: the fields of a JSON line by hand.
class Chars {
public:
    void text(const char* literal) {
        std::size_t size = std::strlen(literal);
        std::memcpy(end, literal, size);
        end += size;
    }
    void number(int32_t value) { end = std::to_chars(end, limit(), value).ptr; }
    void number(float value) { end = std::to_chars(end, limit(), value).ptr; }
    void seconds(TuioTime time) {
        end += std::snprintf(end, 32, "%ld.%06ld", long(time.getSeconds()), long(time.getMicroseconds()));
    }
    const char* data() const { return buffer; }
    std::size_t size() const { return static_cast<std::size_t>(end - buffer); }

private:
    char* limit() { return buffer + sizeof buffer; }
    char buffer[512];
    char* end = buffer;
};

// The floor of the JSON line: the same bytes appended by hand, every float
// in its shortest form by std::to_chars as the JSON lines write them.
void jsonFloorLine(const TuioObject& tobj, Chars& line) {
    line.text("{\"event\":\"set\",\"type\":\"object\",\"source_id\":");
    line.number(tobj.getSourceID());
    line.text(",\"source\":null,\"session_id\":");
    line.number(tobj.getSessionID());
    line.text(",\"symbol_id\":");
    line.number(tobj.getSymbolID());
    line.text(",\"x\":");
    line.number(tobj.getX());
    line.text(",\"y\":");
    line.number(tobj.getY());
    line.text(",\"angle\":");
    line.number(tobj.getAngle());
    line.text(",\"x_speed\":");
    line.number(tobj.getXSpeed());
    line.text(",\"y_speed\":");
    line.number(tobj.getYSpeed());
    line.text(",\"motion_speed\":");
    line.number(tobj.getMotionSpeed());
    line.text(",\"motion_accel\":");
    line.number(tobj.getMotionAccel());
    line.text(",\"rotation_speed\":");
    line.number(tobj.getRotationSpeed());
    line.text(",\"rotation_accel\":");
    line.number(tobj.getRotationAccel());
    line.text(",\"state\":\"accelerating\",\"time\":");
    line.seconds(tobj.getTuioTime());
    line.text(",\"start_time\":");
    line.seconds(tobj.getStartTime());
    line.text("}\n");
}

// Each floor is written to the stream as EventLog writes its line; one that
// would not write the log's very bytes measures nothing.
void textLineFloor(benchmark::State& state) {
    NullBuffer buffer;
    std::ostream out(&buffer);
    TuioObject tobj = movingObject();
    char line[256];
    if (std::string(line, textFloorLine(tobj, line, sizeof line)) != logLine(LineFormat::text))
        return state.SkipWithError("the floor does not write the log's text line");
    for (auto _ : state) {
        out.write(line, static_cast<std::streamsize>(textFloorLine(tobj, line, sizeof line)));
        out.flush();
    }
}
BENCHMARK(textLineFloor);

void jsonLineFloor(benchmark::State& state) {
    NullBuffer buffer;
    std::ostream out(&buffer);
    TuioObject tobj = movingObject();
    Chars check;
    jsonFloorLine(tobj, check);
    if (std::string(check.data(), check.size()) != logLine(LineFormat::json))
        return state.SkipWithError("the floor does not write the log's JSON line");
    for (auto _ : state) {
        Chars line;
        jsonFloorLine(tobj, line);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
    }
}
BENCHMARK(jsonLineFloor);

}  // namespace

BENCHMARK_MAIN();
