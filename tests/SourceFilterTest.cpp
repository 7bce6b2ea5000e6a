/*
 * Tests which sources a SourceChoice keeps, and what a SourceFilter built from such a choice then
 * hands on. The choice is checked alone against a table of ids, names and addresses. The filter
 * stands between a client without a socket and a recording listener: packets built in memory are
 * fed to the client, and the recorded lines show which events and frames came through, and in what
 * order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/SourceChoice.h"
#include "events/SourceFilter.h"
#include "support/TuioPacketBuilder.h"
#include "tuio/TuioClient.h"

using namespace tuiotest;
using testing::ElementsAre;

namespace {

// An empty list gives a choice that keeps every source, as the first case below expects.
SourceChoice choose(const std::vector<std::string>& choices) {
    SourceChoice choice;
    for (const std::string& c : choices) EXPECT_TRUE(choice.add(c)) << c;
    return choice;
}

// Alive lists the sessions still present, so an empty list ends those the source had before.
std::vector<char> namedObjectFrame(const char* source, int32_t frame, const std::vector<int32_t>& alive,
                                   const std::vector<ObjectSet>& sets = {}) {
    TuioPacketBuilder builder;
    builder.beginBundle().source(objectProfile, source).alive(objectProfile, alive);
    for (const ObjectSet& set : sets) builder.set(set);
    return builder.fseq(objectProfile, frame).endBundle().bytes();
}

}  // namespace

TEST(SourceChoice, KeepsSourcesByIdOrByTheNameTheySent) {
    struct Case {
        std::vector<std::string> choices;
        int32_t id;
        const char* name;
        const char* address;
        bool kept;
    };
    // A name without an address matches at any address; with one, both must match, and an empty
    // address does not. Id 0 with no name is the default source, which a name never picks.
    const Case cases[] = {
        {{}, 5, "any", "", true},
        {{"left"}, 1, "left", "10.0.0.2", true},
        {{"left"}, 2, "right", "", false},
        {{"left@10.0.0.2"}, 1, "left", "10.0.0.2", true},
        {{"left@10.0.0.2"}, 1, "left", "10.0.0.3", false},
        {{"left@10.0.0.2"}, 1, "left", "", false},
        {{"0"}, 0, "", "", true},
        {{"0"}, 1, "left", "", false},
        {{"left"}, 0, "", "", false},
        {{"3", "right"}, 3, "other", "", true},
        {{"3", "right"}, 2, "right", "", true},
        {{"3", "right"}, 4, "left", "", false},
        // A number is an id, even where a source is so named.
        {{"12"}, 1, "12", "", false},
    };
    for (const Case& c : cases) {
        SourceChoice choice = choose(c.choices);
        EXPECT_EQ(choice.keeps(c.id, c.name, c.address), c.kept)
            << testing::PrintToString(c.choices) << " " << c.id << " " << c.name << "@" << c.address;
    }
    SourceChoice refused;
    // 2147483648 is one more than an int32_t holds: digits too large for an id are refused, not
    // taken as a name, and the choice stays as it was.
    for (const char* nothing : {"", "2147483648", "12345678901"}) EXPECT_FALSE(refused.add(nothing)) << nothing;
    EXPECT_TRUE(refused.keepsAll());
    EXPECT_TRUE(refused.add("2147483647"));
}

// What passes the filter: each event as "verb noun session/number source",
// each frame as "frame profile source".
class PassedOn : public EntityEventListener {
public:
    void entityEvent(const EntityEvent& event) override {
        lines.push_back(std::string(event.verb()) + " " + event.noun + " " + std::to_string(event.entity.getSessionID()) +
                        "/" + std::to_string(event.number) + " " + std::to_string(event.entity.getSourceID()));
    }
    void frameCommitted(const TUIO::TuioFrame& frame) override {
        lines.push_back(std::string("frame ") + frame.profile + " " + std::to_string(frame.sourceId));
    }
    std::vector<std::string> lines;
};

// Between a client and its listener: the chosen sources' events and frames
// pass, including the frame of a source that has no entity yet.
TEST(SourceFilter, PassesOnTheChosenSourcesEventsAndFramesOnly) {
    // Capturing starts before the client is built, so that anything printed from then on fails the
    // empty check below.
    testing::internal::CaptureStdout();
    TUIO::ClientOptions withoutSocket;
    withoutSocket.listens = false;
    TUIO::TuioClient client(withoutSocket);
    PassedOn passed;
    SourceFilter filter(choose({"left"}), client, passed);
    client.addTuioListener(&filter);
    feed(client, namedObjectFrame("left@10.0.0.2", 1, {}));
    feed(client, objectFrame(1, {3}, {{3, 1, 0.5f, 0.5f, 0}}));
    // Session 3 is used by three sources here, so the filter has to go by source and not by
    // session.
    feed(client, namedObjectFrame("right", 1, {3}, {{3, 2, 0.5f, 0.5f, 0}}));
    feed(client, namedObjectFrame("left@10.0.0.2", 2, {3}, {{3, 7, 0.25f, 0.5f, 0}}));
    feed(client, namedObjectFrame("left@10.0.0.2", 3, {}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Three frames from "left" give five lines, with an event ahead of the frame that brought it.
    EXPECT_THAT(passed.lines, ElementsAre("frame 2Dobj 1", "add object 3/7 1", "frame 2Dobj 1", "del object 3/7 1",
                                          "frame 2Dobj 1"));
}
