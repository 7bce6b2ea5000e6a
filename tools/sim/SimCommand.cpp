/*
 * Turns the text of one stream command into a checked SimCommand, or throws CommandError with the
 * reason. FlatObjectReader first reads the text into a map from field name to Value; it knows JSON
 * but nothing of commands. SimCommand::parse then looks up the verb, gets from grammarOf the
 * fields that verb takes, and checks the map against them before it converts a position, size or
 * angle. Ids outside their bounds are refused, while positions, sizes and angles are brought into
 * range. Nothing about a command is kept between calls.
 */
#include "tools/sim/SimCommand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// One full turn in radians. It is a double so that angleOf reduces an angle at full precision and
// rounds to float as its last step.
const double turn = 2 * 3.14159265358979323846;

// A value of a command's object: the stream's commands hold only strings and numbers.
struct Value {
    // Tells which of the two members below holds the value; the other one keeps its default. Read
    // number through numberOf, which checks this first, or a string would pass as 0.
    bool isString = false;
    std::string text;
    double number = 0;
};

// Reads one flat JSON object (RFC 8259) of string and number members.
class FlatObjectReader {
public:
    // Keeps a reference and copies nothing, so the text must outlive the reader.
    explicit FlatObjectReader(const std::string& text) : text(text) {}

    // Reads the object in one pass from left to right and throws at the first thing that does not
    // fit. A reader serves one call, because the position is not set back to the start.
    std::map<std::string, Value> read() {
        std::map<std::string, Value> members;
        skipBlanks();
        expect('{', "a command is a JSON object");
        skipBlanks();
        // An empty object needs its own exit, since the loop below demands a name first. It is
        // accepted as JSON here, and parse then refuses it for having no "command".
        if (peek() == '}') {
            ++at;
            return finish(members);
        }
        for (;;) {
            skipBlanks();
            std::string name = readString();
            skipBlanks();
            expect(':', "a ':' after a field's name");
            skipBlanks();
            Value value = readValue(name);
            // emplace leaves the map unchanged when the name is already there, so a repeated field
            // is refused and neither value silently wins. Names are compared after their escapes
            // are decoded.
            if (!members.emplace(name, std::move(value)).second) fail("\"" + name + "\" given twice");
            skipBlanks();
            // After a comma the loop goes back to readString, which demands a quote, so a trailing
            // comma as in {"x":1,} is refused.
            if (peek() == ',') {
                ++at;
                continue;
            }
            expect('}', "a ',' or '}' after a field");
            return finish(members);
        }
    }

private:
    // Being noreturn lets readValue end in a call to it without a return statement.
    [[noreturn]] void fail(const std::string& why) const { throw CommandError(why); }

    // Gives '\0' at the end of the text, so the callers' comparisons simply fail there without a
    // bounds check of their own. A real zero byte looks the same, which is why readString and
    // finish compare the position with the size instead.
    char peek() const { return at < text.size() ? text[at] : '\0'; }

    // Steps over c, or throws and leaves the position where it was. The text in what completes the
    // message after "not JSON: ".
    void expect(char c, const char* what) {
        if (peek() != c) fail(std::string("not JSON: ") + what);
        ++at;
    }

