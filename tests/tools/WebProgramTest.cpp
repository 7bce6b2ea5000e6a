// marovin-web as a program, with WebSocket and HTTP clients written here:
// the event stream's state and frames, the datagram stream byte for byte,
// the Origin rule, the paths, the client limit, malformed requests, a client
// that stops reading, and the command line.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "support/JsonValue.h"
#include "support/TuioPacketBuilder.h"
#include "support/WebClient.h"
#include "support/WebProgram.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tuiotest::BlobSet;
using tuiotest::CursorSet;
using tuiotest::ObjectSet;

namespace {

const auto messageTimeout = 10s;
const auto exchangeTimeout = 15s;

// The next message of the event stream, whatever it is.
JsonValue nextMessage(WebSocketClient& client) {
    bool binary = true;
    std::optional<std::string> message = client.read(messageTimeout, &binary);
    if (!message) throw std::runtime_error("no message in time");
    EXPECT_FALSE(binary) << "the event stream sends text";
    return JsonValue::parse(*message);
}

// The next state or frame, past the statistics lines that come once a second.
JsonValue nextJson(WebSocketClient& client) {
    JsonValue message = nextMessage(client);
    while (message["message"].string() == "stats") message = nextMessage(client);
    return message;
}

// The session ids that the message's events are about, in order, with their events.
std::vector<std::string> eventsOf(const JsonValue& message) {
    std::vector<std::string> events;
    for (const JsonValue& e : message["events"].array()) {
        std::string event = e["event"].string();
        events.push_back(event == "refresh" ? event
                                            : event + " " + e["type"].string() + " " +
                                                  std::to_string(int(e["session_id"].number())));
    }
    return events;
}

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::vector<char> largeFrame(const std::vector<int32_t>& alive, const std::vector<ObjectSet>& sets) {
    tuiotest::TuioPacketBuilder builder(65536);
    builder.beginBundle().alive(tuiotest::objectProfile, alive);
    for (const ObjectSet& set : sets) builder.set(set);
    return builder.fseq(tuiotest::objectProfile, 2).endBundle().bytes();
}

std::vector<char> objectFrameFrom(const char* source, int32_t frame, const std::vector<int32_t>& alive,
                                  const std::vector<ObjectSet>& sets) {
    tuiotest::TuioPacketBuilder builder;
    builder.beginBundle().source(tuiotest::objectProfile, source).alive(tuiotest::objectProfile, alive);
    for (const ObjectSet& set : sets) builder.set(set);
    return builder.fseq(tuiotest::objectProfile, frame).endBundle().bytes();
}

std::string get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// Connections to 127.0.0.1 that each send one byte of a request header, then
// another every 3 seconds, and are opened again as soon as the server closes
// them: an idle attacker that holds as many places as it can, on a thread
// of its own until it goes.
class SlowHeaderAttacker {
public:
    SlowHeaderAttacker(int port, int connections) : port(port), fds(static_cast<std::size_t>(connections), -1) {
        for (int& fd : fds) fd = open();
        thread = std::thread([this] { run(); });
    }
    ~SlowHeaderAttacker() {
        done = true;
        thread.join();
        for (int fd : fds) close(fd);
    }

private:
    int open() const {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::send(fd, "G", 1, MSG_NOSIGNAL) != 1) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void run() {
        auto nextByte = Clock::now() + 3s;
        while (!done) {
            std::vector<pollfd> watched;
            for (int fd : fds) watched.push_back({fd, POLLIN, 0});
            poll(watched.data(), watched.size(), 50);
            bool trickle = Clock::now() >= nextByte;
            if (trickle) nextByte += 3s;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                char answer[512];
                bool closed = fds[i] < 0 || ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                                             recv(fds[i], answer, sizeof answer, MSG_DONTWAIT) <= 0);
                if (!closed && trickle) closed = ::send(fds[i], "E", 1, MSG_NOSIGNAL) != 1;
                if (!closed) continue;
                if (fds[i] >= 0) close(fds[i]);
                fds[i] = open();
            }
        }
    }

    const int port;
    std::vector<int> fds;
    std::atomic<bool> done{false};
    std::thread thread;
};

