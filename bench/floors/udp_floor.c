/* The floor of a UDP receiver: what any program pays to take datagrams off
 * its sockets and nothing more. Binds each PORT on 127.0.0.1, says "ready"
 * on standard output, then waits in select() and reads every datagram with
 * recvfrom(); with --forward PORT it also sends each datagram on, as it came,
 * to that port on 127.0.0.1. On SIGTERM or SIGINT it prints
 * "datagrams N bytes M" and ends with status 0.
 *
 *   udp_floor [--forward PORT] PORT...
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#define MOST_PORTS 8

static volatile sig_atomic_t stopping = 0;

static void stop(int signal_number) {
    (void)signal_number;
    stopping = 1;
}

static struct sockaddr_in loopback(int port) {
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((unsigned short)port);
    return address;
}

static int port_value(const char* text) {
    char* end;
    long port = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || port <= 0 || port > 65535) {
        fprintf(stderr, "udp_floor: not a port: %s\n", text);
        exit(2);
    }
    return (int)port;
}

int main(int argc, char* argv[]) {
    int sockets[MOST_PORTS];
    int count = 0, forward_port = 0, out = -1, highest = -1;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = stop; /* no SA_RESTART: select() returns EINTR */
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);

    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--forward") == 0 && i + 1 < argc) {
            forward_port = port_value(argv[++i]);
            continue;
        }
        if (count == MOST_PORTS) {
            fprintf(stderr, "udp_floor: at most %d ports\n", MOST_PORTS);
            return 2;
        }
        struct sockaddr_in address = loopback(port_value(argv[i]));
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof address) != 0) {
            fprintf(stderr, "udp_floor: cannot bind UDP port %s: %s\n", argv[i], strerror(errno));
            return 1;
        }
        sockets[count++] = fd;
        if (fd > highest) highest = fd;
    }
    if (count == 0) {
        fprintf(stderr, "usage: udp_floor [--forward PORT] PORT...\n");
        return 2;
    }
    struct sockaddr_in destination = loopback(forward_port);
    if (forward_port > 0 && (out = socket(AF_INET, SOCK_DGRAM, 0)) < 0) return 1;
    printf("ready\n");
    fflush(stdout);

    static char buffer[65536];
    unsigned long long datagrams = 0, bytes = 0;
    while (!stopping) {
        fd_set readable;
        FD_ZERO(&readable);
        for (int i = 0; i < count; ++i) FD_SET(sockets[i], &readable);
        if (select(highest + 1, &readable, NULL, NULL, NULL) <= 0) continue;
        for (int i = 0; i < count; ++i) {
            if (!FD_ISSET(sockets[i], &readable)) continue;
            struct sockaddr_in from;
            socklen_t length = sizeof from;
            ssize_t size = recvfrom(sockets[i], buffer, sizeof buffer, 0, (struct sockaddr*)&from, &length);
            if (size < 0) continue;
            ++datagrams;
            bytes += (unsigned long long)size;
            if (out >= 0)
                sendto(out, buffer, (size_t)size, 0, (struct sockaddr*)&destination, sizeof destination);
        }
    }
    printf("datagrams %llu bytes %llu\n", datagrams, bytes);
    return 0;
}
