// The endpoint syntax that every tool and the library read alike.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tuio/TuioEndpoint.h"

using TUIO::TuioEndpoint;
using Kind = TuioEndpoint::Kind;
using Framing = TuioEndpoint::Framing;

namespace {

// Pairs an input text with the value each getter must return and, in canonical, the text toString
// must write. The two texts differ where parse fills in a default or drops a redundant part, so a
// new row has to spell out both.
struct Readable {
    const char* text;
    Kind kind;
    const char* host;
    int port;
    const char* path;
    Framing framing;
    const char* canonical;
};

const Readable readable[] = {
    {"3333", Kind::udp, "", 3333, "", Framing::size, "udp://:3333"},
    {"0", Kind::udp, "", 0, "", Framing::size, "udp://:0"},
    {"127.0.0.1:3334", Kind::udp, "127.0.0.1", 3334, "", Framing::size, "udp://127.0.0.1:3334"},
    {"udp://:3333", Kind::udp, "", 3333, "", Framing::size, "udp://:3333"},
    {"udp://table.local:65535", Kind::udp, "table.local", 65535, "", Framing::size, "udp://table.local:65535"},
    {"tcp://localhost:3333", Kind::tcp, "localhost", 3333, "", Framing::size, "tcp://localhost:3333"},
    {"tcp://10.0.0.2:3333?framing=slip", Kind::tcp, "10.0.0.2", 3333, "", Framing::slip,
     "tcp://10.0.0.2:3333?framing=slip"},
    {"tcp://10.0.0.2:3333?framing=size", Kind::tcp, "10.0.0.2", 3333, "", Framing::size, "tcp://10.0.0.2:3333"},
    {"tcp-listen://:3333", Kind::tcpListen, "127.0.0.1", 3333, "", Framing::size, "tcp-listen://127.0.0.1:3333"},
    {"tcp-listen://0.0.0.0:0?framing=slip", Kind::tcpListen, "0.0.0.0", 0, "", Framing::slip,
     "tcp-listen://0.0.0.0:0?framing=slip"},
    {"ws://127.0.0.1:8080/osc", Kind::webSocket, "127.0.0.1", 8080, "/osc", Framing::size, "ws://127.0.0.1:8080/osc"},
    {"ws://my-host_1:80", Kind::webSocket, "my-host_1", 80, "/", Framing::size, "ws://my-host_1:80/"},
    {"ws://h:80/a/b?c=d", Kind::webSocket, "h", 80, "/a/b?c=d", Framing::size, "ws://h:80/a/b?c=d"},
};

struct Unreadable {
    const char* text;
    const char* reason;
};

const Unreadable unreadable[] = {
    {"", "the port must be a number from 0 to 65535"},
    {"65536", "the port must be a number from 0 to 65535"},
    {"-1", "the port must be a number from 0 to 65535"},
    {"33x", "the port must be a number from 0 to 65535"},
    {"udp://:", "the port must be a number from 0 to 65535"},
    {"udp://3333", "it wants HOST:PORT, or :PORT where the host may be left out"},
    {"http://h:80", "the scheme must be udp://, tcp://, tcp-listen:// or ws://"},
    {"TCP://h:80", "the scheme must be udp://, tcp://, tcp-listen:// or ws://"},
    {"tcp://:3333", "tcp:// wants the peer's host"},
    {"ws://:80/osc", "ws:// wants the peer's host"},
    {"tcp://h:0", "a connection wants a port of 1 or more"},
    {"tcp://h:3333?framing=cobs", "the one option is ?framing=slip"},
    {"udp://:3333?framing=slip", "only a TCP endpoint takes ?framing=slip"},
    {"tcp://h:3333/osc", "only a ws:// endpoint has a path"},
    {"tcp://[::1]:3333", "IPv6 addresses are not supported"},
    {"tcp://a b:3333", "'a b' is not a host name or IPv4 address"},
    {"ws://h:80/a b", "the path may hold visible ASCII characters only"},
};

}  // namespace

TEST(TuioEndpoint, ReadsEveryKindWithItsDefaultsAndWritesItBack) {
    for (const Readable& c : readable) {
        SCOPED_TRACE(c.text);
        TuioEndpoint endpoint = TuioEndpoint::parse(c.text);
        EXPECT_EQ(endpoint.getKind(), c.kind);
        EXPECT_EQ(endpoint.getHost(), c.host);
        EXPECT_EQ(endpoint.getPort(), c.port);
        EXPECT_EQ(endpoint.getPath(), c.path);
        EXPECT_EQ(endpoint.getFraming(), c.framing);
        EXPECT_EQ(endpoint.toString(), c.canonical);
        // The canonical form must be a fixed point: reading it and writing it again may not change
        // it.
        EXPECT_EQ(TuioEndpoint::parse(endpoint.toString()).toString(), c.canonical) << "written as it reads";
    }
}

TEST(TuioEndpoint, RefusesWhatItCannotUseWithOneLineNamingTheText) {
    for (const Unreadable& c : unreadable) {
        SCOPED_TRACE(c.text);
        try {
            // If parse returns at all, the next line records the failure. An exception of another
            // type is not caught here, and GoogleTest then fails the test for it.
            TuioEndpoint::parse(c.text);
            ADD_FAILURE() << "read as an endpoint";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not an endpoint: " + c.reason);
        }
    }
}

TEST(TuioEndpoint, SaysWhetherItIsAStreamAndWhetherItConnects) {
    struct {
        const char* text;
        bool stream, connects;
    } cases[] = {
        {"3333", false, false},
        {"tcp://h:1", true, true},
        {"tcp-listen://:1", true, false},
        {"ws://h:1/", true, true},
    };
    // A listener is a stream that does not connect, so neither answer can be derived from the
    // other.
    for (const auto& c : cases) {
        TuioEndpoint endpoint = TuioEndpoint::parse(c.text);
        EXPECT_EQ(endpoint.isStream(), c.stream) << c.text;
        EXPECT_EQ(endpoint.connects(), c.connects) << c.text;
    }
    EXPECT_EQ(TuioEndpoint().toString(), "udp://:3333");
    EXPECT_EQ(TuioEndpoint::parse("tcp-listen://:0").withPort(4000).toString(), "tcp-listen://127.0.0.1:4000");
    EXPECT_EQ(TuioEndpoint::udp("", 3334).toString(), "udp://:3334");
    // The factory takes a number instead of text, so it has to refuse values above 65535 itself,
    // with the same exception type as parse.
    EXPECT_THROW(TuioEndpoint::udp("", 70000), std::invalid_argument);
}
