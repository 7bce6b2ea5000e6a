#include "tools/merge/Merger.h"

#include <iostream>
#include <list>
#include <streambuf>


using namespace TUIO;

namespace {

// How one profile's entities are copied to the output, mapped by their
// input's calibration and rectangle, and registered with the sender as
// External entities.
template <class Entity>
struct Kind;

template <>
struct Kind<TuioObject> {
    static constexpr EntityKind kind = EntityKind::object;

    static std::unique_ptr<TuioObject> create(TuioTime time, int32_t session, const TuioObject& in,
                                              const InputMapping& m, IdPool&, IdPool&) {
        InputMapping::Point p = m.position(in.getX(), in.getY());
        auto out = std::make_unique<TuioObject>(time, session, in.getSymbolID(), p.x, p.y, m.angle(in.getAngle()));
        // A new output entity takes the input's motion as it is now, under
        // the time of its first path point.
        InputMapping::Point v = m.velocity(in.getXSpeed(), in.getYSpeed());
        out->update(p.x, p.y, out->getAngle(), v.x, v.y, m.rotation(in.getRotationSpeed()),
                    m.motionAccel(in.getMotionAccel(), in.getXSpeed(), in.getYSpeed()),
                    m.rotation(in.getRotationAccel()));
        return out;
    }
    static void update(TuioObject& out, TuioTime time, const TuioObject& in, const InputMapping& m) {
        InputMapping::Point p = m.position(in.getX(), in.getY());
        InputMapping::Point v = m.velocity(in.getXSpeed(), in.getYSpeed());
        out.update(time, p.x, p.y, m.angle(in.getAngle()), v.x, v.y, m.rotation(in.getRotationSpeed()),
                   m.motionAccel(in.getMotionAccel(), in.getXSpeed(), in.getYSpeed()),
                   m.rotation(in.getRotationAccel()));
    }
    static void release(const TuioObject&, IdPool&, IdPool&) {}
    static void registerWith(TuioServer& sender, TuioObject* out) { sender.addExternalTuioObject(out); }
    static void changed(TuioServer& sender, TuioObject* out) { sender.updateExternalTuioObject(out); }
    static void unregister(TuioServer& sender, TuioObject* out) { sender.removeExternalTuioObject(out); }
    static std::list<TuioObject*> tracked(TuioClient& client, int32_t source) { return client.getTuioObjects(source); }
};

template <>
struct Kind<TuioCursor> {
    static constexpr EntityKind kind = EntityKind::cursor;

    static std::unique_ptr<TuioCursor> create(TuioTime time, int32_t session, const TuioCursor& in,
                                              const InputMapping& m, IdPool& cursorIds, IdPool&) {
        InputMapping::Point p = m.position(in.getX(), in.getY());
        auto out = std::make_unique<TuioCursor>(time, session, cursorIds.acquire(), p.x, p.y);
        InputMapping::Point v = m.velocity(in.getXSpeed(), in.getYSpeed());
        out->update(p.x, p.y, v.x, v.y, m.motionAccel(in.getMotionAccel(), in.getXSpeed(), in.getYSpeed()));
        return out;
    }
    static void update(TuioCursor& out, TuioTime time, const TuioCursor& in, const InputMapping& m) {
        InputMapping::Point p = m.position(in.getX(), in.getY());
        InputMapping::Point v = m.velocity(in.getXSpeed(), in.getYSpeed());
        out.update(time, p.x, p.y, v.x, v.y, m.motionAccel(in.getMotionAccel(), in.getXSpeed(), in.getYSpeed()));
    }
    static void release(const TuioCursor& out, IdPool& cursorIds, IdPool&) { cursorIds.release(out.getCursorID()); }
    static void registerWith(TuioServer& sender, TuioCursor* out) { sender.addExternalTuioCursor(out); }
    static void changed(TuioServer& sender, TuioCursor* out) { sender.updateExternalTuioCursor(out); }
    static void unregister(TuioServer& sender, TuioCursor* out) { sender.removeExternalTuioCursor(out); }
    static std::list<TuioCursor*> tracked(TuioClient& client, int32_t source) { return client.getTuioCursors(source); }
};

template <>
struct Kind<TuioBlob> {
    static constexpr EntityKind kind = EntityKind::blob;

