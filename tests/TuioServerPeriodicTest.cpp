// The sender's periodic thread: full state at once and at each interval,
// prompt and complete stops, and registry changes while it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/SenderTest.h"
#include "tuio/TuioServer.h"

using namespace TUIO;
using Datagram = DatagramSink::Datagram;
using namespace std::chrono_literals;

namespace {

TuioTime ms(long millis) { return TuioTime(millis); }

std::string profileOf(const Datagram& datagram) {
    // All profile addresses used here, such as "/tuio/2Dcur", are 11 characters long. A datagram
    // without messages yields an empty string.
    return datagram.messages.empty() ? "" : datagram.messages.front().substr(0, 11);
}

// Every bundle is whole: the profile's alive message first (after the
// source message of a named sender), its fseq last.
void expectWholeBundle(const Datagram& datagram) {
    // A fatal assertion leaves this helper, not the calling test, so a caller's loop goes on to
    // the next datagram.
    ASSERT_GE(datagram.messages.size(), 2u);
    std::string profile = profileOf(datagram);
    // rfind with position 0 is a starts-with test. The index becomes 1 when a source message
    // leads, and the next check then demands at least three messages.
    std::size_t alive = datagram.messages.front().rfind(profile + " ss source table@", 0) == 0 ? 1 : 0;
    ASSERT_GT(datagram.messages.size(), alive + 1);
    EXPECT_THAT(datagram.messages[alive], testing::StartsWith(profile + " s"));
    EXPECT_THAT(datagram.messages[alive], testing::HasSubstr(" alive"));
    EXPECT_THAT(datagram.messages.back(), testing::StartsWith(profile + " si fseq "));
    // A message of another profile in the same datagram would mean that two passes had been mixed.
    for (const std::string& message : datagram.messages) EXPECT_THAT(message, testing::StartsWith(profile));
}

// The sender's periodic threads, which it names.
int periodicThreads() {
    int count = 0;
    // Linux lists one directory per thread here, with the thread's name in its comm file. If the
    // listing cannot be opened the count is 0.
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            // A thread can end between the listing and the read; getline then fails and the thread
            // is not counted.
            if (std::getline(comm, name) && name == "tuio periodic") ++count;
        }
        closedir(tasks);
    }
    return count;
}

// Waits up to two seconds for that number of periodic threads.
bool periodicThreadsBecome(int expected) {
    for (int i = 0; i < 200 && periodicThreads() != expected; ++i) std::this_thread::sleep_for(10ms);
    return periodicThreads() == expected;
}

// Runs stop on another thread and tells whether it returned within ten
// seconds, however long the periodic sleep.
template <class Stop>
bool returnsPromptly(Stop stop) {
    // The launch policy forces a real thread. A deferred task would not start, and wait_for would
    // report that at once instead of waiting.
    auto done = std::async(std::launch::async, stop);
    // The future's destructor waits for stop to finish, so whatever stop captured by reference
    // stays valid while it runs.
    return done.wait_for(10s) == std::future_status::ready;
}

// The tests share the fixture's sink, which collects the datagrams. They empty it between steps so
// that each check sees the output of one step.
class SenderPeriodic : public SenderTest {};

}  // namespace

