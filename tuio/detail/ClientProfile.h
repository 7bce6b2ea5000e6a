#ifndef TUIO_DETAIL_CLIENTPROFILE_H
#define TUIO_DETAIL_CLIENTPROFILE_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "FrameSequence.h"
#include "NearestFreeIds.h"
#include "PendingFrame.h"
#include "RecentPeak.h"
#include "ReportPace.h"
#include "ReportTo.h"
#include "SetMessage.h"

#include "tuio/ProfileValue.h"
#include "tuio/TuioFrame.h"
#include "tuio/TuioListener.h"
#include "tuio/TuioTime.h"
#include "tuio/TuioVersion.h"

#include "osc/OscReceivedElements.h"

namespace TUIO {

// What a commit does to an entity beside its values, under the lock before
// the listeners see it: nothing, unless the commit is given something else.
struct NoDecoration {
    template <class Entity>
    void operator()(Entity&) const {}
};

class ProfileCounters;

// What each profile of a client borrows from it: whether it is connected,
// its listeners and the sink it was given (null: the process's); and the
// path points one source's entities of the profile may keep together.
struct ClientLinks {
    const std::atomic<bool>& connected;
    const std::list<TuioListener*>& listeners;
    ReportSink* reports;
    std::size_t pathBudget;
};

// The receiving side of one profile, which Profile describes (ObjectProfile,
// ...), for every source: the tracked entities, the "set" entries (or the
// 2.0 components) pending until the frame ends, the latest alive ids, the
// commit and, for a profile not numbered by symbol, the ids it hands out.
// Internal to the client.
//
// The lock guards the tracked lists, the entities in them and the numbering;
// everything else belongs to the receive loop's thread.
template <class Profile>
class ClientProfile {
public:
    using Description = Profile;
    using Entity = typename Profile::Entity;
    using Set = SetMessage<Profile>;
    using Entry = typename Set::Entry;
    using Component = SetMessage<Profile, TuioVersion::v2>;

    explicit ClientProfile(const ClientLinks& client)
        : connected(client.connected),
          listeners(client.listeners),
          reports(client.reports),
          pathBudget(client.pathBudget) {
        sources.emplace(0, std::make_unique<Source>());
    }
    ~ClientProfile() { release(); }
    ClientProfile(const ClientProfile&) = delete;
    ClientProfile& operator=(const ClientProfile&) = delete;

    // Re-entrant; taken only while connected.
    void lock() {
        if (connected) mutex.lock();
    }
    void unlock() {
        if (connected) mutex.unlock();
    }

    // Every tracked entity, source by source in id order, each source's
    // oldest first.
    std::list<Entity*> all() {
        lock();
        std::list<Entity*> copy;
        for (const auto& [id, source] : sources) copy.insert(copy.end(), source->tracked.begin(), source->tracked.end());
        unlock();
        return copy;
    }
    // The first source's entity of that session id, searching from source 0.
    Entity* find(int32_t sessionId) {
        lock();
        Entity* found = nullptr;
        for (auto source = sources.begin(); source != sources.end() && found == nullptr; ++source)
            found = findTracked(*source->second, sessionId);
        unlock();
        return found;
    }
    // One source's entities, oldest first, and its entity of a session id.
    std::list<Entity*> all(int32_t sourceId) {
        lock();
        std::list<Entity*> copy;
        if (const Source* source = known(sourceId)) copy = source->tracked;
        unlock();
        return copy;
    }
    Entity* find(int32_t sourceId, int32_t sessionId) {
        lock();
        const Source* source = known(sourceId);
        Entity* found = source ? findTracked(*source, sessionId) : nullptr;
        unlock();
        return found;
    }

    // The source of this profile's messages for the rest of the datagram
    // being processed, which a "source" message changes; -1 while a refused
    // source's messages are ignored. Each datagram starts with the default
    // source.
    int32_t datagramSource = 0;

