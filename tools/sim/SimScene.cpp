/*
 * Keeps the latest wanted state of touches, objects and blobs in one map and hands the differences
 * to a frame loop. A command enters through apply, which builds its key and passes it to place,
 * change or remove; these mark the entry dirty through noteChange, which also makes the eventfd
 * readable. takeChanges drains the eventfd, copies out the dirty entries and erases the removed
 * ones. The private helpers take no lock themselves and expect the caller to hold the mutex.
 */
#include "tools/sim/SimScene.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

SimScene::Kind kindOf(SimCommand::Target target) {
    switch (target) {
        case SimCommand::Target::Touch: return SimScene::Kind::Cursor;
        case SimCommand::Target::Blob: return SimScene::Kind::Blob;
        case SimCommand::Target::Object: break;
    }
    return SimScene::Kind::Object;
}

}  // namespace

SimScene::SimScene() : changeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (changeFd < 0) throw std::runtime_error(std::string("no eventfd: ") + std::strerror(errno));
}

SimScene::~SimScene() { close(changeFd); }

void SimScene::apply(uint64_t connection, const SimCommand& command) {
    using Verb = SimCommand::Verb;
    // Touch 3 of connection 1 and touch 3 of connection 2 are two entries, while object 3 from
    // either is one shared entry.
    Key key{kindOf(command.target), command.target == SimCommand::Target::Touch ? connection : 0, command.id};
    std::lock_guard<std::mutex> lock(mutex);
    bool known = entries.count(key) > 0;
    switch (command.verb) {
        case Verb::Add:
            // The bound is checked before the map is touched, so a throw leaves the scene as it
            // was. A known key needs no check because its entry, even a removed one, is reused.
            if (!known) countFits(Kind::Object, maxObjects, "objects");
            return place(key, Placement{*command.x, *command.y, command.angle.value_or(0), 0, 0});
        case Verb::Down:
            if (!known) countFits(Kind::Cursor, maxTouches, "touches");
            return place(key, Placement{*command.x, *command.y, 0, 0, 0});
        case Verb::Blob:
            if (!known) countFits(Kind::Blob, maxBlobs, "blobs");
            return place(key,
                         Placement{*command.x, *command.y, command.angle.value_or(0), *command.width, *command.height});
        case Verb::Move:
        case Verb::Turn: return change(key, command);
        case Verb::Remove:
        case Verb::Up: return remove(key);
    }
}

// Entities removed since the last frame still count: they go out once more.
void SimScene::countFits(Kind kind, std::size_t bound, const char* what) const {
    std::size_t count = 0;
    for (const auto& entry : entries)
        if (entry.first.kind == kind) ++count;
    if (count >= bound) throw CommandError("more than " + std::to_string(bound) + " " + what + " on the surface");
}

// An entity that is there takes the new placement; a new one, or one
// removed since the last frame, starts a new life.
void SimScene::place(const Key& key, const Placement& at) {
    auto found = entries.find(key);
    if (found != entries.end() && !found->second.removed && key.kind != Kind::Cursor) {
        found->second.at = at;
        return noteChange(found->second);
    }
    // A touch put down again under its id is a new touch.
    Entry& entry = entries[key];
    entry.at = at;
    // Object 5 with serial 1, removed and added again between two frames, is reported once with
    // serial 2; the mismatch tells the sender to end the old one first.
    entry.serial = nextSerial++;
    entry.removed = false;
    noteChange(entry);
}

void SimScene::change(const Key& key, const SimCommand& command) {
    auto found = entries.find(key);
    if (found == entries.end() || found->second.removed) return;
    Placement& at = found->second.at;
    if (command.x) at.x = *command.x;
    if (command.y) at.y = *command.y;
    if (command.angle) at.angle = *command.angle;
    noteChange(found->second);
}

void SimScene::remove(const Key& key) {
    auto found = entries.find(key);
    if (found == entries.end() || found->second.removed) return;
    // The entry must stay until takeChanges has reported the removal, or the sender would never
    // drop it.
    found->second.removed = true;
    noteChange(found->second);
}

void SimScene::liftTouchesOf(uint64_t connection) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [key, entry] : entries)
        if (key.kind == Kind::Cursor && key.connection == connection && !entry.removed) {
            entry.removed = true;
            noteChange(entry);
        }
}

void SimScene::noteChange(Entry& entry) {
    entry.dirty = true;
    if (signalled) return;
    signalled = true;
    uint64_t one = 1;
    // Cannot fail short of a counter at its maximum, which a flag keeps away.
    (void)!write(changeFd, &one, sizeof one);
}

std::vector<SimScene::Change> SimScene::takeChanges() {
    std::lock_guard<std::mutex> lock(mutex);
    // Reading sets the eventfd back to 0. Flag and descriptor change under the same mutex, so the
    // next command signals again.
    if (signalled) {
        uint64_t count = 0;
        (void)!read(changeFd, &count, sizeof count);
        signalled = false;
    }
    std::vector<Change> changes;
    for (auto it = entries.begin(); it != entries.end();) {
        Entry& entry = it->second;
        if (entry.dirty) changes.push_back(Change{it->first, entry.at, entry.serial, entry.removed});
        entry.dirty = false;
        it = entry.removed ? entries.erase(it) : std::next(it);
    }
    return changes;
}
