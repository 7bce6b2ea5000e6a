// The sender's registry: ids, cursor-id reuse, lookups, the untouched
// operations, ownership and the verbose lines.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/DatagramSink.h"
#include "tests/support/TestSender.h"
#include "tuio/TuioServer.h"

using namespace TUIO;

namespace {

TuioTime ms(long millis) { return TuioTime(millis); }

struct Position {
    float x, y;
};

// A cursor of the caller's that records its deletion.
class CountedCursor : public TuioCursor {
public:
    // The position is fixed at the centre because the tests that use this class look at ids and
    // deletions, not at places. In the initializer the inner name is the parameter, the outer one
    // the member.
    CountedCursor(int* deletions, long sessionID, int cursorID)
        : TuioCursor(TuioTime(0), sessionID, cursorID, 0.5f, 0.5f), deletions(deletions) {}
    // Runs also when the sender deletes through a TuioCursor pointer, since it overrides the
    // base's virtual destructor.
    ~CountedCursor() override { ++*deletions; }

private:
    // Borrowed from the test, so the counter has to outlive the cursor, including one the sender
    // deletes in its own destructor.
    int* deletions;
};

// Cursors and blobs, whose ids the sender numbers alike.
struct NumberedKind {
    const char* name;
    // Returns the common base, so one test body can drive both kinds. The concrete type is known
    // again only inside the same row's lambdas.
    std::function<TuioContainer*(TuioServer&, Position)> add;
    // Takes an entity that came from the add of the same row: the downcast is unchecked, and a
    // cursor passed to the blob row would be undefined behaviour.
    std::function<void(TuioServer&, TuioContainer*)> remove;
    std::function<int(const TuioContainer*)> id;
};

// The blob row fills in a constant angle, size and area, because the id cases vary nothing but the
// position. A further kind needs its three lambdas to agree on one concrete type.
const NumberedKind numberedKinds[] = {
    {"cursors", [](TuioServer& s, Position p) -> TuioContainer* { return s.addTuioCursor(p.x, p.y); },
     [](TuioServer& s, TuioContainer* e) { s.removeTuioCursor(static_cast<TuioCursor*>(e)); },
     [](const TuioContainer* e) { return int(static_cast<const TuioCursor*>(e)->getCursorID()); }},
    {"blobs",
     [](TuioServer& s, Position p) -> TuioContainer* { return s.addTuioBlob(p.x, p.y, 0.5f, 0.1f, 0.2f, 0.02f); },
     [](TuioServer& s, TuioContainer* e) { s.removeTuioBlob(static_cast<TuioBlob*>(e)); },
     [](const TuioContainer* e) { return int(static_cast<const TuioBlob*>(e)->getBlobID()); }},
};

// Gives each test a fresh TUIO session and a local receiver. Senders are made inside the test
// bodies, so several can exist in one test, and table-driven tests make a new one per row to get
// ids that start at 0 again.
class SenderRegistry : public testing::Test {
protected:
    // Has to come before the first sender is made, which holds because the test bodies create them
    // after SetUp.
    void SetUp() override { TuioTime::initSession(); }

    TestSender makeSender() { return TestSender(new TuioServer("127.0.0.1", sink.port(), 1500)); }

    // As a fixture member it is listening before a test makes its first sender and outlives the
    // senders, which are locals of the test body. Their closing datagrams therefore still have a
    // destination.
    DatagramSink sink;  // takes whatever the senders send
};

}  // namespace

TEST_F(SenderRegistry, SessionAndFrameIdsCountFromZeroAndShareOneCounter) {
    auto sender = makeSender();
    // No frame has begun yet. The first initFrame raises this to 0, the second to 1.
    EXPECT_EQ(sender->getFrameID(), -1);
    // Asking for a session id uses it up. These two calls take 0 and 1, so the cursor added below
    // gets 2 and the object 3.
    EXPECT_EQ(sender->getSessionID(), 0);
    EXPECT_EQ(sender->getSessionID(), 1);
    sender->initFrame(ms(1250));
    EXPECT_EQ(sender->getFrameID(), 0);
    EXPECT_EQ(sender->getFrameTime(), ms(1250));
    EXPECT_EQ(sender->addTuioCursor(0.5f, 0.5f)->getSessionID(), 2);
    EXPECT_EQ(sender->addTuioObject(9, 0.5f, 0.5f, 0)->getSessionID(), 3);
    sender->commitFrame();
    EXPECT_EQ(sender->getFrameID(), 0) << "commitFrame keeps the frame id";
    sender->initFrame(ms(1300));
    EXPECT_EQ(sender->getFrameID(), 1);
}