    static std::unique_ptr<TuioBlob> create(TuioTime time, int32_t session, const TuioBlob& in, const InputMapping& m,
                                            IdPool&, IdPool& blobIds) {
        const float angle = in.getAngle();
        InputMapping::Point p = m.position(in.getX(), in.getY());
        auto out = std::make_unique<TuioBlob>(time, session, blobIds.acquire(), p.x, p.y, m.angle(angle),
                                              m.width(in.getWidth(), angle), m.height(in.getHeight(), angle),
                                              m.blobArea(in.getArea()));
        InputMapping::Point v = m.velocity(in.getXSpeed(), in.getYSpeed());
        out->update(p.x, p.y, out->getAngle(), out->getWidth(), out->getHeight(), out->getArea(), v.x, v.y,
                    m.rotation(in.getRotationSpeed()),
                    m.motionAccel(in.getMotionAccel(), in.getXSpeed(), in.getYSpeed()),
                    m.rotation(in.getRotationAccel()));
        return out;
    }
    static void update(TuioBlob& out, TuioTime time, const TuioBlob& in, const InputMapping& m) {
        const float angle = in.getAngle();
        InputMapping::Point p = m.position(in.getX(), in.getY());
        InputMapping::Point v = m.velocity(in.getXSpeed(), in.getYSpeed());
        out.update(time, p.x, p.y, m.angle(angle), m.width(in.getWidth(), angle), m.height(in.getHeight(), angle),
                   m.blobArea(in.getArea()), v.x, v.y, m.rotation(in.getRotationSpeed()),
                   m.motionAccel(in.getMotionAccel(), in.getXSpeed(), in.getYSpeed()),
                   m.rotation(in.getRotationAccel()));
    }
    static void release(const TuioBlob& out, IdPool&, IdPool& blobIds) { blobIds.release(out.getBlobID()); }
    static void registerWith(TuioServer& sender, TuioBlob* out) { sender.addExternalTuioBlob(out); }
    static void changed(TuioServer& sender, TuioBlob* out) { sender.updateExternalTuioBlob(out); }
    static void unregister(TuioServer& sender, TuioBlob* out) { sender.removeExternalTuioBlob(out); }
    static std::list<TuioBlob*> tracked(TuioClient& client, int32_t source) { return client.getTuioBlobs(source); }
};

// The client names its port on standard output; the merge's own lines go
// to standard error, and so does that one.
std::unique_ptr<TuioClient> clientOnStandardError(int port) {
    std::streambuf* saved = std::cout.rdbuf(std::cerr.rdbuf());
    auto client = std::make_unique<TuioClient>(port);
    std::cout.rdbuf(saved);
    return client;
}

}  // namespace

// Hands every callback of one input's client to the merger.
class Merger::InputListener : public TuioListener {
public:
    InputListener(Merger& merger, int input) : merger(merger), input(input) {}

    void addTuioObject(TuioObject* tobj) override { merger.added(input, tobj); }
    void updateTuioObject(TuioObject* tobj) override { merger.updated(input, tobj); }
    void removeTuioObject(TuioObject* tobj) override { merger.removed(input, tobj); }
    void addTuioCursor(TuioCursor* tcur) override { merger.added(input, tcur); }
    void updateTuioCursor(TuioCursor* tcur) override { merger.updated(input, tcur); }
    void removeTuioCursor(TuioCursor* tcur) override { merger.removed(input, tcur); }
    void addTuioBlob(TuioBlob* tblb) override { merger.added(input, tblb); }
    void updateTuioBlob(TuioBlob* tblb) override { merger.updated(input, tblb); }
    void removeTuioBlob(TuioBlob* tblb) override { merger.removed(input, tblb); }
    // Frames arrive through refreshFrame, which carries their source.
    void refresh(TuioTime) override {}
    void refreshFrame(TuioTime, const char*, int32_t sourceId) override { merger.committed(input, sourceId); }

private:
    Merger& merger;
    const int input;
};

Merger::Merger(const MergeOptions& options, std::ostream& messages)
    : options(options),
      messages(messages),
      watch(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeoutSeconds))) {
    TuioTime::initSession();
    sender = std::make_unique<TuioServer>(options.host.c_str(), options.port, options.bufferBytes);
    if (!options.sourceName.empty()) sender->setSourceName(options.sourceName.c_str());
    if (options.fullStateSeconds > 0) sender->enablePeriodicMessages(options.fullStateSeconds);
    for (const MergeInput& in : options.inputs) {
        int index = static_cast<int>(inputs.size());
        inputs.push_back({in.port, InputMapping(in.calibration, in.area), clientOnStandardError(in.port),
                          std::make_unique<InputListener>(*this, index)});
        inputs.back().client->addTuioListener(inputs.back().listener.get());
    }
    lastCommit = Clock::now();
}

Merger::~Merger() {
    disconnect();
    inputs.clear();
    // Stops the periodic thread before the table's entities go.
    sender.reset();
}

bool Merger::connect(int& failedPort) {
    for (Input& input : inputs) {
        input.client->connect(false);
        if (!input.client->isConnected()) {
            failedPort = input.port;
            disconnect();
            return false;
        }
    }
    return true;
}

void Merger::disconnect() {
    for (Input& input : inputs) input.client->disconnect();
}

Merger::Clock::duration Merger::tickInterval() const {
    using std::chrono::duration;
    if (options.framesPerSecond > 0)
        return std::chrono::duration_cast<Clock::duration>(duration<double>(1.0 / options.framesPerSecond));
    return std::chrono::milliseconds(100);
}

