#ifndef MAROVIN_TESTS_SUPPORT_VIEWERPROGRAM_H
#define MAROVIN_TESTS_SUPPORT_VIEWERPROGRAM_H

#include <cstdlib>
#include <string>
#include <vector>

// The viewer as the tests run it: build/bin/Marovin with its arguments.
inline std::vector<std::string> viewerCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv{MAROVIN_VIEWER};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The environment changes for the viewer, and two for the GL driver, which
// is built without sanitizers:
// - the library that keeps the drivers mapped until exit, so that a leak
//   check at exit still sees their memory and names their modules. It is
//   preloaded ahead of the sanitizer runtime, which is therefore told not to
//   insist on coming first;
// - the software rasterizer draws on the viewer's own thread: the thread
//   sanitizer cannot see how the driver's worker threads hand work over and
//   would report races between them that are not the viewer's.
inline std::vector<std::string> viewerEnvironment(std::vector<std::string> changes) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* preload = std::getenv("LD_PRELOAD");
    changes.push_back("LP_NUM_THREADS=0");
    changes.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    changes.push_back(std::string("LD_PRELOAD=") + MAROVIN_KEEP_LIBRARIES_MAPPED +
                      (preload != nullptr ? std::string(":") + preload : ""));
    return changes;
}

#endif