    void skipBlanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }

    // Makes sure that nothing but blanks follows the closing brace, so two objects in one text are
    // refused. It hands back the map it was given, and read copies that into its own result.
    std::map<std::string, Value>& finish(std::map<std::string, Value>& members) {
        skipBlanks();
        if (at != text.size()) fail("not JSON: more after the command's object");
        return members;
    }

    // Chooses the kind of value by its first character alone. Characters that can start an object,
    // array, true, false or null get a message naming the field, because that may be good JSON of
    // a kind no command takes; other characters are reported as not JSON.
    Value readValue(const std::string& name) {
        char c = peek();
        if (c == '"') return Value{true, readString(), 0};
        if (c == '-' || (c >= '0' && c <= '9')) return Value{false, {}, readNumber(name)};
        if (c == '{' || c == '[' || c == 't' || c == 'f' || c == 'n')
            fail("\"" + name + "\" is neither a number nor a string");
        fail("not JSON: a field's value");
    }

    // Validates the grammar and leaves the conversion to strtod.
    double readNumber(const std::string& name) {
        // Remembered so that the whole number, sign included, can be cut out once its grammar has
        // been checked.
        std::size_t start = at;
        if (peek() == '-') ++at;
        // A leading zero must stand alone. For 012 the number ends after the 0, and read then
        // finds a 1 where it wants a comma or brace and refuses the text.
        if (peek() == '0') {
            ++at;
        } else if (!digits()) {
            fail("not JSON: a number");
        }
        if (peek() == '.') {
            ++at;
            if (!digits()) fail("not JSON: a number");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at;
            if (peek() == '+' || peek() == '-') ++at;
            if (!digits()) fail("not JSON: a number");
        }
        // The grammar check comes first because strtod alone would also take forms such as "inf"
        // or hexadecimal. The copy ends exactly where the checked number does.
        double value = std::strtod(text.substr(start, at - start).c_str(), nullptr);
        // An overflow such as 1e999 comes back from strtod as infinity. Stopping it here means
        // that the clamping, fmod and integer conversion further on get finite numbers.
        if (!std::isfinite(value)) fail("\"" + name + "\" is too large");
        return value;
    }

    // Steps over a run of digits and tells whether there was at least one, which is how "1.", "1e"
    // and a lone "-" are refused.
    bool digits() {
        std::size_t start = at;
        while (peek() >= '0' && peek() <= '9') ++at;
        return at > start;
    }

    // The string's text; escapes are checked, and only the plain ones kept
    // (the stream's names and commands are plain ASCII).
    std::string readString() {
        expect('"', "a string in double quotes");
        std::string out;
        for (;;) {
            // Tested against the size, since peek could not tell the end from a zero byte.
            if (at >= text.size()) fail("not JSON: an unterminated string");
            char c = text[at++];
            if (c == '"') return out;
            // Where char is signed, bytes from 0x80 up are negative and would count as control
            // characters without the cast.
            if (static_cast<unsigned char>(c) < 0x20) fail("not JSON: a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            char escape = peek();
            // May step past the end when the text stops after a backslash. That is harmless,
            // because the '\0' from peek matches no escape and the last branch throws before the
            // position is used again.
            ++at;
            static const std::string simple = "\"\\/bfnrt";
            if (simple.find(escape) != std::string::npos && escape != '\0') {
                // The letters become their control characters; a quote, backslash or slash stands
                // for itself.
                out += escape == 'n'   ? '\n'
                       : escape == 't' ? '\t'
                       : escape == 'b' ? '\b'
                       : escape == 'f' ? '\f'
                       : escape == 'r' ? '\r'
                                       : escape;
            } else if (escape == 'u') {
                // Needs four hex digits. At the end of the text peek gives '\0', which is not one,
                // so a cut-off escape is refused as well.
                for (int i = 0; i < 4; ++i, ++at)
                    if (!std::isxdigit(static_cast<unsigned char>(peek()))) fail("not JSON: a \\u escape");
                out += '?';
            } else {
                fail("not JSON: an escape in a string");
            }
        }
    }

    const std::string& text;
    // Index of the next unread character. Each reading method leaves it just past what it took.
    std::size_t at = 0;
};

struct VerbName {
    const char* name;
    SimCommand::Verb verb;
};

// The spellings are matched exactly, case included. A new verb needs a row here, its enumerator,
// and a case in grammarOf.
const VerbName verbs[] = {
    {"add", SimCommand::Verb::Add},       {"move", SimCommand::Verb::Move}, {"turn", SimCommand::Verb::Turn},
    {"remove", SimCommand::Verb::Remove}, {"down", SimCommand::Verb::Down}, {"up", SimCommand::Verb::Up},
    {"blob", SimCommand::Verb::Blob},
};

// What each verb takes: the fields it needs, those it may have, and which
// kinds of entity it is about (a field each: symbol, touch or blob).
struct Grammar {
    // Exactly one of these must be present in a command. Their order is the order in which an
    // error message lists them.
    std::vector<const char*> targets;
    std::vector<const char*> required;
    std::vector<const char*> optional;
};

Grammar grammarOf(SimCommand::Verb verb) {
    switch (verb) {
        case SimCommand::Verb::Add: return {{"symbol"}, {"x", "y"}, {"angle"}};
        case SimCommand::Verb::Move: return {{"symbol", "touch", "blob"}, {"x", "y"}, {}};
        case SimCommand::Verb::Turn: return {{"symbol", "blob"}, {"angle"}, {}};
        case SimCommand::Verb::Remove: return {{"symbol", "blob"}, {}, {}};
        case SimCommand::Verb::Down: return {{"touch"}, {"x", "y"}, {}};
        case SimCommand::Verb::Up: return {{"touch"}, {}, {}};
        case SimCommand::Verb::Blob: return {{"blob"}, {"x", "y", "width", "height"}, {"angle"}};
    }
    // Reached for a value that has no case above. The empty grammar has no target, so parse would
    // refuse such a command.
    return {};
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The field must be present, since map::at throws std::out_of_range and not CommandError for a
// missing one. Both callers test with count first.
double numberOf(const std::map<std::string, Value>& members, const std::string& name) {
    const Value& value = members.at(name);
    if (value.isString) throw CommandError(quoted(name) + " is not a number");
    return value.number;
}

// Reads an id as an exact whole number: 12 and 1.2e1 both give 12, while 12.5 and -1 are refused.
// Both bounds in use are small enough for a double to hold exactly, and the range is checked
// before the cast because converting a double that does not fit an integer is undefined.
int64_t idOf(const std::map<std::string, Value>& members, const std::string& name, int64_t largest) {
    double value = numberOf(members, name);
    if (value != std::floor(value) || value < 0 || value > double(largest))
        throw CommandError(quoted(name) + " wants a whole number from 0 to " + std::to_string(largest));
    return int64_t(value);
}

// Pulls a value to the nearer bound, so 1.3 in 0..1 becomes 1 and -0.2 becomes 0. It works in
// double and rounds to float last.
float clamped(double value, double low, double high) { return float(std::min(high, std::max(low, value))); }

// Brings any finite angle into 0 up to, but not including, a whole turn. fmod keeps the sign of
// its argument, so a negative remainder gets one turn added: -1.5708 becomes about 4.7124.
float angleOf(double radians) {
    double a = std::fmod(radians, turn);
    if (a < 0) a += turn;
    // Rounding to float may land on a whole turn.
    float result = float(a);
    // For -1e-12 the sum above is just under a turn as a double but equals float(turn) once
    // rounded, and so it becomes 0.
    return result >= float(turn) ? 0.0f : result;
}

}  // namespace

