/*
 * Matches arguments against the options registered through flag and value, writing to flag targets
 * and calling readers as it goes. Targets are held by pointer and must outlive parse. When an
 * argument throws, the options before it have already taken effect.
 */
#include "tools/common/OptionParser.h"

#include <algorithm>
#include <cctype>

namespace {

// A digit must follow the dash: "-5" is a number, while "-v" and "-.5" count as options.
bool isNegativeNumber(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && std::isdigit(static_cast<unsigned char>(arg[1]));
}

bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-' && !isNegativeNumber(arg); }

}  // namespace

void OptionParser::flag(std::vector<std::string> names, bool& target) {
    options.push_back(Option{std::move(names), &target, nullptr});
}

void OptionParser::value(std::vector<std::string> names, ValueReader read) {
    options.push_back(Option{std::move(names), nullptr, std::move(read)});
}

const OptionParser::Option* OptionParser::find(const std::string& name) const {
    for (const Option& option : options)
        if (std::find(option.names.begin(), option.names.end(), name) != option.names.end()) return &option;
    return nullptr;
}

std::vector<std::string> OptionParser::parse(int argc, const char* const argv[]) const {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || !looksLikeOption(arg)) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string::size_type equals = arg.find('=');
        // Only names with two dashes split at "=", and at the first one: "--name=a=b" gives the
        // value "a=b", while "-n=a" is looked up whole.
        bool inlineValue = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inlineValue) name = arg.substr(0, equals);

        const Option* option = find(name);
        if (option == nullptr) throw OptionError("unknown option " + name);
        if (option->flagTarget != nullptr) {
            if (inlineValue) throw OptionError(name + " takes no value");
            *option->flagTarget = true;
        } else if (inlineValue) {
            option->read(name, arg.substr(equals + 1));
        } else {
            if (i + 1 >= argc) throw OptionError(name + " needs a value");
            // The next argument is taken whatever it looks like, so "--port -1" hands "-1" to the
            // reader, and even "--" can be a value.
            option->read(name, argv[++i]);
        }
    }
    return positional;
}