// An IPv4 address of this machine other than the loopback; empty when it has none.
std::string addressOffTheLoopback() {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return {};
    std::string found;
    for (ifaddrs* entry = all; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        found = text;
    }
    freeifaddrs(all);
    return found;
}

// "accepted", or what refused the handshake ("... refused: 403").
std::string handshake(int port, const std::string& path, const WebSocketClient::Options& options) {
    try {
        WebSocketClient client(port, path, options, messageTimeout);
        return "accepted";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

class WebProgramTest : public testing::Test {
protected:
    // Whatever a test did, the program ends cleanly on SIGTERM and reported
    // nothing (a sanitizer's report included).
    void TearDown() override {
        EXPECT_EQ(web.stop(), 0);
        EXPECT_EQ(web.process().errorText(), "");
    }

    WebProgram web;
};

}  // namespace

TEST_F(WebProgramTest, TheFirstMessageIsTheWholeStateThenOneMessagePerFrame) {
    WebSocketClient early(web.httpPort(), "/events");
    JsonValue state = nextJson(early);
    EXPECT_EQ(state["message"].string(), "state");
    EXPECT_TRUE(state["events"].array().empty());

    web.send(tuiotest::objectFrame(1, {5, 6}, {ObjectSet{5, 3, 0.25f, 0.5f, 1.0f}, ObjectSet{6, 4, 0.75f, 0.5f, 2.0f}}));
    JsonValue frame = nextJson(early);
    EXPECT_EQ(frame["message"].string(), "frame");
    EXPECT_EQ(frame["profile"].string(), "2Dobj");
    EXPECT_EQ(eventsOf(frame), (std::vector<std::string>{"add object 5", "add object 6", "refresh"}));
    const JsonValue& added = frame["events"].array()[0];
    EXPECT_EQ(added["symbol_id"].number(), 3);
    EXPECT_FLOAT_EQ(float(added["x"].number()), 0.25f);
    EXPECT_FLOAT_EQ(float(added["angle"].number()), 1.0f);

    web.send(tuiotest::cursorFrame(1, {9}, {CursorSet{9, 0.1f, 0.2f}}));
    EXPECT_EQ(eventsOf(nextJson(early)), (std::vector<std::string>{"add cursor 9", "refresh"}));

    WebSocketClient late(web.httpPort(), "/events");
    EXPECT_EQ(eventsOf(nextJson(late)), (std::vector<std::string>{"add object 5", "add object 6", "add cursor 9"}));

    web.send(tuiotest::objectFrame(2, {6}, {ObjectSet{6, 4, 0.7f, 0.5f, 2.0f}}));
    for (WebSocketClient* client : {&early, &late})
        EXPECT_EQ(eventsOf(nextJson(*client)), (std::vector<std::string>{"set object 6", "del object 5", "refresh"}));
    WebSocketClient latest(web.httpPort(), "/events");
    JsonValue now = nextJson(latest);
    EXPECT_EQ(eventsOf(now), (std::vector<std::string>{"set object 6", "add cursor 9"}));
    EXPECT_FLOAT_EQ(float(now["events"].array()[0]["x"].number()), 0.7f);
}

TEST_F(WebProgramTest, BlobsAndSourcesCarryTheirFieldsAndTwoSourcesStandSideBySide) {
    WebSocketClient client(web.httpPort(), "/events");
    nextJson(client);
    web.send(tuiotest::blobFrame(1, {3}, {BlobSet{3, 0.5f, 0.4f, 0.5f, 0.3f, 0.1f, 0.02f}}));
    JsonValue blobs = nextJson(client);
    EXPECT_EQ(blobs["profile"].string(), "2Dblb");
    ASSERT_EQ(eventsOf(blobs), (std::vector<std::string>{"add blob 3", "refresh"}));
    const JsonValue& blob = blobs["events"].array()[0];
    EXPECT_FLOAT_EQ(float(blob["width"].number()), 0.3f);
    EXPECT_FLOAT_EQ(float(blob["height"].number()), 0.1f);
    EXPECT_FLOAT_EQ(float(blob["area"].number()), 0.02f);
    EXPECT_FLOAT_EQ(float(blob["angle"].number()), 0.5f);
    EXPECT_EQ(blob["blob_id"].number(), 0);
    EXPECT_TRUE(blob["source"].isNull());

    // The same session id from two named trackers: two objects.
    web.send(objectFrameFrom("left@192.0.2.1", 1, {5}, {ObjectSet{5, 1, 0.25f, 0.5f, 0}}));
    web.send(objectFrameFrom("right", 1, {5}, {ObjectSet{5, 2, 0.75f, 0.5f, 0}}));
    JsonValue left = nextJson(client), right = nextJson(client);
    EXPECT_EQ(left["source_id"].number(), 1);
    EXPECT_EQ(right["source_id"].number(), 2);
    EXPECT_EQ(left["events"].array()[0]["source"].string(), "left@192.0.2.1");
    EXPECT_EQ(right["events"].array()[0]["source"].string(), "right");
    // Each alive list removes only its own source's entities.
    web.send(objectFrameFrom("right", 2, {}, {}));
    EXPECT_EQ(eventsOf(nextJson(client)), (std::vector<std::string>{"del object 5", "refresh"}));

    WebSocketClient late(web.httpPort(), "/events");
    JsonValue state = nextJson(late);
    ASSERT_EQ(eventsOf(state), (std::vector<std::string>{"add object 5", "add blob 3"}));
    EXPECT_EQ(state["events"].array()[0]["source"].string(), "left@192.0.2.1");
}

TEST_F(WebProgramTest, TwoNamedFeedsOnOnePortAreBothInTheStream) {
    std::vector<std::unique_ptr<ChildProcess>> feeds;
    for (const char* name : {"left", "right"})
        feeds.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{MAROVIN_FEED, "--port", std::to_string(web.udpPort()), "--source", name,
                                     "--objects", "2", "--cursors", "0", "--blobs", "1"},
            std::vector<std::string>{}, ChildProcess::ErrorOutput::Discarded));
    WebSocketClient client(web.httpPort(), "/events");
    nextJson(client);
    // Frames of each source's profiles, with the names as sent.
    std::set<std::string> seen;
    for (auto end = Clock::now() + 10s; Clock::now() < end && seen.size() < 4;) {
        JsonValue frame = nextJson(client);
        for (const JsonValue& e : frame["events"].array())
            if (e["event"].string() != "refresh" && !e["source"].isNull())
                seen.insert(e["source"].string() + " " + e["type"].string());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"left@127.0.0.1 object", "left@127.0.0.1 blob", "right@127.0.0.1 object",
                                           "right@127.0.0.1 blob"}));
    // Both scenes whole in the state, side by side with the same session ids.
    WebSocketClient late(web.httpPort(), "/events");
    std::vector<std::string> state = eventsOf(nextJson(late));
    EXPECT_EQ(std::count(state.begin(), state.end(), "set object 0") + std::count(state.begin(), state.end(), "add object 0"), 2)
        << testing::PrintToString(state);
    EXPECT_EQ(state.size(), 6u) << testing::PrintToString(state);
    for (auto& feed : feeds) feed->stop(5s);
}

