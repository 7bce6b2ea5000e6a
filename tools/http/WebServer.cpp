#include "tools/http/WebServer.h"

#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <list>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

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
// Time to send a whole request line and headers: a browser sends them at
// once, and a connection that trickles them gives its place up soon.
const auto headerTimeout = 2s;
// Time to write a whole response.
const auto writeTimeout = 10s;
// The places that one address other than the loopback may hold, so that no
// one peer takes them all.
const int maxPerPeer = 16;
// Connections refused with 503 that may be waiting for their request at
// once; beyond that a connection is closed unanswered.
const int maxRefusing = 16;
// How long the streams have to answer their close when the server stops.
const auto goingAwayTime = 1s;

using Request = http::request<http::empty_body>;
using Response = http::response<http::string_body>;

class HttpSession;
class StreamSession;

// Who holds places: every connection, by the address of its peer.
class Occupancy {
public:
    int total() const { return all; }
    int of(const std::string& peer) const {
        auto found = byPeer.find(peer);
        return found == byPeer.end() ? 0 : found->second;
    }
    void take(const std::string& peer) {
        ++all;
        ++byPeer[peer];
    }
    void give(const std::string& peer) {
        --all;
        if (--byPeer[peer] == 0) byPeer.erase(peer);
    }

private:
    int all = 0;
    std::unordered_map<std::string, int> byPeer;
};

// One place among the connections, given back when the connection goes or
// gives it up.
class Place {
public:
    Place(Occupancy& occupancy, std::string peer) : occupancy(&occupancy), peer(std::move(peer)) {
        occupancy.take(this->peer);
    }
    ~Place() { giveUp(); }
    Place(Place&& other) noexcept : occupancy(other.occupancy), peer(std::move(other.peer)) {
        other.occupancy = nullptr;
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    Place& operator=(Place&&) = delete;

    void giveUp() {
        if (occupancy) occupancy->give(peer);
        occupancy = nullptr;
    }

private:
    Occupancy* occupancy;
    std::string peer;
};

// The server's connections, which the network thread alone touches: the
// places of those served and of those being refused, the ones still
// waiting for their request (oldest first), and the streams.
struct Connections {
    Occupancy served;
    Occupancy refusing;
    struct Waiting {
        std::weak_ptr<HttpSession> session;
        std::string peer;
    };
    std::list<Waiting> waiting;
    std::vector<std::weak_ptr<StreamSession>> streams;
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
            if (self->state == State::leaving) return self->close(websocket::close_code::going_away);
            self->state = State::open;
            self->source.subscribe(self);
            self->readNext();
        });
    }

    void wake() override {
        net::post(ws.get_executor(), [self = shared_from_this()] { self->writeNext(); });
    }

    // The server stops: a close frame saying so (1001). A client whose
    // handshake answer is still going out may already have it, and gets the
    // close frame once the answer is out.
    void goAway() {
        if (state == State::handshaking)
            state = State::leaving;
        else if (state == State::open)
            close(websocket::close_code::going_away);
    }

private:
    enum class State { handshaking, leaving, open, closing };

    // Beast lets a close go out while a write is under way: it follows the write.
    void close(websocket::close_code code) {
        state = State::closing;
        ws.async_close(code, [self = shared_from_this()](beast::error_code) {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws).socket().close(ignored);
        });
    }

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
        if (state == State::open) close(websocket::close_code::policy_error);
    }

    websocket::stream<beast::tcp_stream> ws;
    State state = State::handshaking;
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
    HttpSession(tcp::socket&& socket, Place place, bool refuse, const HostRule& hosts, const WebSite& site,
                Connections& connections)
        : stream(std::move(socket)),
          place(std::move(place)),
          refuse(refuse),
          hosts(hosts),
          site(site),
          connections(connections) {}
    ~HttpSession() { stopWaiting(); }

    // Reads the request; a connection that is served, not refused, waits
    // among those that may be asked to give up their place.
    void start(const std::string& peer) {
        if (!refuse) waiting = connections.waiting.insert(connections.waiting.end(), {weak_from_this(), peer});
        parser.header_limit(headerLimit);
        parser.body_limit(0);
        stream.expires_after(headerTimeout);
        http::async_read(stream, buffer, parser, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onRequest(error);
        });
    }

    // Gives its place up at once for a newer connection, and closes.
    void evict() {
        stopWaiting();
        place.giveUp();
        beast::error_code ignored;
        stream.socket().close(ignored);
    }

