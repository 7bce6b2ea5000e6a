#ifndef MAROVIN_BENCH_COUNTINGLISTENER_H
#define MAROVIN_BENCH_COUNTINGLISTENER_H

#include <atomic>
#include <cstdint>

#include "tuio/TuioListener.h"

// Counts the callbacks of a client; readable from any thread.
class CountingListener : public TUIO::TuioListener {
public:
    void addTuioObject(TUIO::TuioObject*) override { ++added; }
    void updateTuioObject(TUIO::TuioObject*) override { ++updated; }
    void removeTuioObject(TUIO::TuioObject*) override { ++removed; }
    void addTuioCursor(TUIO::TuioCursor*) override { ++added; }
    void updateTuioCursor(TUIO::TuioCursor*) override { ++updated; }
    void removeTuioCursor(TUIO::TuioCursor*) override { ++removed; }
    // One per committed frame of either profile.
    void refresh(TUIO::TuioTime) override { ++refreshed; }

    std::atomic<int64_t> added{0}, updated{0}, removed{0}, refreshed{0};
};

#endif
