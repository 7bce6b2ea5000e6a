#ifndef MAROVIN_BENCH_UDPFLOOR_H
#define MAROVIN_BENCH_UDPFLOOR_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PinnedCores.h"

class ChildProcess;

// The C floor of a UDP receiver (floors/udp_floor.c) as a process on the
// receiver's core: select() and recvfrom() on each port, and with a
// forward port a sendto() of every datagram on.
class UdpFloor {
public:
    // Returns once the ports are bound. forwardPort 0 forwards nothing.
    UdpFloor(const std::string& program, const PinnedCores& cores, const std::vector<int>& ports, int forwardPort = 0);
    ~UdpFloor();
    UdpFloor(const UdpFloor&) = delete;
    UdpFloor& operator=(const UdpFloor&) = delete;

    pid_t pid() const;
    // Ends it; the datagrams it received.
    int64_t stop();

private:
    std::unique_ptr<ChildProcess> child;
};

#endif
