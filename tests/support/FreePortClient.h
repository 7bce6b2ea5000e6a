#ifndef MAROVIN_TESTS_SUPPORT_FREEPORTCLIENT_H
#define MAROVIN_TESTS_SUPPORT_FREEPORTCLIENT_H

#include <memory>

#include "tuio/TuioClient.h"

// A client bound to a UDP port that the system chose, and that port. The
// client's listening line is kept off standard output, where results go.
struct FreePortClient {
    std::unique_ptr<TUIO::TuioClient> client;
    int port = 0;
};

// Throws std::runtime_error when no port could be bound.
FreePortClient clientOnFreePort();

// A client of endpoint, its setup lines kept off standard output too.
std::unique_ptr<TUIO::TuioClient> quietClient(const TUIO::TuioEndpoint& endpoint);

#endif
