/*
 * Connects web clients to the scene: each subscriber gets a connection number and the greeting,
 * then joins the table's stream, and its text messages become scene commands. The number ties
 * touches to their client, so unsubscribe can lift them.
 */
#include "tools/sim/SimStream.h"

#include "tools/http/WebTable.h"
#include "tools/sim/SimCommand.h"
#include "tools/sim/SimScene.h"
#include "tuio/PrintableText.h"

SimStream::SimStream(SimScene& scene, WebTable& table, std::string greeting, std::ostream& errors)
    : scene(scene), table(table), greeting(std::make_shared<const std::string>(std::move(greeting))), errors(errors) {}

void SimStream::subscribe(const std::shared_ptr<StreamSubscriber>& subscriber) {
    connections[subscriber.get()] = nextConnection++;
    // The first message: nothing can be waiting before it to be caught up with.
    subscriber->deliver(greeting, [this] { return greeting; });
    // Joining the table last puts the greeting ahead of whatever the table delivers.
    table.subscribe(subscriber);
}

void SimStream::unsubscribe(const StreamSubscriber* subscriber) {
    table.unsubscribe(subscriber);
    auto found = connections.find(subscriber);
    if (found == connections.end()) return;
    // Needs the number, so it precedes the erase. An unknown subscriber has already returned
    // above.
    scene.liftTouchesOf(found->second);
    connections.erase(found);
}

void SimStream::receive(const StreamSubscriber& from, const std::string& message, bool binary) {
    if (binary) throw CommandError("a binary message: commands are JSON text");
    // A sender that is not subscribed makes at() throw std::out_of_range.
    scene.apply(connections.at(&from), SimCommand::parse(message));
}

void SimStream::refused(const StreamSubscriber& from, const std::string& reason) {
    // The reason may quote what the client sent.
    errors << "marovin-sim: closed the connection of " << from.peer() << ": " << TUIO::printableText(reason)
           << std::endl;
}
