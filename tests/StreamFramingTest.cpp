// Packets cut out of a stream as it arrives, sized, SLIP or WebSocket, and
// the WebSocket handshake's values; framed here by the tests' own helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LoopbackStream.h"
#include "tuio/detail/PacketFraming.h"
#include "tuio/detail/WebSocketFrames.h"

using namespace std::string_literals;
using TUIO::PacketDeframer;
using TUIO::WebSocketReader;
using Framing = TUIO::TuioEndpoint::Framing;
namespace Frames = TUIO::WebSocketFrames;

namespace {

// The s suffix makes a std::string of the full 27 bytes; built from a plain char pointer, it would
// end at the first NUL.
const std::string packetA = "/tuio/2Dcur\0\0\0\0,s\0\0alive\0\0\0"s;
// The two lengths given as 8 keep the NUL after "#bundle" and the eight bytes of 1. The tail holds
// SLIP's END (0xC0) and ESC (0xDB), and a 0xDD that no ESC precedes, which unescaping must leave
// as it is.
const std::string packetB(std::string("#bundle\0", 8) + std::string(8, '\x01') + "\xC0\xDB\xC0\xDD body");

// What the deframer makes of the stream, cut into reads of readSize bytes
// (0: one read), and why it gave up, if it did.
struct Cut {
    std::vector<std::string> packets;
    std::string reason;
};

// Feeds the stream read by read through one deframer, so a packet split over two reads depends on
// what the deframer keeps between calls. It stops at the first refused read, and packets handed on
// before that stay in the result. Ten bytes at readSize 3 go in as 3, 3, 3 and 1.
Cut cut(Framing framing, const std::string& stream, std::size_t readSize = 0) {
    PacketDeframer deframer(framing);
    Cut result;
    std::size_t step = readSize == 0 ? std::max<std::size_t>(stream.size(), 1) : readSize;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        std::size_t size = std::min(step, stream.size() - at);
        // The callback copies the bytes into a string of its own, so the result doesn't depend on
        // how long the deframer's pointer stays valid.
        bool framed = deframer.feed(stream.data() + at, size,
                                    [&](const char* p, std::size_t n) { result.packets.emplace_back(p, n); },
                                    result.reason);
        if (!framed) break;
    }
    return result;
}

// Most significant byte first: 65537 becomes 00 01 00 01. The braces build a string of exactly
// four chars, so zero bytes count too, and the casts are needed because braces refuse a narrowing
// conversion.
std::string sizeField(uint32_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }

// A frame as a server writes it: final, unmasked.
std::string serverFrame(int opcode, const std::string& payload, bool final = true) {
    // The top bit marks the last frame of a message and the low four bits are the opcode, so a
    // final binary frame starts with 0x82 and an unfinished one with 0x02.
    std::string frame(1, char((final ? 0x80 : 0) | opcode));
    // The length takes the shortest of three forms: below 126 it is the second byte itself, 126
    // announces two more bytes and 127 eight more. A payload of 300 bytes gives 126, 0x01, 0x2c.
    // The mask bit, 0x80 of the second byte, stays clear in each form.
    if (payload.size() < 126) {
        frame += char(payload.size());
    } else if (payload.size() <= 0xffff) {
        frame += char(126);
        frame += char(payload.size() >> 8);
        frame += char(payload.size());
    } else {
        frame += char(127);
        // The size is widened to 64 bits first, since shifting a 32-bit size_t by 56 would be
        // undefined. 65536 comes out as 00 00 00 00 00 01 00 00.
        for (int shift = 56; shift >= 0; shift -= 8) frame += char(uint64_t(payload.size()) >> shift);
    }
    return frame + payload;
}

// Puts the events into one list in the order they are called, so a test can compare order and
// payload together. Text and close events carry no payload here, so they leave a bare word.
struct Heard : WebSocketReader::Events {
    void binaryMessage(const char* data, std::size_t size) override { said.push_back("binary " + std::string(data, size)); }
    void textMessage() override { said.push_back("text"); }
    void ping(const char* data, std::size_t size) override { said.push_back("ping " + std::string(data, size)); }
    void closeFrame() override { said.push_back("close"); }
    std::vector<std::string> said;
};

// What a reader hears of the stream in reads of readSize bytes, and why it stopped.
Heard hear(const std::string& stream, std::size_t readSize, std::string& reason) {
    WebSocketReader reader(65536);
    Heard heard;
    // readSize must not be zero, or the loop would never advance; unlike cut(), zero doesn't mean
    // one read here.
    for (std::size_t at = 0; at < stream.size(); at += readSize)
        if (!reader.feed(stream.data() + at, std::min(readSize, stream.size() - at), heard, reason)) break;
    return heard;
}

}  // namespace

