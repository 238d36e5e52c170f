// Argument checks of Python-visible operations, with the exact messages
// callers see. Every raise_* function is out of line: formatting an error
// never costs the successful path anything.
//
// Callers match these texts: they are the wording of Python's own argument
// errors and of the modules' published contract, down to the format
// precisions.
#ifndef KORRIN_RUNTIME_ARGS_H
#define KORRIN_RUNTIME_ARGS_H

#include <Python.h>

#include "cold.h"

namespace korrin::rt {

KORRIN_COLD void raise_argcount(const char *func, Py_ssize_t expected, Py_ssize_t given) noexcept;
KORRIN_COLD void raise_unexpected_keyword(const char *func, PyObject *keyword) noexcept;
KORRIN_COLD void raise_multiple_values(const char *func, PyObject *keyword) noexcept;
KORRIN_COLD void raise_keywords_not_strings(const char *func) noexcept;
KORRIN_COLD void raise_needs_argument(const char *func) noexcept;
KORRIN_COLD void raise_arg_type(const char *param, const char *expected, PyObject *got) noexcept;
// A method of `type` read from the class and called on an object that is
// not an instance of it.
KORRIN_COLD void raise_wrong_self(const char *func, PyTypeObject *type, PyObject *self) noexcept;
// `type` was reached (through object.__subclasses__(), a circular import or
// its published table) before its module bound the companion an operation
// needs.
KORRIN_COLD void raise_partially_initialized(PyTypeObject *type) noexcept;

// Refuses the first keyword of a call that takes none: a vectorcall's
// keyword names, or a keyword dictionary. -1 with the TypeError set.
KORRIN_COLD int refuse_keyword(const char *func, PyObject *keyword) noexcept;
// 0 for a null or empty keyword dictionary, else the refusal.
int refuse_keywords(const char *func, PyObject *kwds) noexcept;

// What a typed parameter accepts.
enum class Check : unsigned char {
    none,              // any object
    exact_or_none,     // exactly the type (a built-in type), or None
    instance,          // the type or a subclass; None refused
    instance_or_none,  // the type or a subclass (a class of the package), or None
};

// A typed parameter's check and where its class is: fixed for the module's
// own and the built-in types, or the variable a companion is bound into at
// import (null until then).
struct Accepts {
    Check check = Check::none;
    PyTypeObject *fixed = nullptr;
    PyTypeObject *const *bound = nullptr;

    PyTypeObject *type() const noexcept { return fixed != nullptr ? fixed : *bound; }
};

constexpr Accepts anything() noexcept { return {}; }
constexpr Accepts exact_or_none(PyTypeObject *type) noexcept
{
    return {Check::exact_or_none, type, nullptr};
}
constexpr Accepts instance(PyTypeObject *type) noexcept { return {Check::instance, type, nullptr}; }
constexpr Accepts instance_or_none(PyTypeObject *const *bound) noexcept
{
    return {Check::instance_or_none, nullptr, bound};
}

inline bool is_instance(PyObject *op, PyTypeObject *type) noexcept
{
    return Py_IS_TYPE(op, type) || PyType_IsSubtype(Py_TYPE(op), type);
}

// The test itself. A companion not bound yet accepts nothing but what passes
// without it (None): the refusal then says why.
template <Accepts accepts>
inline bool passes(PyObject *arg) noexcept
{
    if constexpr (accepts.check == Check::none) {
        return true;
    } else {
        PyTypeObject *type = accepts.type();
        if constexpr (accepts.check == Check::exact_or_none) {
            return Py_IS_TYPE(arg, type) || arg == Py_None;
        } else if constexpr (accepts.check == Check::instance) {
            return is_instance(arg, type);
        } else {
            if (arg == Py_None) {
                return true;
            }
            return type != nullptr && is_instance(arg, type);
        }
    }
}

// The common case of `passes`, with nothing to call: exactly the type (or
// any object, unchecked). A subclass, None, or a companion not bound yet
// takes `passes` itself.
template <Accepts accepts>
inline bool passes_at_once(PyObject *arg) noexcept
{
    if constexpr (accepts.check == Check::none) {
        return true;
    } else {
        return Py_IS_TYPE(arg, accepts.type());
    }
}

// The refusal of an argument that failed `passes`, for the parameter
// `param` of an operation of `owner`.
template <Accepts accepts>
KORRIN_COLD void refuse(const char *param, PyObject *arg, PyTypeObject *owner) noexcept
{
    PyTypeObject *type = accepts.type();
    if (type == nullptr) {
        raise_partially_initialized(owner);
    } else {
        raise_arg_type(param, type->tp_name, arg);
    }
}

}  // namespace korrin::rt

#endif