// Each case registers in one frame, then removes and adds in the next. Retired ids are matched by
// distance: with ids 0 at (0.1, 0.1) and 1 at (0.9, 0.9) retired, a new entity at (0.8, 0.8) takes
// 1, and the next takes 0 because nothing else is left. Id 2 stays registered there and keeps the
// maximum up, without which the retired ids would be dropped.
TEST_F(SenderRegistry, CursorAndBlobIdsAreSmallAndReusedByTheNearestRetiredOne) {
    struct Case {
        const char* name;
        std::vector<Position> registered;
        // The order matters. In the last case, removing 3 retires it because 4 is still higher;
        // removing 4 then lowers the maximum to 2 and drops the retired 3; removing 1 retires that
        // one. The add at (0.9, 0.9), exactly where 3 had been, therefore gets 1, and the next
        // gets 2 + 1 = 3.
        std::vector<int> removed;  // indices into registered, in order
        std::vector<Position> added;
        // One id per entry of added, in the same order. The same numbers are expected of cursors
        // and of blobs.
        std::vector<int> addedIDs;
    } cases[] = {
        {"numbered in the order of the calls", {}, {}, {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}}, {0, 1, 2}},
        {"a retired id comes back, then numbering goes on",
         {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}}, {1}, {{0.5f, 0.5f}, {0.5f, 0.5f}}, {1, 3}},
        {"removing the highest id lowers the maximum",
         {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}}, {2}, {{0.5f, 0.5f}, {0.5f, 0.5f}}, {2, 3}},
        {"the nearer retired cursor gives its id",
         {{0.1f, 0.1f}, {0.9f, 0.9f}, {0.5f, 0.1f}}, {0, 1}, {{0.8f, 0.8f}, {0.5f, 0.5f}}, {1, 0}},
        {"of equally near ones the first retired",
         {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.9f}}, {1, 0}, {{0.5f, 0.5f}, {0.5f, 0.5f}}, {1, 0}},
        {"removing every cursor starts again at 0",
         {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}}, {0, 1, 2}, {{0.5f, 0.5f}, {0.5f, 0.5f}}, {0, 1}},
        {"retired ids above the new maximum are dropped",
         {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.9f, 0.9f}, {0.4f, 0.4f}}, {3, 4, 1}, {{0.9f, 0.9f}, {0.5f, 0.5f}},
         {1, 3}},
    };
    for (const NumberedKind& kind : numberedKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.name << ": " << c.name);
            auto sender = makeSender();
            sender->initFrame(ms(100));
            std::vector<TuioContainer*> registered;
            for (Position p : c.registered) registered.push_back(kind.add(*sender, p));
            sender->commitFrame();

            sender->initFrame(ms(200));
            // An index may appear once per case, since the sender may already have deleted the
            // entity when the call returns.
            for (int index : c.removed) kind.remove(*sender, registered[std::size_t(index)]);
            std::vector<int> ids;
            // Session ids are not reused, unlike cursor and blob ids. Three registered entities
            // took 0 to 2, so the added ones get 3 and 4 even when they inherit a retired id.
            int firstSessionID = int(c.registered.size());
            for (std::size_t i = 0; i < c.added.size(); ++i) {
                TuioContainer* added = kind.add(*sender, c.added[i]);
                ids.push_back(kind.id(added));
                EXPECT_EQ(added->getSessionID(), firstSessionID + int(i));
                EXPECT_EQ(added->getTuioTime(), ms(200));
            }
            EXPECT_EQ(ids, c.addedIDs);
            sender->commitFrame();
        }
    }
}

