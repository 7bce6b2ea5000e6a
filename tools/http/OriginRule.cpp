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
        return host.substr(1, end == std::string::npos ? end : end - 1);
    }
    return host.substr(0, host.rfind(':'));
}

bool namesLoopback(const std::string& name) {
    if (sameText(name, "localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

bool originAllowed(const std::optional<std::string>& origin, const std::optional<std::string>& host, bool onLoopback) {
    if (!origin) return true;
    if (!host || host->empty()) return false;
    if (onLoopback && !namesLoopback(hostName(*host))) return false;
    return sameText(*origin, "http://" + *host) || sameText(*origin, "https://" + *host);
}