    // A source's counts of this profile, made at its first frame since
    // connect; null before.
    ProfileCounters*& countsOf(int32_t sourceId) { return sourceOf(sourceId).counts; }
    // A source's frame numbers of this profile and the time of its frame.
    FrameSequence& framesOf(int32_t sourceId) { return sourceOf(sourceId).frames; }
    // At connect: the counts are made anew, and the frame times start again
    // with the session; the frame numbers stay.
    void restartSession() {
        for (auto& [id, source] : sources) {
            source->counts = nullptr;
            source->frames.setTime(TuioTime());
        }
    }
    // A source's sender started anew (its stream was connected again): its
    // next frame number is taken whatever it is.
    void restartFrames(int32_t sourceId) {
        if (known(sourceId)) sources[static_cast<std::size_t>(sourceId)]->frames = FrameSequence();
    }

    // How many entities a source has now. Without the lock: on the receive
    // loop's thread, which alone changes them.
    std::size_t trackedCount(int32_t sourceId) const {
        const Source* source = known(sourceId);
        return source ? source->tracked.size() : 0;
    }

    // Drops what is kept of a source that tracks nothing: its pending
    // entries, alive ids, numbering, counts and frame numbers. On the
    // receive loop's thread.
    void forget(int32_t sourceId) {
        auto found = sources.find(sourceId);
        if (found == sources.end()) return;
        lock();
        pendingEntries -= found->second->pending.size();
        sources.erase(found);
        recent = {-1, nullptr};
        unlock();
    }

    // A "set", or a 2.0 component of the profile: an added entry for a
    // session id not tracked, an update entry for a tracked one whose values
    // change. Without the lock: only the thread that processes datagrams
    // changes the index, the entities and the pending frame, and readers
    // only read the first two.
    template <TuioVersion version = TuioVersion::v1>
    void set(osc::ReceivedMessageArgumentStream& args, int32_t sourceId) {
        using Message = SetMessage<Profile, version>;
        Pending entry{Message::read(args), nullptr};
        Source& source = sourceOf(sourceId);
        entry.tracked = findTracked(source, entry.sessionId);
        bool room = pendingEntries < PendingFrame<Pending>::maxEntries;
        std::size_t before = source.pending.size();
        bool kept = true;
        if (entry.tracked == nullptr)
            kept = source.pending.add({Message::atRest(entry), nullptr}, room);
        else if (Message::changes(entry, *entry.tracked))
            kept = source.pending.update(entry, room);
        pendingEntries += source.pending.size() - before;
        if (!kept && source.pending.firstOverflow()) reportOverflow();
    }

    // An "alive": taken sorted, so that each tracked entity is looked up among
    // the ids in logarithmic time. Ids are kept as far as they were read: a
    // bad id leaves the ones before it.
    void alive(osc::ReceivedMessageArgumentStream& args, int32_t sourceId) {
        Source& source = sourceOf(sourceId);
        incoming.clear();
        try {
            while (!args.Eos()) {
                osc::int32 sessionId;
                args >> sessionId;
                incoming.push_back(sessionId);
            }
        } catch (const osc::Exception&) {
            adoptAlive(source);
            throw;
        }
        adoptAlive(source);
    }
    // The alive ids of a 2.0 frame, sorted, which cover every profile.
    void alive(const std::vector<int32_t>& sortedIds, int32_t sourceId) {
        incoming.assign(sortedIds.begin(), sortedIds.end());
        adoptAlive(sourceOf(sourceId));
    }

    // Applies a source's pending frame: added and update entries first, in
    // arrival order, then the removals in list order; the caller then tells
    // the listeners that the frame ended. decorate(entity) is done to each
    // added and updated entity before the listeners see it. A frame that
    // changes who is alive looks at every tracked entity of its source; any
    // other frame does no work that grows with them.
    template <class Decorate = NoDecoration>
    void commit(const TuioFrame& frame, Decorate decorate = {}) {
        Source& source = sourceOf(frame.sourceId);
        if (source.membershipChanged) markRemoved(source, frame.time);
        for (const Pending& entry : source.pending.all()) {
            if (entry.added)
                add(source, entry, frame, decorate);
            else
                update(source, entry, frame, decorate);
        }
        for (Entity* entity : source.removed) remove(source, entity, frame.time);
        clearPending(source);
        if (!source.removed.empty()) {
            lock();
            if (RecentPeak::oversized(source.index.bucket_count(), source.index.size())) source.index.rehash(0);
            unlock();
        }
        std::size_t peak = source.removedPeak.note(source.removed.size());
        source.removed.clear();
        if (RecentPeak::oversized(source.removed.capacity(), peak)) std::vector<Entity*>().swap(source.removed);
    }