TEST_F(SenderRegistry, LookupsFindTheFirstMatchOrNothing) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioCursor* left = sender->addTuioCursor(0.25f, 0.5f);
    TuioCursor* right = sender->addTuioCursor(0.75f, 0.5f);
    TuioObject* object = sender->addTuioObject(7, 0.5f, 0.5f, 0);

    EXPECT_EQ(sender->getTuioCursor(left->getSessionID()), left);
    EXPECT_EQ(sender->getTuioCursor(right->getSessionID()), right);
    // Cursor, cursor and object took session ids 0, 1 and 2 from one counter, so the object's id
    // names nothing among the cursors.
    EXPECT_EQ(sender->getTuioCursor(object->getSessionID()), nullptr);
    EXPECT_EQ(sender->getTuioObject(object->getSessionID()), object);
    EXPECT_EQ(sender->getTuioObject(99), nullptr);
    EXPECT_EQ(sender->getTuioCursors(), (std::list<TuioCursor*>{left, right}));
    EXPECT_EQ(sender->getTuioObjects(), (std::list<TuioObject*>{object}));

    struct Case {
        Position query;
        // The cursors stand at x = 0.25 and x = 0.75, both at y = 0.5. The query (0.25, 1.49) is
        // 0.99 from the left one and finds it; (0.25, 1.5) is 1.0 from it and about 1.12 from the
        // right one, so nothing is found.
        TuioCursor* expected;
    } cases[] = {
        {{0.3f, 0.5f}, left},
        {{0.7f, 0.5f}, right},
        {{0.5f, 0.5f}, left},      // equally near: the earlier one
        {{0.25f, 1.5f}, nullptr},  // exactly 1.0 away is not near enough
        {{0.25f, 1.49f}, left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.query.x << ", " << c.query.y);
        EXPECT_EQ(sender->getClosestTuioCursor(c.query.x, c.query.y), c.expected);
    }
    // Objects follow the same limit: the query is 1.0 from the object here and 0.9 in the next
    // line.
    EXPECT_EQ(sender->getClosestTuioObject(0.5f, 1.5f), nullptr);
    EXPECT_EQ(sender->getClosestTuioObject(0.5f, 1.4f), object);

    // Added only now, after the cursor and object checks, so that the final check can show those
    // lists unchanged by blobs.
    TuioBlob* blob = sender->addTuioBlob(0.5f, 0.25f, 0, 0.1f, 0.1f, 0.01f);
    TuioBlob* other = sender->addTuioBlob(0.5f, 0.75f, 0, 0.1f, 0.1f, 0.01f);
    EXPECT_EQ(sender->getTuioBlob(blob->getSessionID()), blob);
    EXPECT_EQ(sender->getTuioBlob(object->getSessionID()), nullptr);
    EXPECT_EQ(sender->getTuioBlobs(), (std::list<TuioBlob*>{blob, other}));
    EXPECT_EQ(sender->getClosestTuioBlob(0.5f, 0.7f), other);
    // Both blobs are 0.25 away, and the one registered first wins, as with cursors.
    EXPECT_EQ(sender->getClosestTuioBlob(0.5f, 0.5f), blob);
    EXPECT_EQ(sender->getClosestTuioBlob(0.5f, 1.75f), nullptr);
    EXPECT_EQ(sender->getTuioCursors(), (std::list<TuioCursor*>{left, right})) << "each profile its own list";
}

// Being touched is a comparison of times: an entity counts as touched when its own time equals
// that of the current frame. Adding and updating both stamp it, which is why an update right after
// the add, or a second one in the same frame, has no effect.
TEST_F(SenderRegistry, AnEntityIsTouchedOnlyInTheFrameThatStampedIt) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioCursor* moved = sender->addTuioCursor(0.2f, 0.5f);
    TuioCursor* resting = sender->addTuioCursor(0.8f, 0.5f);
    TuioObject* object = sender->addTuioObject(1, 0.5f, 0.5f, 0);
    // In the frame that added it an update changes nothing.
    sender->updateTuioCursor(moved, 0.9f, 0.9f);
    EXPECT_EQ(moved->getX(), 0.2f);
    // A dropped update must not leave a point in the path either; the one entry is the starting
    // position.
    EXPECT_EQ(moved->getPath().size(), 1u);
    EXPECT_TRUE(sender->getUntouchedCursors().empty());
    sender->commitFrame();

    sender->initFrame(ms(200));
    sender->updateTuioCursor(moved, 0.3f, 0.5f);
    sender->updateTuioCursor(moved, 0.9f, 0.9f);  // a second update in one frame is dropped
    EXPECT_EQ(moved->getX(), 0.3f);
    EXPECT_EQ(sender->getUntouchedCursors(), (std::list<TuioCursor*>{resting}));
    EXPECT_EQ(sender->getUntouchedObjects(), (std::list<TuioObject*>{object}));
    sender->commitFrame();

    // A frame given the same time again still counts them as touched.
    sender->initFrame(ms(200));
    // The moved cursor still carries 200 from the frame before, which equals the new frame's time.
    // Frames need distinct times if touches are to be told apart.
    EXPECT_EQ(sender->getUntouchedCursors(), (std::list<TuioCursor*>{resting}));
}

