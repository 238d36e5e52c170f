// Binding a companion type at import: the class of another module of the
// package whose instance layout and native table this module is built
// against.
#ifndef KORRIN_RUNTIME_COMPANION_H
#define KORRIN_RUNTIME_COMPANION_H

#include <Python.h>

namespace korrin::rt {

// Imports `module_name`, reads its attribute `attr`, checks that it is a
// type whose instances hold at least `expected_size` bytes, and fetches its
// native table from the unnamed capsule `__pyx_vtable__` of its dictionary.
// On success `*type` owns a reference held for the life of the process.
int bind_companion(const char *module_name, const char *attr, Py_ssize_t expected_size,
                   PyTypeObject **type, void **table) noexcept;

}  // namespace korrin::rt

#endif