// Once a second the stream carries the statistics line of that second, as
// marovin-log --stats --json writes it; a page that opens later gets the
// latest of them after the state, for the plots of its health panels.
TEST_F(WebProgramTest, TheEventStreamCarriesEachSecondsStatisticsLine) {
    WebSocketClient client(web.httpPort(), "/events");
    nextJson(client);
    JsonValue stats;
    int32_t frame = 0;
    for (auto end = Clock::now() + 15s; Clock::now() < end;) {
        ++frame;
        web.send(objectFrameFrom("left", frame, {5}, {ObjectSet{5, 1, 0.25f, 0.5f, 0}}));
        web.send(objectFrameFrom("right", frame, {5}, {ObjectSet{5, 2, 0.75f, 0.5f, 0}}));
        JsonValue message = nextMessage(client);
        while (message["message"].string() == "frame") message = nextMessage(client);
        if (message["message"].string() == "stats" && message["stats"]["profiles"].array().size() == 2) {
            stats = message;
            break;
        }
    }
    ASSERT_TRUE((stats.type() == JsonValue::Type::Object)) << "no statistics line with both sources";
    const JsonValue& line = stats["stats"];
    EXPECT_EQ(line["event"].string(), "stats");
    EXPECT_FALSE(line["final"].boolean());
    EXPECT_GT(line["length"].number(), 0);
    EXPECT_GT(line["datagrams"].number(), 0);
    std::set<std::string> named;
    for (const JsonValue& p : line["profiles"].array()) {
        named.insert(p["source"].string());
        EXPECT_EQ(p["profile"].string(), "2Dobj");
        EXPECT_GT(p["frames"].number(), 0);
        EXPECT_EQ(p["missed"].number(), 0);
        EXPECT_EQ(p["tracked"].number(), 1);
    }
    EXPECT_EQ(named, (std::set<std::string>{"left", "right"}));

    WebSocketClient late(web.httpPort(), "/events");
    EXPECT_EQ(nextMessage(late)["message"].string(), "state");
    EXPECT_EQ(nextMessage(late)["message"].string(), "stats") << "the latest lines follow the state";
}