TEST_F(SenderRegistry, StoppingUntouchedMovingCursorsStampsThemSoTheCommitSendsThem) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioCursor* moving = sender->addTuioCursor(0.2f, 0.5f);
    TuioCursor* resting = sender->addTuioCursor(0.8f, 0.5f);
    sender->commitFrame();
    sender->initFrame(ms(200));
    // Gives the cursor a speed to lose: 0.1 in 0.1 s, so 1 per second. The other one stays at
    // rest.
    sender->updateTuioCursor(moving, 0.3f, 0.5f);
    sender->commitFrame();
    // Discards the datagrams of construction and of the first two frames, so the later takeAll
    // returns just the frame under test.
    sink.takeAll();

    sender->initFrame(ms(300));
    sender->stopUntouchedMovingCursors();
    EXPECT_EQ(moving->getTuioTime(), ms(300));
    EXPECT_EQ(moving->getX(), 0.3f);
    EXPECT_EQ(moving->getXSpeed(), 0);
    EXPECT_EQ(resting->getTuioTime(), ms(100)) << "a cursor at rest is left alone";
    sender->commitFrame();
    std::vector<DatagramSink::Datagram> frame = sink.takeAll();
    ASSERT_EQ(frame.size(), 1u);
    // One set message between the alive and the fseq message of the bundle. A set for the resting
    // cursor would make it four.
    ASSERT_EQ(frame[0].messages.size(), 3u);
    // The final -10 is the deceleration: speed falls from 1 to 0 within the 0.1 s between the
    // frames at 200 and 300.
    EXPECT_EQ(frame[0].messages[1], "/tuio/2Dcur sifffff set 0 0.3 0.5 0 0 -10");
}

// An entity is removed when it is both untouched in the current frame and without motion. The
// second frame gives some entities a speed, and the third leaves them untouched, so motion alone
// decides about them.
TEST_F(SenderRegistry, RemovingUntouchedStoppedEntitiesSparesMovingAndTouchedOnes) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    sender->addTuioObject(1, 0.1f, 0.1f, 0);  // never moves
    TuioObject* moving = sender->addTuioObject(2, 0.2f, 0.2f, 0);
    TuioObject* turning = sender->addTuioObject(3, 0.3f, 0.3f, 0);
    sender->addTuioObject(4, 0.4f, 0.4f, 0);
    sender->addTuioCursor(0.1f, 0.1f);
    TuioCursor* movingCursor = sender->addTuioCursor(0.2f, 0.2f);
    sender->addTuioBlob(0.1f, 0.1f, 0, 0.1f, 0.1f, 0.01f);
    TuioBlob* growing = sender->addTuioBlob(0.2f, 0.2f, 0, 0.1f, 0.1f, 0.01f);  // resized only
    TuioBlob* turningBlob = sender->addTuioBlob(0.3f, 0.3f, 0, 0.1f, 0.1f, 0.01f);
    sender->commitFrame();
    sender->initFrame(ms(200));
    sender->updateTuioObject(moving, 0.3f, 0.2f, 0);
    // Position unchanged, angle from 0 to 1: rotation on its own is enough to count as moving.
    sender->updateTuioObject(turning, 0.3f, 0.3f, 1);
    sender->updateTuioCursor(movingCursor, 0.3f, 0.2f);
    sender->updateTuioBlob(growing, 0.2f, 0.2f, 0, 0.2f, 0.2f, 0.04f);
    sender->updateTuioBlob(turningBlob, 0.3f, 0.3f, 1, 0.1f, 0.1f, 0.01f);
    sender->commitFrame();

    sender->initFrame(ms(300));
    // Has no motion, like the two objects that go, but carries the time of this frame and is
    // therefore spared.
    TuioObject* added = sender->addTuioObject(5, 0.5f, 0.5f, 0);
    // Switched on late so that the captured text holds no add or set lines, only the removals.
    sender->setVerbose(true);
    testing::internal::CaptureStdout();
    sender->removeUntouchedStoppedObjects();
    sender->removeUntouchedStoppedCursors();
    sender->removeUntouchedStoppedBlobs();
    // The number in brackets is the session id. Objects took 0 to 3, cursors 4 and 5, blobs 6 to
    // 8, in the order of the calls above, so inserting another add up there shifts these numbers.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "del obj 1 (0)\ndel obj 4 (3)\ndel cur 0 (4)\ndel blb 0 (6)\ndel blb 1 (7)\n");
    EXPECT_EQ(sender->getTuioObjects(), (std::list<TuioObject*>{moving, turning, added}));
    EXPECT_EQ(sender->getTuioCursors(), (std::list<TuioCursor*>{movingCursor}));
    EXPECT_EQ(sender->getTuioBlobs(), (std::list<TuioBlob*>{turningBlob})) << "a change of size is no motion";
}

