// The one number reader: how every construction form, setter and test turns
// the objects Rect accepts into numbers.
//
// A value gives `count` numbers: a companion vector (a Vector2 for two, a
// Vector4 for four) by its attributes, an exact tuple from its item
// storage, an exact list checked against its current size before every
// element (converting one element may run code that shortens it), a tuple
// or list subclass by its own length and indexing. Each number is converted
// before the next is read, and the first failure ends the reading. A shape
// says what else the reading accepts and gives the words for each way it
// can fail.
//
// Each shape has one entry here. It reads the common argument, an exact
// tuple or list of plain numbers, inline with nothing to call, and hands
// everything else to the shape's general path, out of line in
// rect_read.cpp. The one-form tests, which keep the objects they read
// instead of converting them, read through `Values`.
#ifndef KORRIN_RECT_RECT_READ_H
#define KORRIN_RECT_RECT_READ_H

#include <Python.h>

#include "korrin/runtime/attr.h"
#include "korrin/runtime/compat.h"
#include "korrin/runtime/convert.h"
#include "korrin/texts.h"

namespace korrin::rect {

// What a shape does with a value that is neither a vector nor a list or
// tuple.
enum class Others {
    refused,      // ValueError `refusal`; a list or tuple of another length
                  // gets ValueError `wrong_length`
    subscripted,  // read by ordinary subscription with the indexes 0, 1, ...;
                  // a list or tuple of any length is read as far as needed
};

struct Shape {
    Py_ssize_t count;
    Others others;
    const char *refusal;
    const char *wrong_length;
    // IndexError for a list that has shrunk while it was read, or a list or
    // tuple with too few items.
    const char *too_short;
};

inline constexpr Shape init_shape = {4, Others::refused, KORRIN_TEXT_RECT_INIT,
                                     KORRIN_TEXT_RECT_INIT_LENGTH, KORRIN_TEXT_RECT_NEEDS_4};
inline constexpr Shape position_shape = {2, Others::refused, KORRIN_TEXT_RECT_POSITION,
                                         KORRIN_TEXT_RECT_POSITION, KORRIN_TEXT_POSITION_NEEDS_2};
inline constexpr Shape size_shape = {2, Others::refused, KORRIN_TEXT_RECT_SIZE,
                                     KORRIN_TEXT_RECT_SIZE, KORRIN_TEXT_SIZE_NEEDS_2};
inline constexpr Shape point_shape = {2, Others::refused, KORRIN_TEXT_POINT, KORRIN_TEXT_POINT,
                                      KORRIN_TEXT_POINT_NEEDS_2};
inline constexpr Shape rect_shape = {4, Others::refused, KORRIN_TEXT_RECT_FOR_COLLISION,
                                     KORRIN_TEXT_RECT_FOR_COLLISION, KORRIN_TEXT_RECT_NEEDS_4};
inline constexpr Shape center_shape = {2, Others::subscripted, nullptr, nullptr,
                                       KORRIN_TEXT_CENTER_NEEDS_2};

// Each shape's general path: every value, out of line (rect_read.cpp).
// False with an exception set.
[[gnu::noinline]] bool general_init(PyObject *value, double out[4]) noexcept;
[[gnu::noinline]] bool general_position(PyObject *value, double out[2]) noexcept;
[[gnu::noinline]] bool general_size(PyObject *value, double out[2]) noexcept;
[[gnu::noinline]] bool general_point(PyObject *value, double out[2]) noexcept;
[[gnu::noinline]] bool general_rect(PyObject *value, double out[4]) noexcept;
[[gnu::noinline]] bool general_center(PyObject *value, double out[2]) noexcept;

// The storage of an exact tuple or list of exactly `count` items, or null.
// Not a list's without the global interpreter lock, where another thread
// may change it meanwhile: its items are then taken one by one, held.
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

// The storage of any tuple or list holding at least `count` items, or null:
// what the one-form tests read from, which check no length. A list's only
// with the global interpreter lock, as for exact_items.
inline PyObject *const *leading_items(PyObject *seq, Py_ssize_t count) noexcept
{
    // The exact types first: the Python methods' own test has just found
    // one, so the compiler can skip the subclass test.
    if (PyTuple_CheckExact(seq) || PyTuple_Check(seq)) {
        return PyTuple_GET_SIZE(seq) >= count ? &PyTuple_GET_ITEM(seq, 0) : nullptr;
    }
    if (!rt::free_threaded && (PyList_CheckExact(seq) || PyList_Check(seq))) {
        return PyList_GET_SIZE(seq) >= count ? reinterpret_cast<PyListObject *>(seq)->ob_item
                                             : nullptr;
    }
    return nullptr;
}

// Items that are all exact floats or small exact ints, as doubles. The
// values come back as scalars, which stay in registers: a test that read
// them back from an array as one pair would wait for both stores.
inline bool plain_numbers(PyObject *const *items, double &a, double &b) noexcept
{
    return items != nullptr && rt::plain_number(items[0], &a) && rt::plain_number(items[1], &b);
}

inline bool plain_numbers(PyObject *const *items, double &a, double &b, double &c,
                          double &d) noexcept
{
    return plain_numbers(items, a, b) && plain_numbers(items + 2, c, d);
}

// ---------------------------------------------------------------------------
// The entries, one for each shape.

// An exact tuple or list of `count` plain numbers, into out[0, count).
template <Py_ssize_t count>
inline bool read_plain(PyObject *value, double *out) noexcept
{
    PyObject *const *items = exact_items(value, count);
    if constexpr (count == 2) {
        return plain_numbers(items, out[0], out[1]);
    } else {
        return plain_numbers(items, out[0], out[1], out[2], out[3]);
    }
}

// The construction forms and setters, into out[0, count).
inline bool read_position(PyObject *value, double out[2]) noexcept
{
    return read_plain<2>(value, out) || general_position(value, out);
}

inline bool read_size(PyObject *value, double out[2]) noexcept
{
    return read_plain<2>(value, out) || general_size(value, out);
}

inline bool read_center_point(PyObject *value, double out[2]) noexcept
{
    return read_plain<2>(value, out) || general_center(value, out);
}

// A point and another rectangle as the batch tests read them, into an array.
inline bool read_point(PyObject *value, double out[2]) noexcept
{
    return read_plain<2>(value, out) || general_point(value, out);
}

inline bool read_other(PyObject *value, double out[4]) noexcept
{
    return read_plain<4>(value, out) || general_rect(value, out);
}

// The tests' entries hand the numbers to `then` and answer what it answers,
// or -1 with an exception set when the reading fails. The common argument
// and `then` are compiled into the caller, and the numbers reach it as
// scalars; the rest is one call out of line.
template <class Then>
[[gnu::noinline]] int point_general(PyObject *value, Then then) noexcept
{
    double p[2];
    if (!general_point(value, p)) {
        return -1;
    }
    return then(p[0], p[1]);
}

template <class Then>
[[gnu::noinline]] int other_general(PyObject *value, Then then) noexcept
{
    double o[4];
    if (!general_rect(value, o)) {
        return -1;
    }
    return then(o[0], o[1], o[2], o[3]);
}

// The point of collide_point: then(x, y).
template <class Then>
inline int with_point(PyObject *value, Then then) noexcept
{
    double x, y;
    if (plain_numbers(exact_items(value, 2), x, y)) [[likely]] {
        return then(x, y);
    }
    return point_general(value, then);
}

// The other rectangle of collide_rect, when it is not a Rect (which the
// caller reads from its record): then(x, y, width, height).
template <class Then>
inline int with_other(PyObject *value, Then then) noexcept
{
    double x, y, w, h;
    if (plain_numbers(exact_items(value, 4), x, y, w, h)) [[likely]] {
        return then(x, y, w, h);
    }
    return other_general(value, then);
}

// A Vector2's two attributes, for the forms that take one as a size: 1 read,
// 0 not a Vector2, -1 with an exception set.
int read_vector2(PyObject *value, double out[2]) noexcept;

// ---------------------------------------------------------------------------
// The values of the one-form tests, kept as objects: by attribute for
// vectors, by position for tuples and lists.
struct Values {
    PyObject *source;
    const rt::Attr *attrs;  // null: read by position
    const char *too_short;

    // Value `i`: a new reference, or null with an exception set. Any tuple
    // or list, subclasses included (a native caller may pass one): the
    // storage of a tuple never changes, a list's is checked against its
    // current size.
    PyObject *read(Py_ssize_t i) const noexcept;
};

}  // namespace korrin::rect

#endif
