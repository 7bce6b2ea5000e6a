#ifndef MAROVIN_BENCH_COUNTINGLISTENER_H
#define MAROVIN_BENCH_COUNTINGLISTENER_H

#include <atomic>
#include <cstdint>

#include "tuio/TuioListener.h"

// Counts the callbacks of a client. Count is an atomic where another thread
// reads the counts while the client runs, a plain integer where the
// callbacks come on the reading thread, so that counting adds nothing
// measurable to what the client costs.
template <class Count>
class BasicCountingListener : public TUIO::TuioListener {
public:
    void addTuioObject(TUIO::TuioObject*) override { ++added; }
    void updateTuioObject(TUIO::TuioObject*) override { ++updated; }
    void removeTuioObject(TUIO::TuioObject*) override { ++removed; }
    void addTuioCursor(TUIO::TuioCursor*) override { ++added; }
    void updateTuioCursor(TUIO::TuioCursor*) override { ++updated; }
    void removeTuioCursor(TUIO::TuioCursor*) override { ++removed; }
    void addTuioBlob(TUIO::TuioBlob*) override { ++added; }
    void updateTuioBlob(TUIO::TuioBlob*) override { ++updated; }
    void removeTuioBlob(TUIO::TuioBlob*) override { ++removed; }
    // One per committed frame of any profile.
    void refresh(TUIO::TuioTime) override { ++refreshed; }

    Count added{0}, updated{0}, removed{0}, refreshed{0};
};

// Readable from any thread.
using CountingListener = BasicCountingListener<std::atomic<int64_t>>;
// For callbacks that come on the thread that reads the counts.
using PlainCountingListener = BasicCountingListener<int64_t>;

#endif
