#ifndef MAROVIN_TESTS_SUPPORT_TESTSENDER_H
#define MAROVIN_TESTS_SUPPORT_TESTSENDER_H

#include <memory>

#include "tuio/TuioServer.h"

// Removes, and so deletes, every entity still registered in sender: for a
// sender that holds only what its own add operations created.
inline void removeEveryEntity(TUIO::TuioServer& sender) {
    while (!sender.getTuioCursors().empty()) sender.removeTuioCursor(sender.getTuioCursors().front());
    while (!sender.getTuioObjects().empty()) sender.removeTuioObject(sender.getTuioObjects().front());
    while (!sender.getTuioBlobs().empty()) sender.removeTuioBlob(sender.getTuioBlobs().front());
}

// A sender that takes its created entities with it: destruction leaves
// registered entities to the caller, and a test that hands in entities of
// its own removes them before the sender goes.
struct RemoveEntitiesFirst {
    void operator()(TUIO::TuioServer* sender) const {
        removeEveryEntity(*sender);
        delete sender;
    }
};
using TestSender = std::unique_ptr<TUIO::TuioServer, RemoveEntitiesFirst>;

#endif
