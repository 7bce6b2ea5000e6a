#include "StreamSender.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "detail/StreamLinks.h"

namespace TUIO {

namespace {

using namespace std::chrono_literals;

// How far behind a receiver may fall before its backlog is given up.
const StreamLink::Clock::duration mostBehind = 1s;
const std::size_t mostWaiting = 16u << 20;
// What a closing sender gives its receivers for what waits for them.
const StreamLink::Clock::duration lastFlush = 1s;

// Shown by ps and debuggers.
const char* const threadName = "tuio stream";

}  // namespace

class StreamSender::Impl : public StreamLinks::Hooks {
public:
    Impl(const TuioEndpoint& to, StateWriter state, ReportSink* reports);
    ~Impl() override;

    void send(const char* data, std::size_t size);
    Counts counts() const;

    void opened(StreamLink& link) override {
        link.wantsState = true;
        ++receivers;
    }
    void packet(StreamLink&, const char*, std::size_t) override {}
    void closed(StreamLink&) override { --receivers; }

    StreamLinks links;  // mutex

private:
    void run();
    void wake();
    bool isBehind(const StreamLink& link, StreamLink::Clock::time_point now) const;
    // The complete state for each link that waits for it, outside the mutex.
    void sendStates();

    StateWriter state;
    mutable std::mutex mutex;
    Counts totals;                // mutex
    std::size_t receivers = 0;    // mutex
    bool stopping = false;        // mutex
    int wakeDescriptor = -1;
    std::thread thread;
};

StreamSender::Impl::Impl(const TuioEndpoint& to, StateWriter state, ReportSink* reports)
    : links(to, StreamLinks::Role::sending, *this, reports), state(std::move(state)) {
    wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeDescriptor < 0) throw std::runtime_error(std::string("cannot make an event descriptor: ") + std::strerror(errno));
    // The thread takes no signal: they stay with the application's threads.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

StreamSender::Impl::~Impl() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake();
    thread.join();
    links.flush(StreamLink::Clock::now() + lastFlush);
    close(wakeDescriptor);
}

void StreamSender::Impl::run() {
    pthread_setname_np(pthread_self(), threadName);
    pollfd watched[] = {{links.descriptor(), POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    for (;;) {
        poll(watched, 2, -1);
        uint64_t wakes;
        if (watched[1].revents != 0) static_cast<void>(read(wakeDescriptor, &wakes, sizeof wakes));
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
            links.service(0);
        }
        sendStates();
    }
}

void StreamSender::Impl::wake() {
    uint64_t one = 1;
    static_cast<void>(write(wakeDescriptor, &one, sizeof one));
}

// A link goes on waiting for its state until the writer holds the caller's
// lock: no packet falls between what the state holds and what follows it.
void StreamSender::Impl::sendStates() {
    std::vector<uint64_t> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& entry : links.all()) {
            StreamLink& link = *entry.second;
            if (link.fd < 0 || !link.wantsState) continue;
            if (state)
                waiting.push_back(link.id);
            else
                link.wantsState = false;
        }
    }
    for (uint64_t id : waiting) {
        bool took = false;
        auto taken = [this, id, &took] {
            std::lock_guard<std::mutex> lock(mutex);
            if (StreamLink* link = links.find(id)) link->wantsState = false;
            took = true;
        };
        state(taken, [this, id](const char* data, std::size_t size) {
            std::lock_guard<std::mutex> lock(mutex);
            StreamLink* link = links.find(id);
            if (link == nullptr) return;
            auto framed = std::make_shared<std::string>();
            links.frame(*framed, *link, data, size);
            links.queue(*link, framed, StreamLink::Clock::now());
        });
        // A writer that took nothing (its sender closing) leaves the link as it is.
        if (!took) taken();
    }
}

bool StreamSender::Impl::isBehind(const StreamLink& link, StreamLink::Clock::time_point now) const {
    return !link.queue.empty() && (now - link.queue.front().queuedAt > mostBehind || link.queuedBytes > mostWaiting);
}

// Over TCP every receiver is given the same bytes; a WebSocket frame has a
// mask of its own. The state a link waits for is taken under the caller's
// lock after this packet, so the link is given the state alone.
void StreamSender::Impl::send(const char* data, std::size_t size) {
    bool wantsWake = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++totals.packets;
        totals.bytes += size;
        StreamLink::Clock::time_point now = StreamLink::Clock::now();
        bool masked = links.endpoint().getKind() == TuioEndpoint::Kind::webSocket;
        std::shared_ptr<std::string> shared;
        for (auto& entry : links.all()) {
            StreamLink& link = *entry.second;
            // A link that waits for the state gets what this packet changed with it.
            if (link.fd < 0 || link.state != StreamLink::State::open || (link.wantsState && state)) continue;
            if (link.queue.empty()) link.saidBehind = false;
            if (isBehind(link, now)) {
                links.dropBacklog(link, now);
                ++totals.backlogsDropped;
                if (!link.saidBehind)
                    links.say("receiver " + link.farText + " is more than a second behind: " +
                                  (state ? "it gets the complete state in place of its backlog" : "its backlog is dropped"),
                              ReportSink::Kind::input);
                link.saidBehind = true;
                if (state) {
                    link.wantsState = wantsWake = true;
                    continue;
                }
            }
            std::shared_ptr<std::string> framed = masked ? nullptr : shared;
            if (!framed) {
                framed = std::make_shared<std::string>();
                links.frame(*framed, link, data, size);
                if (!masked) shared = framed;
            }
            links.queue(link, framed, now);
        }
    }
    if (wantsWake) wake();
}

StreamSender::Counts StreamSender::Impl::counts() const {
    std::lock_guard<std::mutex> lock(mutex);
    Counts now = totals;
    now.receivers = receivers;
    return now;
}

StreamSender::StreamSender(const TuioEndpoint& to, StateWriter state, ReportSink* reports) {
    if (!to.isStream()) throw std::invalid_argument(to.toString() + " is not a stream endpoint");
    impl = std::make_unique<Impl>(to, std::move(state), reports);
}

StreamSender::~StreamSender() = default;

void StreamSender::send(const char* data, std::size_t size) { impl->send(data, size); }

const TuioEndpoint& StreamSender::getEndpoint() const { return impl->links.endpoint(); }

StreamSender::Counts StreamSender::getCounts() const { return impl->counts(); }

}  // namespace TUIO
