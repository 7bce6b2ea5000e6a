#ifndef MAROVIN_EVENTS_NUMBERTEXT_H
#define MAROVIN_EVENTS_NUMBERTEXT_H

#include <cstdint>
#include <string>

#include "tuio/TuioTime.h"

// Numbers as the event lines write them, appended to a line without a
// stream: the same text whatever the locale of the process, and none of a
// stream's cost for each number.

// As %d writes it.
void appendInteger(std::string& line, int64_t value);
// As %g writes it in the classic locale: 6 significant digits, fixed or
// with an exponent, whichever %g chooses, without trailing zeros; "nan",
// "inf" and their signs as %g writes them.
void appendGeneral(std::string& line, double value);
// The shortest decimal form that reads back as the same float. The value
// must be finite.
void appendShortest(std::string& line, float value);
// Seconds with six decimals, exact to the microsecond: 12.000250. From the
// total of microseconds, so that a time whose fields are not normalised
// (negative microseconds) still reads as the right number.
void appendSeconds(std::string& line, TUIO::TuioTime time);

#endif