TEST_F(SenderPeriodic, FullStateGoesOutAtOnceAndAStopEndsAnySleep) {
    // 1000 s is 1,000,000,000 microseconds and fits in 32 bits, while 5000 s is 5,000,000,000 and
    // exceeds 4,294,967,295. A sleep computed in 32 bits would wrap around in the second case.
    struct Case {
        const char* name;
        int interval;
        bool byDestruction;
    } cases[] = {
        {"disable during a long sleep", 1000, false},
        {"disable during a sleep too long for 32-bit microseconds", 5000, false},
        {"disable during the longest sleep", INT_MAX, false},
        {"destroy during the longest sleep", INT_MAX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sender = makeSender();
        sender->initFrame(ms(100));
        sender->addTuioCursor(0.25f, 0.5f);
        sender->addTuioObject(3, 0.5f, 0.75f, 1.5f);
        // No frame is committed, so the two bundles received next can only come from the periodic
        // pass. Their fseq of -1 marks them as full state.
        sender->enablePeriodicMessages(c.interval);

        std::vector<Datagram> full = sink.receive(std::size_t(2));
        EXPECT_EQ(full[0].messages, (std::vector<std::string>{"/tuio/2Dcur si alive 0",
                                                              "/tuio/2Dcur sifffff set 0 0.25 0.5 0 0 0",
                                                              "/tuio/2Dcur si fseq -1"}));
        EXPECT_EQ(full[1].messages, (std::vector<std::string>{"/tuio/2Dobj si alive 1",
                                                              "/tuio/2Dobj siiffffffff set 1 3 0.5 0.75 1.5 0 0 0 0 0",
                                                              "/tuio/2Dobj si fseq -1"}));
        if (c.byDestruction)
            EXPECT_TRUE(returnsPromptly([&] { sender.reset(); }));
        else
            EXPECT_TRUE(returnsPromptly([&] { sender->disablePeriodicMessages(); }));
        std::vector<Datagram> after = sink.takeAll(200ms);
        // Disabling must be silent. Destruction adds one closing bundle for cursors and one for
        // objects.
        EXPECT_EQ(after.size(), c.byDestruction ? 2u : 0u) << "only the closing empty bundles";
        sender.reset();
        // Empties the sink of closing bundles, which the next case would otherwise take for its
        // full state.
        sink.takeAll();
    }
}

TEST_F(SenderPeriodic, EnablingAgainWhileOnKeepsTheIntervalAndTheOneThread) {
    auto sender = makeSender();
    sender->enablePeriodicMessages(1000);
    sink.receive(std::size_t(2));
    sender->enablePeriodicMessages(0);  // would flood if it took effect
    // A restarted or second thread would send a pass at once, so 300 ms of silence shows that the
    // call was ignored.
    EXPECT_TRUE(sink.takeAll(300ms).empty());
    EXPECT_EQ(periodicThreads(), 1);
    sender->disablePeriodicMessages();
}

TEST_F(SenderPeriodic, ReenablingAfterDisablingLeavesOneThread) {
    auto sender = makeSender();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sender->enablePeriodicMessages(1000);
        EXPECT_EQ(sink.receive(std::size_t(2)).size(), 2u);
        // Two threads would mean that an earlier round's thread was still running beside the new
        // one.
        EXPECT_TRUE(periodicThreadsBecome(1));
        sender->disablePeriodicMessages();
        // The kernel may list a joined thread for a moment after the join.
        EXPECT_TRUE(periodicThreadsBecome(0)) << "the thread outlived disabling";
    }
    EXPECT_TRUE(sink.takeAll(200ms).empty());
}

TEST_F(SenderPeriodic, AnIntervalBelowOneSecondCountsAsOneSecond) {
    // With nothing registered a pass is two bundles, cursors and objects, each with an empty alive
    // list. More than two would mean a second pass within the window.
    for (int interval : {-1, 0, 1}) {
        SCOPED_TRACE(interval);
        auto sender = makeSender();
        sender->enablePeriodicMessages(interval);
        // One pass at once, then a second's sleep: no flood within the window.
        std::vector<Datagram> sent = sink.takeAll(300ms);
        sender->disablePeriodicMessages();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].messages.front(), "/tuio/2Dcur s alive");
        EXPECT_EQ(sent[1].messages.front(), "/tuio/2Dobj s alive");
        EXPECT_TRUE(sink.takeAll(100ms).empty());
        sender.reset();
        sink.takeAll();
    }
}

TEST_F(SenderPeriodic, DestructionStopsTheThreadBeforeTheClosingEmptyBundles) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    sender->addTuioCursor(0.5f, 0.5f);
    sender->enablePeriodicMessages(1000);
    sink.receive(std::size_t(2));
    sender.reset();
    // The cursor is still registered, so a pass that ran after the closing bundles would show up
    // as extra datagrams listing it as alive again.
    std::vector<Datagram> rest = sink.takeAll();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].messages, (std::vector<std::string>{"/tuio/2Dcur s alive", "/tuio/2Dcur si fseq -1"}));
    EXPECT_EQ(rest[1].messages, (std::vector<std::string>{"/tuio/2Dobj s alive", "/tuio/2Dobj si fseq -1"}));
}

TEST_F(SenderPeriodic, CommitsSendNoKeepAliveWhilePeriodicMessagesAreOn) {
    auto sender = makeSender();
    sender->enablePeriodicMessages(1000);
    sink.receive(std::size_t(2));
    // The long interval keeps the periodic thread asleep, so a bundle seen after this commit would
    // have to come from the commit itself.
    sender->initFrame(ms(5000));
    sender->commitFrame();
    EXPECT_TRUE(sink.takeAll(200ms).empty());

    sender->disablePeriodicMessages();
    sender->initFrame(ms(6000));
    sender->commitFrame();
    std::vector<Datagram> keepAlive = sink.takeAll();
    ASSERT_EQ(keepAlive.size(), 2u);
    // The silent frame was numbered too: it took 0, so this one is 1.
    EXPECT_EQ(keepAlive[0].messages.back(), "/tuio/2Dcur si fseq 1");
    EXPECT_EQ(keepAlive[1].messages.back(), "/tuio/2Dobj si fseq 1");
}

