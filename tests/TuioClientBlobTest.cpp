// What only blobs have: they came after the first two profiles, and a
// listener written before them need not know them. What every profile does
// alike is in TuioClientProfileTest.
#include <gtest/gtest.h>

#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;

namespace {

// A listener written for objects and cursors only.
class ObjectsAndCursorsOnly : public TuioListener {
public:
    void addTuioObject(TuioObject*) override {}
    void updateTuioObject(TuioObject*) override {}
    void removeTuioObject(TuioObject*) override {}
    void addTuioCursor(TuioCursor*) override {}
    void updateTuioCursor(TuioCursor*) override {}
    void removeTuioCursor(TuioCursor*) override {}
    void refresh(TuioTime) override { ++refreshes; }
    int refreshes = 0;
};

}  // namespace

TEST(BlobListeners, ListenerWithoutBlobCallbacksOnlySeesTheRefreshes) {
    TuioClient client(0);
    ObjectsAndCursorsOnly listener;
    client.addTuioListener(&listener);
    feed(client, blobFrame(1, {1}, {{1, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f}}));
    feed(client, blobFrame(2, {1}, {{1, 0.6f, 0.5f, 0, 0.1f, 0.1f, 0.01f}}));
    feed(client, blobFrame(3, {}));
    EXPECT_EQ(listener.refreshes, 3);
    EXPECT_TRUE(client.getTuioBlobs().empty());
}
