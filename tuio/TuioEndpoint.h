#ifndef TUIO_TUIOENDPOINT_H
#define TUIO_TUIOENDPOINT_H

#include <string>

namespace TUIO {

// Where TUIO comes from or goes to, written as one line of text:
//
//   PORT, HOST:PORT or udp://[HOST]:PORT  UDP, the default. A receiver binds
//                                        HOST (every local address when none
//                                        is given), a sender sends to it
//                                        (127.0.0.1 when none is given).
//   tcp://HOST:PORT                      TCP to a peer that listens there
//   tcp-listen://[HOST]:PORT             TCP from peers that connect here, on
//                                        127.0.0.1 unless HOST is given
//   ws://HOST:PORT[/PATH]                WebSocket to a peer that serves PATH
//                                        (/ when none is given)
//
// On TCP each packet goes with its size before it, as a 32-bit big-endian
// integer; "?framing=slip" after a TCP endpoint frames the stream with SLIP
// instead (double END, as OSC 1.1 does). Over WebSocket each packet is one
// binary message. HOST is a name or an IPv4 address; ports are 0 to 65535,
// 0 asking the system for a free one where something is bound, and a
// connection needs a port of 1 or more.
class TuioEndpoint {
public:
    enum class Kind { udp, tcp, tcpListen, webSocket };
    enum class Framing { size, slip };

    // UDP port 3333 on every local address (127.0.0.1 for a sender).
    TuioEndpoint() = default;
    // Throws std::invalid_argument, whose what() is one line naming the text
    // and what is wrong with it.
    static TuioEndpoint parse(const std::string& text);
    // UDP on (or to) host, empty for the default; port 0 to 65535.
    static TuioEndpoint udp(const std::string& host, int port);

    Kind getKind() const { return kind; }
    // Empty for a UDP endpoint given without one.
    const std::string& getHost() const { return host; }
    int getPort() const { return port; }
    // A WebSocket's request target, such as "/osc"; empty for the others.
    const std::string& getPath() const { return path; }
    Framing getFraming() const { return framing; }

    // TCP or WebSocket: packets that go in order over a connection.
    bool isStream() const { return kind != Kind::udp; }
    // TCP or WebSocket to a peer that listens.
    bool connects() const { return kind == Kind::tcp || kind == Kind::webSocket; }

    // The same endpoint on another port, such as the one the system chose.
    TuioEndpoint withPort(int otherPort) const;
    // The text that parse reads back as this endpoint, with its scheme
    // always: "udp://:3333", "tcp://127.0.0.1:3333?framing=slip".
    std::string toString() const;

private:
    Kind kind = Kind::udp;
    std::string host;
    int port = 3333;
    std::string path;
    Framing framing = Framing::size;
};

}  // namespace TUIO

#endif
