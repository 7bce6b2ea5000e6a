/* The floor of a server that sends each frame's message to many TCP clients:
 * listens on 127.0.0.1 at a free port and says "port P" on standard output,
 * takes CLIENTS connections, then RATE times a second writes one message of
 * BYTES bytes to every client in turn, each write whole before the next.
 * On SIGTERM or SIGINT it prints "messages N" (to each client) and ends with
 * status 0.
 *
 *   tcp_fanout CLIENTS BYTES RATE
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define MOST_CLIENTS 64

static volatile sig_atomic_t stopping = 0;

static void stop(int signal_number) {
    (void)signal_number;
    stopping = 1;
}

static long whole_number(const char* text, long lowest, long highest) {
    char* end;
    long value = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < lowest || value > highest) {
        fprintf(stderr, "tcp_fanout: %s is not a number from %ld to %ld\n", text, lowest, highest);
        exit(2);
    }
    return value;
}

/* Writes the whole buffer; 0 when the connection failed or a stop came. */
static int write_whole(int fd, const char* data, size_t size) {
    while (size > 0 && !stopping) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        data += written;
        size -= (size_t)written;
    }
    return size == 0;
}

int main(int argc, char* argv[]) {
    if (argc != 4) {
        fprintf(stderr, "usage: tcp_fanout CLIENTS BYTES RATE\n");
        return 2;
    }
    int clients = (int)whole_number(argv[1], 1, MOST_CLIENTS);
    size_t bytes = (size_t)whole_number(argv[2], 1, 64L << 20);
    long rate = whole_number(argv[3], 1, 10000);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = stop;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    signal(SIGPIPE, SIG_IGN);

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, length) != 0 || listen(listener, clients) != 0 ||
        getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
        fprintf(stderr, "tcp_fanout: cannot listen: %s\n", strerror(errno));
        return 1;
    }
    printf("port %d\n", ntohs(address.sin_port));
    fflush(stdout);

    int connection[MOST_CLIENTS];
    for (int i = 0; i < clients; ++i) {
        connection[i] = accept(listener, NULL, NULL);
        if (connection[i] < 0) {
            if (stopping) return 0;
            fprintf(stderr, "tcp_fanout: accept: %s\n", strerror(errno));
            return 1;
        }
        int on = 1;
        setsockopt(connection[i], IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    char* message = malloc(bytes);
    if (message == NULL) return 1;
    memset(message, 'x', bytes);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long period = 1000000000L / rate;
    unsigned long long messages = 0;
    while (!stopping) {
        for (int i = 0; i < clients && !stopping; ++i)
            if (!write_whole(connection[i], message, bytes)) stopping = 1;
        if (!stopping) ++messages;
        next.tv_nsec += period;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_sec += next.tv_nsec / 1000000000L;
            next.tv_nsec %= 1000000000L;
        }
        while (!stopping && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR) {
        }
    }
    printf("messages %llu\n", messages);
    free(message);
    return 0;
}
