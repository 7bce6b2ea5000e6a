/*
 * Builds clients while std::cout writes into a string, either to learn the bound port from the
 * client's announcement or to keep that line off the console.
 */
#include "FreePortClient.h"

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

FreePortClient clientOnFreePort() {
    const std::string prefix = "listening to TUIO messages on UDP port ";
    std::ostringstream announcement;
    std::streambuf* console = std::cout.rdbuf(announcement.rdbuf());
    FreePortClient bound;
    bound.client = std::make_unique<TUIO::TuioClient>(0);
    // Put back before the check below can throw, as std::cout must not keep a buffer that dies
    // with this function.
    std::cout.rdbuf(console);
    std::string line = announcement.str();
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("the client could not bind a port");
    bound.port = std::stoi(line.substr(prefix.size()));
    return bound;
}

std::unique_ptr<TUIO::TuioClient> quietClient(const TUIO::TuioEndpoint& endpoint) {
    std::ostringstream announcement;
    std::streambuf* console = std::cout.rdbuf(announcement.rdbuf());
    auto client = std::make_unique<TUIO::TuioClient>(endpoint);
    std::cout.rdbuf(console);
    return client;
}
