/*
 * Runs the stream connections of one endpoint, plain TCP or WebSocket, from a single epoll set. An
 * endpoint either listens and accepts peers, or keeps one outgoing connection and retries it by
 * timer after a failure. Each call of service waits for events and hands them to handle; received
 * bytes go through readFrom and take to the packet hook, while outgoing bytes go through queue and
 * writeTo. A closed link only has its descriptor set to -1 and stays in the map until the next
 * service, so references to it hold for the rest of the turn.
 */
#include "StreamLinks.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "ReportTo.h"
#include "tuio/PrintableText.h"

namespace TUIO {

namespace {

using namespace std::chrono_literals;

// Epoll tags below firstLink are the endpoint's own descriptors.
const uint64_t listenerTag = 1;
const uint64_t timerTag = 2;
const uint64_t firstLink = 16;

const std::chrono::milliseconds firstPause = 100ms;
const std::chrono::milliseconds longestPause = 5000ms;
// A connection that stayed open this long was a good one: the next try
// after its loss comes soon.
const std::chrono::seconds steadyConnection{1};
const int backlog = 64;
const std::size_t readSize = 65536;
const int readsPerTurn = 16;  // so that one busy link does not starve the others
const int mostIovecs = 32;

std::string errorText(int error) { return std::strerror(error); }

// Takes the first IPv4 address found, in host byte order, which socketAddress turns back to
// network order. On failure the address is left as it was.
bool resolveIPv4(const std::string& host, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

sockaddr_in socketAddress(uint32_t address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address);
    result.sin_port = htons(static_cast<uint16_t>(port));
    return result;
}

IpEndpointName endOf(const sockaddr_in& address) {
    return IpEndpointName(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port));
}

std::string textOf(const IpEndpointName& end) {
    char text[IpEndpointName::ADDRESS_AND_PORT_STRING_LENGTH];
    end.AddressAndPortAsString(text);
    return text;
}

// 1600 ms reads "1.6 s" and 5000 ms reads "5 s".
std::string secondsText(std::chrono::milliseconds pause) {
    std::ostringstream text;
    text << double(pause.count()) / 1000 << " s";
    return text.str();
}

void noDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

StreamLink::StreamLink(uint64_t id, int slot, int fd, TuioEndpoint::Framing framing)
    : id(id), slot(slot), fd(fd), deframer(framing), reader(PacketFraming::largestPacket) {}

// What a WebSocket link's frames ask for, done once its bytes are read.
class StreamLinks::WebSocketEvents : public WebSocketReader::Events {
public:
    WebSocketEvents(StreamLinks& links, StreamLink& link) : links(links), link(link) {}

    // Packets reach the hook while the reader is still feeding. Pings, text and close frames are
    // only noted, with ping payloads copied, and take answers them after the feed.
    void binaryMessage(const char* data, std::size_t size) override { links.hooks.packet(link, data, size); }
    void textMessage() override { text = true; }
    void ping(const char* data, std::size_t size) override { pings.emplace_back(data, size); }
    void closeFrame() override { closing = true; }

    std::vector<std::string> pings;
    bool text = false;
    bool closing = false;

private:
    StreamLinks& links;
    StreamLink& link;
};

StreamLinks::StreamLinks(const TuioEndpoint& endpoint, Role role, Hooks& hooks, ReportSink* reports)
    : where(endpoint), text(endpoint.toString()), role(role), peerWord(role == Role::receiving ? "peer" : "receiver"),
      hooks(hooks), reports(reports), pause(firstPause),
      nextId(firstLink), random(std::random_device()()) {
    epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) throw std::runtime_error("cannot make an epoll set: " + errorText(errno));
    try {
        if (endpoint.getKind() == TuioEndpoint::Kind::tcpListen) {
            listen();
            return;
        }
        if (!resolveIPv4(endpoint.getHost(), peerAddress))
            throw std::runtime_error("cannot resolve host " + endpoint.getHost() + " of " + text);
        timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        epoll_event event{EPOLLIN, {}};
        event.data.u64 = timerTag;
        if (timer < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, timer, &event) != 0)
            throw std::runtime_error("cannot make a timer: " + errorText(errno));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptors
        // are closed here.
        if (timer >= 0) ::close(timer);
        ::close(epoll);
        throw;
    }
    // A peer that cannot be reached yet does not fail the construction: attempt arms the timer and
    // later calls of service try again. Only an unresolved host or a failed system resource
    // throws.
    attempt();
}