TEST_F(SenderRegistry, StoppingUntouchedMovingBlobsStampsThemAndKeepsTheirShape) {
    auto sender = makeSender();
    sender->initFrame(ms(100));
    TuioBlob* moving = sender->addTuioBlob(0.2f, 0.5f, 0, 0.25f, 0.125f, 0.03f);
    TuioBlob* resting = sender->addTuioBlob(0.8f, 0.5f, 0, 0.25f, 0.125f, 0.03f);
    sender->commitFrame();
    sender->initFrame(ms(200));
    // Changes position, angle, size and area together, so the checks below can tell what stopping
    // resets from what it keeps.
    sender->updateTuioBlob(moving, 0.3f, 0.5f, 0.5f, 0.5f, 0.25f, 0.1f);
    EXPECT_EQ(sender->getUntouchedBlobs(), (std::list<TuioBlob*>{resting}));
    sender->commitFrame();

    sender->initFrame(ms(300));
    sender->stopUntouchedMovingBlobs();
    EXPECT_EQ(moving->getTuioTime(), ms(300));
    EXPECT_EQ(moving->getXSpeed(), 0);
    EXPECT_EQ(moving->getRotationSpeed(), 0);
    // Width and area are those of the last update, not the 0.25 and 0.03 the blob was added with.
    EXPECT_EQ(moving->getWidth(), 0.5f);
    EXPECT_EQ(moving->getArea(), 0.1f);
    EXPECT_EQ(resting->getTuioTime(), ms(100)) << "a blob at rest is left alone";
    // Stopping stamped the moving blob with 300, so it left the untouched list. The resting one
    // was not stamped and remains in it.
    EXPECT_EQ(sender->getUntouchedBlobs(), (std::list<TuioBlob*>{resting}));
}

TEST_F(SenderRegistry, NullEntitiesChangeNothing) {
    auto sender = makeSender();
    // Waits for the two bundles sent at construction, so the empty sink checked at the end speaks
    // for the calls below alone.
    sink.receive(2);
    // Verbose is on so that a null call that got as far as printing would show in the captured
    // output.
    sender->setVerbose(true);
    sender->initFrame(ms(100));
    testing::internal::CaptureStdout();
    sender->updateTuioObject(nullptr, 0.5f, 0.5f, 0);
    sender->removeTuioObject(nullptr);
    sender->addExternalTuioObject(nullptr);
    sender->updateExternalTuioObject(nullptr);
    sender->removeExternalTuioObject(nullptr);
    sender->updateTuioCursor(nullptr, 0.5f, 0.5f);
    sender->removeTuioCursor(nullptr);
    sender->addExternalTuioCursor(nullptr);
    sender->updateExternalTuioCursor(nullptr);
    sender->removeExternalTuioCursor(nullptr);
    sender->updateTuioBlob(nullptr, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f);
    sender->removeTuioBlob(nullptr);
    sender->addExternalTuioBlob(nullptr);
    sender->updateExternalTuioBlob(nullptr);
    sender->removeExternalTuioBlob(nullptr);
    sender->commitFrame();
    // Not registered, so not in the registry's profile either.
    TuioBlob stranger(ms(100), 40, 0, 0.5f, 0.5f, 0, 0.1f, 0.1f, 0.01f);
    // With verbose off, the check for empty output covers the null calls only. The two calls with
    // the stranger are judged by the datagrams and the lists.
    sender->setVerbose(false);
    sender->updateExternalTuioBlob(&stranger);
    // The stranger lives on the stack and is destroyed before the sender, so the sender may
    // neither delete it nor keep hold of it.
    sender->removeExternalTuioBlob(&stranger);
    sender->commitFrame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(sink.takeAll().empty()) << "no profile was marked as changed, and blobs are not yet in use";
    EXPECT_TRUE(sender->getTuioCursors().empty());
    EXPECT_TRUE(sender->getTuioObjects().empty());
    EXPECT_TRUE(sender->getTuioBlobs().empty());
}

