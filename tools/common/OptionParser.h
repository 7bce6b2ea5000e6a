#ifndef MAROVIN_TOOLS_COMMON_OPTIONPARSER_H
#define MAROVIN_TOOLS_COMMON_OPTIONPARSER_H

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that cannot be used; what() is the one line to show the user.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a command line of flags ("--json"), options with a value ("--port 4000"
// or "--port=4000") and positional arguments. "--" ends the options; a lone
// "-" or anything not starting with "-" is positional, and so is a negative
// number, which is a value, not an option.
class OptionParser {
public:
    using ValueReader = std::function<void(const std::string& option, const std::string& value)>;

    // Each name is spelled in full, with its dashes: {"-v", "--verbose"}.
    void flag(std::vector<std::string> names, bool& target);
    void value(std::vector<std::string> names, ValueReader read);

    // Applies every option in order and returns the positional arguments.
    // Throws OptionError for an unknown option, a missing value, a value
    // given to a flag, or whatever a ValueReader throws.
    std::vector<std::string> parse(int argc, const char* const argv[]) const;

private:
    struct Option {
        std::vector<std::string> names;
        bool* flagTarget;  // null for an option with a value
        ValueReader read;
    };

    const Option* find(const std::string& name) const;

    std::vector<Option> options;
};

#endif