TEST_F(WebProgramTest, TheDatagramStreamDeliversEveryDatagramByteForByte) {
    WebSocketClient osc(web.httpPort(), "/osc");
    std::vector<ObjectSet> many;
    std::vector<int32_t> alive;
    for (int32_t id = 1; id <= 400; ++id) {
        many.push_back(ObjectSet{id, id % 100, 0.5f, 0.5f, 0});
        alive.push_back(id);
    }
    std::vector<std::vector<char>> datagrams = {
        tuiotest::objectFrame(1, {5}, {ObjectSet{5, 3, 0.25f, 0.5f, 1.0f}}),
        tuiotest::cursorFrame(1, {}),
        largeFrame(alive, many),  // tens of kilobytes
        {'n', 'o', 't', ' ', 'O', 'S', 'C', '\0'},
    };
    ASSERT_GT(datagrams[2].size(), 20000u);
    // The stream subscribes once its handshake is done: a frame that comes back
    // on /events proves the program is past that point for /osc too.
    WebSocketClient events(web.httpPort(), "/events");
    nextJson(events);
    for (const auto& datagram : datagrams) web.send(datagram);
    for (const auto& datagram : datagrams) {
        bool binary = false;
        std::optional<std::string> message = osc.read(messageTimeout, &binary);
        ASSERT_TRUE(message);
        EXPECT_TRUE(binary);
        EXPECT_EQ(*message, std::string(datagram.begin(), datagram.end()));
    }
}

TEST_F(WebProgramTest, AHandshakeFromAnotherSiteIsRefused) {
    const std::string port = std::to_string(web.httpPort());
    const std::string self = "127.0.0.1:" + port;
    struct Case {
        std::string host, origin;  // origin empty: none sent
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"", "http://" + self, true},
        {"", "HTTP://" + self, true},
        {"localhost:" + port, "http://localhost:" + port, true},
        {"", "http://elsewhere.example", false},
        {"", "http://127.0.0.1:" + std::to_string(web.httpPort() + 1), false},
        {"", "http://" + self + ".elsewhere.example", false},
        {"", "null", false},
        {"elsewhere.example", "http://" + self, false},
        // A site whose name points at 127.0.0.1 is its own origin there: on the
        // loopback a browser's Host must name the loopback too.
        {"[::1]:" + port, "http://[::1]:" + port, true},
        {"rebound.example:" + port, "http://rebound.example:" + port, false},
        {"rebound.example:" + port, "", true},
    };
    for (const char* path : {"/events", "/osc"}) {
        for (const Case& c : cases) {
            WebSocketClient::Options options;
            options.host = c.host;
            if (!c.origin.empty()) options.headers["Origin"] = c.origin;
            std::string outcome = "accepted";
            try {
                WebSocketClient client(web.httpPort(), path, options, messageTimeout);
            } catch (const std::runtime_error& error) {
                outcome = error.what();
            }
            if (c.accepted)
                EXPECT_EQ(outcome, "accepted") << path << " Origin " << c.origin;
            else
                EXPECT_NE(outcome.find("refused: 403"), std::string::npos) << path << " Origin " << c.origin << ": " << outcome;
        }
    }
}