TEST(PacketDeframer, CutsSizedPacketsHoweverTheReadsFall) {
    const std::string stream = sizeFramed(packetA) + sizeFramed(packetB) + sizeFramed(packetA);
    // Reads of 1 and 3 bytes split the four-byte size itself. 31 is that size plus the 27 bytes of
    // packetA, so the first read ends exactly on a packet's boundary.
    for (std::size_t readSize : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(5), std::size_t(31)}) {
        SCOPED_TRACE(readSize);
        Cut result = cut(Framing::size, stream, readSize);
        EXPECT_EQ(result.packets, (std::vector<std::string>{packetA, packetB, packetA}));
        EXPECT_EQ(result.reason, "");
    }
}

TEST(PacketDeframer, HandsOnAZeroSizeAsAnEmptyPacketAndAcceptsTheBoundItself) {
    const std::string largest(65536, 'x');
    // The bound is inclusive: 65536 passes here and 65537 is refused in the next test. In reads of
    // 1000 bytes the largest packet has to be gathered over more than sixty calls.
    Cut result = cut(Framing::size, sizeField(0) + sizeFramed(packetA) + sizeFramed(largest), 1000);
    ASSERT_EQ(result.packets.size(), 3u);
    EXPECT_EQ(result.packets[0], "");
    EXPECT_EQ(result.packets[1], packetA);
    EXPECT_EQ(result.packets[2].size(), 65536u);
}