StreamLinks::~StreamLinks() {
    for (auto& entry : links)
        if (entry.second->fd >= 0) ::close(entry.second->fd);
    if (listener >= 0) ::close(listener);
    if (timer >= 0) ::close(timer);
    ::close(epoll);
}

// Throws with the listening socket closed; the constructor closes the rest.
void StreamLinks::listen() {
    uint32_t address = 0;
    if (!resolveIPv4(where.getHost(), address))
        throw std::runtime_error("cannot resolve host " + where.getHost() + " of " + text);
    listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in bound = socketAddress(address, where.getPort());
    socklen_t length = sizeof bound;
    epoll_event event{EPOLLIN, {}};
    event.data.u64 = listenerTag;
    // Each step runs only if those before it succeeded, so errno belongs to the one that failed.
    // getsockname reads back the bound address, so that an endpoint given with port 0 ends up
    // naming the port the system chose.
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 || ::listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event) != 0) {
        // Taken before the close below, which may change errno.
        std::string reason = errorText(errno);
        if (listener >= 0) ::close(listener);
        listener = -1;
        throw std::runtime_error("cannot listen on " + text + ": " + reason);
    }
    where = where.withPort(ntohs(bound.sin_port));
    text = where.toString();
}

// Closed links are erased here, before any event is handled, because code further up the call
// chain may still hold a reference when a link closes. One call handles at most 64 events; epoll
// is level-triggered, so what remains ready is reported by the next call.
void StreamLinks::service(int timeoutMs) {
    for (auto it = links.begin(); it != links.end();)
        it = it->second->fd < 0 ? links.erase(it) : std::next(it);
    epoll_event events[64];
    int ready = epoll_wait(epoll, events, 64, timeoutMs);
    for (int i = 0; i < ready; ++i) handle(events[i]);
}

// Ids are not reused, so an event left in the batch for a link that closed a moment ago finds
// nothing rather than a newer link with the same descriptor number.
StreamLink* StreamLinks::find(uint64_t id) {
    auto found = links.find(id);
    return found == links.end() || found->second->fd < 0 ? nullptr : found->second.get();
}

void StreamLinks::handle(const epoll_event& event) {
    if (event.data.u64 == listenerTag) return acceptPeers();
    if (event.data.u64 == timerTag) {
        uint64_t expirations;
        // Reading the expirations clears the timer's readiness; without it epoll would report the
        // timer again at once.
        if (read(timer, &expirations, sizeof expirations) == sizeof expirations) attempt();
        return;
    }
    StreamLink* link = find(event.data.u64);
    if (link == nullptr) return;
    // A non-blocking connect reports its outcome once, through SO_ERROR, when the socket becomes
    // ready: 0 means the connection stands.
    if (link->state == StreamLink::State::connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(link->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) return close(*link, "cannot connect: " + errorText(error));
        return connected(*link);
    }
    // Hang-ups and errors go through reading too, so that data still in the socket is delivered
    // first and recv then tells why the connection ended.
    if ((event.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) readFrom(*link);
    // Reading may have closed the link, hence the second look at its descriptor.
    if (link->fd >= 0 && (event.events & EPOLLOUT) != 0) writeTo(*link);
}

void StreamLinks::acceptPeers() {
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        int fd = accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // none left, or none to be had now: the next readiness tries again
        std::size_t present = 0;
        // Links closed but not yet erased do not count towards the limit.
        for (const auto& entry : links) present += entry.second->fd >= 0;
        if (present >= mostPeers) {
            say("refusing " + peerWord + " " + textOf(endOf(from)) + ": " + std::to_string(mostPeers) +
                    " are connected already",
                ReportSink::Kind::input);
            ::close(fd);
            continue;
        }
        auto link = std::make_unique<StreamLink>(nextId++, freeSlot(), fd, where.getFraming());
        link->far = endOf(from);
        link->farText = textOf(link->far);
        sockaddr_in near{};
        length = sizeof near;
        getsockname(fd, reinterpret_cast<sockaddr*>(&near), &length);
        link->near = endOf(near);
        noDelay(fd);
        epoll_event event{EPOLLIN, {}};
        event.data.u64 = link->id;
        if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        // The link is in the map before open calls the hook, so find already knows its id. The
        // reference stays good because the map holds a pointer and the move leaves the object in
        // place.
        StreamLink& added = *link;
        links.emplace(link->id, std::move(link));
        open(added);
    }
}

