/*
 * Gives each change its event word; values outside the enum yield "".
 */
#include "events/EntityEvent.h"

const char* EntityEvent::verb() const {
    switch (change) {
        case Change::add: return "add";
        case Change::set: return "set";
        case Change::del: return "del";
    }
    return "";
}
