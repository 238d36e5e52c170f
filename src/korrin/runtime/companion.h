// Binding a companion type at import: the class of another module of the
// package whose instance layout and native table this module is built
// against, and the attributes of it this module reads.
//
// A binding is published whole: until every part of it is in place its
// `type` stays null (or keeps an earlier complete binding), so an operation
// reached before its module finished importing (through
// object.__subclasses__(), a circular import, or the published table) sees
// that the companion is not there yet instead of half of it.
#ifndef KORRIN_RUNTIME_COMPANION_H
#define KORRIN_RUNTIME_COMPANION_H

#include <Python.h>

#include <cstddef>

#include "attr.h"

namespace korrin::rt {

// Imports `module_name`, reads its attribute `attr`, checks that it is a
// type whose instances hold at least `expected_size` bytes, and fetches its
// native table from the unnamed capsule `__pyx_vtable__` of its own
// dictionary. 0 with a new reference in *type, or -1 with an exception set
// and nothing written.
int find_companion(const char *module_name, const char *attr, Py_ssize_t expected_size,
                   PyTypeObject **type, void **table) noexcept;

template <class Table, std::size_t N = 0>
struct Companion {
    PyTypeObject *type;  // held for the life of the process; null until bound
    Table *table;
    Attr attrs[N == 0 ? 1 : N];
};

template <class Table, std::size_t N>
int bind(Companion<Table, N> *binding, const char *module_name, const char *attr,
         Py_ssize_t expected_size, const char *const (&names)[N]) noexcept
{
    PyTypeObject *type;
    void *table;
    if (find_companion(module_name, attr, expected_size, &type, &table) < 0) {
        return -1;
    }
    Attr attrs[N];
    for (std::size_t i = 0; i < N; i++) {
        attrs[i] = {};
        if (bind_attr(&attrs[i], type, names[i]) < 0) {
            for (std::size_t j = 0; j <= i; j++) {
                release_attr(&attrs[j]);
            }
            Py_DECREF(type);
            return -1;
        }
    }
    // A retried import replaces what an earlier attempt bound.
    PyTypeObject *old = binding->type;
    for (std::size_t i = 0; i < N; i++) {
        release_attr(&binding->attrs[i]);
        binding->attrs[i] = attrs[i];
    }
    binding->table = static_cast<Table *>(table);
    binding->type = type;
    Py_XDECREF(old);
    return 0;
}

}  // namespace korrin::rt

#endif
