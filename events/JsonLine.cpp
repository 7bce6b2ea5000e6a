#include "events/JsonLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

void appendEscaped(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

void JsonLine::name(const char* fieldName) {
    if (text.size() > 1) text += ',';
    text += '"';
    text += fieldName;
    text += "\":";
}

JsonLine& JsonLine::field(const char* fieldName, const std::string& value) {
    name(fieldName);
    appendEscaped(text, value);
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, int32_t number) {
    name(fieldName);
    text += std::to_string(number);
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, float number) {
    name(fieldName);
    if (!std::isfinite(number)) {
        text += "null";
        return *this;
    }
    char digits[32];
    std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, result.ptr);
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, TUIO::TuioTime time) {
    name(fieldName);
    text += secondsText(time);
    return *this;
}

JsonLine& JsonLine::count(const char* fieldName, uint64_t number) {
    name(fieldName);
    text += std::to_string(number);
    return *this;
}

JsonLine& JsonLine::flag(const char* fieldName, bool value) {
    name(fieldName);
    text += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::nullField(const char* fieldName) {
    name(fieldName);
    text += "null";
    return *this;
}

JsonLine& JsonLine::list(const char* fieldName, const std::vector<JsonLine>& objects) {
    name(fieldName);
    text += '[';
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i > 0) text += ',';
        text += objects[i].str();
    }
    text += ']';
    return *this;
}

// From the total of microseconds, so that a time whose fields are not
// normalised (negative microseconds) still reads as the right number.
std::string secondsText(TUIO::TuioTime time) {
    int64_t micros = int64_t(time.getSeconds()) * 1000000 + time.getMicroseconds();
    uint64_t magnitude = micros < 0 ? uint64_t(-micros) : uint64_t(micros);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%s%llu.%06llu", micros < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
    return digits;
}
