#include "tools/http/WebServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "tools/http/OriginRule.h"
#include "tools/http/WebSubscribers.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A request line and headers together; Beast's default.
const std::uint32_t headerLimit = 8 * 1024;
// Time to send a whole request; an idle connection gives its place up.
const auto requestTimeout = 10s;
// Connections refused with 503 that may be waiting for their request at
// once; beyond that a connection is closed unanswered.
const int maxRefusing = 16;

using Request = http::request<http::empty_body>;
using Response = http::response<http::string_body>;

// The connections being served; the network thread alone touches it.
struct ClientCount {
    int served = 0;
    int refusing = 0;
};

// One place among the served or refused connections, given back when the
// connection goes.
class Place {
public:
    explicit Place(int& counter) : counter(&counter) { ++counter; }
    ~Place() {
        if (counter) --*counter;
    }
    Place(Place&& other) noexcept : counter(other.counter) { other.counter = nullptr; }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    Place& operator=(Place&&) = delete;

private:
    int* counter;
};

// The path of the target, without a query.
std::string pathOf(const Request& request) {
    beast::string_view target = request.target();
    std::size_t query = target.find('?');
    return std::string(target.substr(0, query));
}

std::optional<std::string> header(const Request& request, http::field field) {
    auto found = request.find(field);
    if (found == request.end()) return std::nullopt;
    return std::string(found->value());
}

Response plainResponse(const WebSite& site, const Request& request, http::status status, const std::string& text) {
    Response response{status, request.version()};
    response.set(http::field::server, site.serverName);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(false);
    response.body() = text + "\n";
    response.prepare_payload();
    return response;
}

Response pageResponse(const WebSite& site, const Request& request) {
    Response response{http::status::ok, request.version()};
    response.set(http::field::server, site.serverName);
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    // The page runs its own inline script and talks to its own streams only.
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                 "connect-src 'self'; img-src 'self'; frame-ancestors 'none'");
    response.keep_alive(false);
    response.body() = *site.page;
    response.prepare_payload();
    if (request.method() == http::verb::head) response.body().clear();
    return response;
}

// One WebSocket client of a stream: writes what its queue holds, one
// message at a time, and hands what the client sends to the stream's
// source. Its read is always pending until the connection ends, and then it
// signs off, so that it is always destroyed on the network thread.
class StreamSession : public StreamSubscriber, public std::enable_shared_from_this<StreamSession> {
public:
    StreamSession(beast::tcp_stream&& stream, Place place, const WebSite& site, const WebStream& route,
                  std::string peer)
        : StreamSubscriber({}, std::move(peer)), ws(std::move(stream)), place(std::move(place)), site(site),
          route(route), source(*route.source) {
        ws.binary(route.binary);
    }

    void accept(const Request& request) {
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        // A ping every half idle time lets a client that only listens show it is there.
        timeouts.idle_timeout = route.idleTimeout;
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        ws.set_option(websocket::stream_base::decorator(
            [name = site.serverName](websocket::response_type& response) { response.set(http::field::server, name); }));
        ws.read_message_max(route.incomingLimit);
        // One frame per message, handed to the kernel in as few writes as it takes.
        ws.auto_fragment(false);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            if (error) return;
            self->source.subscribe(self);
            self->readNext();
        });
    }

    void wake() override {
        net::post(ws.get_executor(), [self = shared_from_this()] { self->writeNext(); });
    }

private:
    void writeNext() {
        OutgoingQueue::Message next = queue().take();
        if (!next) return;
        ws.async_write(net::buffer(*next), [self = shared_from_this(), next](beast::error_code error, std::size_t) {
            if (!error) return self->writeNext();
            // Ends the pending read, which signs off.
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws).socket().close(ignored);
        });
    }

    void readNext() {
        ws.async_read(incoming, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error == websocket::error::message_too_big)
                self->source.refused(*self, "a message of more than " + std::to_string(self->route.incomingLimit) +
                                                " bytes");
            if (error) return self->source.unsubscribe(self.get());
            std::string message = beast::buffers_to_string(self->incoming.data());
            self->incoming.clear();
            try {
                self->source.receive(*self, message, self->ws.got_binary());
            } catch (const StreamRefusal& refusal) {
                return self->closeFor(refusal.what());
            }
            self->readNext();
        });
    }

    // Signs off at once for what the client sent, and closes the connection,
    // which may wait a while for the client to answer the close.
    void closeFor(const std::string& reason) {
        source.refused(*this, reason);
        source.unsubscribe(this);
        ws.async_close(websocket::close_code::policy_error, [self = shared_from_this()](beast::error_code) {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws).socket().close(ignored);
        });
    }

    websocket::stream<beast::tcp_stream> ws;
    Place place;
    const WebSite& site;
    const WebStream& route;
    StreamSource& source;
    beast::flat_buffer incoming;
};

