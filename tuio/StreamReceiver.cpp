/*
 * Passes what the stream links report on to the listener of the current receive call.
 */
#include "StreamReceiver.h"

#include <stdexcept>

#include "detail/StreamLinks.h"

namespace TUIO {

class StreamReceiver::Impl : public StreamLinks::Hooks {
public:
    Impl(const TuioEndpoint& from, ReportSink* reports) : links(from, StreamLinks::Role::receiving, *this, reports) {}

    void opened(StreamLink& link) override { listener->streamOpened(link.slot, link.far); }
    void packet(StreamLink& link, const char* data, std::size_t size) override {
        listener->streamPacket(link.slot, data, size, link.far, link.near);
    }
    void closed(StreamLink& link) override { listener->streamClosed(link.slot); }

    // The links reach the listener only from within receive, which sets it.
    Listener* listener = nullptr;
    // Declared last: links is given *this as its hooks, and listener is initialised before it and
    // destroyed after it.
    StreamLinks links;
};

namespace {

const TuioEndpoint& streamOnly(const TuioEndpoint& endpoint) {
    if (!endpoint.isStream()) throw std::invalid_argument(endpoint.toString() + " is not a stream endpoint");
    return endpoint;
}

}  // namespace

// streamOnly runs before Impl is made, so an endpoint of another kind throws before links exists.
StreamReceiver::StreamReceiver(const TuioEndpoint& from, ReportSink* reports)
    : impl(std::make_unique<Impl>(streamOnly(from), reports)) {}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
StreamReceiver::~StreamReceiver() = default;

int StreamReceiver::descriptor() const { return impl->links.descriptor(); }

const TuioEndpoint& StreamReceiver::getEndpoint() const { return impl->links.endpoint(); }

void StreamReceiver::receive(Listener& listener, int timeoutMs) {
    impl->listener = &listener;
    impl->links.service(timeoutMs);
    // Cleared because the caller's listener need not outlive this call.
    impl->listener = nullptr;
}

}  // namespace TUIO
