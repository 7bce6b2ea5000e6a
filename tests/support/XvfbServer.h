#ifndef MAROVIN_TESTS_SUPPORT_XVFBSERVER_H
#define MAROVIN_TESTS_SUPPORT_XVFBSERVER_H

#include <memory>
#include <string>

#include "support/ChildProcess.h"

// The X display a window test draws on: the one named by DISPLAY when that
// is set, otherwise a virtual 800 by 600 screen of its own, started on a free
// display number and stopped again with the object.
class XvfbServer {
public:
    // Throws std::runtime_error when no server comes up in time.
    XvfbServer();
    // Stops the server if it was started here.
    ~XvfbServer();

    // For example ":1".
    const std::string& display() const { return name; }

private:
    std::unique_ptr<ChildProcess> server;
    std::string name;
};

#endif
