#ifndef MAROVIN_EVENTS_SOURCECHOICE_H
#define MAROVIN_EVENTS_SOURCECHOICE_H

#include <cstdint>
#include <set>
#include <string>

// The sources a program keeps, as its --source options choose them: each
// choice is a source id (a whole number: 0 is the default source, which
// names no one) or a source's name as it sent it, alone or with "@" and its
// address. No choice keeps every source.
class SourceChoice {
public:
    // false, and nothing added, for an empty choice or an id beyond int32.
    bool add(const std::string& choice);

    bool keepsAll() const { return ids.empty() && names.empty(); }
    // By the source's id, its name and its address (both empty for the
    // default source).
    bool keeps(int32_t id, const std::string& name, const std::string& address) const;

private:
    std::set<int32_t> ids;
    std::set<std::string> names;  // "name" or "name@address"
};

#endif
