#include "support/FreePortClient.h"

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
    std::cout.rdbuf(console);
    std::string line = announcement.str();
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("the client could not bind a port");
    bound.port = std::stoi(line.substr(prefix.size()));
    return bound;
}
