#ifndef TUIO_DETAIL_STREAMLINKS_H
#define TUIO_DETAIL_STREAMLINKS_H

#include <sys/epoll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "PacketFraming.h"
#include "WebSocketFrames.h"

#include "tuio/ReportSink.h"
#include "tuio/TuioEndpoint.h"

#include "ip/IpEndpointName.h"

namespace TUIO {

// One connection of a stream endpoint: a peer that connected to a
// listening endpoint, or the connection to the peer a connecting endpoint
// names.
struct StreamLink {
    using Clock = std::chrono::steady_clock;
    // Bytes to write that end where a packet or a control frame ends.
    struct Outgoing {
        std::shared_ptr<const std::string> bytes;
        Clock::time_point queuedAt;
    };
    enum class State { connecting, handshaking, open };

    StreamLink(uint64_t id, int slot, int fd, TuioEndpoint::Framing framing);

    const uint64_t id;
    // The lowest number that no other link had when this one came: a
    // listening endpoint's peers are told apart by it, and a peer that comes
    // after another one left takes its number.
    const int slot;
    int fd;
    State state = State::open;
    IpEndpointName far, near;  // its peer's address and port, and this end's
    std::string farText;       // "A.B.C.D:PORT"
    Clock::time_point openedAt;

    PacketDeframer deframer;           // TCP
    WebSocketReader reader;            // WebSocket
    std::string handshake;             // WebSocket: the server's answer so far
    std::string key;                   // WebSocket: the handshake's key
    bool refusedText = false;          // WebSocket: the line on text messages is said

    std::deque<Outgoing> queue;
    std::size_t written = 0;      // bytes of the front already written
    std::size_t queuedBytes = 0;  // bytes in the queue not yet written
    bool watchingWritable = false;

    // The sender's: waiting for the complete state, and said to be behind.
    bool wantsState = false;
    bool saidBehind = false;
};

// The connections of a stream endpoint (tcp://, tcp-listen:// or ws://) on
// one epoll set: accepting peers, or connecting (and, for ws://, shaking
// hands) again and again with a pause that grows from 0.1 s to 5 s, and
// starts again at 0.1 s once a connection has stayed open for a second.
// Packets are read whole and handed to the hooks; bytes queued on a link
// are written as the socket takes them, never waiting. Each arrival,
// departure and failure is one line to the report sink, beginning with the
// endpoint. Not thread-safe: one thread at a time, the caller's lock.
class StreamLinks {
public:
    using Clock = StreamLink::Clock;

    class Hooks {
    public:
        virtual ~Hooks() = default;
        virtual void opened(StreamLink& link) = 0;
        // A whole packet that link carried, valid during the call.
        virtual void packet(StreamLink& link, const char* data, std::size_t size) = 0;
        virtual void closed(StreamLink& link) = 0;
    };

    // The most peers a listening endpoint keeps at once; the next are refused.
    static constexpr std::size_t mostPeers = 64;

    // Receiving, the links' packets go to the hooks and their far ends are
    // peers; sending, what a TCP receiver writes is read and dropped, and
    // their far ends are receivers.
    enum class Role { receiving, sending };

    // Listens, or resolves the peer and begins the first connection; its
    // lines go to reports (borrowed; null: the process's sink). Throws
    // std::runtime_error with the line to show when the host does not
    // resolve or the endpoint cannot listen.
    StreamLinks(const TuioEndpoint& endpoint, Role role, Hooks& hooks, ReportSink* reports);
    ~StreamLinks();
    StreamLinks(const StreamLinks&) = delete;
    StreamLinks& operator=(const StreamLinks&) = delete;

    // Readable while something is to be done (poll it beside other descriptors).
    int descriptor() const { return epoll; }
    // The endpoint as it is bound: a listening one's free port filled in.
    const TuioEndpoint& endpoint() const { return where; }
    const std::string& name() const { return text; }

    // Does everything that is due, waiting at most timeout for the first
    // thing (-1: without limit, 0: not at all).
    void service(int timeoutMs);

    // Every link, open or not, by id.
    std::map<uint64_t, std::unique_ptr<StreamLink>>& all() { return links; }
    StreamLink* find(uint64_t id);

    // Appends the packet to out as link's framing wants it: sized or SLIP
    // over TCP, a masked binary frame over a WebSocket.
    void frame(std::string& out, const StreamLink& link, const char* data, std::size_t size);
    // Queues bytes that end a packet or frame on link and writes what the
    // socket takes at once. The link may be closed (and gone) on return.
    void queue(StreamLink& link, std::shared_ptr<const std::string> bytes, Clock::time_point now);
    // Drops the queued bytes, all but the rest of a packet already begun,
    // which counts as queued now.
    void dropBacklog(StreamLink& link, Clock::time_point now);
    // Writes what the links hold until they hold nothing or the deadline
    // passes; WebSocket links then get a close frame. For the end.
    void flush(Clock::time_point deadline);

    // Says line, after the endpoint's name, to the sink: kind connection for
    // how connections come and go, input for what a peer did that was refused.
    void say(const std::string& line, ReportSink::Kind kind = ReportSink::Kind::connection) const;

private:
    void handle(const epoll_event& event);
    void listen();
    void acceptPeers();
    int freeSlot() const;
    void attempt();
    void connected(StreamLink& link);
    void readFrom(StreamLink& link);
    void take(StreamLink& link, const char* data, std::size_t size);
    void writeTo(StreamLink& link);
    void watch(StreamLink& link, bool writable);
    void open(StreamLink& link);
    // Ends link, saying line; a connecting endpoint tries again later.
    void close(StreamLink& link, const std::string& line, ReportSink::Kind kind = ReportSink::Kind::connection);
    // "connection lost: what", or "peer A.B.C.D:P lost: what" when listening.
    std::string lost(const StreamLink& link, const std::string& what) const;
    void retryLater(const std::string& line, ReportSink::Kind kind = ReportSink::Kind::connection);
    uint32_t nextMask();

    class WebSocketEvents;

    TuioEndpoint where;
    std::string text;
    Role role;
    std::string peerWord;
    Hooks& hooks;
    ReportSink* reports;
    int epoll = -1;
    int listener = -1;  // listening endpoints
    int timer = -1;     // connecting endpoints: the pause before the next try
    uint32_t peerAddress = 0;
    std::chrono::milliseconds pause;
    std::map<uint64_t, std::unique_ptr<StreamLink>> links;
    uint64_t nextId;
    std::mt19937 random;
};

}  // namespace TUIO

#endif
