#ifndef MAROVIN_TOOLS_MERGE_MERGER_H
#define MAROVIN_TOOLS_MERGE_MERGER_H

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/ToolReports.h"
#include "tools/merge/InputMapping.h"
#include "tools/merge/MergeOptions.h"
#include "tools/merge/MergeTable.h"
#include "tools/merge/SilenceWatch.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioServer.h"

// Receives several trackers, one client per input port, and sends what they
// track as one stream through one sender, of the version chosen. Every input
// entity stands for an output entity of its own (External to the sender,
// owned by the table), placed by its input's calibration and rectangle; the
// entities of one input session (a 2.0 token and its bounds) share one output
// session. Output frames are committed whenever an input commits, or paced
// by tick at a fixed rate.
//
// The clients call in from their receive threads and tick comes from the
// main thread: one mutex guards the table, the watch and the sender.
class Merger {
public:
    using Clock = std::chrono::steady_clock;

    // Binds every input port and aims the sender; lines about silent and
    // returning inputs go to messages.
    Merger(const MergeOptions& options, std::ostream& messages);
    // Stops receiving first, then tells the receiver that everything is gone.
    ~Merger();
    Merger(const Merger&) = delete;
    Merger& operator=(const Merger&) = delete;

    // Starts receiving on every input; false with the input that could not
    // be had ("UDP port 3334", an endpoint), and then nothing is received.
    bool connect(std::string& failed);
    // Removes the entities of trackers silent for longer than the timeout;
    // commits a paced frame, or a keep-alive when no input has committed for
    // a second.
    void tick(Clock::time_point now);
    // How often the main loop should tick.
    Clock::duration tickInterval() const;
    // Stops receiving. Call it without holding anything the callbacks take.
    void disconnect();

    // What the input listeners report, on the receive thread of input.
    template <class Entity>
    void added(int input, Entity* entity);
    template <class Entity>
    void updated(int input, Entity* entity);
    template <class Entity>
    void removed(int input, Entity* entity);
    void committed(int input, int32_t sourceId);

private:
    class InputListener;
    struct Input {
        TUIO::TuioEndpoint endpoint;
        InputMapping mapping;
        std::unique_ptr<TUIO::TuioClient> client;
        std::unique_ptr<InputListener> listener;
    };

    // An input frame: its tracker and the time its client stamped it with,
    // which every profile's bundle of that frame shares.
    struct InputFrame {
        SourceKey source;
        TUIO::TuioTime time;
        bool operator==(const InputFrame& other) const { return source == other.source && time == other.time; }
    };

    // Everything below runs with mutex held.
    void heard(const SourceKey& source, const std::string& name);
    template <class Entity>
    void addOutput(const SourceKey& source, Entity* entity, std::optional<InputFrame> from);
    template <class Entity>
    void removeOutput(const EntityKey& key, TUIO::TuioContainer* output, std::optional<InputFrame> from);
    int32_t takeSession(const EntityKey& key);
    void releaseSession(const EntityKey& key);
    void returnTracked(const SourceKey& source);
    template <class Entity>
    void returnTrackedOf(const SourceKey& source);
    void removeSilent(const SourceKey& source);
    // Opens an output frame for a change that the input frame from (none
    // for the merge's own) brings. The frame goes on under the number of the
    // last one sent when that one carried the same input frame: a tracker's
    // bundles of one frame, one per profile, keep one number at the output,
    // so that no profile's numbers skip a frame that was never sent.
    void openFrame(std::optional<InputFrame> from);
    // Sends the open frame, or a keep-alive in a frame of its own.
    void commit(Clock::time_point now);
    std::string describe(const SourceKey& source) const;

    const MergeOptions options;
    std::ostream& messages;
    // The library's lines, of the clients and the sender, go where the
    // merge's own go; declared before both, so that it outlives them.
    ToolReports reports{ToolReports::Streams::allOnStandardError};

    std::mutex mutex;
    SessionTable table;  // outlives the sender, which lists the table's entities
    // The output's own ids, by profile (its place in TuioProfiles), for the
    // profiles whose ids are handed out.
    std::array<IdPool, TUIO::TuioProfiles::size> ids;
    SilenceWatch watch;
    std::map<SourceKey, std::string> sourceNames;  // as the tracker sent it; empty for none
    // The output session of each input session, and how many of its
    // entities (of different profiles) are at the output.
    struct SharedSession {
        int32_t id;
        int users;
    };
    std::map<std::pair<SourceKey, int32_t>, SharedSession> outputSessions;
    bool frameOpen = false;
    std::optional<InputFrame> openFrom;  // the input frame of the open output frame
    std::optional<InputFrame> sentFrom;  // the input frame of the last one sent
    Clock::time_point lastCommit;
    std::unique_ptr<TUIO::TuioServer> sender;
    std::vector<Input> inputs;  // destroyed first: no callback outlives the rest
};

#endif
