#include "tools/merge/Merger.h"

#include <cmath>
#include <list>
#include <string_view>

#include "tools/common/EndpointValue.h"
#include "tools/common/UdpPortTrouble.h"
#include "tools/merge/PathRoom.h"
#include "tuio/PrintableText.h"
#include "tuio/ProfileValues.h"
#include "tuio/TuioProfiles.h"

using namespace TUIO;

namespace {

// The library's operations on each entity type that the merge calls: the
// client's tracked list and the sender's External registry.
template <class Entity>
struct Library;

template <>
struct Library<TuioObject> {
    static std::list<TuioObject*> tracked(TuioClient& client, int32_t source) { return client.getTuioObjects(source); }
    static void registerWith(TuioServer& sender, TuioObject* out) { sender.addExternalTuioObject(out); }
    static void changed(TuioServer& sender, TuioObject* out) { sender.updateExternalTuioObject(out); }
    static void unregister(TuioServer& sender, TuioObject* out) { sender.removeExternalTuioObject(out); }
};

template <>
struct Library<TuioCursor> {
    static std::list<TuioCursor*> tracked(TuioClient& client, int32_t source) { return client.getTuioCursors(source); }
    static void registerWith(TuioServer& sender, TuioCursor* out) { sender.addExternalTuioCursor(out); }
    static void changed(TuioServer& sender, TuioCursor* out) { sender.updateExternalTuioCursor(out); }
    static void unregister(TuioServer& sender, TuioCursor* out) { sender.removeExternalTuioCursor(out); }
};

template <>
struct Library<TuioBlob> {
    static std::list<TuioBlob*> tracked(TuioClient& client, int32_t source) { return client.getTuioBlobs(source); }
    static void registerWith(TuioServer& sender, TuioBlob* out) { sender.addExternalTuioBlob(out); }
    static void changed(TuioServer& sender, TuioBlob* out) { sender.updateExternalTuioBlob(out); }
    static void unregister(TuioServer& sender, TuioBlob* out) { sender.removeExternalTuioBlob(out); }
};

// How the input's calibration and rectangle map a value, by the name its
// profile gives it: positions and velocities as points and vectors of the
// input's square, angles and rotations by the calibration, the change of
// speed with the velocity, sizes by the angle, areas by the rectangle's area,
// a pointer's radius as the root of an area; pressures and the rest stay.
enum class Mapped { x, y, xSpeed, ySpeed, angle, rotation, motionAccel, width, height, area, radius, asIs };

constexpr Mapped mappingOf(std::string_view name) {
    return name == "x"                ? Mapped::x
           : name == "y"              ? Mapped::y
           : name == "x_speed"        ? Mapped::xSpeed
           : name == "y_speed"        ? Mapped::ySpeed
           : name == "angle"          ? Mapped::angle
           : name == "rotation_speed" ? Mapped::rotation
           : name == "rotation_accel" ? Mapped::rotation
           : name == "motion_accel"   ? Mapped::motionAccel
           : name == "width"          ? Mapped::width
           : name == "height"         ? Mapped::height
           : name == "area"           ? Mapped::area
           : name == "radius"         ? Mapped::radius
                                      : Mapped::asIs;
}

// What an entity carries beside its values: its type and user ids, and an
// object's symbol.
void copyIdentity(TuioContainer& out, const TuioContainer& in) { out.setTypeUserID(in.getTypeUserID()); }
void copyIdentity(TuioObject& out, const TuioObject& in) {
    out.setTypeUserID(in.getTypeUserID());
    if (out.getSymbolGroup() != in.getSymbolGroup() || out.getSymbolData() != in.getSymbolData())
        out.setSymbol(in.getSymbolGroup(), in.getSymbolData());
}

// A profile's entities copied to the output: their values mapped by the
// input's calibration and rectangle, numbered as the input numbers them or
// with the output's own ids where the profile's ids are handed out. The
// values are those of the profile's 2.0 description, which holds every 1.1
// value and what 2.0 adds (a pointer's shape), so that either version goes
// out whole.
template <class Entity>
struct Output {
    using Profile = TuioProfiles::ForEntity<Entity>;
    using Values = ProfileValues<typename Profile::Version2>;
    static constexpr bool handsOutIds = Profile::numbering == Numbering::nearestFree;