private:
    void stopWaiting() {
        if (!waiting) return;
        connections.waiting.erase(*waiting);
        waiting.reset();
    }

    void onRequest(beast::error_code error) {
        stopWaiting();
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == net::error::operation_aborted || error == net::error::bad_descriptor)
            return;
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
        if (!originAllowed(header(request, http::field::origin), header(request, http::field::host), hosts))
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
        connections.streams.push_back(session);
        session->accept(request);
    }

    void send(Response&& response) {
        auto held = std::make_shared<Response>(std::move(response));
        stream.expires_after(writeTimeout);
        http::async_write(stream, *held, [self = shared_from_this(), held](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    beast::tcp_stream stream;
    Place place;
    bool refuse;
    const HostRule& hosts;
    const WebSite& site;
    Connections& connections;
    std::optional<std::list<Connections::Waiting>::iterator> waiting;  // its entry while it waits
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
};

// This machine's name, as a browser on the network may call it.
std::string machineName() {
    char name[HOST_NAME_MAX + 1] = "";
    if (gethostname(name, sizeof name) != 0) return {};
    name[HOST_NAME_MAX] = '\0';
    return name;
}

}  // namespace

class WebServer::Impl {
public:
    Impl(const std::string& address, int port, WebSite site) : site(std::move(site)), acceptor(io), closing(io) {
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
        hosts.onLoopback = endpoint.address().is_loopback();
        hosts.machineName = machineName();
        hosts.allowed = this->site.allowedHosts;
    }

    ~Impl() { stop(); }

    void start() {
        acceptNext();
        thread = std::thread([this] { io.run(); });
    }

    // The streams are told that the server goes away and get a moment to
    // answer; then whatever is left is dropped.
    void stop() {
        if (!thread.joinable()) return;
        net::post(io, [this] {
            beast::error_code ignored;
            acceptor.close(ignored);
            while (!connections.waiting.empty()) {
                std::shared_ptr<HttpSession> session = connections.waiting.front().session.lock();
                if (!session) break;
                session->evict();
            }
            for (const std::weak_ptr<StreamSession>& held : connections.streams)
                if (std::shared_ptr<StreamSession> stream = held.lock()) stream->goAway();
            waitForStreams(Clock::now() + goingAwayTime);
        });
        thread.join();
    }

    int port() const { return boundPort; }

private:
    using Clock = std::chrono::steady_clock;

    void waitForStreams(Clock::time_point deadline) {
        dropEndedStreams();
        if (connections.streams.empty() || Clock::now() >= deadline) return io.stop();
        closing.expires_after(10ms);
        closing.async_wait([this, deadline](beast::error_code) { waitForStreams(deadline); });
    }

    void dropEndedStreams() {
        auto& streams = connections.streams;
        streams.erase(std::remove_if(streams.begin(), streams.end(), [](const auto& held) { return held.expired(); }),
                      streams.end());
    }

    void acceptNext() {
        acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error == net::error::operation_aborted) return;
            if (!error) admit(std::move(socket));
            acceptNext();
        });
    }

    // A peer other than the loopback that holds its share, and a server that
    // is full, first ask the connection that has waited longest for its
    // request to give up its place: a browser sends its request at once, so
    // idle connections cannot keep it out.
    void admit(tcp::socket socket) {
        // Each message goes out at once instead of waiting for an earlier one's acknowledgement.
        beast::error_code error;
        socket.set_option(tcp::no_delay(true), error);
        tcp::endpoint remote = socket.remote_endpoint(error);
        if (error) return;
        const std::string peer = remote.address().to_string();
        const int share = remote.address().is_loopback() ? INT_MAX : maxPerPeer;
        Occupancy& served = connections.served;
        if (served.of(peer) >= share) evictWaiting(&peer);
        if (served.total() >= maxClients) evictWaiting(nullptr);
        if (served.total() < maxClients && served.of(peer) < share) {
            std::make_shared<HttpSession>(std::move(socket), Place(served, peer), false, hosts, site, connections)
                ->start(peer);
        } else if (connections.refusing.total() < maxRefusing) {
            std::make_shared<HttpSession>(std::move(socket), Place(connections.refusing, peer), true, hosts, site,
                                          connections)
                ->start(peer);
        }
        // Otherwise the socket closes here, unanswered.
    }

    // The oldest waiting connection of the peer, or of anyone without one.
    void evictWaiting(const std::string* peer) {
        for (const Connections::Waiting& entry : connections.waiting) {
            if (peer && entry.peer != *peer) continue;
            if (std::shared_ptr<HttpSession> session = entry.session.lock()) return session->evict();
        }
    }

    Connections connections;  // before io: the sessions it counts go with io
    const WebSite site;       // before io: the sessions refer to it
    HostRule hosts;           // before io, likewise
    net::io_context io{1};
    tcp::acceptor acceptor;
    net::steady_timer closing;  // paces the wait for the streams' close when stopping
    int boundPort = 0;
    std::thread thread;
};

WebServer::WebServer(const std::string& address, int port, WebSite site)
    : impl(std::make_unique<Impl>(address, port, std::move(site))) {}

WebServer::~WebServer() = default;

int WebServer::port() const { return impl->port(); }
void WebServer::start() { impl->start(); }
void WebServer::stop() { impl->stop(); }
