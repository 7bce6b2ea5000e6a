#ifndef TUIO_DETAIL_WEBSOCKETFRAMES_H
#define TUIO_DETAIL_WEBSOCKETFRAMES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace TUIO {

// The client's side of a WebSocket: its opening handshake and the frames
// it writes, masked as a client's must be. No extension, no subprotocol.
namespace WebSocketFrames {

enum class Opcode : uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// The handshake's key from 16 random bytes, and the accept value a server
// must answer it with: base64 of the SHA-1 of the key and the protocol's GUID.
std::string keyFrom(const unsigned char (&random)[16]);
std::string acceptFor(const std::string& key);

// The GET request that opens a WebSocket on path at host:port.
std::string openingRequest(const std::string& host, int port, const std::string& path, const std::string& key);

enum class Answer { incomplete, accepted, refused };
// Reads the server's answer from the start of received: incomplete until
// its headers have ended; then accepted (101, Upgrade: websocket, the right
// accept value), with headerBytes set to the length of the headers, or
// refused with reason. An answer beyond 8 KB is refused.
Answer readAnswer(const std::string& received, const std::string& key, std::size_t& headerBytes, std::string& reason);

// Appends one final, masked frame.
void appendFrame(std::string& out, Opcode opcode, const char* data, std::size_t size, uint32_t mask);

}  // namespace WebSocketFrames

// Reads a server's frames as they arrive, in reads of any size, and says
// what came: whole binary messages (fragments joined), text messages,
// pings and a close. A frame the protocol forbids here (masked, with
// reserved bits, a fragmented or long control frame, a continuation of
// nothing) or a binary message beyond the bound stops the reading.
class WebSocketReader {
public:
    class Events {
    public:
        virtual ~Events() = default;
        virtual void binaryMessage(const char* data, std::size_t size) = 0;
        // A text message; its bytes are skipped, not kept.
        virtual void textMessage() = 0;
        virtual void ping(const char* data, std::size_t size) = 0;
        virtual void closeFrame() = 0;
    };

    explicit WebSocketReader(std::size_t largestMessage) : largestMessage(largestMessage) {}

    // False when the stream breaks the protocol; reason then says how.
    bool feed(const char* data, std::size_t size, Events& events, std::string& reason);

private:
    bool readHeader(const char*& data, const char* end, std::string& reason);
    void takePayload(const char*& data, const char* end, Events& events);
    void endFrame(Events& events);

    const std::size_t largestMessage;
    std::string header;          // the frame header read so far
    bool inFrame = false;        // its header is read, its payload not yet whole
    WebSocketFrames::Opcode opcode = WebSocketFrames::Opcode::continuation;
    bool final = false;
    uint64_t remaining = 0;      // payload bytes of the frame still to come
    bool messageOpen = false;    // a fragmented message is under way
    bool messageIsText = false;
    std::string message;         // a binary message so far
    std::string control;         // a control frame's payload so far
};

}  // namespace TUIO

#endif
