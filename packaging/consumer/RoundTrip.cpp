// Sends a touch over the loopback to a client of the same program and exits
// 0 when the client saw it land, move and lift. The path limit is set here,
// in the application, and must hold in the library's own entities: with a
// shared library both have to see one setting.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tuio/TuioClient.h"
#include "tuio/TuioListener.h"
#include "tuio/TuioServer.h"

namespace {

class Touches : public TUIO::TuioListener {
public:
    void addTuioCursor(TUIO::TuioCursor*) override { ++added; }
    void updateTuioCursor(TUIO::TuioCursor* tcur) override {
        ++moved;
        if (tcur->getPath().size() > longestPath) longestPath = tcur->getPath().size();
    }
    void removeTuioCursor(TUIO::TuioCursor*) override { ++removed; }
    void addTuioObject(TUIO::TuioObject*) override {}
    void updateTuioObject(TUIO::TuioObject*) override {}
    void removeTuioObject(TUIO::TuioObject*) override {}
    void refresh(TUIO::TuioTime) override {}

    int added = 0, moved = 0, removed = 0;
    std::size_t longestPath = 0;
};

void frame(TUIO::TuioServer& sender) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sender.initFrame(TUIO::TuioTime::getSessionTime());
}

}  // namespace

int main(int argc, char** argv) {
    int port = argc > 1 ? std::atoi(argv[1]) : 3333;
    TUIO::TuioContainer::setMaxPathLength(3);
    Touches touches;
    TUIO::TuioClient client(port);
    client.addTuioListener(&touches);
    client.connect(false);
    {
        TUIO::TuioServer sender("127.0.0.1", port);
        frame(sender);
        TUIO::TuioCursor* touch = sender.addTuioCursor(0.1f, 0.5f);
        sender.commitFrame();
        for (int step = 1; step <= 10; ++step) {
            frame(sender);
            sender.updateTuioCursor(touch, 0.1f + step * 0.05f, 0.5f);
            sender.commitFrame();
        }
        frame(sender);
        sender.removeTuioCursor(touch);
        sender.commitFrame();
    }
    for (int wait = 0; wait < 200 && touches.removed == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    client.disconnect();
    std::printf("added %d moved %d removed %d longest path %zu\n", touches.added, touches.moved, touches.removed,
                touches.longestPath);
    bool ok = touches.added == 1 && touches.moved == 10 && touches.removed == 1 && touches.longestPath == 3;
    return ok ? 0 : 1;
}
