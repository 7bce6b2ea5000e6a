#ifndef MAROVIN_EVENTS_JSONLINE_H
#define MAROVIN_EVENTS_JSONLINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tuio/TuioTime.h"

// Builds one JSON object on a single line, fields in the order they are
// added: {"event":"add","x":0.5}. Names are written as given and must be
// plain text; string values are escaped.
class JsonLine {
public:
    JsonLine& field(const char* name, const std::string& text);
    JsonLine& field(const char* name, const char* text);
    JsonLine& field(const char* name, int32_t number);
    // The shortest decimal form that reads back as the same float; null for
    // NaN and the infinities, which JSON has no numbers for.
    JsonLine& field(const char* name, float number);
    // Seconds with six decimals, exact to the microsecond: 12.000250.
    JsonLine& field(const char* name, TUIO::TuioTime time);
    // Named apart from field, which an integer of another width would make ambiguous.
    JsonLine& count(const char* name, uint64_t number);
    JsonLine& flag(const char* name, bool value);
    JsonLine& nullField(const char* name);
    // An array of the given objects.
    JsonLine& list(const char* name, const std::vector<JsonLine>& objects);

    JsonLine() : text(usualLength, '\0') { text[used++] = '{'; }

    // The object, without a newline; from a line that is done with, its own text.
    std::string str() const& { return text.substr(0, used) + "}"; }
    std::string str() && {
        text.resize(used);
        text += '}';
        return std::move(text);
    }

private:
    // Room for an entity's line of any profile without growing.
    static constexpr std::size_t usualLength = 384;

    void name(const char* fieldName);
    // Room for count more characters at the end of the object so far, to be
    // written there and then counted into used.
    char* room(std::size_t count);
    void put(const char* piece, std::size_t size);
    void putEscaped(const char* value, std::size_t size);

    // Sized ahead of what is written, so that most fields are written
    // straight into it: the object so far is its first used characters.
    std::string text;
    std::size_t used = 0;
};

// A time as seconds with six decimals, exact to the microsecond: 12.000250.
std::string secondsText(TUIO::TuioTime time);

#endif
