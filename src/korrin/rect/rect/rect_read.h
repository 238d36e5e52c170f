// The one number reader: how every construction form, setter and general
// collision test turns the objects Rect accepts into 64-bit numbers.
//
// A value gives `count` numbers: a companion vector (a Vector2 for two, a
// Vector4 for four) by its attributes, an exact tuple from its item
// storage, an exact list checked against its current size before every
// element (converting one element may run code that shortens it), a tuple
// or list subclass by its own length and indexing. Each number is converted
// before the next is read, and the first failure ends the reading. A shape
// says what else the reading accepts and gives the words for each way it
// can fail.
#ifndef KORRIN_RECT_RECT_READ_H
#define KORRIN_RECT_RECT_READ_H

#include <Python.h>

#include "korrin/runtime/args.h"
#include "korrin/runtime/attr.h"
#include "korrin/runtime/convert.h"
#include "rect_object.h"
#include "korrin/texts.h"

namespace korrin::rect {

struct Shape {
    Py_ssize_t count;
    // ValueError for a value of no accepted kind. Null: anything else is
    // read by ordinary subscription with the indexes 0, 1, ...
    const char *refusal;
    // ValueError for a list or tuple of another length.
    const char *wrong_length;
    // IndexError for a list that has shrunk while it was read, or (read by
    // subscription) a list or tuple with too few items.
    const char *too_short;
};

// Most forms refuse a list or tuple of another length in the words they
// refuse anything else with.
constexpr Shape shape(Py_ssize_t count, const char *refusal, const char *too_short) noexcept
{
    return {count, refusal, refusal, too_short};
}

// The published errors of the forms that read them.
inline constexpr Shape init_shape = {4, KORRIN_TEXT_RECT_INIT, KORRIN_TEXT_RECT_INIT_LENGTH,
                                     KORRIN_TEXT_RECT_NEEDS_4};
inline constexpr Shape position_shape =
    shape(2, KORRIN_TEXT_RECT_POSITION, KORRIN_TEXT_POSITION_NEEDS_2);
inline constexpr Shape size_shape = shape(2, KORRIN_TEXT_RECT_SIZE, KORRIN_TEXT_SIZE_NEEDS_2);
inline constexpr Shape point_shape = shape(2, KORRIN_TEXT_POINT, KORRIN_TEXT_POINT_NEEDS_2);
inline constexpr Shape rect_shape =
    shape(4, KORRIN_TEXT_RECT_FOR_COLLISION, KORRIN_TEXT_RECT_NEEDS_4);
inline constexpr Shape center_shape = {2, nullptr, nullptr, KORRIN_TEXT_CENTER_NEEDS_2};

// Every other value, and every failure: out of line.
[[gnu::noinline]] bool read_any(PyObject *value, const Shape &shape, double *out) noexcept;

// The item storage of an exact tuple or list of exactly `count` items, or
// null: the common arguments, read from there with nothing to call. Not a
// list's without the global interpreter lock, where another thread may
// change it meanwhile: its items are then taken one by one, held.
inline PyObject *const *exact_items(PyObject *value, Py_ssize_t count) noexcept
{
    if (PyTuple_CheckExact(value) && PyTuple_GET_SIZE(value) == count) {
        return &PyTuple_GET_ITEM(value, 0);
    }
    if (!rt::free_threaded && PyList_CheckExact(value) && PyList_GET_SIZE(value) == count) {
        return reinterpret_cast<PyListObject *>(value)->ob_item;
    }
    return nullptr;
}

// Items that are all exact floats or small exact ints, as doubles. The
// values come back as scalars, which stay in registers: a test that read
// them back from an array as one pair would wait for both stores.
inline bool plain_numbers(PyObject *const *items, double &a, double &b) noexcept
{
    return rt::plain_number(items[0], &a) && rt::plain_number(items[1], &b);
}

inline bool plain_numbers(PyObject *const *items, double &a, double &b, double &c,
                          double &d) noexcept
{
    return plain_numbers(items, a, b) && plain_numbers(items + 2, c, d);
}

inline bool read_plain(PyObject *value, Py_ssize_t count, double *out) noexcept
{
    PyObject *const *items = exact_items(value, count);
    if (items == nullptr) {
        return false;
    }
    for (Py_ssize_t i = 0; i < count; i++) {
        if (!rt::plain_number(items[i], &out[i])) {
            return false;
        }
    }
    return true;
}

inline bool read_numbers(PyObject *value, const Shape &shape, double *out) noexcept
{
    if (read_plain(value, shape.count, out)) [[likely]] {
        return true;
    }
    return read_any(value, shape, out);
}

// A Vector2 (count 2) or Vector4 (count 4), subclasses included: 1, 0, or
// -1 with ImportError when the module has not bound the companion yet.
inline int is_vector(PyObject *value, Py_ssize_t count) noexcept
{
    PyTypeObject *type = count == 2 ? bound.vector2.type : bound.vector4.type;
    return bound_yet(type) ? rt::is_instance(value, type) : -1;
}

// Takes a new reference (or null, for a read that failed) and converts it.
inline bool convert_owned(PyObject *item, double *out) noexcept
{
    if (item == nullptr) {
        return false;
    }
    bool ok = rt::as_double(item, out);
    Py_DECREF(item);
    return ok;
}

// The attributes of a vector known to be one, as in read_numbers.
inline bool read_attributes(PyObject *vector, Py_ssize_t count, double *out) noexcept
{
    const rt::Attr *attrs = count == 2 ? bound.vector2.attrs : bound.vector4.attrs;
    for (Py_ssize_t i = 0; i < count; i++) {
        if (!convert_owned(rt::get_attr(vector, attrs[i]), &out[i])) {
            return false;
        }
    }
    return true;
}

// The parts of the general path, out of line: each reads `count` numbers
// in its own way, false with an exception set on failure.
KORRIN_COLD bool raise(PyObject *kind, const char *message) noexcept;
bool tuple_items(PyObject *tuple, Py_ssize_t count, double *out, const char *too_short) noexcept;
bool list_items(PyObject *list, Py_ssize_t count, double *out, const char *too_short) noexcept;
bool subclass_items(PyObject *seq, Py_ssize_t count, double *out) noexcept;
bool subscript_items(PyObject *value, Py_ssize_t count, double *out) noexcept;

// The general path itself, for a caller that has it compiled in with its
// shape known (read_any is the same, out of line).
inline bool read_general(PyObject *value, const Shape &shape, double *out) noexcept
{
    Py_ssize_t count = shape.count;
    // Exact tuples and lists are never vectors: read them first.
    if (PyTuple_CheckExact(value)) {
        if (shape.refusal != nullptr && PyTuple_GET_SIZE(value) != count) {
            return raise(PyExc_ValueError, shape.wrong_length);
        }
        return tuple_items(value, count, out, shape.too_short);
    }
    if (PyList_CheckExact(value)) {
        if (shape.refusal != nullptr && PyList_GET_SIZE(value) != count) {
            return raise(PyExc_ValueError, shape.wrong_length);
        }
        return list_items(value, count, out, shape.too_short);
    }
    int vector = is_vector(value, count);
    if (vector != 0) {
        return vector > 0 && read_attributes(value, count, out);
    }
    if (shape.refusal == nullptr) {
        return subscript_items(value, count, out);
    }
    if (PyTuple_Check(value) || PyList_Check(value)) {
        // A subclass's own length decides.
        Py_ssize_t length = PyObject_Length(value);
        if (length < 0) {
            return false;
        }
        if (length != count) {
            return raise(PyExc_ValueError, shape.wrong_length);
        }
        return subclass_items(value, count, out);
    }
    return raise(PyExc_ValueError, shape.refusal);
}

}  // namespace korrin::rect

#endif
