// Preloaded into the viewer by viewer_draw: times each pass of the viewer's
// main loop from outside, through the OpenGL and SDL calls the viewer makes.
// A pass runs glClear, takes the object lock, reads the objects, releases the
// lock, sets the colour with glColor3f, draws each object between glBegin and
// glEnd and swaps the buffers. So the time from glClear's return to the first
// glColor3f encloses the time the lock is held, and the glBegin calls count
// the objects drawn.
//
// SIGUSR1 starts a measurement; SIGUSR2 makes the next pass print its figures
// as one line on standard output:
//   draw-probe passes N seconds S objects MIN MAX hold-us MEDIAN P99 MAX draw-ms MEAN
// The viewer's own code is not changed; every call goes on to the real one.
#include <dlfcn.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

volatile sig_atomic_t startRequested = 0;
volatile sig_atomic_t reportRequested = 0;

extern "C" void requestStart(int) { startRequested = 1; }
extern "C" void requestReport(int) { reportRequested = 1; }

int64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Pass {
    int64_t begun;    // glClear called
    int64_t cleared;  // glClear returned
    int64_t coloured; // first glColor3f called, after the lock was released
    int64_t swapping;
    int64_t swapped;
    int objects;
};

// Used from the viewer's main thread only, which makes every GL and SDL call.
struct Probe {
    bool measuring = false;
    Pass current{};
    std::vector<Pass> passes;

    void report() {
        std::vector<int64_t> holds;
        int fewest = passes.empty() ? 0 : passes.front().objects, most = fewest;
        double drawNs = 0;
        for (const Pass& p : passes) {
            holds.push_back(p.coloured - p.cleared);
            fewest = std::min(fewest, p.objects);
            most = std::max(most, p.objects);
            drawNs += static_cast<double>(p.swapped - p.begun);
        }
        std::sort(holds.begin(), holds.end());
        auto at = [&holds](double fraction) {
            if (holds.empty()) return 0.0;
            size_t rank = static_cast<size_t>(fraction * static_cast<double>(holds.size() - 1) + 0.5);
            return static_cast<double>(holds[rank]) / 1000.0;
        };
        double seconds = passes.size() < 2 ? 0 : static_cast<double>(passes.back().begun - passes.front().begun) / 1e9;
        char line[256];
        int length = std::snprintf(line, sizeof line,
                                   "draw-probe passes %zu seconds %.3f objects %d %d hold-us %.1f %.1f %.1f "
                                   "draw-ms %.3f\n",
                                   passes.size(), seconds, fewest, most, at(0.5), at(0.99), at(1.0),
                                   passes.empty() ? 0.0 : drawNs / static_cast<double>(passes.size()) / 1e6);
        if (length > 0 && write(1, line, static_cast<size_t>(length)) < 0) return;
    }
};

Probe probe;

__attribute__((constructor)) void installSignals() {
    signal(SIGUSR1, requestStart);
    signal(SIGUSR2, requestReport);
}

}  // namespace

extern "C" void glClear(unsigned int mask) {
    static auto real = next<void (*)(unsigned int)>("glClear");
    probe.current = Pass{};
    probe.current.begun = nowNs();
    real(mask);
    probe.current.cleared = nowNs();
}

extern "C" void glColor3f(float red, float green, float blue) {
    static auto real = next<void (*)(float, float, float)>("glColor3f");
    if (probe.current.coloured == 0) probe.current.coloured = nowNs();
    real(red, green, blue);
}

extern "C" void glBegin(unsigned int mode) {
    static auto real = next<void (*)(unsigned int)>("glBegin");
    ++probe.current.objects;
    real(mode);
}

extern "C" void SDL_GL_SwapBuffers() {
    static auto real = next<void (*)()>("SDL_GL_SwapBuffers");
    probe.current.swapping = nowNs();
    real();
    probe.current.swapped = nowNs();
    if (startRequested) {
        startRequested = 0;
        probe.passes.clear();
        probe.measuring = true;
        return;
    }
    if (probe.measuring) probe.passes.push_back(probe.current);
    if (reportRequested) {
        reportRequested = 0;
        probe.report();
        probe.measuring = false;
    }
}
