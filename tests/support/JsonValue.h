#ifndef MAROVIN_TESTS_SUPPORT_JSONVALUE_H
#define MAROVIN_TESTS_SUPPORT_JSONVALUE_H

#include <map>
#include <string>
#include <vector>

// A strict reader of JSON text (RFC 8259), for checking what a program
// writes: anything that a conforming parser would refuse is refused here.
class JsonValue {
public:
    enum class Type { Null, Boolean, Number, String, Array, Object };

    // Exactly one value, with blanks around it allowed. Throws
    // std::runtime_error naming the offset of the first fault.
    static JsonValue parse(const std::string& text);

    Type type() const { return kind; }
    bool isNull() const { return kind == Type::Null; }
    // Each throws std::runtime_error when the value is of another type.
    bool boolean() const;
    double number() const;
    const std::string& string() const;
    const std::vector<JsonValue>& array() const;
    const std::map<std::string, JsonValue>& object() const;
    // A member of an object; throws when there is none of that name.
    const JsonValue& operator[](const std::string& name) const;

private:
    class Reader;

    Type kind = Type::Null;
    bool truth = false;
    double value = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
};

#endif
