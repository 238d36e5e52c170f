// What korrin.rect.rect relies on in the vector companion modules, written
// once so that the rect module and the stand-in companions agree on it.
// The rect module never reads a vector's payload; it only checks the
// instance size at import and calls slot 1 of each native table.
#ifndef KORRIN_COMPANIONS_VECTOR_H
#define KORRIN_COMPANIONS_VECTOR_H

#include <Python.h>

#include <cstddef>
#include <type_traits>

#include "korrin/records.h"

namespace korrin::companions {

struct Vector2Table {
    // Slot 1: a new Vector2 (new reference) or null with an exception set.
    PyObject *(*new_)(double x, double y) noexcept;
};

struct Vector4Table {
    // Slot 1: a new Vector4 (new reference) or null with an exception set.
    PyObject *(*new_)(double x, double y, double z, double w) noexcept;
};

struct Vector2Object {
    PyObject_HEAD
    Vector2Table *vtab;
    Vector2 data;
};

struct Vector4Data {
    double x;
    double y;
    double z;
    double w;
};

struct Vector4Object {
    PyObject_HEAD
    Vector4Table *vtab;
    Vector4Data data;
};

// The sizes a 64-bit build's instances have: the object header, the table
// pointer and the payload. The header is the build's own, 16 bytes by
// default and 32 in a free-threaded build, so the sizes are written from it
// (32 and 56 by default).
inline constexpr Py_ssize_t vector2_instance_size = sizeof(PyObject) + sizeof(void *) + 8;
inline constexpr Py_ssize_t vector4_instance_size = sizeof(PyObject) + sizeof(void *) + 32;

static_assert(sizeof(Vector2Object) == vector2_instance_size);
static_assert(sizeof(Vector4Object) == vector4_instance_size);
static_assert(std::is_trivially_destructible_v<Vector2Object>);
static_assert(std::is_trivially_destructible_v<Vector4Object>);

}  // namespace korrin::companions

#endif
