#ifndef MAROVIN_TOOLS_HTTP_ORIGINRULE_H
#define MAROVIN_TOOLS_HTTP_ORIGINRULE_H

#include <optional>
#include <string>
#include <vector>

// The names a browser may call the server by in the Host of a WebSocket
// handshake that carries an Origin. A site whose owner points its own name
// at this machine (DNS rebinding) would otherwise be its own origin here:
// on the loopback the Host must name the loopback, and off it the Host must
// be an address, this machine's name, or a name given to the server.
struct HostRule {
    bool onLoopback = true;            // whether the server listens on a loopback address only
    std::string machineName;           // this machine's own name, accepted off the loopback
    std::vector<std::string> allowed;  // further names, accepted on and off the loopback
};

// Whether a browser on another site could have sent a WebSocket handshake:
// an Origin that is present must be this server as the request's Host names
// it, and that Host one the rule accepts. The headers' values, nothing
// when absent.
bool originAllowed(const std::optional<std::string>& origin, const std::optional<std::string>& host,
                   const HostRule& rule);

#endif
