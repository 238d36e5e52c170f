// The float, int and truth conversions: how any Python value becomes a
// number of the package. Exact floats and small exact ints, by far the
// common case (game code passes pixel and tile positions as ints), are read
// inline without the number protocol.
#ifndef KORRIN_RUNTIME_CONVERT_H
#define KORRIN_RUNTIME_CONVERT_H

#include <Python.h>

#include <cstdint>

#include "compat.h"

namespace korrin::rt {

// An exact int or float whose value this double holds exactly: the value
// Python itself uses when it converts, adds or compares the number with a
// float (int + int stays exact too, since two such ints sum without
// rounding). False for anything else, with no exception set.
inline bool plain_number(PyObject *value, double *out) noexcept
{
    if (PyFloat_CheckExact(value)) {
        *out = PyFloat_AS_DOUBLE(value);
        return true;
    }
    Py_ssize_t small;
    if (small_int(value, &small)) {
        *out = static_cast<double>(small);
        return true;
    }
    return false;
}

// Any other number: an exact int through PyLong_AsDouble (the very
// conversion int.__float__ makes, without the float object), the rest
// through PyFloat_AsDouble. Out of line.
[[gnu::noinline]] bool as_double_slow(PyObject *value, double *out) noexcept;

// The float argument conversion. False with an exception set when the
// value does not convert; a genuine -1.0 is a value like any other.
inline bool as_double(PyObject *value, double *out) noexcept
{
    if (plain_number(value, out)) [[likely]] {
        return true;
    }
    return as_double_slow(value, out);
}

// Round to nearest, ties to even; beyond the range an infinity of the same
// sign, NaN stays NaN (IEEE 754 conversion, which the target implements).
inline float narrow(double value) noexcept { return static_cast<float>(value); }

[[gnu::noinline]] bool as_int32_slow(PyObject *value, int32_t *out) noexcept;

// int and int subclasses by value; anything else through its type's
// __int__ (never __index__). False with an exception set on failure.
inline bool as_int32(PyObject *value, int32_t *out) noexcept
{
    Py_ssize_t small;
    if (small_int(value, &small) && small >= INT32_MIN && small <= INT32_MAX) [[likely]] {
        *out = static_cast<int32_t>(small);
        return true;
    }
    return as_int32_slow(value, out);
}

// The truth of a new reference, which it releases: 1, 0, or -1 with an
// exception set (also when the reference is null, for a failed call passed
// straight in). The three singletons need no call.
inline int truth_of(PyObject *result) noexcept
{
    if (result == nullptr) {
        return -1;
    }
    int truth;
    if (result == Py_True) {
        truth = 1;
    } else if (result == Py_False || result == Py_None) {
        truth = 0;
    } else {
        truth = PyObject_IsTrue(result);
    }
    Py_DECREF(result);
    return truth;
}

}  // namespace korrin::rt

#endif
