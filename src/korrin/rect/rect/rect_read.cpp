// The number reader's general path.
#include "rect_read.h"

#include "korrin/runtime/args.h"
#include "korrin/runtime/attr.h"
#include "rect_object.h"

namespace korrin::rect {

bool raise(PyObject *kind, const char *message) noexcept
{
    PyErr_SetString(kind, message);
    return false;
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

bool read_any(PyObject *value, const Shape &shape, double *out) noexcept
{
    return read_general(value, shape, out);
}

}  // namespace korrin::rect