// Run under ThreadSanitizer: the application changes the registry, its own
// external cursor under the registry lock and now and then its source name,
// while full passes read them: the periodic thread's first pass and a
// thread that sends full passes back to back.
TEST_F(SenderPeriodic, TheRegistryCanChangeWhileFullPassesReadIt) {
    auto sender = makeSender();
    // This cursor belongs to the test and the sender is given its address, so it must outlive its
    // registration.
    TuioCursor external(ms(0), sender->getSessionID(), 50, 0.5f, 0.5f);
    sender->addExternalTuioCursor(&external);
    sender->enablePeriodicMessages(1);
    // Written here and read by the other thread, so a plain bool would itself be a data race.
    std::atomic<bool> framesDone{false};
    std::thread fullPasses([&] {
        while (!framesDone) {
            sender->sendFullMessages();
            std::this_thread::sleep_for(1ms);
        }
    });

    std::vector<TuioCursor*> cursors;
    std::vector<TuioObject*> objects;
    std::vector<TuioBlob*> blobs;
    for (int frame = 1; frame <= 200; ++frame) {
        TuioTime now = ms(10L * frame);
        sender->initFrame(now);
        cursors.push_back(sender->addTuioCursor(0.001f * frame, 0.5f));
        objects.push_back(sender->addTuioObject(frame, 0.5f, 0.001f * frame, 0));
        blobs.push_back(sender->addTuioBlob(0.5f, 0.001f * frame, 0, 0.1f, 0.1f, 0.01f));
        // Drops the oldest of each kind every third frame. 200 frames add 200 and remove 66, which
        // leaves 134; the vectors mirror the registry for the final comparison.
        if (frame % 3 == 0) {
            sender->removeTuioBlob(blobs.front());
            blobs.erase(blobs.begin());
            sender->removeTuioCursor(cursors.front());
            cursors.erase(cursors.begin());
            sender->removeTuioObject(objects.front());
            objects.erase(objects.begin());
        }
        // The external cursor is skipped because its own update follows further down, under the
        // lock.
        for (TuioCursor* cursor : sender->getUntouchedCursors())
            if (cursor != &external) sender->updateTuioCursor(cursor, cursor->getX() + 0.001f, 0.5f);
        for (TuioObject* object : sender->getUntouchedObjects())
            sender->updateTuioObject(object, 0.5f, object->getY() + 0.001f, object->getAngle() + 0.01f);
        for (TuioBlob* blob : sender->getUntouchedBlobs())
            sender->updateTuioBlob(blob, blob->getX() + 0.001f, 0.5f, 0, blob->getWidth() + 0.001f, 0.1f, 0.01f);
        // Frames 40, 120 and 200 clear the name, 80 and 160 set it. Bundles with and without a
        // source message therefore mix, and expectWholeBundle accepts both.
        if (frame % 40 == 0) sender->setSourceName(frame % 80 == 0 ? "table" : nullptr);
        // external.update writes the cursor's fields directly, outside the sender's methods, while
        // full passes may be reading them. The caller must therefore hold the registry lock across
        // the write.
        sender->lockRegistry();
        external.update(now, 0.5f, 0.001f * frame);
        sender->updateExternalTuioCursor(&external);
        sender->unlockRegistry();
        sender->commitFrame();
    }
    framesDone = true;
    // The thread uses the sender and the flag by reference, so it has to end before either goes
    // away.
    fullPasses.join();
    sender->disablePeriodicMessages();
    // external is declared after the sender and so is destroyed first; without this call the
    // sender would keep a dangling pointer. It also makes the count below match, 134 rather than
    // 135.
    sender->removeExternalTuioCursor(&external);

    EXPECT_EQ(sender->getTuioCursors().size(), cursors.size());
    EXPECT_EQ(sender->getTuioObjects().size(), objects.size());
    EXPECT_EQ(sender->getTuioBlobs().size(), blobs.size());
    std::vector<Datagram> sent = sink.takeAll();
    // Keeps the loop below from passing without having checked a single datagram.
    EXPECT_FALSE(sent.empty());
    for (const Datagram& datagram : sent) expectWholeBundle(datagram);
}
