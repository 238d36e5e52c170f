// The errors of an item, and the module's one way into the rect module's
// number reader.
//
// The reader is compiled into this module from the rect module's own
// source (src/korrin/rect/rect/rect_read.cpp): the same code as the
// methods', so an item is read, converted and refused exactly as
// collide_rect and collide_point would read, convert and refuse it; the
// state it reads is this module's own. It dispatches on the companion types
// in `rect::bound`, which this module's exec step binds before any of its
// functions exists, and it names `rect::rect_type` only to say that they
// are not bound yet. This module never makes a Rect of that object: it
// carries the name alone (the real type is collide::rect_type).
#include "collide_read.h"

#include "korrin/rect/rect/rect_object.h"
#include "korrin/rect/rect/rect_read.h"
#include "korrin/runtime/args.h"
#include "korrin/runtime/compat.h"
#include "korrin/texts.h"

namespace korrin::rect {

Bound bound = {};

PyTypeObject rect_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "korrin.rect.rect.Rect",
};

}  // namespace korrin::rect

namespace korrin::collide {

bool read_other(PyObject *item, double out[4]) noexcept { return rect::read_other(item, out); }

bool read_point(PyObject *point, double out[2]) noexcept { return rect::read_point(point, out); }

namespace {

// A new exception of `exc`'s own type whose message is `message`, or null
// with nothing set when the type cannot be made from a message alone.
PyObject *same_kind(PyObject *exc, PyObject *message) noexcept
{
    PyObject *type = reinterpret_cast<PyObject *>(Py_TYPE(exc));
    PyObject *made = PyObject_CallOneArg(type, message);
    if (made == nullptr || !Py_IS_TYPE(made, Py_TYPE(exc))) {
        Py_XDECREF(made);
        PyErr_Clear();
        return nullptr;
    }
    return made;
}

}  // namespace

Next fail_at(const char *param, Py_ssize_t index) noexcept
{
    PyObject *exc = rt::take_exception();
    if (exc == nullptr) {
        PyErr_Format(PyExc_SystemError, KORRIN_NOTE_ITEM_FAILED_SILENTLY, param, index);
        return Next::fail;
    }
    PyObject *text = PyObject_Str(exc);
    PyObject *message = text != nullptr
                            ? PyUnicode_FromFormat(KORRIN_TEXT_ITEM_PLACE, param, index, text)
                            : nullptr;
    Py_XDECREF(text);
    PyObject *renamed = message != nullptr ? same_kind(exc, message) : nullptr;
    if (renamed != nullptr) {
        // Raised by Python code (an item's __float__, say): the original,
        // with its traceback, stays reachable as the cause.
        PyObject *traceback = PyException_GetTraceback(exc);
        if (traceback != nullptr) {
            Py_DECREF(traceback);
            PyException_SetCause(renamed, exc);
        } else {
            Py_DECREF(exc);
        }
        rt::restore_exception(renamed);
    } else {
        // An exception that a message alone cannot make keeps its own
        // message; the item's place becomes a note on it.
        PyErr_Clear();
        PyObject *note = PyUnicode_FromFormat(KORRIN_TEXT_ITEM_NOTE, param, index);
        if (note != nullptr) {
            rt::add_note(exc, note);
        }
        Py_XDECREF(note);
        PyErr_Clear();
        rt::restore_exception(exc);
    }
    Py_XDECREF(message);
    return Next::fail;
}

Next not_a_rect(const char *param, Py_ssize_t index, PyObject *item) noexcept
{
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_NOT_A_RECT_ITEM, param, index, rect_type->tp_name,
                 Py_TYPE(item)->tp_name);
    return Next::fail;
}

bool not_a_sequence(const char *param, PyObject *value) noexcept
{
    rt::raise_arg_type(param, KORRIN_TEXT_A_SEQUENCE, value);
    return false;
}

}  // namespace korrin::collide
