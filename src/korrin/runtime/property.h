// Attribute table rows made from accessor cores. A getter core returns a
// new reference or null; a setter core stores a value and returns 0, or -1
// leaving the object as it was. The row adds the rest, the same for every
// attribute: deletion refused before anything is read, and the traceback
// entry "<class>.<attribute>.__get__" or ".__set__" of a failure.
//
//     rt::property<rect_name, "x", read_x, write_x>(),
#ifndef KORRIN_RUNTIME_PROPERTY_H
#define KORRIN_RUNTIME_PROPERTY_H

#include <Python.h>

#include "korrin/texts.h"
#include "name.h"
#include "traceback.h"

namespace korrin::rt {

namespace attribute {

template <class F>
struct Self;
template <class R, class S, class... A>
struct Self<R (*)(S *, A...) noexcept> {
    using type = S;
};

template <Name owner, Name name, auto get>
PyObject *getter(PyObject *self, void *) noexcept
{
    PyObject *value = get(reinterpret_cast<typename Self<decltype(get)>::type *>(self));
    if (value == nullptr) [[unlikely]] {
        traceback<owner + "." + name + ".__get__">();
    }
    return value;
}

// Callers match the deletion refusal's text, "__del__".
template <Name owner, Name name, auto set>
int setter(PyObject *self, PyObject *value, void *) noexcept
{
    if (value == nullptr) [[unlikely]] {
        PyErr_SetString(PyExc_NotImplementedError, KORRIN_TEXT_DELETION);
    } else if (set(reinterpret_cast<typename Self<decltype(set)>::type *>(self), value) == 0)
        [[likely]] {
        return 0;
    }
    traceback<owner + "." + name + ".__set__">();
    return -1;
}

}  // namespace attribute

// A read-only attribute: assigning or deleting it raises the interpreter's
// own AttributeError.
template <Name owner, Name name, auto get>
constexpr PyGetSetDef property() noexcept
{
    return {name.text, attribute::getter<owner, name, get>, nullptr, nullptr, nullptr};
}

template <Name owner, Name name, auto get, auto set>
constexpr PyGetSetDef property() noexcept
{
    return {name.text, attribute::getter<owner, name, get>, attribute::setter<owner, name, set>,
            nullptr, nullptr};
}

}  // namespace korrin::rt

#endif
