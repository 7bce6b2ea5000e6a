/*
 * Parses JSON text by recursive descent. A Reader moves one offset through the text, each step
 * consuming what it recognises, and value() chooses a branch from the first character and comes
 * back to itself through object() and array() for nested values. The first departure from the
 * grammar throws, so a caller gets a complete tree or nothing. A JsonValue has storage for all
 * kinds but fills only what belongs to its own, which is why the accessors compare the kind before
 * giving a field out.
 */
#include "support/JsonValue.h"

#include <cstdlib>
#include <stdexcept>

class JsonValue::Reader {
public:
    explicit Reader(const std::string& text) : s(text) {}

    JsonValue document() {
        // value() skips the blanks before the value, so only those after it are left. "true x"
        // reads true, skips the blank and fails at offset 5.
        JsonValue v = value();
        blanks();
        if (at < s.size()) fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(what + " at offset " + std::to_string(at) + " of: " + s);
    }

    void blanks() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
    }

    // Leaves the offset alone when c is not next or the text has ended, so callers can probe for
    // optional parts.
    bool take(char c) {
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }

    bool digit() const { return at < s.size() && s[at] >= '0' && s[at] <= '9'; }

    // Goes letter by letter, so "nul" fails at offset 3, where the second l is missing. What
    // follows the word is the caller's to check.
    void word(const char* w) {
        for (const char* c = w; *c != '\0'; ++c) expect(*c);
    }

    JsonValue value() {
        blanks();
        JsonValue v;
        if (at >= s.size()) fail("missing value");
        char c = s[at];
        if (c == '{') {
            v.kind = Type::Object;
            v.members = object();
        } else if (c == '[') {
            v.kind = Type::Array;
            v.items = array();
        } else if (c == '"') {
            v.kind = Type::String;
            v.text = string();
        } else if (c == 't' || c == 'f') {
            v.kind = Type::Boolean;
            v.truth = c == 't';
            word(v.truth ? "true" : "false");
        } else if (c == 'n') {
            // The kind is Null by default, so the word only has to be consumed.
            word("null");
        } else {
            // Every other first character is tried as a number, so a stray one such as '}' is
            // refused there as "not a value".
            v.kind = Type::Number;
            v.value = number();
        }
        return v;
    }

    std::map<std::string, JsonValue> object() {
        std::map<std::string, JsonValue> result;
        expect('{');
        blanks();
        // The empty object must be settled before the loop, since inside it a name is required:
        // {"a":1,} fails at offset 7, on the brace after the comma.
        if (take('}')) return result;
        do {
            blanks();
            if (at >= s.size() || s[at] != '"') fail("expected a member name");
            std::string name = string();
            if (result.count(name)) fail("member " + name + " twice");
            blanks();
            expect(':');
            result[name] = value();
            blanks();
        } while (take(','));
        expect('}');
        return result;
    }

    std::vector<JsonValue> array() {
        std::vector<JsonValue> result;
        expect('[');
        blanks();
        if (take(']')) return result;
        do {
            result.push_back(value());
            blanks();
        } while (take(','));
        expect(']');
        return result;
    }

    // Escapes other than \uXXXX are kept as their character; \uXXXX below
    // 0x80 becomes that character, others a '?': enough for checking.
    std::string string() {
        std::string result;
        expect('"');
        for (;;) {
            if (at >= s.size()) fail("unterminated string");
            char c = s[at++];
            if (c == '"') return result;
            // Where char is signed, bytes from 0x80 up are negative and would pass for control
            // characters without the cast; with it, UTF-8 text goes through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                result += c;
                continue;
            }
            if (at >= s.size()) fail("unterminated escape");
            char e = s[at++];
            // The two strings run in parallel: n is at index 5 of the first, and index 5 of the
            // second is the line feed.
            const std::string simple = "\"\\/bfnrt";
            const std::string meaning = "\"\\/\b\f\n\r\t";
            if (simple.find(e) != std::string::npos) {
                result += meaning[simple.find(e)];
            } else if (e == 'u') {
                if (at + 4 > s.size()) fail("short \\u escape");
                std::string hex = s.substr(at, 4);
                // Checked first because strtol would also accept a sign, leading blanks or a 0x
                // prefix.
                if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) fail("bad \\u escape");
                long code = std::strtol(hex.c_str(), nullptr, 16);
                result += code < 0x80 ? char(code) : '?';
                at += 4;
            } else {
                fail("unknown escape");
            }
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    double number() {
        std::size_t start = at;
        take('-');
        // A leading zero must be the whole integer part: "0.5" and "-0" pass, "01" fails at offset
        // 1.
        if (take('0')) {
            if (digit()) fail("leading zero");
        } else if (digit()) {
            while (digit()) ++at;
        } else {
            fail("not a value");
        }
        if (take('.')) {
            if (!digit()) fail("no digit after the decimal point");
            while (digit()) ++at;
        }
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digit()) fail("no digit in the exponent");
            while (digit()) ++at;
        }
        // strtod alone would let through hexadecimal, "inf" and "nan", so it sees only the span
        // already matched.
        return std::strtod(s.substr(start, at - start).c_str(), nullptr);
    }

    // Refers to the caller's text, which must outlive the Reader; parse() uses one only within a
    // single expression.
    const std::string& s;
    std::size_t at = 0;
};

JsonValue JsonValue::parse(const std::string& text) { return Reader(text).document(); }

namespace {

[[noreturn]] void wrongType(const char* wanted) { throw std::runtime_error(std::string("not ") + wanted); }

}  // namespace

bool JsonValue::boolean() const {
    if (kind != Type::Boolean) wrongType("a boolean");
    return truth;
}

double JsonValue::number() const {
    if (kind != Type::Number) wrongType("a number");
    return value;
}

const std::string& JsonValue::string() const {
    if (kind != Type::String) wrongType("a string");
    return text;
}

const std::vector<JsonValue>& JsonValue::array() const {
    if (kind != Type::Array) wrongType("an array");
    return items;
}

const std::map<std::string, JsonValue>& JsonValue::object() const {
    if (kind != Type::Object) wrongType("an object");
    return members;
}

const JsonValue& JsonValue::operator[](const std::string& name) const {
    // object() throws first if this is not an object, so a missing member and a wrong type give
    // different messages.
    auto found = object().find(name);
    if (found == members.end()) throw std::runtime_error("no member " + name);
    return found->second;
}
