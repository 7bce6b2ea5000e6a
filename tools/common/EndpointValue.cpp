/*
 * Turns the text of a command-line endpoint into a TuioEndpoint, and endpoints back into text for
 * messages. Both readers turn the parser's std::invalid_argument into an OptionError, apply their
 * own port rule and have the host looked up, so a bad endpoint fails while options are read. The
 * lookup only checks: the endpoint keeps the host as text.
 */
#include "tools/common/EndpointValue.h"

#include <stdexcept>

#include "tools/common/HostLookup.h"
#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"
#include "tools/common/UdpAddress.h"

namespace {

using TUIO::TuioEndpoint;

TuioEndpoint parsed(const std::string& option, const std::string& text) {
    try {
        return TuioEndpoint::parse(text);
    } catch (const std::invalid_argument& error) {
        throw OptionError(option + ": " + error.what());
    }
}

// An empty host passes, since it stands for a default address and there is no name to look up.
void checkHost(const std::string& host) {
    if (host.empty()) return;
    switch (lookUpHost(host)) {
        case HostReach::Ipv4: return;
        case HostReach::Ipv6Only: throw OptionError("host '" + host + "' is IPv6 only; the tools speak IPv4 only");
        case HostReach::Unknown: throw OptionError("unknown host '" + host + "'");
    }
}

bool isLocal(const std::string& host) {
    return host.empty() || host == "localhost" || host == "0.0.0.0" || host.rfind("127.", 0) == 0;
}

}  // namespace

TuioEndpoint sourceValue(const std::string& option, const std::string& text, int lowestPort) {
    // Without a colon the text can only be a port: "3333" becomes UDP port 3333 with an empty
    // host, and "abc" is refused as a number.
    if (text.find(':') == std::string::npos) return TuioEndpoint::udp("", portValue(option, text, lowestPort));
    TuioEndpoint endpoint = parsed(option, text);
    // The lower limit holds only for a port opened here; an endpoint that connects names its
    // peer's port.
    if (!endpoint.connects() && endpoint.getPort() < lowestPort)
        throw OptionError(option + " " + text + ": the port must be " + std::to_string(lowestPort) + " or more");
    checkHost(endpoint.getHost());
    return endpoint;
}

TuioEndpoint destinationValue(const std::string& option, const std::string& text) {
    if (text.find("://") == std::string::npos) {
        // Called for its checks only, its result is dropped. It also resolves the host, so this
        // branch needs no checkHost.
        UdpAddress::parse(option, text);  // refuses what it always refused, as it always did
        std::string::size_type colon = text.rfind(':');
        try {
            // The check above has proved a colon with a port from 1 to 65535 after it, so stoi
            // cannot fail: "localhost:3333" splits into "localhost" and 3333.
            return TuioEndpoint::udp(text.substr(0, colon), std::stoi(text.substr(colon + 1)));
        } catch (const std::invalid_argument& error) {
            throw OptionError(option + ": " + error.what());
        }
    }
    TuioEndpoint endpoint = parsed(option, text);
    if (endpoint.getKind() == TuioEndpoint::Kind::udp && endpoint.getPort() == 0)
        throw OptionError(option + " " + text + ": a destination wants a port of 1 or more");
    checkHost(endpoint.getHost());
    return endpoint;
}

bool loopsBack(const TuioEndpoint& from, const TuioEndpoint& to) {
    bool fromUdp = from.getKind() == TuioEndpoint::Kind::udp, toUdp = to.getKind() == TuioEndpoint::Kind::udp;
    // A source that connects out has no port here to send to, and a listening destination waits
    // for peers instead of sending to a port.
    if (fromUdp != toUdp || from.connects() || to.getKind() == TuioEndpoint::Kind::tcpListen) return false;
    return from.getPort() == to.getPort() && isLocal(to.getHost());
}

std::string describeEndpoint(const TuioEndpoint& endpoint) {
    if (endpoint.getKind() == TuioEndpoint::Kind::udp && endpoint.getHost().empty())
        return "UDP port " + std::to_string(endpoint.getPort());
    return endpoint.toString();
}

std::string destinationText(const TuioEndpoint& endpoint) {
    if (endpoint.getKind() != TuioEndpoint::Kind::udp) return endpoint.toString();
    return (endpoint.getHost().empty() ? "127.0.0.1" : endpoint.getHost()) + ":" + std::to_string(endpoint.getPort());
}

const char* const endpointHelp =
    "Endpoints:\n"
    "  PORT, HOST:PORT, udp://[HOST]:PORT\n"
    "                    UDP: a receiver binds HOST (every address when left out),\n"
    "                    a sender sends there (127.0.0.1 when left out)\n"
    "  tcp://HOST:PORT   TCP to a peer that listens, connecting again after a loss\n"
    "  tcp-listen://[HOST]:PORT\n"
    "                    TCP from every peer that connects, on HOST (127.0.0.1\n"
    "                    when left out)\n"
    "  ws://HOST:PORT[/PATH]\n"
    "                    WebSocket to a server at PATH (/ when left out), each\n"
    "                    packet one binary message\n"
    "  Over TCP each packet follows its size as a 32-bit big-endian number;\n"
    "  ?framing=slip after a TCP endpoint frames it with SLIP instead.\n";