TEST_F(WebProgramTest, OnlyTheEmbeddedPathsExist) {
    struct Case {
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {get("/"), 200},
        {get("/?reload=1"), 200},
        {"HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
        {get("/index.html"), 404},
        {get("/favicon.ico"), 404},
        {get("/../../etc/passwd"), 404},
        {get("/%2e%2e/etc/passwd"), 404},
        {get("//etc/passwd"), 404},
        {get("/events/"), 404},
        {get("/osc/x"), 404},
        {get("/events"), 426},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"DELETE /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
    };
    for (const Case& c : cases) {
        std::string response = rawHttpExchange(web.httpPort(), c.request, exchangeTimeout);
        EXPECT_EQ(httpStatus(response), c.status) << c.request;
    }
    std::string page = rawHttpExchange(web.httpPort(), get("/"), exchangeTimeout);
    EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);
    EXPECT_NE(httpBody(page).find("<canvas"), std::string::npos);
    // Nothing to load from elsewhere.
    EXPECT_EQ(httpBody(page).find("src="), std::string::npos);
    EXPECT_EQ(httpBody(page).find("href="), std::string::npos);
    EXPECT_TRUE(httpBody(rawHttpExchange(web.httpPort(), "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", exchangeTimeout)).empty());
}

TEST_F(WebProgramTest, AtMostSixtyFourClientsAndTheNextGets503) {
    std::vector<std::unique_ptr<WebSocketClient>> clients;
    for (int i = 0; i < 64; ++i) {
        clients.push_back(std::make_unique<WebSocketClient>(web.httpPort(), i % 2 ? "/events" : "/osc"));
    }
    std::string refused = "accepted";
    try {
        WebSocketClient extra(web.httpPort(), "/events");
    } catch (const std::runtime_error& error) {
        refused = error.what();
    }
    EXPECT_NE(refused.find("refused: 503"), std::string::npos) << refused;
    EXPECT_EQ(httpStatus(rawHttpExchange(web.httpPort(), get("/"), exchangeTimeout)), 503);

    // Every client served is still served.
    web.send(tuiotest::objectFrame(1, {5}, {ObjectSet{5, 3, 0.25f, 0.5f, 1.0f}}));
    for (std::size_t i = 1; i < clients.size(); i += 2) {
        nextJson(*clients[i]);  // the state
        EXPECT_EQ(eventsOf(nextJson(*clients[i])), (std::vector<std::string>{"add object 5", "refresh"}));
    }

    // A place that is given up is free again once the program sees the close.
    clients.pop_back();
    int status = 0;
    for (auto deadline = Clock::now() + messageTimeout; Clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
        status = httpStatus(rawHttpExchange(web.httpPort(), get("/"), exchangeTimeout));
        if (status == 200) break;
    }
    EXPECT_EQ(status, 200);
}

// Idle connections that trickle their headers hold every place they can; a
// browser still gets its page and its stream, again and again.
TEST_F(WebProgramTest, AnIdleSlowHeaderAttackerCannotKeepABrowserOut) {
    SlowHeaderAttacker attacker(web.httpPort(), 80);
    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        EXPECT_EQ(httpStatus(rawHttpExchange(web.httpPort(), get("/"), exchangeTimeout)), 200);
        WebSocketClient events(web.httpPort(), "/events");
        EXPECT_EQ(nextJson(events)["message"].string(), "state");
        std::this_thread::sleep_for(1s);
    }
}

