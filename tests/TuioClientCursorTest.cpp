// Cursors beside objects. What every profile does alike is in
// TuioClientProfileTest, the numbering that cursors and blobs share too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ClientFrames.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;

using CursorFrames = ClientFrames;

TEST_F(CursorFrames, BothProfilesShareTheFrameNumber) {
    feed(client, objectFrame(5, {1}, {{1, 3, 0.1f, 0.1f, 0}}));
    feed(client, cursorFrame(5, {1}, {{1, 0.2f, 0.2f}}));
    feed(client, cursorFrame(4, {}));
    EXPECT_THAT(listener.lines(), ElementsAre("add object 1/3 0.1,0.1 state 0", "refresh",
                                              "add cursor 1/0 0.2,0.2 state 0", "refresh"));
    std::vector<TuioEvent> events = listener.events();
    EXPECT_EQ(events[1].time, events[3].time);
}
