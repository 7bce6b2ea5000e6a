#include "events/JsonLine.h"

#include <cmath>
#include <cstdio>

#include "events/NumberText.h"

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
    appendInteger(text, number);
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, float number) {
    name(fieldName);
    if (!std::isfinite(number)) {
        text += "null";
        return *this;
    }
    appendShortest(text, number);
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, TUIO::TuioTime time) {
    name(fieldName);
    appendSeconds(text, time);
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

std::string secondsText(TUIO::TuioTime time) {
    std::string text;
    appendSeconds(text, time);
    return text;
}
