#ifndef TUIO_DETAIL_PENDINGSYMBOLS_H
#define TUIO_DETAIL_PENDINGSYMBOLS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tuio/TuioObject.h"

namespace TUIO {

// The symbol contents ("/tuio2/sym") of the 2.0 frame being read, until its
// commit gives each to the object of its session. Internal to the client;
// the receive loop's thread alone uses it. A frame lies within one
// datagram, so what it holds is bounded by a datagram's size.
class PendingSymbols {
public:
    struct Symbol {
        int32_t sessionId;
        std::string group;
        std::string data;
        bool given;

        bool sameAs(const TuioObject& object) const {
            return object.getSymbolGroup() == group && object.getSymbolData() == data;
        }
    };

    // A second symbol of the same session in a frame replaces the first.
    void add(int32_t sessionId, const char* group, const char* data) {
        auto place = places.find(sessionId);
        if (place != places.end()) {
            symbols[place->second] = {sessionId, group, data, false};
            return;
        }
        places.emplace(sessionId, symbols.size());
        symbols.push_back({sessionId, group, data, false});
    }

    // Gives an object its session's symbol, if the frame has one. Anything
    // else that a frame commits takes none.
    void giveTo(TuioObject& object) {
        if (symbols.empty()) return;
        auto place = places.find(object.getSessionID());
        if (place == places.end()) return;
        Symbol& symbol = symbols[place->second];
        if (!symbol.sameAs(object)) object.setSymbol(symbol.group, symbol.data);
        symbol.given = true;
    }
    template <class Entity>
    void giveTo(Entity&) {}

    // Calls visit with each symbol that no object took, in arrival order.
    template <class Visit>
    void forEachLeft(Visit visit) const {
        for (const Symbol& symbol : symbols)
            if (!symbol.given) visit(symbol);
    }

    void clear() {
        if (symbols.empty()) return;
        symbols.clear();
        places.clear();
    }

private:
    std::vector<Symbol> symbols;
    std::unordered_map<int32_t, std::size_t> places;  // session id -> its symbol's place
};

}  // namespace TUIO

#endif
