#ifndef MAROVIN_TOOLS_WEB_WEBSERVER_H
#define MAROVIN_TOOLS_WEB_WEBSERVER_H

#include <memory>
#include <string>

class WebTable;
class WebSubscribers;

// The HTTP side of marovin-web, on a network thread of its own:
//   GET /        the embedded page
//   GET /events  WebSocket, text: the table's state, then one message per frame
//   GET /osc     WebSocket, binary: every datagram received
// Nothing else exists (404). A WebSocket handshake whose Origin is present
// and names another host than the request's Host is refused (403). At most
// maxClients connections are served at once; the next ones get 503. A
// request that cannot be read, or that passes the size limits, closes its
// own connection and no other.
class WebServer {
public:
    static constexpr int maxClients = 64;

    // Listens at once on the IPv4 address and port (0: a free one); throws
    // std::runtime_error with the reason when it cannot. The table and the
    // datagram subscribers are borrowed and must outlive the server.
    WebServer(const std::string& address, int port, WebTable& table, WebSubscribers& datagrams);
    // Stops first if still running.
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    int port() const;
    // Starts serving on the network thread.
    void start();
    // Closes every connection and joins the network thread. Stop whatever
    // publishes to the table and the datagram subscribers first.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

#endif
