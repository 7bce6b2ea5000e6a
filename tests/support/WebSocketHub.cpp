/*
 * Runs a small WebSocket relay on one background thread that owns the sockets and sessions. A
 * connection passes from accept() to a Session, which records the request path, completes the
 * handshake, joins the hub and then reads until an error. Binary messages go to the other sessions
 * and are stored for the test. Test threads read the counters, paths and messages under the mutex,
 * and hand sends and closes to the hub's thread by posting them.
 */
#include "support/WebSocketHub.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;

class WebSocketHub::Impl {
public:
    // One peer, touched on the hub's thread only.
    class Session : public std::enable_shared_from_this<Session> {
    public:
        Session(Impl& hub, tcp::socket socket) : hub(hub), ws(std::move(socket)) {}

        // The request first, for its path, then the handshake.
        void start() {
            // The handlers hold shared_from_this(), which is what keeps a session alive, as the
            // hub itself stores weak pointers. A failed read or handshake drops the last reference
            // and the session disappears without having been counted.
            http::async_read(ws.next_layer(), buffer, request, [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec) return;
                self->hub.handshakeFor(std::string(self->request.target()));
                self->ws.async_accept(self->request, [self](error_code accepted) {
                    if (accepted) return;
                    self->hub.joined(self);
                    self->read();
                });
            });
        }

        void send(const std::string& message, bool binary) {
            outbox.emplace_back(message, binary);
            // Beast allows one write at a time on a stream. A size of 1 means nothing was in
            // flight, so this call starts the writing; with three quick sends the second and third
            // wait for writeNext() to reach them.
            if (outbox.size() == 1) writeNext();
        }

        void close() {
            ws.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) {});
        }

    private:
        void read() {
            ws.async_read(buffer, [self = shared_from_this()](error_code ec, std::size_t) {
                // Returning without a new read ends the loop and lets go of this handler's
                // reference to the session.
                if (ec) return self->hub.left();
                std::string message = beast::buffers_to_string(self->buffer.data());
                // async_read appends to the buffer, so without this the next message would begin
                // with the bytes of this one.
                self->buffer.consume(self->buffer.size());
                // Text messages are read and dropped, neither stored nor relayed.
                if (self->ws.got_binary()) self->hub.arrived(self.get(), message);
                self->read();
            });
        }

        void writeNext() {
            ws.binary(outbox.front().second);
            // The front entry stays in the queue until the write completes, because net::buffer
            // refers to its bytes without copying them. Appending to a deque does not move
            // existing elements.
            ws.async_write(net::buffer(outbox.front().first), [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec) return;
                self->outbox.pop_front();
                if (!self->outbox.empty()) self->writeNext();
            });
        }

        Impl& hub;
        websocket::stream<tcp::socket> ws;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        std::deque<std::pair<std::string, bool>> outbox;
    };

    Impl() : acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        // The first accept is queued before the thread starts, since run() returns at once when
        // the context has no work.
        accept();
        thread = std::thread([this] { io.run(); });
    }

    ~Impl() {
        io.stop();
        // The thread uses the other members, so it must have finished before they are destroyed.
        thread.join();
    }

    void accept() {
        acceptor.async_accept([this](error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(*this, std::move(socket))->start();
            accept();
        });
    }

    void handshakeFor(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(path);
    }

    void joined(const std::shared_ptr<Session>& session) {
        // Needs no lock, as sessions belongs to the hub's thread. It comes before the count rises,
        // so once waitForPeers() succeeds a posted send finds this session in the list.
        sessions.push_back(session);
        std::lock_guard<std::mutex> lock(mutex);
        ++peers;
        changed.notify_all();
    }

    void left() {
        // The list keeps its expired weak pointer, which forEachSession() skips.
        std::lock_guard<std::mutex> lock(mutex);
        --peers;
        changed.notify_all();
    }

    void arrived(Session* from, const std::string& message) {
        // Relaying comes before recording, so when waitForMessages() sees a message its copies are
        // already queued for the other peers.
        forEachSession([&](Session& session) {
            if (&session != from) session.send(message, true);
        });
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(message);
        changed.notify_all();
    }

    template <class Visit>
    void forEachSession(Visit visit) {
        for (auto& weak : sessions)
            if (auto session = weak.lock()) visit(*session);
    }

    net::io_context io;
    tcp::acceptor acceptor;
    std::thread thread;
    std::vector<std::weak_ptr<Session>> sessions;  // the hub's thread only

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::size_t peers = 0;
    std::vector<std::string> paths;
    std::vector<std::string> messages;
};

WebSocketHub::WebSocketHub() : impl(std::make_unique<Impl>()) {}

WebSocketHub::~WebSocketHub() = default;

int WebSocketHub::port() const { return impl->acceptor.local_endpoint().port(); }

bool WebSocketHub::waitForPeers(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl->mutex);
    // The predicate is checked before sleeping and again after each wakeup, so peers that joined
    // earlier count too. On a timeout the result is whether the condition holds at that moment.
    return impl->changed.wait_for(lock, timeout, [&] { return impl->peers >= count; });
}

std::vector<std::string> WebSocketHub::paths() const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->paths;
}

std::vector<std::string> WebSocketHub::received() const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->messages;
}

bool WebSocketHub::waitForMessages(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl->mutex);
    return impl->changed.wait_for(lock, timeout, [&] { return impl->messages.size() >= count; });
}

void WebSocketHub::sendToAll(const std::string& message, bool binary) {
    // The message is captured by copy because the caller may have returned before the hub's thread
    // runs this.
    net::post(impl->io, [this, message, binary] {
        impl->forEachSession([&](Impl::Session& session) { session.send(message, binary); });
    });
}

void WebSocketHub::closeAll() {
    net::post(impl->io, [this] { impl->forEachSession([](Impl::Session& session) { session.close(); }); });
}