// The lowest number that no open link holds: with 0 and 2 in use it gives 1. A closed link frees
// its slot at once, even before it is erased.
int StreamLinks::freeSlot() const {
    for (int slot = 0;; ++slot) {
        bool taken = false;
        for (const auto& entry : links) taken = taken || (entry.second->fd >= 0 && entry.second->slot == slot);
        if (!taken) return slot;
    }
}

void StreamLinks::attempt() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return retryLater("cannot connect: " + errorText(errno));
    sockaddr_in to = socketAddress(peerAddress, where.getPort());
    int result = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // EINPROGRESS is the usual result of a non-blocking connect; the outcome arrives later as an
    // event.
    if (result != 0 && errno != EINPROGRESS) {
        std::string reason = errorText(errno);
        ::close(fd);
        return retryLater("cannot connect: " + reason);
    }
    auto link = std::make_unique<StreamLink>(nextId++, 0, fd, where.getFraming());
    link->state = StreamLink::State::connecting;
    link->far = IpEndpointName(peerAddress, where.getPort());
    link->farText = textOf(link->far);
    epoll_event event{EPOLLOUT, {}};
    event.data.u64 = link->id;
    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
    // Mirrors the registration above, which asks for EPOLLOUT alone. The first watch call with
    // false then sees a difference and switches the socket over to EPOLLIN; with a wrong flag here
    // it would return early and nothing would be read.
    link->watchingWritable = true;
    // Even a connection made at once is taken up when the socket shows
    // writable, so that no hook is called from the constructor.
    links.emplace(link->id, std::move(link));
}

void StreamLinks::connected(StreamLink& link) {
    sockaddr_in near{};
    socklen_t length = sizeof near;
    getsockname(link.fd, reinterpret_cast<sockaddr*>(&near), &length);
    link.near = endOf(near);
    noDelay(link.fd);
    if (where.getKind() != TuioEndpoint::Kind::webSocket) return open(link);
    // Set before the request is queued, since queue holds back the bytes of a link that is still
    // connecting.
    link.state = StreamLink::State::handshaking;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
    link.key = WebSocketFrames::keyFrom(bytes);
    auto request = std::make_shared<const std::string>(
        WebSocketFrames::openingRequest(where.getHost(), where.getPort(), where.getPath(), link.key));
    queue(link, request, Clock::now());
}

// The state is set and the socket watched for input before the hook runs, so the hook sees a link
// that is ready for use. For a WebSocket this comes only after the server has accepted the
// handshake.
void StreamLinks::open(StreamLink& link) {
    link.state = StreamLink::State::open;
    link.openedAt = Clock::now();
    say(where.connects() ? "connected" : peerWord + " " + link.farText + " connected");
    watch(link, !link.queue.empty());
    hooks.opened(link);
}

