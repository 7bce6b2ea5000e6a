#include "support/FreePortClient.h"

#include <stdexcept>

#include "tools/common/WithoutSetupLines.h"

FreePortClient clientOnFreePort() {
    static WithoutSetupLines reports;
    TUIO::ClientOptions options;
    options.port = 0;
    options.reports = &reports;
    FreePortClient bound;
    bound.client = std::make_unique<TUIO::TuioClient>(options);
    bound.port = bound.client->getBoundPort();
    if (bound.port == 0) throw std::runtime_error("the client could not bind a port");
    return bound;
}
