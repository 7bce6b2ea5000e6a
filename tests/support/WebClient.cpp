/*
 * Talks to local servers in two ways: a WebSocket client on Boost.Beast and plain HTTP exchanges
 * on bare sockets. The client turns each asynchronous operation into a blocking one with a time
 * limit: connecting, shaking hands, reading and writing go through runWithin, which runs the
 * io_context on the caller's thread. read records how the connection ended, for isOpen, hasEnded
 * and closeCode to report. The bare-socket functions send the bytes as given, so a test can write
 * malformed requests, and httpStatus and httpBody pick the returned text apart.
 */
#include "support/WebClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cctype>
#include <stdexcept>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// The io_context runs only inside runWithin, so nothing, not even a ping or a close frame, is
// handled between calls.
class WebSocketClient::Impl {
public:
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buffer;
    bool open = false;
    bool ended = false;
    int closeCode = -1;

    // Runs the operation started by start until it completes or the time is
    // up; an operation still running then is cancelled and its handler run.
    template <class Start>
    bool runWithin(std::chrono::milliseconds timeout, Start start) {
        bool done = false;
        start(done);
        // An io_context that has run out of work stays stopped, and run_for would return at once
        // without this.
        io.restart();
        io.run_for(timeout);
        // Taken before the cancelled handler runs below, as that one sets done too.
        bool inTime = done;
        if (!inTime) {
            beast::error_code ignored;
            ws.next_layer().cancel(ignored);
            io.restart();
            // The handler refers to locals of this call and of the caller, so it must have run
            // before they go.
            io.run();
        }
        return inTime;
    }
};

WebSocketClient::WebSocketClient(int port, const std::string& path, const Options& options,
                                 std::chrono::milliseconds timeout)
    : impl(std::make_unique<Impl>()) {
    tcp::socket& socket = impl->ws.next_layer();
    // Opened by hand so that the receive buffer can be set before connecting, when TCP settles its
    // window scaling.
    socket.open(tcp::v4());
    if (options.receiveBufferBytes > 0)
        socket.set_option(net::socket_base::receive_buffer_size(options.receiveBufferBytes));
    beast::error_code error;
    tcp::endpoint endpoint(net::ip::make_address_v4(options.address), static_cast<unsigned short>(port));
    bool connected = impl->runWithin(timeout, [&](bool& done) {
        socket.async_connect(endpoint, [&](beast::error_code e) {
            error = e;
            done = true;
        });
    });
    if (!connected || error) throw std::runtime_error("cannot connect: " + error.message());

    // Runs during the handshake below, while options is still alive; set replaces a field of the
    // same name.
    impl->ws.set_option(websocket::stream_base::decorator([&options](websocket::request_type& request) {
        for (const auto& [name, value] : options.headers) request.set(name, value);
    }));
    websocket::response_type response;
    std::string host = options.host.empty() ? options.address + ":" + std::to_string(port) : options.host;
    bool shook = impl->runWithin(timeout, [&](bool& done) {
        impl->ws.async_handshake(response, host, path, [&](beast::error_code e) {
            error = e;
            done = true;
        });
    });
    if (!shook) throw std::runtime_error("no handshake answer in time");
    if (error)
        throw std::runtime_error("handshake refused: " + std::to_string(response.result_int()) + " " +
                                 error.message());
    impl->open = true;
}

WebSocketClient::~WebSocketClient() {
    beast::error_code ignored;
    // Closes the socket without a WebSocket close handshake, so the server sees the connection
    // just drop.
    impl->ws.next_layer().close(ignored);
}

std::optional<std::string> WebSocketClient::read(std::chrono::milliseconds timeout, bool* binary) {
    if (!impl->open) return std::nullopt;
    beast::error_code error;
    // Beast appends to the buffer, so the previous message would otherwise come back in front of
    // this one.
    impl->buffer.clear();
    bool done = impl->runWithin(timeout, [&](bool& finished) {
        impl->ws.async_read(impl->buffer, [&](beast::error_code e, std::size_t) {
            error = e;
            finished = true;
        });
    });
    if (!done || error) {
        // A cancelled read leaves the stream unusable.
        impl->open = false;
        // A read that completed with an error means the connection ended; one that ran out of time
        // does not.
        impl->ended = done;
        // A close frame that came just before the server went: the answer to it
        // then fails, but the frame's code is known.
        if (done && impl->ws.reason().code != websocket::close_code::none) impl->closeCode = impl->ws.reason().code;
        return std::nullopt;
    }
    if (binary) *binary = impl->ws.got_binary();
    return beast::buffers_to_string(impl->buffer.data());
}

bool WebSocketClient::write(const std::string& text, std::chrono::milliseconds timeout, bool binary) {
    if (!impl->open) return false;
    beast::error_code error;
    impl->ws.text(!binary);
    bool done = impl->runWithin(timeout, [&](bool& finished) {
        // text needs no copy, because runWithin does not return before the handler has run.
        impl->ws.async_write(net::buffer(text), [&](beast::error_code e, std::size_t) {
            error = e;
            finished = true;
        });
    });
    return done && !error;
}

bool WebSocketClient::isOpen() const { return impl->open; }

bool WebSocketClient::hasEnded() const { return impl->ended; }

int WebSocketClient::closeCode() const { return impl->closeCode; }

namespace {

int connectedSocket(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    return fd;
}

// Whether the response is complete by its Content-Length, for servers that
// keep the connection open although asked to close it.
bool wholeResponse(const std::string& response) {
    std::size_t end = response.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string headers = response.substr(0, end);
    for (char& c : headers) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::size_t length = headers.find("\r\ncontent-length:");
    // Without a length, only the server's close ends the response.
    if (length == std::string::npos) return false;
    // Skips the 17 characters of the line break, name and colon; stoul skips the space. With a
    // Content-Length of 5 and the headers ending at 34, a response of 43 bytes has 43 - 38 = 5
    // body bytes and is whole.
    return response.size() - (end + 4) >= std::stoul(headers.substr(length + 17));
}

}  // namespace

void sendAndClose(int port, const std::string& bytes) {
    int fd = connectedSocket(port);
    (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    close(fd);
}

std::string rawHttpExchange(int port, const std::string& request, std::chrono::milliseconds timeout) {
    int fd = connectedSocket(port);
    // Written whole or not at all: a refused request may be answered and
    // closed before it was all sent.
    (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd request{fd, POLLIN, 0};
        // The time left is checked first, since poll takes a negative timeout as no limit.
        if (left.count() <= 0 || poll(&request, 1, int(left.count())) != 1) {
            close(fd);
            throw std::runtime_error("the server did not close the connection in time; it wrote: " + response);
        }
        char chunk[4096];
        ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        // A reset counts like a close: what came before it is returned.
        if (got <= 0) break;
        response.append(chunk, std::size_t(got));
        if (wholeResponse(response)) break;
    }
    close(fd);
    return response;
}

int httpStatus(const std::string& response) {
    // The three digits start at offset 9, so 12 characters are the least; an HTTP/1.0 answer gives
    // 0.
    if (response.compare(0, 9, "HTTP/1.1 ") != 0 || response.size() < 12) return 0;
    return std::stoi(response.substr(9, 3));
}

std::string httpBody(const std::string& response) {
    std::size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}
