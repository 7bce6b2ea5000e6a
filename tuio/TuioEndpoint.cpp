/*
 * Turns one line of text into an endpoint and back, and throws std::invalid_argument for text it
 * can't read. parse takes the scheme off the front, then the option and the path off the end,
 * until only HOST:PORT is left for the port and host checks. Those checks get the whole text along
 * with their piece, so that a message quotes what was given. Parts the text leaves out keep the
 * defaults of the class.
 */
#include "TuioEndpoint.h"

#include <cctype>
#include <stdexcept>

namespace TUIO {

namespace {

const char* const separator = "://";
const char* const slipOption = "framing=slip";
// The default framing spelled out: parse accepts it and toString leaves it out.
const char* const sizeOption = "framing=size";

struct Scheme {
    const char* name;
    TuioEndpoint::Kind kind;
};
// Read by name in parse and by kind in schemeOf; a new Kind needs a row here, or schemeOf would
// write it as udp.
const Scheme schemes[] = {
    {"udp", TuioEndpoint::Kind::udp},
    {"tcp", TuioEndpoint::Kind::tcp},
    {"tcp-listen", TuioEndpoint::Kind::tcpListen},
    {"ws", TuioEndpoint::Kind::webSocket},
};

const char* schemeOf(TuioEndpoint::Kind kind) {
    for (const Scheme& scheme : schemes)
        if (scheme.kind == kind) return scheme.name;
    return "udp";
}

[[noreturn]] void refuse(const std::string& text, const std::string& reason) {
    throw std::invalid_argument("'" + text + "' is not an endpoint: " + reason);
}

// Decimal digits only, 0 to 65535.
int readPort(const std::string& text, const std::string& digits) {
    // The length goes first, since stoi throws on a number too long for an int. Five digits still
    // reach 99999, hence the second test below.
    if (digits.empty() || digits.size() > 5) refuse(text, "the port must be a number from 0 to 65535");
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) refuse(text, "the port must be a number from 0 to 65535");
    int port = std::stoi(digits);
    if (port > 65535) refuse(text, "the port must be a number from 0 to 65535");
    return port;
}

// A host name or a dotted IPv4 address: letters, digits, dots, dashes and
// underscores.
void checkHost(const std::string& text, const std::string& host) {
    if (host.find_first_of("[]") != std::string::npos) refuse(text, "IPv6 addresses are not supported");
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            refuse(text, "'" + host + "' is not a host name or IPv4 address");
}

// A request target of visible ASCII, beginning with '/'.
void checkPath(const std::string& text, const std::string& path) {
    // Bytes from 128 up fail whether char is signed or not: they are either negative or above '~'.
    for (char c : path)
        if (c <= ' ' || c > '~') refuse(text, "the path may hold visible ASCII characters only");
}

}  // namespace

TuioEndpoint TuioEndpoint::parse(const std::string& text) {
    TuioEndpoint endpoint;
    std::string::size_type schemeEnd = text.find(separator);
    std::string rest = text;
    if (schemeEnd != std::string::npos) {
        std::string name = text.substr(0, schemeEnd);
        bool known = false;
        for (const Scheme& scheme : schemes)
            if (name == scheme.name) {
                endpoint.kind = scheme.kind;
                known = true;
            }
        if (!known) refuse(text, "the scheme must be udp://, tcp://, tcp-listen:// or ws://");
        rest = text.substr(schemeEnd + 3);
    } else if (text.find(':') == std::string::npos) {
        endpoint.port = readPort(text, text);
        return endpoint;
    }

    std::string::size_type optionAt = rest.find('?');
    if (optionAt != std::string::npos && endpoint.kind != Kind::webSocket) {
        std::string option = rest.substr(optionAt + 1);
        if (endpoint.kind != Kind::tcp && endpoint.kind != Kind::tcpListen)
            refuse(text, "only a TCP endpoint takes ?" + std::string(slipOption));
        if (option == slipOption)
            endpoint.framing = Framing::slip;
        else if (option != sizeOption)
            refuse(text, "the one option is ?" + std::string(slipOption));
        rest.erase(optionAt);
    }
    std::string::size_type pathAt = rest.find('/');
    if (pathAt != std::string::npos) {
        if (endpoint.kind != Kind::webSocket) refuse(text, "only a ws:// endpoint has a path");
        endpoint.path = rest.substr(pathAt);
        checkPath(text, endpoint.path);
        rest.erase(pathAt);
    } else if (endpoint.kind == Kind::webSocket) {
        endpoint.path = "/";
    }

    // Splitting at the last colon leaves an earlier one in the host, where checkHost refuses it:
    // "a:b:1" fails on "a:b".
    std::string::size_type colon = rest.rfind(':');
    if (colon == std::string::npos) refuse(text, "it wants HOST:PORT, or :PORT where the host may be left out");
    endpoint.host = rest.substr(0, colon);
    endpoint.port = readPort(text, rest.substr(colon + 1));
    checkHost(text, endpoint.host);
    if (endpoint.connects()) {
        if (endpoint.host.empty()) refuse(text, std::string(schemeOf(endpoint.kind)) + ":// wants the peer's host");
        if (endpoint.port == 0) refuse(text, "a connection wants a port of 1 or more");
    }
    // Filled in here so that getHost and toString show it.
    if (endpoint.kind == Kind::tcpListen && endpoint.host.empty()) endpoint.host = "127.0.0.1";
    return endpoint;
}

TuioEndpoint TuioEndpoint::udp(const std::string& host, int port) {
    TuioEndpoint endpoint;
    if (port < 0 || port > 65535) throw std::invalid_argument("not a UDP port: " + std::to_string(port));
    // An empty host passes and stands for the default.
    checkHost(host, host);
    endpoint.host = host;
    endpoint.port = port;
    return endpoint;
}

// The port is taken as it is; keeping it in range is up to the caller.
TuioEndpoint TuioEndpoint::withPort(int otherPort) const {
    TuioEndpoint endpoint = *this;
    endpoint.port = otherPort;
    return endpoint;
}

std::string TuioEndpoint::toString() const {
    std::string text = std::string(schemeOf(kind)) + separator + host + ":" + std::to_string(port) + path;
    if (framing == Framing::slip) text += "?" + std::string(slipOption);
    return text;
}

}  // namespace TUIO
