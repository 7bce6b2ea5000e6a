#ifndef TUIO_PROFILELIST_H
#define TUIO_PROFILELIST_H

#include <cstddef>
#include <tuple>

namespace TUIO {

// A list of profile descriptions (ObjectProfile, ...), for code that does
// the same for each: Each<Part> is a tuple of Part<Profile> for every one,
// forEach calls visit with a default-constructed description of each, in
// list order.
template <class... Profiles>
struct ProfileList {
    template <template <class> class Part>
    using Each = std::tuple<Part<Profiles>...>;

    static constexpr std::size_t size = sizeof...(Profiles);

    template <class Visit>
    static void forEach(Visit&& visit) {
        (visit(Profiles{}), ...);
    }
};

}  // namespace TUIO

#endif
