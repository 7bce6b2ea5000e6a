#ifndef MAROVIN_EVENTS_NUMBERTEXT_H
#define MAROVIN_EVENTS_NUMBERTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tuio/TuioTime.h"

// Numbers as the event lines write them, without a stream: the same text
// whatever the locale of the process, and none of a stream's cost for each
// number. Each writer puts its number at `at`, where there is room for
// longestNumberText characters, and returns the end of what it wrote; each
// append adds it to the end of a line.

constexpr std::size_t longestNumberText = 32;

// As %d writes it.
char* writeInteger(char* at, int64_t value);
void appendInteger(std::string& line, int64_t value);
// As %g writes it in the classic locale: 6 significant digits, fixed or
// with an exponent, whichever %g chooses, without trailing zeros; "nan",
// "inf" and their signs as %g writes them.
char* writeGeneral(char* at, double value);
void appendGeneral(std::string& line, double value);
// The shortest decimal form that reads back as the same float. The value
// must be finite.
char* writeShortest(char* at, float value);
// Seconds with six decimals, exact to the microsecond: 12.000250. From the
// total of microseconds, so that a time whose fields are not normalised
// (negative microseconds) still reads as the right number.
char* writeSeconds(char* at, TUIO::TuioTime time);
void appendSeconds(std::string& line, TUIO::TuioTime time);

#endif
