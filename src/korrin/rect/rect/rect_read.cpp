// The number reader's general path, and the values of the one-form tests.
#include "rect_read.h"

#include "korrin/runtime/args.h"
#include "korrin/runtime/attr.h"
#include "korrin/texts.h"
#include "rect_object.h"

namespace korrin::rect {

namespace {

KORRIN_COLD bool raise(PyObject *kind, const char *message) noexcept
{
    PyErr_SetString(kind, message);
    return false;
}

// Takes a new reference (or null, for a read that failed) and converts it.
[[gnu::always_inline]] inline bool convert_owned(PyObject *item, double *out) noexcept
{
    if (item == nullptr) {
        return false;
    }
    bool ok = rt::as_double(item, out);
    Py_DECREF(item);
    return ok;
}

// A Vector2 (count 2) or Vector4 (count 4), subclasses included: 1, 0, or
// -1 with ImportError when the module has not bound the companion yet.
[[gnu::always_inline]] inline int is_vector(PyObject *value, Py_ssize_t count) noexcept
{
    PyTypeObject *type = count == 2 ? bound.vector2.type : bound.vector4.type;
    return bound_yet(type) ? rt::is_instance(value, type) : -1;
}

// The attributes of a vector known to be one.
[[gnu::always_inline]] inline bool read_attributes(PyObject *vector, Py_ssize_t count,
                                                   double *out) noexcept
{
    const rt::Attr *attrs = count == 2 ? bound.vector2.attrs : bound.vector4.attrs;
    for (Py_ssize_t i = 0; i < count; i++) {
        if (!convert_owned(rt::get_attr(vector, attrs[i]), &out[i])) {
            return false;
        }
    }
    return true;
}

bool tuple_items(PyObject *tuple, Py_ssize_t count, double *out, const char *too_short) noexcept
{
    // The tuple keeps its items alive whatever a conversion runs.
    for (Py_ssize_t i = 0; i < count; i++) {
        if (i >= PyTuple_GET_SIZE(tuple)) {
            return raise(PyExc_IndexError, too_short);
        }
        if (!rt::as_double(PyTuple_GET_ITEM(tuple, i), &out[i])) {
            return false;
        }
    }
    return true;
}

bool list_items(PyObject *list, Py_ssize_t count, double *out, const char *too_short) noexcept
{
    for (Py_ssize_t i = 0; i < count; i++) {
        if (i >= PyList_GET_SIZE(list)) {
            return raise(PyExc_IndexError, too_short);
        }
        if constexpr (!rt::free_threaded) {
            if (rt::plain_number(PyList_GET_ITEM(list, i), &out[i])) {
                continue;
            }
        }
        // Held here: converting it may run code that empties the list.
        PyObject *item = rt::list_item(list, i);
        if (item == nullptr) {
            return raise(PyExc_IndexError, too_short);
        }
        if (!convert_owned(item, &out[i])) {
            return false;
        }
    }
    return true;
}

// A tuple or list subclass, through its own indexing.
bool subclass_items(PyObject *seq, Py_ssize_t count, double *out) noexcept
{
    for (Py_ssize_t i = 0; i < count; i++) {
        if (!convert_owned(PySequence_GetItem(seq, i), &out[i])) {
            return false;
        }
    }
    return true;
}

// Anything else, by ordinary subscription with a Python int.
bool subscript_items(PyObject *value, Py_ssize_t count, double *out) noexcept
{
    for (Py_ssize_t i = 0; i < count; i++) {
        PyObject *index = PyLong_FromSsize_t(i);
        if (index == nullptr) {
            return false;
        }
        PyObject *item = PyObject_GetItem(value, index);
        Py_DECREF(index);
        if (!convert_owned(item, &out[i])) {
            return false;
        }
    }
    return true;
}

// Every shape's reading, compiled into each shape's entry with the shape
// known.
[[gnu::always_inline]] inline bool read_general(PyObject *value, const Shape &shape,
                                                double *out) noexcept
{
    const Py_ssize_t count = shape.count;
    const bool refuses = shape.others == Others::refused;
    // Exact tuples and lists are never vectors: read them first.
    if (PyTuple_CheckExact(value)) {
        if (refuses && PyTuple_GET_SIZE(value) != count) {
            return raise(PyExc_ValueError, shape.wrong_length);
        }
        return tuple_items(value, count, out, shape.too_short);
    }
    if (PyList_CheckExact(value)) {
        if (refuses && PyList_GET_SIZE(value) != count) {
            return raise(PyExc_ValueError, shape.wrong_length);
        }
        return list_items(value, count, out, shape.too_short);
    }
    int vector = is_vector(value, count);
    if (vector != 0) {
        return vector > 0 && read_attributes(value, count, out);
    }
    if (!refuses) {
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

}  // namespace

bool general_init(PyObject *value, double out[4]) noexcept
{
    return read_general(value, init_shape, out);
}

bool general_position(PyObject *value, double out[2]) noexcept
{
    return read_general(value, position_shape, out);
}

bool general_size(PyObject *value, double out[2]) noexcept
{
    return read_general(value, size_shape, out);
}

bool general_point(PyObject *value, double out[2]) noexcept
{
    return read_general(value, point_shape, out);
}

bool general_rect(PyObject *value, double out[4]) noexcept
{
    return read_general(value, rect_shape, out);
}

bool general_center(PyObject *value, double out[2]) noexcept
{
    return read_general(value, center_shape, out);
}

int read_vector2(PyObject *value, double out[2]) noexcept
{
    int vector = is_vector(value, 2);
    if (vector <= 0) {
        return vector;
    }
    return read_attributes(value, 2, out) ? 1 : -1;
}

PyObject *Values::read(Py_ssize_t i) const noexcept
{
    if (attrs != nullptr) {
        return rt::get_attr(source, attrs[i]);
    }
    PyObject *item;
    if (PyTuple_Check(source)) {
        item = i < PyTuple_GET_SIZE(source) ? Py_NewRef(PyTuple_GET_ITEM(source, i)) : nullptr;
    } else {
        // Held here: comparing it may run code that empties the list.
        item = rt::list_item(source, i);
    }
    if (item == nullptr) {
        PyErr_SetString(PyExc_IndexError, too_short);
    }
    return item;
}

}  // namespace korrin::rect