    // A late frame: its pending entries are dropped.
    void drop(int32_t sourceId) { clearPending(sourceOf(sourceId)); }

    // Updates a tracked entity of the frame's source to its own values at
    // the frame's time, with decorate done to it, for a change that came
    // apart from its values.
    template <class Decorate>
    void touch(Entity& tracked, const TuioFrame& frame, Decorate decorate) {
        Entry entry = tracked.getTuioVersion() == TuioVersion::v2 ? Component::entryOf(tracked) : Set::entryOf(tracked);
        update(sourceOf(frame.sourceId), Pending{entry, &tracked}, frame, decorate);
    }

    // Deletes every tracked entity without callbacks and forgets the alive
    // ids and the numbering. Pending added entries stay for the first
    // accepted frame after the next connect; the update entries go with
    // their entities.
    void release() {
        lock();
        for (auto& [id, source] : sources) {
            pendingEntries -= source->pending.size();
            source->pending.dropUpdates();
            pendingEntries += source->pending.size();
            for (Entity* entity : source->tracked) delete entity;
            source->tracked.clear();
            source->pathPoints = 0;
            source->index.clear();
            source->aliveIds.clear();
            source->membershipChanged = false;
            source->ids.clear();
        }
        unlock();
    }

private:
    // A pending "set": its values and, for an update entry, the tracked
    // entity it updates, which stays tracked until the commit that applies
    // or the release that drops the entry.
    struct Pending : Entry {
        Entity* tracked;
    };

    struct Source {
        std::list<Entity*> tracked;  // oldest first; owned; the lock
        // Each tracked entity's place by session id; the lock. Tracked
        // session ids are unique within a source: a "set" makes an added
        // entry only for an id not tracked, and a second one in the same
        // frame replaces that entry.
        std::unordered_map<int32_t, typename std::list<Entity*>::iterator> index;
        PendingFrame<Pending> pending;
        std::vector<int32_t> aliveIds;  // of the latest "alive", sorted
        // Whether some tracked entity may be missing from aliveIds: set by a
        // changed "alive" and by an added entity, cleared by the commit that
        // looks.
        bool membershipChanged = false;
        std::vector<Entity*> removed;  // the entities a commit removes, in list order
        RecentPeak removedPeak;
        NearestFreeIds ids;  // handed-out numbers only; the lock
        ProfileCounters* counts = nullptr;  // the client's, since connect
        FrameSequence frames;
        std::size_t pathPoints = 0;  // of the tracked entities together; the lock
        bool overBudget = false;     // whether pathPoints passed pathBudget since it was last within
    };

    static constexpr bool handsOutNumbers = Profile::numbering == Numbering::nearestFree;

    const Source* known(int32_t sourceId) const {
        auto found = sources.find(sourceId);
        return found == sources.end() ? nullptr : found->second.get();
    }

    // Readers walk the sources under the lock, so they are added under it.
    // The messages of a datagram mostly come from one source: the latest
    // one looked up is kept at hand.
    Source& sourceOf(int32_t sourceId) {
        if (recent.id == sourceId) return *recent.source;
        auto found = sources.find(sourceId);
        if (found == sources.end()) {
            lock();
            found = sources.emplace(sourceId, std::make_unique<Source>()).first;
            unlock();
        }
        recent = {sourceId, found->second.get()};
        return *recent.source;
    }

    static Entity* findTracked(const Source& source, int32_t sessionId) {
        auto found = source.index.find(sessionId);
        return found == source.index.end() ? nullptr : *found->second;
    }

    void adoptAlive(Source& source) {
        if (!std::is_sorted(incoming.begin(), incoming.end())) std::sort(incoming.begin(), incoming.end());
        if (incoming == source.aliveIds) return;
        source.aliveIds.swap(incoming);
        source.membershipChanged = true;
    }

    void markRemoved(Source& source, TuioTime time) {
        source.membershipChanged = false;
        lock();
        for (Entity* entity : source.tracked) {
            if (std::binary_search(source.aliveIds.begin(), source.aliveIds.end(), entity->getSessionID())) continue;
            entity->remove(time);
            source.removed.push_back(entity);
        }
        unlock();
    }

