// Bundle element sizes that make oscpack's own walk over a bundle wrap
// around to a step of 0: the client refuses them with one line and goes on,
// where oscpack alone would loop for ever on the datagram.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace TUIO;
using namespace tuiotest;

namespace {

const std::vector<char> wrappingSize = {'\xff', '\xff', '\xff', '\xfc'};

// A bundle header followed by an element size that wraps, and nothing else.
std::vector<char> wrappingBundle() {
    std::vector<char> bundle = rawBundle({});
    bundle.insert(bundle.end(), wrappingSize.begin(), wrappingSize.end());
    return bundle;
}

std::string errorsOf(TuioClient& client, const std::vector<char>& datagram) {
    testing::internal::CaptureStderr();
    feed(client, datagram);
    return testing::internal::GetCapturedStderr();
}

std::vector<int32_t> trackedCursorSessions(TuioClient& client) {
    std::vector<int32_t> sessions;
    for (TuioCursor* cursor : client.getTuioCursors()) sessions.push_back(cursor->getSessionID());
    return sessions;
}

}  // namespace

TEST(ClientBundleSize, WrappingElementSizeIsRefusedAndTheNextDatagramStillWorks) {
    std::vector<char> secondOfTwo = rawBundle({cursorFrame(1, {5}, {{5, 0.5f, 0.5f}})});
    secondOfTwo.insert(secondOfTwo.end(), wrappingSize.begin(), wrappingSize.end());
    struct Case {
        const char* name;
        std::vector<char> datagram;
    } cases[] = {
        {"the only element", wrappingBundle()},
        {"the second element, after a whole frame", secondOfTwo},
        {"inside a nested bundle", rawBundle({wrappingBundle()})},
        {"inside a bundle nested two deep", rawBundle({rawBundle({wrappingBundle()})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuioClient client(0);
        EXPECT_EQ(errorsOf(client, c.datagram), "malformed OSC bundle: packet too short for bundle element\n");
        EXPECT_TRUE(client.getTuioCursors().empty());
        feed(client, cursorFrame(1, {7}, {{7, 0.5f, 0.5f}}));
        EXPECT_EQ(trackedCursorSessions(client), std::vector<int32_t>{7});
    }
}

// The nested bundle is refused where its enclosing bundle reaches it: what
// came before it there has been processed.
TEST(ClientBundleSize, ElementsBeforeANestedWrappingBundleStayProcessed) {
    TuioClient client(0);
    std::vector<char> datagram = rawBundle({cursorFrame(1, {3}, {{3, 0.5f, 0.5f}}), wrappingBundle()});
    EXPECT_EQ(errorsOf(client, datagram), "malformed OSC bundle: packet too short for bundle element\n");
    EXPECT_EQ(trackedCursorSessions(client), std::vector<int32_t>{3});
}