// Checks in a fixed order, and the first failure is the one reported: JSON, verb, target and id,
// missing fields, unknown fields, then the numbers. For example
// {"command":"move","symbol":12,"x":1.3,"y":0.25} gives Move, Object, id 12, x 1 and y 0.25, with
// angle, width and height left empty.
SimCommand SimCommand::parse(const std::string& text) {
    std::map<std::string, Value> members = FlatObjectReader(text).read();
    auto command = members.find("command");
    if (command == members.end()) throw CommandError("no \"command\"");
    if (!command->second.isString) throw CommandError("\"command\" is not a string");
    SimCommand c;
    // Needed because c.verb already holds Add by default, so the verb alone cannot show whether a
    // name matched.
    bool known = false;
    for (const VerbName& v : verbs)
        if (command->second.text == v.name) c.verb = v.verb, known = true;
    if (!known) throw CommandError("unknown command " + quoted(command->second.text));
    Grammar grammar = grammarOf(c.verb);

    // Counts the target fields present. Each one found overwrites target and id, which is harmless
    // because any count but one is refused after the loop.
    int targets = 0;
    for (const char* target : grammar.targets) {
        if (!members.count(target)) continue;
        ++targets;
        // Made a std::string so that the comparisons below look at the characters and not at
        // pointers.
        std::string name = target;
        c.target = name == "symbol" ? Target::Object : name == "touch" ? Target::Touch : Target::Blob;
        // Blob ids share the bound of symbol ids; touch ids have the larger one. With 70000, a
        // touch passes and a symbol or blob is refused.
        c.id = idOf(members, name, c.target == Target::Touch ? largestTouch : largestSymbol);
    }
    // With no target, "move" is told that it wants "symbol" or "touch" or "blob"; with two of
    // them, the same list follows "only one of".
    if (targets != 1) {
        std::string names;
        for (const char* target : grammar.targets) names += (names.empty() ? "" : " or ") + quoted(target);
        throw CommandError(quoted(command->second.text) + " wants " + (targets ? "only one of " : "") + names);
    }
    // Looks for presence alone. A field that is there but holds a string passes here and is
    // refused by numberOf below.
    for (const char* field : grammar.required)
        if (!members.count(field)) throw CommandError(quoted(command->second.text) + " wants " + quoted(field));
    // Refuses a field that this verb does not take, even one that another verb knows, such as
    // "width" on "add". The map is sorted by name, so of several such fields the alphabetically
    // first is reported.
    for (const auto& member : members) {
        const std::string& name = member.first;
        auto among = [&](const std::vector<const char*>& names) {
            for (const char* n : names)
                if (name == n) return true;
            return false;
        };
        if (name != "command" && !among(grammar.targets) && !among(grammar.required) && !among(grammar.optional))
            throw CommandError(quoted(command->second.text) + " has no field " + quoted(name));
    }
    // Keeps "not given" apart from 0: an absent field gives nullopt and leaves the command's
    // member empty. A field that does not belong to the verb has already been refused above.
    auto field = [&](const char* name) -> std::optional<double> {
        if (!members.count(name)) return std::nullopt;
        return numberOf(members, name);
    };
    if (auto x = field("x")) c.x = clamped(*x, 0, 1);
    if (auto y = field("y")) c.y = clamped(*y, 0, 1);
    if (auto angle = field("angle")) c.angle = angleOf(*angle);
    if (auto width = field("width")) c.width = clamped(*width, 0, 1);
    if (auto height = field("height")) c.height = clamped(*height, 0, 1);
    return c;
}
