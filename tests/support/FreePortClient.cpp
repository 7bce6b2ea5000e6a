/*
 * Builds clients that send their reports to one sink at namespace scope, which lasts until the
 * program ends because the options hold only a pointer to it.
 */
#include "support/FreePortClient.h"

#include <stdexcept>

#include "tools/common/WithoutSetupLines.h"

namespace {

// Keeps the clients' setup lines off standard output, where results go.
WithoutSetupLines reports;

}  // namespace

FreePortClient clientOnFreePort() {
    TUIO::ClientOptions options;
    options.port = 0;
    options.reports = &reports;
    FreePortClient bound;
    bound.client = std::make_unique<TUIO::TuioClient>(options);
    // Port 0 leaves the choice to the system, so the number is known only after construction.
    bound.port = bound.client->getBoundPort();
    if (bound.port == 0) throw std::runtime_error("the client could not bind a port");
    return bound;
}

std::unique_ptr<TUIO::TuioClient> quietClient(const TUIO::TuioEndpoint& endpoint) {
    TUIO::ClientOptions options;
    options.reports = &reports;
    return std::make_unique<TUIO::TuioClient>(endpoint, options);
}
