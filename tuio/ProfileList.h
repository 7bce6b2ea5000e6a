#ifndef TUIO_PROFILELIST_H
#define TUIO_PROFILELIST_H

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace TUIO {

namespace profileList {

// The place of the first true, the number of matches when there is none.
constexpr std::size_t firstOf(std::initializer_list<bool> matches) {
    std::size_t place = 0;
    for (bool match : matches) {
        if (match) return place;
        ++place;
    }
    return place;
}

}  // namespace profileList

// A list of profile descriptions (ObjectProfile, ...), for code that does
// the same for each: Each<Part> is a tuple of Part<Profile> for every one,
// forEach calls visit with a default-constructed description of each, in
// list order; indexOf<Profile> is a profile's place in the list, indexNamed
// that of a short name, holds<Profile> whether it is in the list, and
// ForEntity<Entity> the first profile whose entities are of that type.
template <class... Profiles>
struct ProfileList {
    template <template <class> class Part>
    using Each = std::tuple<Part<Profiles>...>;

    static constexpr std::size_t size = sizeof...(Profiles);

    template <class Visit>
    static void forEach(Visit&& visit) {
        (visit(Profiles{}), ...);
    }

    template <class Profile>
    static constexpr std::size_t indexOf = profileList::firstOf({std::is_same_v<Profile, Profiles>...});

    template <class Entity>
    using ForEntity = std::tuple_element_t<
        profileList::firstOf({std::is_same_v<Entity, typename Profiles::Entity>...}), std::tuple<Profiles...>>;

    // The place of the profile of that short name ("2Dobj", ...); size when
    // there is none.
    static std::size_t indexNamed(std::string_view name) {
        return profileList::firstOf({name == Profiles::name...});
    }

    template <class Profile>
    static constexpr bool holds = profileList::firstOf({std::is_same_v<Profile, Profiles>...}) < size;
};

}  // namespace TUIO

#endif