void Merger::tick(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<SourceKey> silent = watch.newlySilent(now);
    for (const SourceKey& source : silent) removeSilent(source);
    // Unpaced, the inputs' frames are committed as they come; the keep-alive
    // goes on while none comes.
    bool keepAlive = now - lastCommit >= std::chrono::seconds(1);
    if (options.framesPerSecond > 0 || !silent.empty() || keepAlive) commit(now);
}

template <class Entity>
void Merger::added(int input, Entity* entity) {
    std::lock_guard<std::mutex> lock(mutex);
    SourceKey source{input, entity->getSourceID()};
    heard(source, entity->getSourceName());
    addOutput(source, entity);
}

template <class Entity>
void Merger::updated(int input, Entity* entity) {
    std::lock_guard<std::mutex> lock(mutex);
    SourceKey source{input, entity->getSourceID()};
    heard(source, entity->getSourceName());
    auto* out = table.find<Entity>({source, Kind<Entity>::kind, entity->getSessionID()});
    if (out == nullptr) {
        addOutput(source, entity);
        return;
    }
    openFrame();
    // The periodic thread reads registered entities under the registry lock.
    sender->lockRegistry();
    Kind<Entity>::update(*out, sender->getFrameTime(), *entity, inputs[input].mapping);
    Kind<Entity>::changed(*sender, out);
    sender->unlockRegistry();
}

template <class Entity>
void Merger::removed(int input, Entity* entity) {
    std::lock_guard<std::mutex> lock(mutex);
    SourceKey source{input, entity->getSourceID()};
    heard(source, entity->getSourceName());
    std::unique_ptr<TuioContainer> out = table.take({source, Kind<Entity>::kind, entity->getSessionID()});
    if (out != nullptr) removeOutput<Entity>(out.get());
}

void Merger::committed(int input, int32_t sourceId) {
    std::lock_guard<std::mutex> lock(mutex);
    SourceKey source{input, sourceId};
    auto name = sourceNames.find(source);
    heard(source, name == sourceNames.end() ? std::string() : name->second);
    if (options.framesPerSecond == 0) commit(Clock::now());
}

// A tracker that comes back brings back whatever its client still tracks.
void Merger::heard(const SourceKey& source, const std::string& name) {
    if (!name.empty()) sourceNames[source] = name;
    if (!watch.heard(source, Clock::now())) return;
    messages << "marovin-merge: " << describe(source) << " is back" << std::endl;
    returnTracked(source);
}

void Merger::returnTracked(const SourceKey& source) {
    returnTrackedOf<TuioObject>(source);
    returnTrackedOf<TuioCursor>(source);
    returnTrackedOf<TuioBlob>(source);
}

// Entities in the middle of their removal callbacks are left to go.
template <class Entity>
void Merger::returnTrackedOf(const SourceKey& source) {
    for (Entity* entity : Kind<Entity>::tracked(*inputs[source.input].client, source.source))
        if (entity->getTuioState() != Removed) addOutput(source, entity);
}

// Does nothing for an input entity that already has its output entity.
template <class Entity>
void Merger::addOutput(const SourceKey& source, Entity* entity) {
    EntityKey key{source, Kind<Entity>::kind, entity->getSessionID()};
    if (table.find<Entity>(key) != nullptr) return;
    openFrame();
    std::unique_ptr<Entity> out = Kind<Entity>::create(sender->getFrameTime(), sender->getSessionID(), *entity,
                                                       inputs[source.input].mapping, cursorIds, blobIds);
    Entity* registered = out.get();
    table.insert(key, std::move(out));
    Kind<Entity>::registerWith(*sender, registered);
}

template <class Entity>
void Merger::removeOutput(TuioContainer* output) {
    auto* out = static_cast<Entity*>(output);
    openFrame();
    Kind<Entity>::unregister(*sender, out);
    Kind<Entity>::release(*out, cursorIds, blobIds);
}

void Merger::removeSilent(const SourceKey& source) {
    auto taken = table.takeSource(source);
    for (auto& [key, out] : taken) {
        switch (key.kind) {
        case EntityKind::object: removeOutput<TuioObject>(out.get()); break;
        case EntityKind::cursor: removeOutput<TuioCursor>(out.get()); break;
        case EntityKind::blob: removeOutput<TuioBlob>(out.get()); break;
        }
    }
    messages << "marovin-merge: nothing from " << describe(source) << " for "
             << options.timeoutSeconds << " s: " << taken.size() << (taken.size() == 1 ? " entity" : " entities")
             << " removed" << std::endl;
}

void Merger::openFrame() {
    if (frameOpen) return;
    sender->initFrame(TuioTime::getSessionTime());
    frameOpen = true;
}

void Merger::commit(Clock::time_point now) {
    openFrame();
    sender->commitFrame();
    frameOpen = false;
    lastCommit = now;
}

std::string Merger::describe(const SourceKey& source) const {
    std::string text = "port " + std::to_string(inputs[source.input].port);
    auto name = sourceNames.find(source);
    if (name != sourceNames.end()) text += " source " + name->second;
    return text;
}
