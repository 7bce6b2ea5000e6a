#ifndef MAROVIN_TOOLS_HTTP_WEBSERVER_H
#define MAROVIN_TOOLS_HTTP_WEBSERVER_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class StreamSource;

// A WebSocket path of a site: its source, and what its clients may send.
struct WebStream {
    std::string path;                // such as "/events"
    StreamSource* source = nullptr;  // borrowed
    bool binary = false;             // how messages to the clients go
    // The largest message a client may send; a larger one closes its connection.
    std::size_t incomingLimit = 4 * 1024;
    // A client that answers nothing, not even a ping, for this long is closed.
    std::chrono::seconds idleTimeout{30};
};

// What a program serves: its page at "/" and its WebSocket streams.
struct WebSite {
    std::string serverName;             // the Server header, such as "marovin-web"
    const std::string* page = nullptr;  // borrowed
    std::vector<WebStream> streams;
    // Names a browser may call the server by besides its addresses and this
    // machine's name (--allow-host), in the Host of a handshake.
    std::vector<std::string> allowedHosts;
};

// The HTTP side of a program, on a network thread of its own:
//   GET /        the site's page (HEAD too)
//   GET <path>   WebSocket, for each of the site's streams
// Nothing else exists (404). A WebSocket handshake whose Origin is present
// and names another host than the request's Host is refused (403), and so
// is one whose Host is a name the server does not answer to (HostRule). At
// most maxClients connections are served at once, at most 16 of them from
// one address other than the loopback; a request must have sent its line
// and headers within 2 seconds. A new connection that finds no place takes
// the place of the one that has waited longest for its request, and gets
// 503 only when none waits. A request that cannot be read, or that passes
// the size limits, closes its own connection and no other. Stopping sends
// each stream a close frame of going away (1001).
class WebServer {
public:
    static constexpr int maxClients = 64;

    // Listens at once on the IPv4 address and port (0: a free one); throws
    // std::runtime_error with the reason when it cannot. The page and the
    // sources are borrowed and must outlive the server.
    WebServer(const std::string& address, int port, WebSite site);
    // Stops first if still running.
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    int port() const;
    // Starts serving on the network thread.
    void start();
    // Closes every connection and joins the network thread. Stop whatever
    // publishes to the sources first.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

#endif
