#ifndef MAROVIN_TOOLS_COMMON_OPTIONVALUES_H
#define MAROVIN_TOOLS_COMMON_OPTIONVALUES_H

#include <string>

#include "tuio/TuioVersion.h"

// Strict readers for option values: the whole text must be the number, in
// range, or an OptionError names the option, the range and the text given.

// Decimal digits with an optional sign.
int wholeNumberValue(const std::string& option, const std::string& text, int min, int max);

// A UDP port number from lowest to 65535.
int portValue(const std::string& option, const std::string& text, int lowest);

// A decimal number such as 2 or 0.5, in seconds.
double secondsValue(const std::string& option, const std::string& text, double min, double max);

// A decimal number such as 2 or 0.5, of no particular unit.
double numberValue(const std::string& option, const std::string& text, double min, double max);

// The TUIO version to send: 1 (1.1) or 2 (2.0).
TUIO::TuioVersion versionValue(const std::string& option, const std::string& text);
// Its lines in the usage of every tool that sends.
inline constexpr const char* outVersionUsage =
    "  --out-version 1|2     send TUIO 1.1 (1) or TUIO 2.0 (2): tokens, pointers\n"
    "                        and bounds, one bundle per frame (1)\n";

#endif
