#ifndef MAROVIN_TESTS_SUPPORT_WEBSOCKETHUB_H
#define MAROVIN_TESTS_SUPPORT_WEBSOCKETHUB_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// A WebSocket server of the tests' own on 127.0.0.1 (Boost.Beast, apart
// from the library's client): it accepts any path, keeps every binary
// message its peers send, and hands each one on to every other peer, so
// that a sender and a receiver that both connect meet through it.
class WebSocketHub {
public:
    // Listens on a port the system picks and serves on a thread of its own.
    WebSocketHub();
    ~WebSocketHub();
    WebSocketHub(const WebSocketHub&) = delete;
    WebSocketHub& operator=(const WebSocketHub&) = delete;

    int port() const;
    // True once count peers are connected at the same time.
    bool waitForPeers(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // The request target of each handshake, in order.
    std::vector<std::string> paths() const;
    // Every binary message the peers sent, in arrival order.
    std::vector<std::string> received() const;
    // True once at least count binary messages came.
    bool waitForMessages(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Sends a message to every peer.
    void sendToAll(const std::string& message, bool binary);
    // Closes every peer's WebSocket with a close frame.
    void closeAll();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

#endif