    void clearPending(Source& source) {
        pendingEntries -= source.pending.size();
        source.pending.clear();
    }

    void reportOverflow() const {
        reportPeerInput(reports, std::string("dropping ") + Profile::address + " set messages beyond " +
                                     std::to_string(PendingFrame<Pending>::maxEntries) + " in one frame");
    }

    template <class Decorate>
    void add(Source& source, const Entry& entry, const TuioFrame& frame, Decorate& decorate) {
        lock();
        int32_t id = -1;
        if constexpr (handsOutNumbers) id = source.ids.take(entry.x(), entry.y());
        Entity* entity = entry.version == TuioVersion::v2 ? Component::create(frame.time, entry, id)
                                                          : Set::create(frame.time, entry, id);
        entity->setSource(frame.sourceId, frame.sourceName, frame.sourceAddress, frame.version);
        decorate(*entity);
        source.index.emplace(entity->getSessionID(), source.tracked.insert(source.tracked.end(), entity));
        source.pathPoints += entity->getPathLength();
        unlock();
        source.membershipChanged = true;
        for (TuioListener* listener : listeners) (listener->*Profile::added)(entity);
    }

    template <class Decorate>
    void update(Source& source, const Pending& entry, const TuioFrame& frame, Decorate& decorate) {
        Entity& entity = *entry.tracked;
        lock();
        std::size_t before = entity.getPathLength();
        if (entry.version == TuioVersion::v2)
            Component::update(entity, frame.time, entry);
        else
            Set::update(entity, frame.time, entry);
        decorate(entity);
        source.pathPoints = source.pathPoints - before + entity.getPathLength();
        if (source.pathPoints > pathBudget) keepToShare(source, entity, frame);
        else source.overBudget = false;
        unlock();
        for (TuioListener* listener : listeners) (listener->*Profile::updated)(&entity);
    }

    // Over the budget, the entity that moved keeps only its share of it, its
    // most recent points: the longest paths shrink as they move, and a new
    // entity's still grows to its share.
    void keepToShare(Source& source, Entity& entity, const TuioFrame& frame) {
        std::size_t share = std::max<std::size_t>(pathBudget / source.tracked.size(), 1);
        std::size_t length = entity.getPathLength();
        if (length > share) {
            entity.trimPath(share);
            source.pathPoints -= length - share;
        }
        if (source.overBudget) return;
        source.overBudget = true;
        if (!budgetLines.due(ReportPace::Clock::now())) return;
        std::string named = frame.sourceName.empty() ? "the default source"
                            : frame.sourceAddress.empty() ? "source " + frame.sourceName
                                                          : "source " + frame.sourceName + "@" + frame.sourceAddress;
        reportPeerInput(reports, std::string("keeping the paths of the ") + Profile::address + " entities of " + named +
                                     " to " + std::to_string(pathBudget) + " points together");
    }

    // The entity stays listed during its callbacks and is deleted after them.
    void remove(Source& source, Entity* entity, TuioTime time) {
        entity->remove(time);
        for (TuioListener* listener : listeners) (listener->*Profile::removed)(entity);
        lock();
        auto found = source.index.find(entity->getSessionID());
        if (found != source.index.end()) {
            source.tracked.erase(found->second);
            source.index.erase(found);
        }
        if constexpr (handsOutNumbers)
            source.ids.release(Set::Layout::numberOf(*entity), entity->getX(), entity->getY());
        source.pathPoints -= entity->getPathLength();
        unlock();
        delete entity;
    }

    const std::atomic<bool>& connected;
    const std::list<TuioListener*>& listeners;  // the client's, borrowed
    ReportSink* const reports;                  // the client's, borrowed; null: the process's
    const std::size_t pathBudget;               // of each source
    ReportPace budgetLines;                     // the lines about sources over pathBudget
    std::recursive_mutex mutex;
    std::map<int32_t, std::unique_ptr<Source>> sources;  // by source id
    struct {
        int32_t id;
        Source* source;
    } recent{-1, nullptr};  // the latest source looked up; the receive loop's
    std::vector<int32_t> incoming;                 // scratch for reading an "alive"
    std::size_t pendingEntries = 0;                // in every source's pending frame together
};

}  // namespace TUIO

#endif
