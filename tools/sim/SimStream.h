#ifndef MAROVIN_TOOLS_SIM_SIMSTREAM_H
#define MAROVIN_TOOLS_SIM_SIMSTREAM_H

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "tools/http/WebSubscribers.h"

class SimScene;
class WebTable;

// The simulator's WebSocket stream. A client first gets one message that
// describes the simulator, then the table stream's state and frames of what
// goes out; what it sends are commands for the scene. When it goes, its
// touches lift; a command it should not have sent closes its connection
// with one line on the error stream. The network thread only.
class SimStream : public StreamSource {
public:
    // All borrowed. greeting is the first message of every client.
    SimStream(SimScene& scene, WebTable& table, std::string greeting, std::ostream& errors);

    void subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) override;
    void unsubscribe(const StreamSubscriber* subscriber) override;
    void receive(const StreamSubscriber& from, const std::string& message, bool binary) override;
    void refused(const StreamSubscriber& from, const std::string& reason) override;

private:
    SimScene& scene;
    WebTable& table;
    const OutgoingQueue::Message greeting;
    std::ostream& errors;
    // Each client's number, which keeps its touches apart from other clients'.
    std::map<const StreamSubscriber*, uint64_t> connections;
    uint64_t nextConnection = 1;
};

#endif
