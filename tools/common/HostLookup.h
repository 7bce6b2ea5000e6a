#ifndef MAROVIN_TOOLS_COMMON_HOSTLOOKUP_H
#define MAROVIN_TOOLS_COMMON_HOSTLOOKUP_H

#include <string>

// What a host name or address given on a command line reaches: the tools
// send over IPv4, so a host with only IPv6 addresses is told apart from one
// that does not exist.
enum class HostReach { Ipv4, Ipv6Only, Unknown };

HostReach lookUpHost(const std::string& host);

#endif
