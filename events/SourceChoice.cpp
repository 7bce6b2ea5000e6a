/*
 * Sorts choices into ids and names, and matches a source against both sets.
 */
#include "events/SourceChoice.h"

#include <cstdlib>
#include <limits>

bool SourceChoice::add(const std::string& choice) {
    if (choice.empty()) return false;
    if (choice.find_first_not_of("0123456789") != std::string::npos) {
        names.insert(choice);
        return true;
    }
    // Ten digits are enough for any int32 and cannot overflow a long long. Longer text is refused,
    // even when it is only leading zeros that lengthen it.
    long long id = choice.size() <= 10 ? std::strtoll(choice.c_str(), nullptr, 10) : -1;
    if (id < 0 || id > std::numeric_limits<int32_t>::max()) return false;
    ids.insert(static_cast<int32_t>(id));
    return true;
}

bool SourceChoice::keeps(int32_t id, const std::string& name, const std::string& address) const {
    if (keepsAll() || ids.count(id) > 0) return true;
    if (name.empty()) return false;
    return names.count(name) > 0 || (!address.empty() && names.count(name + "@" + address) > 0);
}