// A peer off the loopback holds at most 16 places, however many it asks for;
// the loopback's clients are not held to that share.
TEST(WebProgramShares, OneAddressOffTheLoopbackHoldsAtMostItsShare) {
    const std::string elsewhere = addressOffTheLoopback();
    if (elsewhere.empty()) GTEST_SKIP() << "this machine has no IPv4 address besides the loopback";
    WebProgram web("0.0.0.0", {});
    WebSocketClient::Options remote;
    remote.address = elsewhere;
    std::vector<std::unique_ptr<WebSocketClient>> held;
    std::vector<std::string> refused;
    for (int i = 0; i < 20; ++i) {
        try {
            held.push_back(std::make_unique<WebSocketClient>(web.httpPort(), "/events", remote, messageTimeout));
        } catch (const std::runtime_error& error) {
            refused.push_back(error.what());
        }
    }
    EXPECT_EQ(held.size(), 16u);
    ASSERT_EQ(refused.size(), 4u);
    for (const std::string& why : refused) EXPECT_NE(why.find("refused: 503"), std::string::npos) << why;
    std::vector<std::unique_ptr<WebSocketClient>> local;
    for (int i = 0; i < 20; ++i) local.push_back(std::make_unique<WebSocketClient>(web.httpPort(), "/events"));
    EXPECT_EQ(httpStatus(rawHttpExchange(web.httpPort(), get("/"), exchangeTimeout)), 200);
    EXPECT_EQ(web.stop(), 0);
}

// Off the loopback a browser's handshake must call the server by an address,
// this machine's name or a name it was given: a site whose name its owner
// points at the machine is not its own origin there.
TEST(WebProgramShares, OffTheLoopbackABrowserMustCallItByANameItAnswersTo) {
    char machine[256] = "";
    ASSERT_EQ(gethostname(machine, sizeof machine - 1), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string name;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{}, "evil.example", false},
        {{}, "EVIL.example.", false},
        {{}, "127.0.0.1", true},
        {{}, "192.0.2.7", true},
        {{}, "[2001:db8::1]", true},
        {{}, machine, true},
        {{}, "localhost", true},
        {{"--allow-host", "table.example", "--allow-host", "evil.example"}, "evil.example", true},
        {{"--allow-host", "table.example", "--allow-host", "evil.example"}, "EVIL.example.", true},
        {{"--allow-host", "table.example"}, "evil.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.arguments.empty() ? "" : " with --allow-host"));
        WebProgram web("0.0.0.0", c.arguments);
        const std::string host = c.name + ":" + std::to_string(web.httpPort());
        for (const char* path : {"/events", "/osc"}) {
            WebSocketClient::Options browser;
            browser.host = host;
            browser.headers["Origin"] = "http://" + host;
            std::string outcome = handshake(web.httpPort(), path, browser);
            if (c.accepted)
                EXPECT_EQ(outcome, "accepted") << path;
            else
                EXPECT_NE(outcome.find("refused: 403"), std::string::npos) << path << ": " << outcome;
            // Without an Origin it is no browser, and no site can have sent it.
            WebSocketClient::Options program;
            program.host = host;
            EXPECT_EQ(handshake(web.httpPort(), path, program), "accepted") << path;
        }
        EXPECT_EQ(web.stop(), 0);
        EXPECT_EQ(web.process().errorText(), "");
    }
}

TEST_F(WebProgramTest, AMalformedRequestClosesOnlyItsOwnConnection) {
    WebSocketClient watcher(web.httpPort(), "/events");
    nextJson(watcher);
    const std::vector<std::string> malformed = {
        "GARBAGE\r\n\r\n",
        "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n",
        "GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Large: " + std::string(20000, 'a') + "\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n0123456789",
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        std::string("GET /\0 HTTP/1.1\r\n\r\n", 20),
        // Half a request, then the client goes.
        "GET / HTTP/1.1\r\nHo",
    };
    for (const std::string& request : malformed) {
        if (request.find("\r\n\r\n") == std::string::npos) {
            // The server would wait for the rest: the client goes instead.
            sendAndClose(web.httpPort(), request);
            continue;
        }
        int status = httpStatus(rawHttpExchange(web.httpPort(), request, exchangeTimeout));
        EXPECT_TRUE(status == 0 || status == 400) << status << " for " << request.substr(0, 40);
    }
    web.send(tuiotest::objectFrame(1, {5}, {ObjectSet{5, 3, 0.25f, 0.5f, 1.0f}}));
    EXPECT_EQ(eventsOf(nextJson(watcher)), (std::vector<std::string>{"add object 5", "refresh"}));
    EXPECT_EQ(httpStatus(rawHttpExchange(web.httpPort(), get("/"), exchangeTimeout)), 200);
}

