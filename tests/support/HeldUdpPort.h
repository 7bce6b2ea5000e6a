#ifndef MAROVIN_TESTS_SUPPORT_HELDUDPPORT_H
#define MAROVIN_TESTS_SUPPORT_HELDUDPPORT_H

#include <chrono>

// A UDP port on 127.0.0.1 chosen free by the system and kept bound while the
// object lives: others cannot bind it on any address meanwhile. Release it to
// hand a port that was free a moment ago to a program under test.
class HeldUdpPort {
public:
    // Throws std::runtime_error when no port can be bound.
    HeldUdpPort();
    ~HeldUdpPort() { release(); }
    HeldUdpPort(const HeldUdpPort&) = delete;
    HeldUdpPort& operator=(const HeldUdpPort&) = delete;

    int port() const { return number; }
    void release();

private:
    int socketFd = -1;
    int number = 0;
};

// A port that was free a moment ago, for a program under test to bind.
int freeUdpPort();
// Whether something holds the UDP port on every local address, as the
// programs bind it.
bool udpPortTaken(int port);
// Waits until a program has bound the port; false after the timeout.
bool waitUntilBound(int port, std::chrono::milliseconds timeout);

#endif
