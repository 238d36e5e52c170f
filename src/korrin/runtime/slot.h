// Native table entries made from the same cores as the Python methods. A
// peer native module calls them without any Python argument handling, so
// the entry adds only what the table's contract asks: the traceback entry
// of a failure, and for truth values 0 with the exception left pending in
// place of -1.
//
//     .collide_point = rt::slot<collide_point, rect_name + ".collide_point">,
#ifndef KORRIN_RUNTIME_SLOT_H
#define KORRIN_RUNTIME_SLOT_H

#include <type_traits>

#include "name.h"
#include "traceback.h"

namespace korrin::rt {

namespace table {

template <auto core, Name where>
struct Entry;

template <class R, class... A, R (*core)(A...) noexcept, Name where>
struct Entry<core, where> {
    static R call(A... args) noexcept
    {
        R result = core(args...);
        if constexpr (std::is_same_v<R, int>) {
            if (result < 0) [[unlikely]] {
                traceback<where>();
                return 0;
            }
        } else {
            static_assert(std::is_pointer_v<R>, "a table entry returns an object or a truth value");
            if (result == nullptr) [[unlikely]] {
                traceback<where>();
            }
        }
        return result;
    }
};

}  // namespace table

template <auto core, Name where>
inline constexpr auto slot = &table::Entry<core, where>::call;

}  // namespace korrin::rt

#endif