// AddressSanitizer keeps freed memory from reuse for a while (256 MB by
// default), which would hide what the program itself holds; a small
// quarantine keeps the resident memory meaningful there too.
std::vector<std::string> smallQuarantine() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + std::string(options ? options : "") + ":quarantine_size_mb=4"};
}

// An unbounded queue would grow by some 70 MB in six seconds. ThreadSanitizer
// keeps shadow memory beside everything the program holds, several times its
// size, so the bound that tells the two apart is wider there.
#if defined(__SANITIZE_THREAD__)
constexpr long residentGrowthBound = 160 * 1024;  // kB
#else
constexpr long residentGrowthBound = 40 * 1024;  // kB
#endif

TEST(WebProgramMemory, AClientThatStopsReadingIsBroughtBackByOneStateAndMemoryStaysBounded) {
    WebProgram web(0, 0, smallQuarantine());
    // About 12 MB of frames a second; a queue without bounds would grow by
    // that much for every second that the slow client does not read.
    ChildProcess feed({MAROVIN_FEED, "--port", std::to_string(web.udpPort()), "--objects", "300", "--cursors", "0",
                       "--fps", "100", "--buffer", "65507"},
                      {}, ChildProcess::ErrorOutput::Discarded);
    WebSocketClient::Options small;
    small.receiveBufferBytes = 4096;
    WebSocketClient slow(web.httpPort(), "/events", small, messageTimeout);
    WebSocketClient steady(web.httpPort(), "/events");
    EXPECT_EQ(nextJson(slow)["message"].string(), "state");
    std::this_thread::sleep_for(1s);
    const long before = residentKilobytes(web.process().pid());

    // The slow client reads nothing for six seconds; the other reads all along.
    int framesInTheLastHalf = 0;
    const auto start = Clock::now();
    for (auto end = start + 6s; Clock::now() < end;) {
        std::optional<std::string> message = steady.read(messageTimeout);
        ASSERT_TRUE(message);
        if (Clock::now() > start + 3s && message->find("\"message\":\"frame\"") != std::string::npos)
            ++framesInTheLastHalf;
    }
    const long after = residentKilobytes(web.process().pid());
    // Held up behind the slow client, the steady one would get only the few
    // frames sent before the slow one's socket buffers fill, well within the
    // first half; however loaded the machine, frames keep coming when it is not.
    EXPECT_GT(framesInTheLastHalf, 5) << "the steady client was held up";
    EXPECT_LT(after - before, residentGrowthBound)
        << "resident memory grew from " << before << " kB to " << after << " kB";

    // What the kernel still holds comes first, then the state in place of the rest.
    bool caughtUp = false;
    for (int i = 0; i < 3000 && !caughtUp; ++i) {
        std::optional<std::string> message = slow.read(messageTimeout);
        ASSERT_TRUE(message);
        if (message->rfind("{\"message\":\"state\"", 0) == 0) {
            caughtUp = true;
            EXPECT_EQ(JsonValue::parse(*message)["events"].array().size(), 300u);
        }
    }
    EXPECT_TRUE(caughtUp);
    // And frames follow the state again.
    EXPECT_EQ(nextJson(slow)["message"].string(), "frame");
    feed.stop(5s);
    EXPECT_EQ(web.stop(), 0);
}