TEST(PacketDeframer, GivesUpAStreamThatDoesNotFrame) {
    // packetsBefore counts packets completed ahead of the fault, which are still handed on. In the
    // second case the first four characters, "/tui", are read as a size: 0x2f747569 is 796161385.
    // The SLIP literals are split because a hex escape takes in following hex digits, so "\xC0ab"
    // would not be three bytes. The last case is refused although its END never comes.
    struct {
        const char* what;
        Framing framing;
        std::string stream;
        std::size_t packetsBefore;
        std::string reason;
    } cases[] = {
        {"a size beyond the bound", Framing::size, sizeFramed(packetA) + sizeField(65537) + "xxxx", 1,
         "a packet of 65537 bytes is beyond the bound of 65536"},
        {"OSC without sizes", Framing::size, packetA, 0, "a packet of 796161385 bytes is beyond the bound of 65536"},
        {"a SLIP escape of nothing", Framing::slip, slipFramed(packetA) + "\xC0" "ab\xDB" "c\xC0", 1,
         "a SLIP escape is followed by neither of its two escaped bytes"},
        {"a SLIP packet without end", Framing::slip, "\xC0" + std::string(70000, 'a'), 0,
         "a SLIP packet runs beyond the bound of 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cut result = cut(c.framing, c.stream, 7);
        EXPECT_EQ(result.packets.size(), c.packetsBefore);
        EXPECT_EQ(result.reason, c.reason);
    }
}

TEST(PacketDeframer, UnescapesSlipAndSkipsEmptyFrames) {
    // packetB holds END and ESC bytes of its own; END doubles between frames.
    const std::string stream = slipFramed(packetB) + slipFramed(packetA) + "\xC0\xC0" + slipFramed(packetB);
    for (std::size_t readSize : {std::size_t(0), std::size_t(1), std::size_t(2)}) {
        SCOPED_TRACE(readSize);
        EXPECT_EQ(cut(Framing::slip, stream, readSize).packets, (std::vector<std::string>{packetB, packetA, packetB}));
    }
}

TEST(PacketFraming, WritesWhatTheDeframerAndAnIndependentFramerAgreeOn) {
    for (Framing framing : {Framing::size, Framing::slip}) {
        std::string out;
        TUIO::PacketFraming::append(out, framing, packetB.data(), packetB.size());
        // Comparing with the tests' own framer shows a mistake that append and the deframer might
        // share, which a round trip through the two would hide.
        EXPECT_EQ(out, framing == Framing::size ? sizeFramed(packetB) : slipFramed(packetB));
    }
}

TEST(WebSocketFrames, AnswersTheHandshakeOfTheProtocolsOwnExample) {
    EXPECT_EQ(Frames::acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // Sixteen bytes are five groups of three and one byte over, so base64 gives 20 characters,
    // then 2, then "==".
    unsigned char counting[16];
    for (int i = 0; i < 16; ++i) counting[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(Frames::keyFrom(counting), "AAECAwQFBgcICQoLDA0ODw==");
}

TEST(WebSocketFrames, AcceptsOnlyAnUpgradeWithTheRightAcceptValue) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    // "WebSocket" in mixed case and "Upgrade" as the second entry of a list have to be accepted,
    // so neither header can be compared as a whole, exact string.
    const std::string good = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
                             "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
    // An answer cut at 40 bytes is incomplete and gives no reason, since more may follow. The last
    // one has no blank line either, but its 9016 bytes are past the limit of 8192, so it is
    // refused instead of waited for.
    struct {
        std::string answer;
        Frames::Answer expected;
        std::string reason;
    } cases[] = {
        {good.substr(0, 40), Frames::Answer::incomplete, ""},
        {good + "\x82\x01x", Frames::Answer::accepted, ""},
        {"HTTP/1.1 404 Not Found\r\n\r\n", Frames::Answer::refused, "the server answered 'HTTP/1.1 404 Not Found'"},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: AAAA\r\n\r\n",
         Frames::Answer::refused, "the server's answer does not carry the accept value of the key"},
        {"HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
         Frames::Answer::refused, "the server's answer does not upgrade the connection to a WebSocket"},
        {"HTTP/1.1 101 x\r\n" + std::string(9000, 'a'), Frames::Answer::refused,
         "the handshake's answer is longer than 8192 bytes"},
    };
    for (const auto& c : cases) {
        std::size_t headerBytes = 0;
        std::string reason;
        EXPECT_EQ(Frames::readAnswer(c.answer, key, headerBytes, reason), c.expected) << c.answer.substr(0, 40);
        EXPECT_EQ(reason, c.reason);
        if (c.expected == Frames::Answer::accepted) {
            // A three-byte frame follows the header in this case. The count must stop after the
            // blank line, so that the caller can tell where the first frame begins.
            EXPECT_EQ(headerBytes, good.size());
        }
    }
}

TEST(WebSocketFrames, MasksAClientFrameAsTheProtocolLaysItOut) {
    std::string frame;
    // The mask is applied most significant byte first and repeats after four bytes: 'H' 0x48 ^
    // 0x37 is 0x7f, and the fifth byte, 'o' 0x6f ^ 0x37, is 0x58. The second header byte, 0x85, is
    // the mask bit plus the length 5.
    Frames::appendFrame(frame, Frames::Opcode::binary, "Hello", 5, 0x37fa213d);
    // The protocol's own example of a masked "Hello", as binary.
    EXPECT_EQ(frame, std::string("\x82\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11));
    std::string longer;
    Frames::appendFrame(longer, Frames::Opcode::binary, std::string(300, 'a').data(), 300, 0);
    // 0xfe is the mask bit plus 126, and 0x012c is 300. Four mask bytes follow even when the mask
    // is zero, which makes a header of eight bytes.
    EXPECT_EQ(longer.substr(0, 8), std::string("\x82\xfe\x01\x2c\0\0\0\0", 8));
    EXPECT_EQ(longer.size(), 8u + 300u);
}

TEST(WebSocketReader, JoinsFragmentsAndTellsTextPingAndCloseApart) {
    const std::string big(65536, 'b');
    // The ping arrives between two fragments and is heard at once, before "two" is joined; an
    // empty final frame is enough to end that message. The big payload sits exactly on the bound
    // and needs the eight-byte length. An empty binary message still counts as one.
    const std::string stream = serverFrame(2, "one") + serverFrame(2, "tw", false) + serverFrame(9, "?") +
                               serverFrame(0, "o", false) + serverFrame(0, "") + serverFrame(1, "{\"a\":1}") +
                               serverFrame(2, big) + serverFrame(2, "") + serverFrame(8, "\x03\xe8");
    // One-byte reads split the headers and lengths, while 100000 holds the whole stream, so a
    // single call has to report each event in it.
    for (std::size_t readSize : {std::size_t(1), std::size_t(4), std::size_t(100000)}) {
        SCOPED_TRACE(readSize);
        std::string reason;
        Heard heard = hear(stream, readSize, reason);
        EXPECT_EQ(reason, "");
        EXPECT_EQ(heard.said, (std::vector<std::string>{"binary one", "ping ?", "binary two", "text", "binary " + big,
                                                        "binary ", "close"}));
    }
}

TEST(WebSocketReader, StopsAtAFrameTheProtocolForbids) {
    struct {
        const char* what;
        std::string stream;
        std::string reason;
    } cases[] = {
        {"masked by the server", "\x82\x81\0\0\0\0x"s, "the server masked a frame"},
        {"a reserved bit", "\xc2\x01x", "a frame carries reserved bits or an unknown opcode"},
        {"an unknown opcode", "\x83\x01x", "a frame carries reserved bits or an unknown opcode"},
        {"a fragmented ping", serverFrame(9, "x", false), "a control frame is fragmented or longer than 125 bytes"},
        {"a long ping", serverFrame(9, std::string(126, 'x')), "a control frame is fragmented or longer than 125 bytes"},
        {"a continuation of nothing", serverFrame(0, "x"), "a continuation frame continues no message"},
        {"a message inside a message", serverFrame(2, "x", false) + serverFrame(2, "y"),
         "a new message begins inside a fragmented one"},
        {"a message beyond the bound", serverFrame(2, std::string(40000, 'x'), false) + serverFrame(0, std::string(30000, 'y')),
         "a binary message runs beyond the bound of 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        Heard heard = hear(c.stream, 3, reason);
        EXPECT_EQ(reason, c.reason);
        // The opening fragments of the last two cases are valid, yet nothing is heard of them,
        // because a message is reported when it is complete.
        EXPECT_TRUE(heard.said.empty());
    }
}