void StreamLinks::readFrom(StreamLink& link) {
    static thread_local std::vector<char> buffer(readSize);
    // At most 16 reads of 65536 bytes, 1 MiB, in a turn; epoll reports the rest again. The
    // descriptor is checked each time because take may close the link.
    for (int i = 0; i < readsPerTurn && link.fd >= 0; ++i) {
        ssize_t got = recv(link.fd, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            take(link, buffer.data(), std::size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        std::string what = got == 0 ? "closed by the peer" : errorText(errno);
        if (link.state == StreamLink::State::handshaking)
            close(link, "cannot open the WebSocket: " + what);
        else if (got == 0 && !where.connects())
            close(link, peerWord + " " + link.farText + " left");
        else
            close(link, lost(link, what));
    }
}

void StreamLinks::take(StreamLink& link, const char* data, std::size_t size) {
    std::string reason;
    if (link.state == StreamLink::State::handshaking) {
        link.handshake.append(data, size);
        std::size_t headerBytes = 0;
        WebSocketFrames::Answer answer = WebSocketFrames::readAnswer(link.handshake, link.key, headerBytes, reason);
        // The answer may arrive in pieces; they gather in handshake until its headers are
        // complete.
        if (answer == WebSocketFrames::Answer::incomplete) return;
        if (answer == WebSocketFrames::Answer::refused) return close(link, "cannot open the WebSocket: " + reason);
        // The server may send frames right behind its answer. If 150 bytes came and the headers
        // take 129, the last 21 are fed to the frame reader below, now that the link is open.
        std::string rest = link.handshake.substr(headerBytes);
        link.handshake.clear();
        open(link);
        if (!rest.empty() && link.fd >= 0) take(link, rest.data(), rest.size());
        return;
    }
    bool framed;
    if (where.getKind() != TuioEndpoint::Kind::webSocket) {
        // The bytes are still read, and dropped, so that the peer's closing is noticed.
        if (role == Role::sending) return;  // a receiver has nothing to say over TCP
        framed = link.deframer.feed(data, size, [&](const char* p, std::size_t n) { hooks.packet(link, p, n); }, reason);
    } else {
        WebSocketEvents events(*this, link);
        framed = link.reader.feed(data, size, events, reason);
        Clock::time_point now = Clock::now();
        // Each ping gets its own pong with the same payload, under a fresh mask, as WebSocket
        // requires of a client.
        for (const std::string& payload : events.pings) {
            auto pong = std::make_shared<std::string>();
            WebSocketFrames::appendFrame(*pong, WebSocketFrames::Opcode::pong, payload.data(), payload.size(),
                                         nextMask());
            queue(link, pong, now);
        }
        // Reported once per connection, however many text messages follow.
        if (events.text && !link.refusedText) {
            link.refusedText = true;
            say("refusing text messages: TUIO comes in binary messages", ReportSink::Kind::input);
        }
        if (framed && events.closing) {
            const char normal[2] = {char(0x03), char(0xe8)};  // 1000, a normal closure
            auto reply = std::make_shared<std::string>();
            WebSocketFrames::appendFrame(*reply, WebSocketFrames::Opcode::close, normal, 2, nextMask());
            // With nothing waiting ahead, queue writes the reply straight away, before close
            // discards whatever is left. If that write fails the link is closed already, and the
            // close below does nothing.
            queue(link, reply, now);
            close(link, lost(link, "the server closed the WebSocket"));
            return;
        }
    }
    // The link may have been closed meanwhile by a failed write of a pong; its end has been
    // reported then.
    if (framed || link.fd < 0) return;
    if (where.connects())
        close(link, "closing the connection: " + reason, ReportSink::Kind::input);
    else
        close(link, "closing the connection of " + peerWord + " " + link.farText + ": " + reason,
              ReportSink::Kind::input);
}

void StreamLinks::frame(std::string& out, const StreamLink&, const char* data, std::size_t size) {
    if (where.getKind() == TuioEndpoint::Kind::webSocket)
        WebSocketFrames::appendFrame(out, WebSocketFrames::Opcode::binary, data, size, nextMask());
    else
        PacketFraming::append(out, where.getFraming(), data, size);
}

void StreamLinks::queue(StreamLink& link, std::shared_ptr<const std::string> bytes, Clock::time_point now) {
    if (link.fd < 0) return;
    bool waiting = !link.queue.empty();
    // Counted before the next line moves bytes away.
    link.queuedBytes += bytes->size();
    link.queue.push_back({std::move(bytes), now});
    // A queue that waits already waits for the socket to take more.
    if (!waiting && link.state != StreamLink::State::connecting) writeTo(link);
}

// Sends as much as the socket takes, up to 32 queued items a call, and asks to be told of
// writability only while something is left.
void StreamLinks::writeTo(StreamLink& link) {
    while (!link.queue.empty()) {
        iovec parts[mostIovecs];
        int count = 0;
        for (auto it = link.queue.begin(); it != link.queue.end() && count < mostIovecs; ++it, ++count) {
            // Only the front item can be partly sent; written says how much of it has gone.
            std::size_t skip = count == 0 ? link.written : 0;
            parts[count] = iovec{const_cast<char*>(it->bytes->data()) + skip, it->bytes->size() - skip};
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = std::size_t(count);
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error here
        // instead of a SIGPIPE, which would end the process by default.
        ssize_t sent = sendmsg(link.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (sent < 0) return close(link, lost(link, errorText(errno)));
        auto left = std::size_t(sent);
        link.queuedBytes -= left;
        // With items of 100 and 50 bytes, 30 of the first already written and 90 sent now, 70
        // finish the first and 20 go to the second: one item remains, written is 20 and
        // queuedBytes 30.
        while (left > 0) {
            std::size_t rest = link.queue.front().bytes->size() - link.written;
            if (left < rest) {
                link.written += left;
                break;
            }
            left -= rest;
            link.written = 0;
            link.queue.pop_front();
        }
    }
    watch(link, !link.queue.empty());
}

// An item already partly sent must stay, or the receiver would take the next item's bytes for the
// rest of it. With items of 100, 50 and 50 bytes and 30 written, the first stays and queuedBytes
// becomes 70; with none written the queue empties. The kept item's age starts anew.
void StreamLinks::dropBacklog(StreamLink& link, Clock::time_point now) {
    std::size_t keep = link.written > 0 ? 1 : 0;
    while (link.queue.size() > keep) link.queue.pop_back();
    link.queuedBytes = keep ? link.queue.front().bytes->size() - link.written : 0;
    if (keep) link.queue.front().queuedAt = now;
}

// EPOLLOUT is asked for only while bytes wait: an idle socket is nearly always writable and would
// wake epoll_wait without end. The remembered flag spares a system call when nothing changes.
void StreamLinks::watch(StreamLink& link, bool writable) {
    if (link.fd < 0 || link.watchingWritable == writable) return;
    epoll_event event{EPOLLIN | (writable ? uint32_t(EPOLLOUT) : 0u), {}};
    event.data.u64 = link.id;
    epoll_ctl(epoll, EPOLL_CTL_MOD, link.fd, &event);
    link.watchingWritable = writable;
}

// Runs service until the open links have sent their queues or the deadline passes, so packets may
// still arrive and links may still close meanwhile. Links that are connecting or handshaking are
// not waited for.
void StreamLinks::flush(Clock::time_point deadline) {
    auto waiting = [this] {
        for (auto& entry : links)
            if (entry.second->fd >= 0 && entry.second->state == StreamLink::State::open && !entry.second->queue.empty())
                return true;
        return false;
    };
    // Rounded up, since a remainder of 0.4 ms cut to 0 would make service return at once and the
    // loop spin.
    for (Clock::time_point now = Clock::now(); waiting() && now < deadline; now = Clock::now())
        service(int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
    if (where.getKind() != TuioEndpoint::Kind::webSocket) return;
    const char normal[2] = {char(0x03), char(0xe8)};
    for (auto& entry : links) {
        StreamLink& link = *entry.second;
        // A link with bytes still queued gets no close frame.
        if (link.fd < 0 || link.state != StreamLink::State::open || !link.queue.empty()) continue;
        auto goodbye = std::make_shared<std::string>();
        WebSocketFrames::appendFrame(*goodbye, WebSocketFrames::Opcode::close, normal, 2, nextMask());
        // A failed write closes the link but leaves its map entry, so the loop over links goes on
        // undisturbed.
        queue(link, goodbye, Clock::now());
    }
}

// Ends a link once; further calls return at the descriptor check. The closed hook runs only for a
// link that was open, so it pairs with opened. An accepted peer's end is just reported, while an
// outgoing connection also schedules its next try.
void StreamLinks::close(StreamLink& link, const std::string& line, ReportSink::Kind kind) {
    if (link.fd < 0) return;
    bool wasOpen = link.state == StreamLink::State::open;
    epoll_ctl(epoll, EPOLL_CTL_DEL, link.fd, nullptr);
    ::close(link.fd);
    // Set before the hook, so that anything the hook queues to this link is ignored.
    link.fd = -1;
    if (wasOpen) hooks.closed(link);
    if (!where.connects()) return say(line, kind);
    // A connection that held for 3 s brings a pause of 1600 ms back to 100 ms; one lost within a
    // second leaves the pause growing.
    if (wasOpen && Clock::now() - link.openedAt >= steadyConnection) pause = firstPause;
    retryLater(line, kind);
}

std::string StreamLinks::lost(const StreamLink& link, const std::string& what) const {
    return where.connects() ? "connection lost: " + what : peerWord + " " + link.farText + " lost: " + what;
}

// Reports the failure and arms the timer, whose expiry makes handle call attempt.
void StreamLinks::retryLater(const std::string& line, ReportSink::Kind kind) {
    say(line + "; trying again in " + secondsText(pause), kind);
    // The interval stays zero, so the timer fires once for each arming.
    itimerspec when{};
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(pause).count();
    // 1600 ms becomes 1 s and 600000000 ns, as tv_nsec has to stay below a full second.
    when.it_value.tv_sec = nanoseconds / 1000000000;
    when.it_value.tv_nsec = nanoseconds % 1000000000;
    timerfd_settime(timer, 0, &when, nullptr);
    // Successive failures wait 100, 200, 400, 800, 1600 and 3200 ms, then 5000 ms each time.
    pause = std::min(pause * 2, longestPause);
}

uint32_t StreamLinks::nextMask() { return static_cast<uint32_t>(random()); }

// A line may quote what the peer sent (a server's answer to the handshake):
// made printable, so that it can neither drive a terminal nor forge a line.
void StreamLinks::say(const std::string& line, ReportSink::Kind kind) const {
    reportTo(reports, kind, ReportSink::Stream::error, printableText(text + ": " + line));
}

}  // namespace TUIO
