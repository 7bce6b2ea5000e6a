#ifndef MAROVIN_TESTS_SUPPORT_WEBCLIENT_H
#define MAROVIN_TESTS_SUPPORT_WEBCLIENT_H

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

// A WebSocket client for tests, of this machine's servers. Every call has a
// time limit, so a server that never answers fails the test instead of
// hanging it.
class WebSocketClient {
public:
    struct Options {
        // The server's IPv4 address: one of this machine's.
        std::string address = "127.0.0.1";
        // Extra handshake headers, e.g. {"Origin", "http://elsewhere"}.
        std::map<std::string, std::string> headers;
        // The Host header; empty: <address>:<port>.
        std::string host;
        // A small receive buffer makes a client that stops reading fall
        // behind soon, instead of after megabytes in the kernel.
        int receiveBufferBytes = 0;
    };

    // Connects and shakes hands; throws std::runtime_error when either fails
    // (for a refused handshake the message holds the status, e.g. "403").
    WebSocketClient(int port, const std::string& path, const Options& options, std::chrono::milliseconds timeout);
    WebSocketClient(int port, const std::string& path) : WebSocketClient(port, path, Options{}, std::chrono::seconds(10)) {}
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // The next whole message; nothing when none came within the timeout or
    // the connection has ended. binary tells how it was sent.
    std::optional<std::string> read(std::chrono::milliseconds timeout, bool* binary = nullptr);
    // Sends a text message, or a binary one; false when it could not be sent in time.
    bool write(const std::string& text, std::chrono::milliseconds timeout, bool binary = false);
    bool isOpen() const;
    // Whether a read found the connection ended by the server, with or
    // without a close frame, rather than waiting in vain.
    bool hasEnded() const;
    // The code of the close frame that ended the connection (1008 for a
    // policy violation, say); -1 while open, after a timeout, or when it
    // ended without one.
    int closeCode() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

// A whole HTTP exchange over a fresh connection to 127.0.0.1: the bytes
// given are sent as they are, and everything the server writes until it
// closes, or until the body is as long as its Content-Length says, is
// returned (empty when it closed without a word). Throws
// std::runtime_error on timeout.
std::string rawHttpExchange(int port, const std::string& request, std::chrono::milliseconds timeout);

// Sends the bytes over a fresh connection and closes it at once.
void sendAndClose(int port, const std::string& bytes);

// The status code of an HTTP response ("HTTP/1.1 404 Not Found" gives 404); 0 for anything else.
int httpStatus(const std::string& response);
// The body: what follows the blank line after the headers.
std::string httpBody(const std::string& response);

#endif
