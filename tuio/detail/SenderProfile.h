#ifndef TUIO_DETAIL_SENDERPROFILE_H
#define TUIO_DETAIL_SENDERPROFILE_H

#include <cstdint>
#include <list>

namespace TUIO {

// The sender's state for one profile, which Profile describes (ObjectProfile,
// ...): the registered entities, what the next commit owes the receiver,
// and for a profile whose ids the sender hands out (cursor and blob ids)
// the highest id in use and the retired entities whose ids may be handed
// out again. The sender's registry lock guards all of it.
template <class Profile>
struct SenderProfile {
    using Entity = typename Profile::Entity;

    SenderProfile() = default;
    SenderProfile(const SenderProfile&) = delete;
    SenderProfile& operator=(const SenderProfile&) = delete;
    ~SenderProfile() {
        for (Entity* entity : retired) delete entity;
    }

    std::list<Entity*> entities;  // registration order; owned by whoever registered them
    // The profile goes on the wire at all: from construction, or from its
    // first registered entity for a profile that older receivers never had.
    bool inUse = Profile::sentFromStart;
    bool changed = false;       // since the last commit
    int32_t lastKeepAlive = 0;  // whole seconds of frame time
    bool overflowReported = false;  // until one of its bundles fits again

    int32_t maxID = -1;           // -1: no id in use
    std::list<Entity*> retired;   // owned; ids below maxID
};

}  // namespace TUIO

#endif