    // A new output entity takes the input's motion as it is now, under the
    // time of its first path point.
    static std::unique_ptr<Entity> create(TuioTime time, int32_t session, const Entity& in, const InputMapping& m,
                                          IdPool& ids) {
        typename Values::Values values = mapped(in, m);
        auto out = Values::create(time, session, handsOutIds ? ids.acquire() : Values::numberOf(in), values);
        Values::updateInPlace(*out, values);
        copyIdentity(*out, in);
        return out;
    }
    static void update(Entity& out, TuioTime time, const Entity& in, const InputMapping& m) {
        Values::update(out, time, mapped(in, m));
        copyIdentity(out, in);
    }
    static void release(const Entity& out, IdPool& ids) {
        if constexpr (handsOutIds) ids.release(Values::numberOf(out));
    }

private:
    // The input's position and velocity, each a pair, and its angle, by
    // which its sizes turn, as it sent them.
    struct Input {
        const Entity& entity;
        InputMapping::Point position, velocity;
        float angle;
    };

    static typename Values::Values mapped(const Entity& in, const InputMapping& m) {
        typename Values::Values values = Values::of(in);
        Input input{in, m.position(in.getX(), in.getY()), m.velocity(in.getXSpeed(), in.getYSpeed()), 0};
        for (std::size_t i = 0; i < Values::count; ++i)
            if (std::string_view(Values::at(i).name) == "angle") input.angle = values[i];
        for (std::size_t i = 0; i < Values::count; ++i)
            values[i] = map(mappingOf(Values::at(i).name), values[i], input, m);
        return values;
    }
    static float map(Mapped how, float value, const Input& in, const InputMapping& m) {
        switch (how) {
            case Mapped::x: return in.position.x;
            case Mapped::y: return in.position.y;
            case Mapped::xSpeed: return in.velocity.x;
            case Mapped::ySpeed: return in.velocity.y;
            case Mapped::angle: return m.angle(value);
            case Mapped::rotation: return m.rotation(value);
            case Mapped::motionAccel: return m.motionAccel(value, in.entity.getXSpeed(), in.entity.getYSpeed());
            case Mapped::width: return m.width(value, in.angle);
            case Mapped::height: return m.height(value, in.angle);
            case Mapped::area: return m.blobArea(value);
            case Mapped::radius: return std::sqrt(m.blobArea(value * value));
            case Mapped::asIs: return value;
        }
        return value;
    }
};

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
    SenderOptions out;
    out.packetBytes = options.bufferBytes > 0 ? options.bufferBytes : pathRoom(options.to);
    out.sourceName = options.sourceName;
    out.version = options.outVersion;
    out.reports = &reports;
    sender = std::make_unique<TuioServer>(options.to, out);
    if (options.fullStateSeconds > 0) sender->enablePeriodicMessages(options.fullStateSeconds);
    for (const MergeInput& in : options.inputs) {
        int index = static_cast<int>(inputs.size());
        ClientOptions input;
        input.reports = &reports;
        inputs.push_back({in.endpoint, InputMapping(in.calibration, in.area),
                          std::make_unique<TuioClient>(in.endpoint, input),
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

bool Merger::connect(std::string& failed) {
    for (Input& input : inputs) {
        input.client->connect(false);
        if (!input.client->isConnected()) {
            failed = input.endpoint.isStream() ? "cannot listen on " + describeEndpoint(input.endpoint)
                                               : cannotListenLine(input.endpoint.getPort());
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
    // Unpaced, the inputs' frames are committed as they come; paced, what
    // they changed goes out now. A frame that would change nothing is not
    // numbered, but the keep-alive goes on while none is sent.
    bool paced = options.framesPerSecond > 0;
    bool keepAlive = now - lastCommit >= std::chrono::seconds(1);
    if ((frameOpen && (paced || !silent.empty())) || keepAlive) commit(now);
}

template <class Entity>
void Merger::added(int input, Entity* entity) {
    std::lock_guard<std::mutex> lock(mutex);
    SourceKey source{input, entity->getSourceID()};
    heard(source, entity->getSourceName());
    addOutput(source, entity, InputFrame{source, entity->getTuioTime()});
}

template <class Entity>
void Merger::updated(int input, Entity* entity) {
    std::lock_guard<std::mutex> lock(mutex);
    SourceKey source{input, entity->getSourceID()};
    heard(source, entity->getSourceName());
    InputFrame from{source, entity->getTuioTime()};
    auto* out = table.find<Entity>({source, profileOf<Entity>, entity->getSessionID()});
    if (out == nullptr) {
        addOutput(source, entity, from);
        return;
    }
    openFrame(from);
    // The periodic thread reads registered entities under the registry lock.
    sender->lockRegistry();
    Output<Entity>::update(*out, sender->getFrameTime(), *entity, inputs[input].mapping);
    Library<Entity>::changed(*sender, out);
    sender->unlockRegistry();
}

template <class Entity>
void Merger::removed(int input, Entity* entity) {
    std::lock_guard<std::mutex> lock(mutex);
    SourceKey source{input, entity->getSourceID()};
    heard(source, entity->getSourceName());
    EntityKey key{source, profileOf<Entity>, entity->getSessionID()};
    std::unique_ptr<TuioContainer> out = table.take(key);
    if (out != nullptr) removeOutput<Entity>(key, out.get(), InputFrame{source, entity->getTuioTime()});
}

void Merger::committed(int input, int32_t sourceId) {
    std::lock_guard<std::mutex> lock(mutex);
    SourceKey source{input, sourceId};
    auto name = sourceNames.find(source);
    heard(source, name == sourceNames.end() ? std::string() : name->second);
    if (options.framesPerSecond == 0 && frameOpen) commit(Clock::now());
}

// A tracker that comes back brings back whatever its client still tracks.
void Merger::heard(const SourceKey& source, const std::string& name) {
    if (!name.empty()) sourceNames[source] = name;
    if (!watch.heard(source, Clock::now())) return;
    messages << "marovin-merge: " << describe(source) << " is back" << std::endl;
    returnTracked(source);
}

void Merger::returnTracked(const SourceKey& source) {
    TuioProfiles::forEach([&](auto profile) { returnTrackedOf<typename decltype(profile)::Entity>(source); });
}

// Entities in the middle of their removal callbacks are left to go.
template <class Entity>
void Merger::returnTrackedOf(const SourceKey& source) {
    for (Entity* entity : Library<Entity>::tracked(*inputs[source.input].client, source.source))
        if (entity->getTuioState() != Removed) addOutput(source, entity, std::nullopt);
}

// Does nothing for an input entity that already has its output entity.
template <class Entity>
void Merger::addOutput(const SourceKey& source, Entity* entity, std::optional<InputFrame> from) {
    EntityKey key{source, profileOf<Entity>, entity->getSessionID()};
    if (table.find<Entity>(key) != nullptr) return;
    openFrame(from);
    std::unique_ptr<Entity> out = Output<Entity>::create(sender->getFrameTime(), takeSession(key), *entity,
                                                         inputs[source.input].mapping, ids[profileOf<Entity>]);
    Entity* registered = out.get();
    table.insert(key, std::move(out));
    Library<Entity>::registerWith(*sender, registered);
}

template <class Entity>
void Merger::removeOutput(const EntityKey& key, TuioContainer* output, std::optional<InputFrame> from) {
    auto* out = static_cast<Entity*>(output);
    openFrame(from);
    Library<Entity>::unregister(*sender, out);
    Output<Entity>::release(*out, ids[profileOf<Entity>]);
    releaseSession(key);
}

// The entities of one input session share its output session, as a 2.0
// token and its bounds do: the first takes a new id, the last gives it up.
int32_t Merger::takeSession(const EntityKey& key) {
    auto [shared, added] = outputSessions.try_emplace({key.source, key.session}, SharedSession{0, 0});
    if (added) shared->second.id = sender->getSessionID();
    ++shared->second.users;
    return shared->second.id;
}

void Merger::releaseSession(const EntityKey& key) {
    auto shared = outputSessions.find({key.source, key.session});
    if (shared != outputSessions.end() && --shared->second.users == 0) outputSessions.erase(shared);
}

void Merger::removeSilent(const SourceKey& source) {
    auto taken = table.takeSource(source);
    for (auto& entry : taken) {
        TuioProfiles::forEach([&](auto profile) {
            using Entity = typename decltype(profile)::Entity;
            if (entry.first.profile == profileOf<Entity>)
                removeOutput<Entity>(entry.first, entry.second.get(), std::nullopt);
        });
    }
    messages << "marovin-merge: nothing from " << describe(source) << " for "
             << options.timeoutSeconds << " s: " << taken.size() << (taken.size() == 1 ? " entity" : " entities")
             << " removed" << std::endl;
}

void Merger::openFrame(std::optional<InputFrame> from) {
    if (frameOpen) return;
    frameOpen = true;
    openFrom = from;
    if (from && from == sentFrom) return;
    sender->initFrame(TuioTime::getSessionTime());
}

void Merger::commit(Clock::time_point now) {
    openFrame(std::nullopt);
    sender->commitFrame();
    frameOpen = false;
    sentFrom = openFrom;
    lastCommit = now;
}

std::string Merger::describe(const SourceKey& source) const {
    const TuioEndpoint& from = inputs[source.input].endpoint;
    std::string text = from.isStream() ? from.toString() : "port " + std::to_string(from.getPort());
    auto name = sourceNames.find(source);
    if (name != sourceNames.end()) text += " source " + printableText(name->second);
    return text;
}
