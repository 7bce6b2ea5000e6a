// What only objects have: the tracker's symbol id. What every profile does
// alike is in TuioClientProfileTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ClientFrames.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;
using testing::ElementsAre;

using ObjectFrames = ClientFrames;

// Later sets for session 5 carry symbol ids 9 and 11, yet the object keeps the 7 it was added
// with. Frame 3 repeats the position and speeds of frame 2 and differs in the symbol id alone, so
// its lone refresh shows that a changed symbol id does not count as an update.
TEST_F(ObjectFrames, AnObjectIsNumberedByItsSymbolIdWhichNeverChanges) {
    feed(client, objectFrame(1, {5}, {{5, 7, 0.5f, 0.5f, 0}}));
    ASSERT_NE(client.getTuioObject(5), nullptr);
    EXPECT_EQ(client.getTuioObject(5)->getSymbolID(), 7);
    letTimePass();
    feed(client, objectFrame(2, {5}, {{5, 9, 0.6f, 0.5f, 0, 1.0f, 1.0f}}));
    feed(client, objectFrame(3, {5}, {{5, 11, 0.6f, 0.5f, 0, 1.0f, 1.0f}}));
    EXPECT_THAT(listener.lines(), ElementsAre("add object 5/7 0.5,0.5 state 0", "refresh",
                                              "update object 5/7 0.6,0.5 state 3", "refresh", "refresh"));
    EXPECT_EQ(client.getTuioObject(5)->getSymbolID(), 7);
}
