// The few C API differences between the interpreters the package builds for
// (3.11 to 3.13), hidden behind one spelling.
#ifndef KORRIN_RUNTIME_COMPAT_H
#define KORRIN_RUNTIME_COMPAT_H

#include <Python.h>

#include "korrin/native.h"

// A critical section on one object: its lock on a free-threaded build, a
// plain block everywhere else. Begin and end share one block, with no
// return between them.
#if PY_VERSION_HEX >= 0x030D0000
#define KORRIN_BEGIN_CRITICAL_SECTION(op) Py_BEGIN_CRITICAL_SECTION(op)
#define KORRIN_END_CRITICAL_SECTION() Py_END_CRITICAL_SECTION()
#else
#define KORRIN_BEGIN_CRITICAL_SECTION(op) {
#define KORRIN_END_CRITICAL_SECTION() }
#endif

namespace korrin::rt {

// The pending exception as one object (new reference, or null), cleared.
inline PyObject *take_exception() noexcept
{
#if PY_VERSION_HEX >= 0x030C0000
    return PyErr_GetRaisedException();
#else
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (type == nullptr) {
        return nullptr;
    }
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb != nullptr && value != nullptr) {
        PyException_SetTraceback(value, tb);
    }
    Py_XDECREF(type);
    Py_XDECREF(tb);
    return value;
#endif
}

// Makes `exc` (a reference that is stolen; null for none) pending again.
inline void restore_exception(PyObject *exc) noexcept
{
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exc);
#else
    if (exc == nullptr) {
        PyErr_Restore(nullptr, nullptr, nullptr);
        return;
    }
    PyObject *type = Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exc)));
    PyErr_Restore(type, exc, PyException_GetTraceback(exc));
#endif
}

// A type's own attribute dictionary (new reference).
inline PyObject *type_dict(PyTypeObject *type) noexcept { return korrin_type_dict(type); }

inline void write_exception_display(PyObject *exc) noexcept
{
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_DisplayException(exc);
#else
    PyObject *tb = PyException_GetTraceback(exc);
    PyErr_Display(reinterpret_cast<PyObject *>(Py_TYPE(exc)), exc, tb);
    Py_XDECREF(tb);
#endif
}

// True or False as a new reference. Since 3.12 both are immortal (PEP 683):
// their reference count never changes, so taking a reference needs no
// write. This leans on that detail here only; the tests fail when a bool
// returned this way stops being immortal.
inline PyObject *new_bool(bool truth) noexcept
{
#if PY_VERSION_HEX >= 0x030C0000
    return truth ? Py_True : Py_False;
#else
    return Py_NewRef(truth ? Py_True : Py_False);
#endif
}

// The value of an exact int that fits a machine word with room to spare (its
// magnitude below 2**52, so that two of them add without rounding): true
// and *out, else false with no exception set. Since 3.12 the interpreter
// says so directly: a compact int is one digit, below 2**30. Before, the
// documented conversion answers, through a call.
inline bool small_int(PyObject *value, Py_ssize_t *out) noexcept
{
    if (!PyLong_CheckExact(value)) {
        return false;
    }
#if PY_VERSION_HEX >= 0x030C0000
    PyLongObject *number = reinterpret_cast<PyLongObject *>(value);
    if (PyUnstable_Long_IsCompact(number)) {
        *out = PyUnstable_Long_CompactValue(number);
        return true;
    }
    return false;
#else
    int overflow;
    long v = PyLong_AsLongAndOverflow(value, &overflow);
    constexpr long limit = 1L << 52;
    if (overflow != 0 || v <= -limit || v >= limit) {
        return false;
    }
    *out = v;
    return true;
#endif
}

}  // namespace korrin::rt

#endif