TEST(WebCommandLine, HelpVersionAndBadUsage) {
    ChildProcess::Result help = ChildProcess::run({MAROVIN_WEB, "--help"}, {}, 15s);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: marovin-web [options]\n", 0), 0u);
    ChildProcess::Result version = ChildProcess::run({MAROVIN_WEB, "--version"}, {}, 15s);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("marovin-web ") + MAROVIN_VERSION + "\n");
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{MAROVIN_WEB, "--http", "nowhere"}, {MAROVIN_WEB, "--port"}, {MAROVIN_WEB, "x"}}) {
        ChildProcess::Result r = ChildProcess::run(bad, {}, 15s);
        EXPECT_EQ(r.status, 2) << bad[1];
        EXPECT_EQ(r.err.rfind("marovin-web: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Its UDP port taken is told with every tool's in ToolProgramsTest.
TEST(WebCommandLine, AnHttpPortItCannotOpenGivesALineAndStatusOne) {
    WebProgram first;
    ChildProcess::Result http = ChildProcess::run(
        {MAROVIN_WEB, "--port", "1", "--http", "127.0.0.1:" + std::to_string(first.httpPort())}, {}, 15s);
    EXPECT_EQ(http.status, 1);
    EXPECT_EQ(http.err, "marovin-web: cannot serve HTTP on 127.0.0.1:" + std::to_string(first.httpPort()) +
                            ": Address already in use\n");
}

TEST(WebCommandLine, SigintAndSigtermEndItCleanlyWithClientsConnected) {
    for (int signal : {SIGINT, SIGTERM}) {
        WebProgram web;
        WebSocketClient events(web.httpPort(), "/events");
        WebSocketClient osc(web.httpPort(), "/osc");
        nextJson(events);
        kill(web.process().pid(), signal);
        EXPECT_EQ(web.process().waitForExit(15s), 0) << "signal " << signal;
        // The connections end with the program, each with a close frame of going away.
        EXPECT_FALSE(events.read(messageTimeout));
        EXPECT_FALSE(osc.read(messageTimeout));
        EXPECT_EQ(events.closeCode(), 1001) << "signal " << signal;
        EXPECT_EQ(osc.closeCode(), 1001) << "signal " << signal;
    }
}

// --source: the event stream carries the chosen source's frames and
// statistics only.
TEST(WebSourceOption, OnlyTheChosenSourcesReachTheEventStream) {
    WebProgram web(0, 0, {}, {"--source", "right"});
    WebSocketClient client(web.httpPort(), "/events");
    nextJson(client);
    for (int32_t frame = 1; frame <= 3; ++frame) {
        web.send(objectFrameFrom("left", frame, {5}, {ObjectSet{5, 1, 0.25f, 0.5f, 0}}));
        web.send(tuiotest::objectFrame(frame, {6}, {ObjectSet{6, 3, 0.5f, 0.25f, 0}}));
        web.send(objectFrameFrom("right", frame, {7}, {ObjectSet{7, 2, 0.75f, 0.5f, 0}}));
    }
    // Sources in order of appearance: left 1, right 2.
    int frames = 0;
    JsonValue stats;
    for (auto end = Clock::now() + 15s; Clock::now() < end && !(stats.type() == JsonValue::Type::Object);) {
        JsonValue message = nextMessage(client);
        if (message["message"].string() == "frame") {
            ++frames;
            EXPECT_EQ(message["source_id"].number(), 2);
            for (const JsonValue& e : message["events"].array()) EXPECT_EQ(e["source_id"].number(), 2);
        } else if (message["message"].string() == "stats" && !message["stats"]["profiles"].array().empty()) {
            stats = message;
        }
    }
    EXPECT_EQ(frames, 3);
    ASSERT_TRUE((stats.type() == JsonValue::Type::Object));
    ASSERT_EQ(stats["stats"]["profiles"].array().size(), 1u);
    EXPECT_EQ(stats["stats"]["profiles"].array()[0]["source"].string(), "right");
    WebSocketClient late(web.httpPort(), "/events");
    EXPECT_EQ(eventsOf(nextJson(late)), std::vector<std::string>{"add object 7"});
    EXPECT_EQ(web.stop(), 0);
}
