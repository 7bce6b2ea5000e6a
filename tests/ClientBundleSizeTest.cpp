// Bundle element sizes that make oscpack's own bundle walk wrap around: the
// client must refuse them with one line and go on, instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ip/IpEndpointName.h"
#include "osc/OscOutboundPacketStream.h"
#include "tuio/TuioClient.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Hands the datagram over in a heap buffer of exactly its size, so that
// AddressSanitizer sees any read past its end. A call that does not return
// within the deadline ends the test program: the client would hang there.
void processPacket(TUIO::TuioClient& client, const Bytes& datagram) {
    auto buffer = std::make_unique<char[]>(datagram.size());
    std::copy(datagram.begin(), datagram.end(), buffer.get());
    std::packaged_task<void()> task([&] {
        client.ProcessPacket(buffer.get(), static_cast<int>(datagram.size()), IpEndpointName());
    });
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "ProcessPacket did not return within 10 s\n");
        std::abort();
    }
    worker.join();
}

Bytes cursorFrame(int session, int frame) {
    char buffer[512];
    osc::OutboundPacketStream out(buffer, sizeof buffer);
    out << osc::BeginBundleImmediate << osc::BeginMessage("/tuio/2Dcur") << "alive" << osc::int32(session)
        << osc::EndMessage << osc::BeginMessage("/tuio/2Dcur") << "set" << osc::int32(session) << 0.5f << 0.5f
        << 0.0f << 0.0f << 0.0f << osc::EndMessage << osc::BeginMessage("/tuio/2Dcur") << "fseq"
        << osc::int32(frame) << osc::EndMessage << osc::EndBundle;
    return Bytes(out.Data(), out.Data() + out.Size());
}

const Bytes bundleHeader = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes sizePrefix(size_t size) {
    return {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
            static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
}

class StderrCapture {
public:
    StderrCapture() : saved(std::cerr.rdbuf(captured.rdbuf())) {}
    ~StderrCapture() { std::cerr.rdbuf(saved); }
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* saved;
};

TEST(ClientBundleSize, WrappingElementSizeIsRefusedAndTheNextDatagramStillWorks) {
    const Bytes wrapping = {0xff, 0xff, 0xff, 0xfc};
    const Bytes overlong = {0x7f, 0xff, 0xff, 0xf0};
    const Bytes nestedWrapping = concat({bundleHeader, wrapping});
    struct Case {
        const char* name;
        Bytes datagram;
    };
    const Case cases[] = {
        {"element size 0xfffffffc", concat({bundleHeader, wrapping})},
        {"element size past the end", concat({bundleHeader, overlong})},
        {"second element of three wraps", concat({bundleHeader, sizePrefix(4), {0, 0, 0, 0}, wrapping, {0, 0, 0, 0}})},
        {"nested bundle whose element wraps",
         concat({bundleHeader, sizePrefix(nestedWrapping.size()), nestedWrapping})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUIO::TuioClient client(0);
        {
            StderrCapture stderrLines;
            processPacket(client, c.datagram);
            EXPECT_EQ(stderrLines.text(), "malformed OSC bundle: packet too short for bundle element\n");
        }
        EXPECT_TRUE(client.getTuioCursors().empty());
        processPacket(client, cursorFrame(7, 1));
        ASSERT_EQ(client.getTuioCursors().size(), 1u);
        EXPECT_EQ(client.getTuioCursors().front()->getSessionID(), 7);
    }
}

// The walk stops at an element that runs past the end, but what came
// before it in the same bundle has been processed.
TEST(ClientBundleSize, ElementsBeforeTheWrappingOneStayProcessed) {
    const Bytes frame = cursorFrame(3, 1);
    const Bytes datagram =
        concat({bundleHeader, sizePrefix(frame.size()), frame, concat({sizePrefix(20), bundleHeader, {0xff, 0xff, 0xff, 0xfc}})});
    TUIO::TuioClient client(0);
    StderrCapture stderrLines;
    processPacket(client, datagram);
    EXPECT_EQ(stderrLines.text(), "malformed OSC bundle: packet too short for bundle element\n");
    ASSERT_EQ(client.getTuioCursors().size(), 1u);
    EXPECT_EQ(client.getTuioCursors().front()->getSessionID(), 3);
}

}  // namespace
