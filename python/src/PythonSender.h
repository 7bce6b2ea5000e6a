#ifndef MAROVIN_PYTHON_PYTHONSENDER_H
#define MAROVIN_PYTHON_PYTHONSENDER_H

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "SentEntity.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"
#include "tuio/TuioServer.h"

using SentObject = SentEntity<TUIO::TuioObject>;
using SentCursor = SentEntity<TUIO::TuioCursor>;
using SentBlob = SentEntity<TUIO::TuioBlob>;

// marovin.Sender: the library's sender and the entities it created for
// Python. Every operation raises ValueError once it is closed, and for a
// handle that is not one of its registered entities. Called with the
// interpreter's lock held; the calls that may wait for the periodic thread
// give it up meanwhile.
class PythonSender {
public:
    // ValueError for a port outside 1..65535 or a packet size outside
    // 576..65507 bytes; OSError when no socket to the host could be made.
    PythonSender(const std::string& host, int port, int packetSize, const std::optional<std::string>& endpoint);
    ~PythonSender() { close(); }
    PythonSender(const PythonSender&) = delete;
    PythonSender& operator=(const PythonSender&) = delete;

    // Announces empty profiles to the receiver and frees what the sender created.
    void close();
    bool isClosed() const { return !state; }

    // time: session seconds, 0 or more; None for now.
    void initFrame(std::optional<double> time);
    void commitFrame();
    int32_t frameId() const;
    double frameTime() const;

    SentObject addObject(int32_t symbolId, float x, float y, float angle);
    void updateObject(const SentObject& object, float x, float y, float angle);
    SentCursor addCursor(float x, float y);
    void updateCursor(const SentCursor& cursor, float x, float y);
    SentBlob addBlob(float x, float y, float angle, float width, float height, float area);
    void updateBlob(const SentBlob& blob, float x, float y, float angle, float width, float height, float area);
    void remove(const SentObject& object);
    void remove(const SentCursor& cursor);
    void remove(const SentBlob& blob);

    // For each profile: stop the untouched moving ones, remove the
    // untouched stopped ones (their handles become invalid).
    template <class Entity>
    void stopUntouchedMoving();
    template <class Entity>
    void removeUntouchedStopped();

    // interval: whole seconds, at least 1.
    void enablePeriodicMessages(int interval);
    void disablePeriodicMessages();
    void sendFullMessages();

    // Empty for none.
    void setSourceName(const std::string& name);
    const std::string& getSourceName() const { return sourceName; }
    void setFullUpdate(bool on);
    bool getFullUpdate() const { return fullUpdate; }

private:
    // The server and what it holds of Python's, shared with the calls under
    // way that gave up the interpreter's lock: the last to let go frees the
    // server, then the entities still registered, which it leaves to its caller.
    struct State {
        std::unique_ptr<TUIO::TuioServer> server;
        std::unordered_map<TUIO::TuioContainer*, std::shared_ptr<SentEntry>> registered;
        ~State();
    };

    State& open() const;
    template <class Entity>
    SentEntity<Entity> registerEntity(Entity* entity, int32_t number);
    template <class Entity>
    Entity* registeredEntity(const SentEntity<Entity>& handle) const;
    void forget(TUIO::TuioContainer* entity);
    // Calls the server without the interpreter's lock.
    template <class Call>
    void withoutLock(Call call);

    std::shared_ptr<State> state;  // null once closed
    std::string sourceName;
    bool fullUpdate = false;
};

#endif
