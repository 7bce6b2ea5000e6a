#ifndef MAROVIN_TOOLS_COMMON_UDPPORTTROUBLE_H
#define MAROVIN_TOOLS_COMMON_UDPPORTTROUBLE_H

#include <string>

// "cannot listen on UDP port N: " and the reason, for a port on every local
// address that a tool's client could not bind. The client says no reason,
// so the port is tried again here for the system's; where it binds now
// (freed meanwhile), the line gives none.
std::string cannotListenLine(int port);

#endif
