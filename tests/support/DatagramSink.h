#ifndef MAROVIN_TESTS_SUPPORT_DATAGRAMSINK_H
#define MAROVIN_TESTS_SUPPORT_DATAGRAMSINK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "osc/OscReceivedElements.h"

// A UDP socket on 127.0.0.1 at a port the system picks, that collects the
// datagrams sent to it and decodes them as TUIO bundles.
class DatagramSink {
public:
    // One received datagram: its raw bytes and every message of the bundle
    // in order, each written as address, type tags and arguments, e.g.
    // "/tuio/2Dcur sifffff set 13 0.75 0.5 1 0 2".
    struct Datagram {
        std::string bytes;
        std::vector<std::string> messages;
        std::size_t size() const { return bytes.size(); }
    };

    DatagramSink() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) throw std::runtime_error("socket");
        int bufferBytes = 8 << 20;  // room for a burst of full-size datagrams
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("bind");
        boundPort = ntohs(address.sin_port);
    }
    ~DatagramSink() { close(fd); }
    DatagramSink(const DatagramSink&) = delete;
    DatagramSink& operator=(const DatagramSink&) = delete;

    int port() const { return boundPort; }

    // The next datagram; fails the test and gives an empty one when none
    // arrives within the timeout.
    Datagram receive(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        Datagram datagram;
        if (!readable(timeout)) {
            ADD_FAILURE() << "no datagram within " << timeout.count() << " ms";
            return datagram;
        }
        datagram.bytes = readOne();
        datagram.messages = describe(datagram.bytes);
        return datagram;
    }

    std::vector<Datagram> receive(std::size_t count) {
        std::vector<Datagram> datagrams;
        for (std::size_t i = 0; i < count; ++i) datagrams.push_back(receive());
        return datagrams;
    }

    // Every datagram that arrives until none has come for the quiet time.
    std::vector<Datagram> takeAll(std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
        std::vector<Datagram> datagrams;
        while (readable(quiet)) {
            Datagram datagram;
            datagram.bytes = readOne();
            datagram.messages = describe(datagram.bytes);
            datagrams.push_back(datagram);
        }
        return datagrams;
    }

    // The messages of one OSC bundle with the immediate time tag; a packet
    // of any other shape fails the test.
    static std::vector<std::string> describe(const std::string& bytes) {
        std::vector<std::string> messages;
        osc::ReceivedPacket packet(bytes.data(), osc::osc_bundle_element_size_t(bytes.size()));
        if (!packet.IsBundle()) {
            ADD_FAILURE() << "not a bundle";
            return messages;
        }
        osc::ReceivedBundle bundle(packet);
        EXPECT_EQ(bundle.TimeTag(), 1u) << "time tag is not 'immediately'";
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            if (element->IsBundle()) {
                ADD_FAILURE() << "nested bundle";
                continue;
            }
            messages.push_back(describe(osc::ReceivedMessage(*element)));
        }
        return messages;
    }

private:
    static std::string describe(const osc::ReceivedMessage& message) {
        std::ostringstream text;
        text << message.AddressPattern() << " " << message.TypeTags();
        for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) {
            text << " ";
            if (arg->IsString())
                text << arg->AsString();
            else if (arg->IsInt32())
                text << arg->AsInt32();
            else if (arg->IsFloat())
                text << arg->AsFloat();
            else if (arg->IsTimeTag())
                text << arg->AsTimeTag();
            else
                text << "?" << arg->TypeTag();
        }
        return text.str();
    }

    bool readable(std::chrono::milliseconds timeout) const {
        pollfd request{fd, POLLIN, 0};
        return poll(&request, 1, int(timeout.count())) == 1;
    }

    std::string readOne() {
        std::string bytes(70000, '\0');
        ssize_t length = recv(fd, &bytes[0], bytes.size(), 0);
        bytes.resize(length > 0 ? std::size_t(length) : 0);
        return bytes;
    }

    int fd = -1;
    int boundPort = 0;
};

#endif
