// Number conversions of arguments.
#include "convert.h"

#include "args.h"
#include "korrin/texts.h"
#include "ref.h"

namespace korrin::rt {

bool as_double_slow(PyObject *value, double *out) noexcept
{
    // Both raise the same OverflowError for an int beyond the double range.
    double d = PyLong_CheckExact(value) ? PyLong_AsDouble(value) : PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) {
        return false;
    }
    *out = d;
    return true;
}

namespace {

// Callers match the int conversion's texts, here and below: they are the
// interpreter's own words for the same failures.
KORRIN_COLD void raise_int32_overflow() noexcept
{
    PyErr_SetString(PyExc_OverflowError, KORRIN_TEXT_INT_OVERFLOW);
}

bool int_value(PyObject *value, int32_t *out) noexcept
{
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(value, &overflow);
    if (overflow != 0 || v < INT32_MIN || v > INT32_MAX) {
        raise_int32_overflow();
        return false;
    }
    if (v == -1 && PyErr_Occurred()) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool as_int32_slow(PyObject *value, int32_t *out) noexcept
{
    if (PyLong_Check(value)) {
        return int_value(value, out);
    }
    PyNumberMethods *number = Py_TYPE(value)->tp_as_number;
    if (number == nullptr || number->nb_int == nullptr) {
        PyErr_SetString(PyExc_TypeError, KORRIN_TEXT_INTEGER_REQUIRED);
        return false;
    }
    Ref result = Ref::steal(number->nb_int(value));
    if (!result) {
        return false;
    }
    if (!PyLong_CheckExact(result.get())) {
        if (!PyLong_Check(result.get())) {
            PyErr_Format(PyExc_TypeError, KORRIN_TEXT_INT_RETURNED_NON_INT,
                         Py_TYPE(result.get())->tp_name);
            return false;
        }
        if (PyErr_WarnFormat(PyExc_DeprecationWarning, 1, KORRIN_TEXT_INT_RETURNED_SUBCLASS,
                             Py_TYPE(result.get())->tp_name) < 0) {
            return false;
        }
    }
    return int_value(result.get(), out);
}

}  // namespace korrin::rt
