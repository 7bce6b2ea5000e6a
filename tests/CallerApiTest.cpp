// What a caller may write against the library's declarations: a millisecond
// count converted to a time without a cast, and the client's bundle and
// message operations called from outside the class.
#include <gtest/gtest.h>

#include <vector>

#include "ip/IpEndpointName.h"
#include "osc/OscReceivedElements.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioTime.h"

using namespace TUIO;
using namespace tuiotest;

TEST(CallerApi, AMillisecondCountConvertsToATime) {
    TuioTime t = 1500L;
    EXPECT_EQ(t.getSeconds(), 1);
    EXPECT_EQ(t.getMicroseconds(), 500000);
}

TEST(CallerApi, TheClientTakesBundlesAndMessagesFromOutside) {
    TuioTime::initSession();
    TuioClient client(0);

    std::vector<char> frame = cursorFrame(1, {7}, {{7, 0.25f, 0.5f}});
    osc::ReceivedPacket bundlePacket(frame.data(), osc::osc_bundle_element_size_t(frame.size()));
    client.ProcessBundle(osc::ReceivedBundle(bundlePacket), IpEndpointName());
    ASSERT_EQ(client.getTuioCursors().size(), 1u);
    EXPECT_EQ(client.getTuioCursors().front()->getSessionID(), 7);

    // The next frame message by message: alive without the cursor, then fseq.
    TuioPacketBuilder alive;
    alive.alive(cursorProfile, {});
    TuioPacketBuilder fseq;
    fseq.fseq(cursorProfile, 2);
    for (TuioPacketBuilder* message : {&alive, &fseq}) {
        std::vector<char> bytes = message->bytes();
        osc::ReceivedPacket packet(bytes.data(), osc::osc_bundle_element_size_t(bytes.size()));
        client.ProcessMessage(osc::ReceivedMessage(packet), IpEndpointName());
    }
    EXPECT_TRUE(client.getTuioCursors().empty());
}
