#include "events/NumberText.h"

#include <charconv>

namespace {

// Room for any of the numbers here: an int64_t, a float's or a double's
// %g and shortest forms.
constexpr std::size_t longestNumber = 32;

template <class... Format>
void append(std::string& line, Format... format) {
    char digits[longestNumber];
    std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, format...);
    line.append(digits, result.ptr);
}

}  // namespace

void appendInteger(std::string& line, int64_t value) { append(line, value); }

// std::to_chars in the general format with a precision is specified as
// printf's %.*g in the C locale.
void appendGeneral(std::string& line, double value) { append(line, value, std::chars_format::general, 6); }

void appendShortest(std::string& line, float value) { append(line, value); }

void appendSeconds(std::string& line, TUIO::TuioTime time) {
    int64_t micros = int64_t(time.getSeconds()) * 1000000 + time.getMicroseconds();
    uint64_t magnitude = micros < 0 ? uint64_t(-micros) : uint64_t(micros);
    if (micros < 0) line += '-';
    append(line, magnitude / 1000000);
    char fraction[7] = {'.', '0', '0', '0', '0', '0', '0'};
    for (uint64_t rest = magnitude % 1000000, place = 6; rest > 0; rest /= 10, --place)
        fraction[place] = static_cast<char>('0' + rest % 10);
    line.append(fraction, sizeof fraction);
}
