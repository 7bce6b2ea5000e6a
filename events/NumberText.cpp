#include "events/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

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

namespace {

using Wide = unsigned __int128;

constexpr int generalDigits = 6;  // the precision of %g
constexpr uint64_t lowestMantissa = 100000, mantissaEnd = 1000000;

Wide powerOfTen(int exponent) {
    Wide power = 1;
    while (exponent-- > 0) power *= 10;
    return power;
}

// The 6 significant digits of x rounded as printf rounds, half to even, on
// the exact binary value: x = m * 2^e (m < 2^53) is x * 10^(5 - exponent),
// a fraction of two 128-bit integers. False where those would not fit; the
// range kept, 1e-17 to 1e20, holds what entities carry.
bool roundedDigits(double x, uint64_t& digits, int& exponent) {
    if (!(x >= 1e-17 && x < 1e20)) return false;
    int binary;
    const auto m = static_cast<uint64_t>(std::ldexp(std::frexp(x, &binary), 53));
    binary -= 53;
    exponent = static_cast<int>(std::floor(std::log10(x)));
    for (;;) {
        const int scale = generalDigits - 1 - exponent;
        const Wide numerator = (Wide(m) * powerOfTen(std::max(scale, 0))) << std::max(binary, 0);
        const Wide denominator = powerOfTen(std::max(-scale, 0)) << std::max(-binary, 0);
        const Wide whole = numerator / denominator, rest = numerator % denominator;
        // log10 may be one off near a power of ten.
        if (whole < lowestMantissa) {
            --exponent;
            continue;
        }
        if (whole >= mantissaEnd) {
            ++exponent;
            continue;
        }
        digits = static_cast<uint64_t>(whole);
        if (2 * rest > denominator || (2 * rest == denominator && digits % 2 == 1)) ++digits;
        if (digits == mantissaEnd) {
            digits = lowestMantissa;
            ++exponent;
        }
        return true;
    }
}

// %g's text of the digits with the decimal exponent of the first: fixed for
// exponents from -4 to 5, else d.ddddde+XX; trailing zeros dropped.
char* writeDigits(char* at, uint64_t digits, int exponent) {
    char text[generalDigits];
    for (int i = generalDigits - 1; i >= 0; --i, digits /= 10) text[i] = static_cast<char>('0' + digits % 10);
    int count = generalDigits;
    while (count > 1 && text[count - 1] == '0') --count;
    if (exponent < -4 || exponent >= generalDigits) {
        *at++ = text[0];
        if (count > 1) {
            *at++ = '.';
            for (int i = 1; i < count; ++i) *at++ = text[i];
        }
        *at++ = 'e';
        *at++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) *at++ = '0';
        return write(at, magnitude);
    }
    if (exponent < 0) {
        *at++ = '0';
        *at++ = '.';
        for (int i = exponent + 1; i < 0; ++i) *at++ = '0';
        for (int i = 0; i < count; ++i) *at++ = text[i];
        return at;
    }
    for (int i = 0; i <= exponent; ++i) *at++ = text[i];
    if (count > exponent + 1) {
        *at++ = '.';
        for (int i = exponent + 1; i < count; ++i) *at++ = text[i];
    }
    return at;
}

}  // namespace

// Where the exact digits are not worked out here (0, the infinities, NaN
// and values out of their range), std::to_chars in the general format with
// a precision, which is specified as printf's %.*g in the C locale, and
// takes some ten times as long.
char* writeGeneral(char* at, double value) {
    uint64_t digits;
    int exponent;
    if (!roundedDigits(std::fabs(value), digits, exponent)) return write(at, value, std::chars_format::general, 6);
    if (std::signbit(value)) *at++ = '-';
    return writeDigits(at, digits, exponent);
}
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
