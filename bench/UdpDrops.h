#ifndef MAROVIN_BENCH_UDPDROPS_H
#define MAROVIN_BENCH_UDPDROPS_H

// Datagrams the kernel dropped because the receive queue of the UDP socket
// bound to this port was full (the drops column of /proc/net/udp); -1 when
// no such socket is listed.
long udpDrops(int port);

#endif
