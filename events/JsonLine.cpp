/*
 * Builds a JSON object by appending to one buffer that is longer than its content. A field method
 * first calls name, which writes the separator, the quoted name and the colon, and then adds the
 * value. The member used marks the end of the object so far, and what lies behind it is filler.
 * The closing brace is not counted in it: str and list add that.
 */
#include "events/JsonLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "events/NumberText.h"

// Grows to twice the size, or to what is needed if that is more: with 384 characters, 380 used and
// 10 wanted, it grows to 768. The pointer holds only until the next growth, and the caller must
// advance used itself.
char* JsonLine::room(std::size_t count) {
    if (text.size() - used < count) text.resize(std::max(2 * text.size(), used + count));
    return &text[used];
}

// piece must not point into this line's own text, which room may move before the copy.
void JsonLine::put(const char* piece, std::size_t size) {
    std::memcpy(room(size), piece, size);
    used += size;
}

// Written in runs between the characters that need escaping.
void JsonLine::putEscaped(const char* value, std::size_t size) {
    put("\"", 1);
    std::size_t run = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = value[i];
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and
        // be escaped as a control character. Bytes from 0x80 up are copied as they are.
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
        // run is the start of what is not yet copied. For a"b the quote at 1 writes out a, then
        // the escape, and run becomes 2; b follows after the loop.
        put(value + run, i - run);
        run = i + 1;
        char escape[8] = {'\\', c};
        std::size_t length = 2;
        if (c != '"' && c != '\\')
            length = static_cast<std::size_t>(
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c)));
        put(escape, length);
    }
    put(value + run, size - run);
    put("\"", 1);
}

void JsonLine::name(const char* fieldName) {
    const std::size_t length = std::strlen(fieldName);
    // The 4 are the comma, two quotes and the colon.
    char* at = room(length + 4);
    // The first field finds only the opening brace, used being 1, and gets no comma.
    if (used > 1) *at++ = ',';
    *at++ = '"';
    std::memcpy(at, fieldName, length);
    at += length;
    *at++ = '"';
    *at++ = ':';
    used = static_cast<std::size_t>(at - text.data());
}

JsonLine& JsonLine::field(const char* fieldName, const std::string& value) {
    name(fieldName);
    putEscaped(value.data(), value.size());
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, const char* value) {
    name(fieldName);
    putEscaped(value, std::strlen(value));
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, int32_t number) {
    name(fieldName);
    used = static_cast<std::size_t>(writeInteger(room(longestNumberText), number) - text.data());
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, float number) {
    name(fieldName);
    // Tested first because writeShortest takes finite values only.
    if (!std::isfinite(number)) {
        put("null", 4);
        return *this;
    }
    used = static_cast<std::size_t>(writeShortest(room(longestNumberText), number) - text.data());
    return *this;
}

JsonLine& JsonLine::field(const char* fieldName, TUIO::TuioTime time) {
    name(fieldName);
    used = static_cast<std::size_t>(writeSeconds(room(longestNumberText), time) - text.data());
    return *this;
}

JsonLine& JsonLine::count(const char* fieldName, uint64_t number) {
    name(fieldName);
    // Not writeInteger, whose signed parameter would turn counts from 2^63 up negative.
    std::string digits = std::to_string(number);
    put(digits.data(), digits.size());
    return *this;
}

JsonLine& JsonLine::flag(const char* fieldName, bool value) {
    name(fieldName);
    if (value)
        put("true", 4);
    else
        put("false", 5);
    return *this;
}

JsonLine& JsonLine::nullField(const char* fieldName) {
    name(fieldName);
    put("null", 4);
    return *this;
}

JsonLine& JsonLine::list(const char* fieldName, const std::vector<JsonLine>& objects) {
    name(fieldName);
    put("[", 1);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i > 0) put(",", 1);
        // Copies only the used part, without the filler, then closes the object here. An empty
        // vector gives [].
        put(objects[i].text.data(), objects[i].used);
        put("}", 1);
    }
    put("]", 1);
    return *this;
}

std::string secondsText(TUIO::TuioTime time) {
    std::string text;
    appendSeconds(text, time);
    return text;
}
