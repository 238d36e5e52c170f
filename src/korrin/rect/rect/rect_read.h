// Reading numbers out of the objects Rect operations accept: vectors by
// attribute, tuples and lists by element. Exact tuples and lists are read
// from their item storage; a list may shrink while Python code runs during a
// conversion, so every list read checks the list's current size first and
// holds its own reference to the element while it is converted.
#ifndef KORRIN_RECT_RECT_READ_H
#define KORRIN_RECT_RECT_READ_H

#include <Python.h>

#include "korrin/runtime/args.h"
#include "korrin/runtime/attr.h"
#include "korrin/runtime/convert.h"

namespace korrin::rect {

// A list or tuple with fewer elements than an operation reads.
KORRIN_COLD inline void raise_too_short(const char *message) noexcept
{
    PyErr_SetString(PyExc_IndexError, message);
}

inline bool convert_owned(PyObject *item, double *out) noexcept
{
    if (item == nullptr) {
        return false;
    }
    bool ok = rt::as_double(item, out);
    Py_DECREF(item);
    return ok;
}

inline bool attr_as_double(PyObject *obj, const rt::Attr &attr, double *out) noexcept
{
    return convert_owned(rt::get_attr(obj, attr), out);
}

inline bool tuple_item_as_double(PyObject *tuple, Py_ssize_t i, double *out,
                                 const char *short_message) noexcept
{
    if (i >= PyTuple_GET_SIZE(tuple)) {
        raise_too_short(short_message);
        return false;
    }
    // The tuple keeps its items alive whatever the conversion runs.
    return rt::as_double(PyTuple_GET_ITEM(tuple, i), out);
}

inline bool list_item_as_double(PyObject *list, Py_ssize_t i, double *out,
                                const char *short_message) noexcept
{
    if (i >= PyList_GET_SIZE(list)) {
        raise_too_short(short_message);
        return false;
    }
    PyObject *item = PyList_GET_ITEM(list, i);
    if (PyFloat_CheckExact(item)) {
        *out = PyFloat_AS_DOUBLE(item);
        return true;
    }
    Py_INCREF(item);
    return convert_owned(item, out);
}

// Element i of a tuple or list subclass, through its own indexing.
inline bool subclass_item_as_double(PyObject *seq, Py_ssize_t i, double *out) noexcept
{
    return convert_owned(PySequence_GetItem(seq, i), out);
}

// Elements 0 to n-1 of any list or tuple (subclasses included) whose length
// was found to be n, each converted before the next is read.
inline bool items_as_doubles(PyObject *seq, double *out, Py_ssize_t n,
                             const char *short_message) noexcept
{
    if (PyTuple_CheckExact(seq)) {
        for (Py_ssize_t i = 0; i < n; i++) {
            if (!tuple_item_as_double(seq, i, &out[i], short_message)) {
                return false;
            }
        }
    } else if (PyList_CheckExact(seq)) {
        for (Py_ssize_t i = 0; i < n; i++) {
            if (!list_item_as_double(seq, i, &out[i], short_message)) {
                return false;
            }
        }
    } else {
        for (Py_ssize_t i = 0; i < n; i++) {
            if (!subclass_item_as_double(seq, i, &out[i])) {
                return false;
            }
        }
    }
    return true;
}

// Python's length of a list or tuple, subclasses' own __len__ included.
inline Py_ssize_t sequence_length(PyObject *seq) noexcept
{
    if (PyTuple_CheckExact(seq)) {
        return PyTuple_GET_SIZE(seq);
    }
    if (PyList_CheckExact(seq)) {
        return PyList_GET_SIZE(seq);
    }
    return PyObject_Length(seq);
}

inline bool is_list_or_tuple(PyObject *op) noexcept { return PyTuple_Check(op) || PyList_Check(op); }

}  // namespace korrin::rect

#endif
