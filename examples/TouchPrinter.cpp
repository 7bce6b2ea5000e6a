// A small TUIO application on the installed library: prints every touch that
// lands, moves and lifts on the surface. Usage: touch-printer [port]; press
// Enter (or close standard input) to quit.
#include <cstdlib>
#include <iostream>

#include "tuio/TuioClient.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioListener.h"
#include "tuio/TuioObject.h"

using namespace TUIO;

// Callbacks come on the client's receive thread; the entities are the
// client's and valid only during the call.
class TouchPrinter : public TuioListener {
public:
    void addTuioCursor(TuioCursor* tcur) override {
        std::cout << "touch " << tcur->getCursorID() << " down at " << tcur->getX() << " " << tcur->getY()
                  << std::endl;
    }
    void updateTuioCursor(TuioCursor* tcur) override {
        std::cout << "touch " << tcur->getCursorID() << " moved to " << tcur->getX() << " " << tcur->getY()
                  << std::endl;
    }
    void removeTuioCursor(TuioCursor* tcur) override {
        std::cout << "touch " << tcur->getCursorID() << " up" << std::endl;
    }

    // Tagged objects and frame ends are of no interest here.
    void addTuioObject(TuioObject*) override {}
    void updateTuioObject(TuioObject*) override {}
    void removeTuioObject(TuioObject*) override {}
    void refresh(TuioTime) override {}
};

int main(int argc, char* argv[]) {
    int port = argc > 1 ? std::atoi(argv[1]) : 3333;

    TouchPrinter printer;
    TuioClient client(port);
    client.addTuioListener(&printer);
    client.connect(false);  // receive on a thread of the client's own
    if (!client.isConnected()) return 1;

    std::cin.get();
    client.disconnect();
    return 0;
}
