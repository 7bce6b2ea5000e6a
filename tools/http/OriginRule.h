#ifndef MAROVIN_TOOLS_HTTP_ORIGINRULE_H
#define MAROVIN_TOOLS_HTTP_ORIGINRULE_H

#include <optional>
#include <string>

// Whether a browser on another site could have sent a WebSocket handshake:
// an Origin that is present must be this server as the request's Host names
// it. On the loopback that Host must also name the loopback: a site whose
// name its owner points at 127.0.0.1 (DNS rebinding) would otherwise be its
// own origin here. The headers' values, nothing when absent; onLoopback:
// whether the server listens on a loopback address only.
bool originAllowed(const std::optional<std::string>& origin, const std::optional<std::string>& host, bool onLoopback);

#endif
