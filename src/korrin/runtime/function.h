// Method function objects: what the package stores in a class dictionary for
// each Python-visible method. They bind like functions written in Python,
// are called by vectorcall, and carry the method-descriptor flag so that
// `obj.method(arg)` makes no bound-method object.
#ifndef KORRIN_RUNTIME_FUNCTION_H
#define KORRIN_RUNTIME_FUNCTION_H

#include <Python.h>

namespace korrin::rt {

enum class Kind : unsigned char {
    method_noargs,  // f(self)
    method_one,     // f(self, param)
    static_one,     // f(param), for staticmethod wrappers
};

using NoArgsImpl = PyObject *(*)(PyObject *self) noexcept;
using OneArgImpl = PyObject *(*)(PyObject *self, PyObject *arg) noexcept;
using StaticOneImpl = PyObject *(*)(PyObject *arg) noexcept;

struct MethodSpec {
    const char *name;
    Kind kind;
    const char *param;         // the parameter's name, also its keyword
    PyTypeObject *self_type;   // what `self` must be an instance of
    // Exactly one of these, matching `kind`. The implementation checks typed
    // parameters itself and adds its own traceback entry on failure.
    NoArgsImpl noargs = nullptr;
    OneArgImpl one = nullptr;
    StaticOneImpl static_one = nullptr;
};

// A new function object for `spec`: __name__ the method's name, __qualname__
// "<class_name>.<name>", __module__ `module_name`, no docstring, and
// `annotations` (borrowed, may be null) as __annotations__.
PyObject *new_function(const MethodSpec *spec, const char *class_name, const char *module_name,
                       PyObject *annotations) noexcept;

// Creates the function for each spec and stores it in `type`'s dictionary
// under its name, refreshing the type's attribute cache after each store.
int add_methods(PyTypeObject *type, const MethodSpec *const *specs, int count,
                const char *class_name, const char *module_name) noexcept;

// Stores `value` (borrowed) in `type`'s own dictionary and refreshes the
// type's attribute cache.
int set_type_attr(PyTypeObject *type, const char *name, PyObject *value) noexcept;

}  // namespace korrin::rt

#endif
