/*
 * Formats the client's statistics since the last call as JSON and publishes them wrapped in a
 * message.
 */
#include "tools/web/HealthLines.h"

#include <utility>

#include "tools/http/WebTable.h"
#include "tuio/TuioClient.h"

HealthLines::HealthLines(const TUIO::TuioClient& client, WebTable& table, SourceChoice sources)
    : client(client), table(table), printer(line, LineFormat::json, {}, std::move(sources)) {}

void HealthLines::publish(TUIO::TuioTime now) {
    // The printer appends to this stream, so the previous line goes first.
    line.str("");
    printer.interval(client.getStatistics(), now);
    std::string stats = line.str();
    if (!stats.empty() && stats.back() == '\n') stats.pop_back();
    table.publishAside("{\"message\":\"stats\",\"stats\":" + stats + "}");
}