// One HTTP connection: reads one request and answers it, or hands the
// connection to a stream session.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Place place, bool refuse, bool onLoopback, const WebSite& site)
        : stream(std::move(socket)), place(std::move(place)), refuse(refuse), onLoopback(onLoopback), site(site) {}

    void start() {
        parser.header_limit(headerLimit);
        parser.body_limit(0);
        stream.expires_after(requestTimeout);
        http::async_read(stream, buffer, parser, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onRequest(error);
        });
    }

private:
    void onRequest(beast::error_code error) {
        if (error == http::error::end_of_stream || error == beast::error::timeout) return;
        if (error) {
            // Malformed or past the limits: a 400, and this connection closes.
            return send(plainResponse(site, Request{http::verb::get, "/", 11}, http::status::bad_request, "bad request"));
        }
        const Request& request = parser.get();
        if (refuse) return send(plainResponse(site, request, http::status::service_unavailable, "too many clients"));
        std::string path = pathOf(request);
        const WebStream* route = streamAt(path);
        if (path != "/" && !route) return send(plainResponse(site, request, http::status::not_found, "not found"));
        bool get = request.method() == http::verb::get;
        if (!get && !(path == "/" && request.method() == http::verb::head))
            return send(plainResponse(site, request, http::status::method_not_allowed, "method not allowed"));
        if (path == "/") return send(pageResponse(site, request));
        if (!websocket::is_upgrade(request))
            return send(plainResponse(site, request, http::status::upgrade_required, "a WebSocket stream"));
        if (!originAllowed(header(request, http::field::origin), header(request, http::field::host), onLoopback))
            return send(plainResponse(site, request, http::status::forbidden, "origin not allowed"));
        startStream(request, *route);
    }

    const WebStream* streamAt(const std::string& path) const {
        for (const WebStream& route : site.streams)
            if (route.path == path) return &route;
        return nullptr;
    }

    void startStream(const Request& request, const WebStream& route) {
        beast::error_code error;
        tcp::endpoint remote = stream.socket().remote_endpoint(error);
        std::string peer = error ? "a client" : remote.address().to_string() + ":" + std::to_string(remote.port());
        auto session = std::make_shared<StreamSession>(std::move(stream), std::move(place), site, route, peer);
        session->accept(request);
    }

    void send(Response&& response) {
        auto held = std::make_shared<Response>(std::move(response));
        stream.expires_after(requestTimeout);
        http::async_write(stream, *held, [self = shared_from_this(), held](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    beast::tcp_stream stream;
    Place place;
    bool refuse;
    bool onLoopback;  // whether the server listens on a loopback address only
    const WebSite& site;
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
};

}  // namespace

class WebServer::Impl {
public:
    Impl(const std::string& address, int port, WebSite site) : site(std::move(site)), acceptor(io) {
        beast::error_code error;
        tcp::endpoint endpoint(net::ip::make_address_v4(address, error), static_cast<unsigned short>(port));
        if (!error) acceptor.open(endpoint.protocol(), error);
        if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
        if (!error) acceptor.bind(endpoint, error);
        if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
        if (error)
            throw std::runtime_error("cannot serve HTTP on " + address + ":" + std::to_string(port) + ": " +
                                     error.message());
        boundPort = acceptor.local_endpoint().port();
        onLoopback = endpoint.address().is_loopback();
    }

    ~Impl() { stop(); }

    void start() {
        acceptNext();
        thread = std::thread([this] { io.run(); });
    }

    void stop() {
        if (!thread.joinable()) return;
        net::post(io, [this] {
            beast::error_code ignored;
            acceptor.close(ignored);
            io.stop();
        });
        thread.join();
    }

    int port() const { return boundPort; }

private:
    void acceptNext() {
        acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error == net::error::operation_aborted) return;
            if (!error) admit(std::move(socket));
            acceptNext();
        });
    }

    void admit(tcp::socket socket) {
        // Each message goes out at once instead of waiting for an earlier one's acknowledgement.
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (count.served < maxClients) {
            std::make_shared<HttpSession>(std::move(socket), Place(count.served), false, onLoopback, site)->start();
        } else if (count.refusing < maxRefusing) {
            std::make_shared<HttpSession>(std::move(socket), Place(count.refusing), true, onLoopback, site)->start();
        }
        // Otherwise the socket closes here, unanswered.
    }

    ClientCount count;  // before io: the sessions it counts go with io
    const WebSite site;  // before io: the sessions refer to it
    net::io_context io{1};
    tcp::acceptor acceptor;
    int boundPort = 0;
    bool onLoopback = false;  // whether the acceptor listens on a loopback address
    std::thread thread;
};

WebServer::WebServer(const std::string& address, int port, WebSite site)
    : impl(std::make_unique<Impl>(address, port, std::move(site))) {}

WebServer::~WebServer() = default;

int WebServer::port() const { return impl->port(); }
void WebServer::start() { impl->start(); }
void WebServer::stop() { impl->stop(); }
