#include "events/NumberText.h"

#include <charconv>

namespace {

template <class... Format>
char* write(char* at, Format... format) {
    return std::to_chars(at, at + longestNumberText, format...).ptr;
}

template <class Value>
void append(std::string& line, char* (*writer)(char*, Value), Value value) {
    char digits[longestNumberText];
    line.append(digits, static_cast<std::size_t>(writer(digits, value) - digits));
}

}  // namespace

char* writeInteger(char* at, int64_t value) { return write(at, value); }
void appendInteger(std::string& line, int64_t value) { append(line, writeInteger, value); }

// std::to_chars in the general format with a precision is specified as
// printf's %.*g in the C locale.
char* writeGeneral(char* at, double value) { return write(at, value, std::chars_format::general, 6); }
void appendGeneral(std::string& line, double value) { append(line, writeGeneral, value); }

char* writeShortest(char* at, float value) { return write(at, value); }

char* writeSeconds(char* at, TUIO::TuioTime time) {
    int64_t micros = int64_t(time.getSeconds()) * 1000000 + time.getMicroseconds();
    uint64_t magnitude = micros < 0 ? uint64_t(-micros) : uint64_t(micros);
    if (micros < 0) *at++ = '-';
    at = write(at, magnitude / 1000000);
    *at = '.';
    uint64_t fraction = magnitude % 1000000;
    for (int place = 6; place > 0; --place, fraction /= 10) at[place] = static_cast<char>('0' + fraction % 10);
    return at + 7;
}
void appendSeconds(std::string& line, TUIO::TuioTime time) { append(line, writeSeconds, time); }
