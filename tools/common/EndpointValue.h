#ifndef MAROVIN_TOOLS_COMMON_ENDPOINTVALUE_H
#define MAROVIN_TOOLS_COMMON_ENDPOINTVALUE_H

#include <string>

#include "tuio/TuioEndpoint.h"

// Endpoints given on a command line, as TUIO::TuioEndpoint reads them: UDP
// (a bare port, HOST:PORT, udp://), tcp://, tcp-listen:// and ws://. Each
// reader throws OptionError naming the option, for text that is no
// endpoint and for a host that does not resolve to an IPv4 address.

// Where a program receives: a bare port is read as the port options read
// it, lowest to 65535; so is the port of a UDP or listening endpoint.
TUIO::TuioEndpoint sourceValue(const std::string& option, const std::string& text, int lowestPort);

// Where a program sends: HOST:PORT is UDP, read as before endpoints came,
// and a UDP endpoint without a host sends to 127.0.0.1.
TUIO::TuioEndpoint destinationValue(const std::string& option, const std::string& text);

// Whether what a program receives on from and sends to to would come back
// to it: the same port, on this machine, over the same protocol.
bool loopsBack(const TUIO::TuioEndpoint& from, const TUIO::TuioEndpoint& to);

// "UDP port 3333" for a UDP endpoint on every address, as the tools have
// always said it; the endpoint's own text for any other.
std::string describeEndpoint(const TUIO::TuioEndpoint& endpoint);

// A destination as HOST:PORT for UDP, as the tools have always written it;
// the endpoint's own text for any other.
std::string destinationText(const TUIO::TuioEndpoint& endpoint);

// The lines of --help that say how to write an endpoint.
extern const char* const endpointHelp;

#endif
