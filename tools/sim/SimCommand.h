#ifndef MAROVIN_TOOLS_SIM_SIMCOMMAND_H
#define MAROVIN_TOOLS_SIM_SIMCOMMAND_H

#include <cstdint>
#include <optional>
#include <string>

#include "tools/http/WebSubscribers.h"

// A command that cannot be taken: malformed, of a wrong type, or past a
// bound. Its connection closes; what() is the reason, one line.
class CommandError : public StreamRefusal {
public:
    using StreamRefusal::StreamRefusal;
};

// One command of the simulator's stream, read from one JSON object such as
//   {"command":"move","symbol":12,"x":0.5,"y":0.25}
// Positions are clamped to 0..1, angles (radians) taken modulo a turn into
// 0..2π, sizes clamped to 0..1; ids must be whole numbers within their bounds.
struct SimCommand {
    enum class Verb { Add, Move, Turn, Remove, Down, Up, Blob };
    enum class Target { Object, Touch, Blob };

    static constexpr int64_t largestSymbol = 65535;  // symbol and blob ids: 0 to this
    static constexpr int64_t largestTouch = 2147483647;

    Verb verb = Verb::Add;
    Target target = Target::Object;
    int64_t id = 0;  // the symbol id, the client's touch id or the blob id
    // Each present only when the command carries it.
    std::optional<float> x, y, angle, width, height;

    // Throws CommandError for anything but one command of the documented form.
    static SimCommand parse(const std::string& text);
};

#endif