TEST_F(SenderRegistry, TheCallerKeepsWhatTheExternalOperationsHandIn) {
    int deletions = 0;
    // Created with new and deleted by the test on its last line. The inner scope ends the sender
    // first, so a deletion by its destructor would show in the counter.
    auto* external = new CountedCursor(&deletions, 20, 0);
    {
        TuioServer sender("127.0.0.1", sink.port(), 1500);
        sender.initFrame(ms(100));
        sender.addExternalTuioCursor(external);
        EXPECT_EQ(sender.getTuioCursor(20), external);
        // Only takes the cursor off the list. The same pointer is registered again right after,
        // which would be invalid had this call deleted it.
        sender.removeExternalTuioCursor(external);
        EXPECT_EQ(sender.getTuioCursor(20), nullptr);
        sender.addExternalTuioCursor(external);
    }
    EXPECT_EQ(deletions, 0) << "still registered at destruction, yet the caller's";
    delete external;
}

// Contrast with the external removal: removeTuioCursor takes over a handed-in cursor, whoever
// created it. Whether it is deleted at once depends on its cursor id compared with the highest one
// in the sender.
TEST_F(SenderRegistry, RemovingACursorNumberedElsewhereDeletesIt) {
    struct Case {
        const char* name;
        int senderCursors;
        int cursorID;
        // 1 when removal deletes the cursor immediately, 0 when the sender retires it. With three
        // sender cursors the ids are 0 to 2: an equal id 2 is deleted at once, while id 1 lies
        // below and waits for reuse.
        int deletedAtRemoval;
    } cases[] = {
        {"above every sender id", 2, 7, 1},
        {"the highest id", 3, 2, 1},
        {"below the highest id: kept for reuse", 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deletions = 0;
        {
            auto sender = makeSender();
            sender->initFrame(ms(100));
            for (int i = 0; i < c.senderCursors; ++i) sender->addTuioCursor(0.5f, 0.5f);
            // Must come from new, since the sender will delete it. The counter is declared outside
            // the inner scope because in the third case that happens only as the sender goes away.
            auto* handedIn = new CountedCursor(&deletions, 50, c.cursorID);
            sender->addExternalTuioCursor(handedIn);
            sender->removeTuioCursor(handedIn);
            EXPECT_EQ(deletions, c.deletedAtRemoval);
        }
        // Exactly 1 in all three cases rules out a leak as well as a second deletion.
        EXPECT_EQ(deletions, 1) << "the sender owns it after removeTuioCursor";
    }
}

// Leaks or double deletions here fail the AddressSanitizer run: the sender
// deletes the retired cursors it keeps and nothing that is still registered.
TEST_F(SenderRegistry, EntitiesStillRegisteredAtDestructionAreTheCallers) {
    // Declared outside the inner scope, as these pointers are used after the sender's destruction.
    std::vector<TuioCursor*> cursors;
    TuioObject* object = nullptr;
    TuioObject* handedBack = nullptr;
    {
        TuioServer sender("127.0.0.1", sink.port(), 1500);
        sender.initFrame(ms(100));
        for (int i = 0; i < 3; ++i) cursors.push_back(sender.addTuioCursor(0.1f * i, 0.5f));
        // Left out of the vector on purpose, because the sender will delete it. It gets id 3, and
        // the cursor added next gets 4, so at its removal it is below the maximum and is kept for
        // reuse instead of being deleted on the spot.
        TuioCursor* retired = sender.addTuioCursor(0.9f, 0.9f);
        cursors.push_back(sender.addTuioCursor(0.9f, 0.1f));
        sender.removeTuioCursor(retired);
        object = sender.addTuioObject(1, 0.5f, 0.5f, 0);
        // A destructor that deleted registered entities would delete this one twice.
        sender.addExternalTuioObject(object);  // registered twice
        handedBack = sender.addTuioObject(2, 0.5f, 0.5f, 0);
        sender.removeExternalTuioObject(handedBack);
    }
    // Still whole: the sender is gone and the caller deletes them.
    EXPECT_EQ(object->getSymbolID(), 1);
    // The fifth cursor, numbered after the retired 3. Reading it here touches memory that must
    // have survived the sender.
    EXPECT_EQ(cursors.back()->getCursorID(), 4);
    delete object;
    delete handedBack;
    for (TuioCursor* cursor : cursors) delete cursor;
}

TEST_F(SenderRegistry, VerboseLinesDescribeEachEvent) {
    struct Case {
        const char* name;
        // Runs before verbose is switched on, so its own adds and updates leave no trace in the
        // expected text.
        std::function<void(TuioServer&)> prepare;  // quiet
        std::function<void(TuioServer&)> act;      // verbose
        std::string expected;
    };
    // These three are shared by the rows, which change them through captured references. A row
    // that prints motion sets it itself first, so it does not depend on the rows before it.
    TuioObject object(ms(100), 7, 42, 0.25f, 0.5f, 1.5f);
    TuioCursor cursor(ms(100), 13, 0, 0.75f, 0.5f);
    TuioBlob blob(ms(100), 21, 3, 0.25f, 0.5f, 1.5f, 0.25f, 0.125f, 0.03125f);
    const Case cases[] = {
        {"add blb", [](TuioServer&) {},
         [](TuioServer& s) { s.addTuioBlob(0.25f, 0.5f, 1.5f, 0.25f, 0.125f, 0.03125f); },
         "add blb 0 (0) 0.25 0.5 1.5 0.25 0.125 0.03125\n"},
        {"set blb from an update",
         [](TuioServer& s) {
             // From x = 0.25 to 0.5 in 0.1 s is a speed of 2.5, reached from rest, hence an
             // acceleration of 25. The five values after the area are x speed, y speed, rotation
             // speed, motion acceleration and rotation acceleration.
             s.addTuioBlob(0.25f, 0.5f, 0, 0.25f, 0.125f, 0.03125f);
             s.initFrame(ms(200));
         },
         [](TuioServer& s) { s.updateTuioBlob(s.getTuioBlob(0), 0.5f, 0.5f, 0, 0.5f, 0.25f, 0.125f); },
         "set blb 0 (0) 0.5 0.5 0 0.5 0.25 0.125 2.5 0 0 25 0\n"},
        {"set blb of an external blob",
         [&](TuioServer& s) {
             // The five motion values all differ, so two fields printed in the wrong order would
             // be noticed.
             blob.update(ms(100), 0.25f, 0.5f, 1.5f, 0.25f, 0.125f, 0.03125f, 2, -3, 0.125f, 4, -0.5f);
             s.addExternalTuioBlob(&blob);
         },
         [&](TuioServer& s) { s.updateExternalTuioBlob(&blob); },
         "set blb 3 (21) 0.25 0.5 1.5 0.25 0.125 0.03125 2 -3 0.125 4 -0.5\n"},
        {"del blb, created and external",
         [&](TuioServer& s) {
             s.addTuioBlob(0.25f, 0.5f, 0, 0.25f, 0.125f, 0.03125f);
             s.addExternalTuioBlob(&blob);
         },
         [&](TuioServer& s) {
             s.removeTuioBlob(s.getTuioBlob(0));
             s.removeExternalTuioBlob(&blob);
         },
         "del blb 0 (0)\ndel blb 3 (21)\n"},
        {"add obj", [](TuioServer&) {}, [](TuioServer& s) { s.addTuioObject(5, 0.25f, 0.5f, 1.5f); },
         "add obj 5 (0) 0.25 0.5 1.5\n"},
        {"add cur", [](TuioServer&) {}, [](TuioServer& s) { s.addTuioCursor(0.25f, 0.5f); }, "add cur 0 (0) 0.25 0.5\n"},
        {"set cur from an update, with a trailing blank",
         [](TuioServer& s) {
             s.addTuioCursor(0.25f, 0.5f);
             s.initFrame(ms(200));
         },
         [](TuioServer& s) { s.updateTuioCursor(s.getTuioCursor(0), 0.5f, 0.5f); }, "set cur 0 (0) 0.5 0.5 2.5 0 25 \n"},
        {"set cur of an external cursor",
         [&](TuioServer& s) {
             cursor.update(ms(100), 0.75f, 0.5f, 1, 0, 2);
             s.addExternalTuioCursor(&cursor);
         },
         [&](TuioServer& s) { s.updateExternalTuioCursor(&cursor); }, "set cur 0 (13) 0.75 0.5 1 0 2 \n"},
        {"no set cur at steady speed",
         [&](TuioServer& s) {
             // Differs from the row before only in the last value, an acceleration of 0 instead of
             // 2. The speed of 1 alone does not produce a line.
             cursor.update(ms(100), 0.75f, 0.5f, 1, 0, 0);
             s.addExternalTuioCursor(&cursor);
         },
         [&](TuioServer& s) { s.updateExternalTuioCursor(&cursor); }, ""},
        {"set obj of an external object",
         [&](TuioServer& s) {
             object.update(ms(100), 0.25f, 0.5f, 1.5f, 2, -3, 0.125f, 4, -0.5f);
             s.addExternalTuioObject(&object);
         },
         [&](TuioServer& s) { s.updateExternalTuioObject(&object); }, "set obj 42 (7) 0.25 0.5 1.5 2 -3 0.125 4 -0.5\n"},
        {"set obj of an object that only turns",
         [&](TuioServer& s) {
             // Both speeds are 0; the rotation speed of 0.125 shows that turning suffices for a
             // line.
             object.update(ms(100), 0.25f, 0.5f, 1.5f, 0, 0, 0.125f, 0, 0.5f);
             s.addExternalTuioObject(&object);
         },
         [&](TuioServer& s) { s.updateExternalTuioObject(&object); }, "set obj 42 (7) 0.25 0.5 1.5 0 0 0.125 0 0.5\n"},
        {"set obj from stopping an untouched moving object",
         [](TuioServer& s) {
             // The object reaches speed 2.5 in the frame at 200 and is stopped at 300, which
             // prints an acceleration of (0 - 2.5) / 0.1 = -25.
             TuioObject* tobj = s.addTuioObject(5, 0.25f, 0.5f, 0);
             s.initFrame(ms(200));
             s.updateTuioObject(tobj, 0.5f, 0.5f, 0);
             s.initFrame(ms(300));
         },
         [](TuioServer& s) { s.stopUntouchedMovingObjects(); }, "set obj 5 (0) 0.5 0.5 0 0 0 0 -25 0\n"},
        {"del obj and del cur",
         [](TuioServer& s) {
             // The object takes session id 0 and the cursor 1, and the lookups in act rely on that
             // order. The cursor's own id is still 0, so its line reads 0 (1).
             s.addTuioObject(5, 0.25f, 0.5f, 1.5f);
             s.addTuioCursor(0.25f, 0.5f);
         },
         [](TuioServer& s) {
             s.removeTuioObject(s.getTuioObject(0));
             s.removeTuioCursor(s.getTuioCursor(1));
         },
         "del obj 5 (0)\ndel cur 0 (1)\n"},
        {"external del lines",
         [&](TuioServer& s) {
             s.addExternalTuioObject(&object);
             s.addExternalTuioCursor(&cursor);
         },
         [&](TuioServer& s) {
             s.removeExternalTuioObject(&object);
             s.removeExternalTuioCursor(&cursor);
         },
         "del obj 42 (7)\ndel cur 0 (13)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sender = makeSender();
        sender->initFrame(ms(100));
        c.prepare(*sender);
        sender->setVerbose(true);
        testing::internal::CaptureStdout();
        c.act(*sender);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
        // Off again before the clean-up, which runs after the capture has ended and would
        // otherwise print to the test log.
        sender->setVerbose(false);
        // Done for all three whether or not the row registered them; for those it did not, the
        // call changes nothing. The entities belong to the test and go on to the next row's new
        // sender.
        sender->removeExternalTuioObject(&object);
        sender->removeExternalTuioCursor(&cursor);
        sender->removeExternalTuioBlob(&blob);
    }

    auto quiet = makeSender();
    testing::internal::CaptureStdout();
    quiet->addTuioCursor(0.5f, 0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "verbose is off by default";
}
