// The few C API differences between the interpreters the package builds for
// (3.11 to 3.13), hidden behind one spelling.
#ifndef KORRIN_RUNTIME_COMPAT_H
#define KORRIN_RUNTIME_COMPAT_H

#include <Python.h>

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

// A type's own attribute dictionary (new reference). Since 3.12 the static
// built-in types keep theirs per interpreter and tp_dict may be null.
inline PyObject *type_dict(PyTypeObject *type) noexcept
{
#if PY_VERSION_HEX >= 0x030C0000
    return PyType_GetDict(type);
#else
    return Py_XNewRef(type->tp_dict);
#endif
}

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

}  // namespace korrin::rt

#endif
