/*
 * Decides from the Origin and Host headers whether a WebSocket handshake may go on. The Host's
 * name is checked against the rule first, and then the Origin has to be that same Host behind a
 * scheme.
 */
#include "tools/http/OriginRule.h"

#include <arpa/inet.h>
#include <strings.h>

namespace {

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The name in a Host header without its port: "localhost", "127.0.0.1", "::1".
std::string hostName(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        std::size_t end = host.find(']');
        // For "[::1]:8080" the bracket is at 4, so three characters from 1 give "::1".
        return host.substr(1, end == std::string::npos ? end : end - 1);
    }
    return host.substr(0, host.rfind(':'));
}

bool isAddress(const std::string& name) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, name.c_str(), &v4) == 1 || inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

bool namesLoopback(const std::string& name) {
    if (sameText(name, "localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A name written with the root's dot at its end is the same name.
bool sameName(std::string name, const std::string& known) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    // An unset machine name is empty and must not match a Host of just ".".
    return !known.empty() && sameText(name, known);
}

bool hostAccepted(const std::string& name, const HostRule& rule) {
    for (const std::string& allowed : rule.allowed)
        if (sameName(name, allowed)) return true;
    if (rule.onLoopback) return namesLoopback(name);
    return isAddress(name) || sameName(name, "localhost") || sameName(name, rule.machineName);
}

}  // namespace

bool originAllowed(const std::optional<std::string>& origin, const std::optional<std::string>& host,
                   const HostRule& rule) {
    if (!origin) return true;
    if (!host || host->empty()) return false;
    if (!hostAccepted(hostName(*host), rule)) return false;
    return sameText(*origin, "http://" + *host) || sameText(*origin, "https://" + *host);
}
