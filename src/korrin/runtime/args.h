// Argument checks of Python-visible operations, with the exact messages
// callers see. Every raise_* function is out of line: formatting an error
// never costs the successful path anything.
#ifndef KORRIN_RUNTIME_ARGS_H
#define KORRIN_RUNTIME_ARGS_H

#include <Python.h>

namespace korrin::rt {

#define KORRIN_COLD [[gnu::cold, gnu::noinline]]

KORRIN_COLD void raise_argcount(const char *func, Py_ssize_t expected, Py_ssize_t given) noexcept;
KORRIN_COLD void raise_unexpected_keyword(const char *func, PyObject *keyword) noexcept;
KORRIN_COLD void raise_multiple_values(const char *func, PyObject *keyword) noexcept;
KORRIN_COLD void raise_keywords_not_strings(const char *func) noexcept;
KORRIN_COLD void raise_needs_argument(const char *func) noexcept;
KORRIN_COLD void raise_arg_type(const char *param, const char *expected, PyObject *got) noexcept;
// A method of `type` read from the class and called on an object that is
// not an instance of it.
KORRIN_COLD void raise_wrong_self(const char *func, PyTypeObject *type, PyObject *self) noexcept;

// Refuses a non-empty keyword dictionary of a call that takes no keywords,
// naming its first key. Returns -1 with the TypeError set, else 0.
int refuse_keywords(const char *func, PyObject *kwds) noexcept;

// The argument test of a parameter typed as a class of the package: the
// class, its subclasses and None pass.
inline bool arg_is_instance(PyObject *arg, PyTypeObject *type) noexcept
{
    return arg == Py_None || Py_IS_TYPE(arg, type) || PyType_IsSubtype(Py_TYPE(arg), type);
}

// The argument test of a parameter typed as a built-in type: exactly that
// type, or None.
inline bool arg_is_exact(PyObject *arg, PyTypeObject *type) noexcept
{
    return arg == Py_None || Py_IS_TYPE(arg, type);
}

}  // namespace korrin::rt

#endif
