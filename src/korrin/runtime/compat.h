// The few C API differences between the interpreters the package builds for
// (3.10 to 3.15, and the free-threaded builds of 3.14 and 3.15), hidden
// behind one spelling, and the interpreter details the package relies on,
// each named where it is used.
#ifndef KORRIN_RUNTIME_COMPAT_H
#define KORRIN_RUNTIME_COMPAT_H

#include <Python.h>

#include "korrin/native.h"

// An object's own lock, around code that reads or writes several of its
// fields as one: Py_BEGIN_CRITICAL_SECTION where the interpreter has it
// (3.13 on). It locks only in a free-threaded build; elsewhere it, and this
// block before 3.13, is a plain block, which the global interpreter lock
// already makes exclusive. The lock is the interpreter's per-object mutex:
// a thread that blocks inside the section (in a call back into Python, say)
// lets it go until it resumes, so a section never deadlocks, and what it
// guards is only consistent between two calls into Python.
// The object is named once more inside, so that a function whose only use
// of it is the lock has no unused parameter where the lock is nothing. Each
// is written with a semicolon after it, as the interpreter's are.
#if PY_VERSION_HEX >= 0x030D0000
#define KORRIN_BEGIN_CRITICAL_SECTION(op) \
    Py_BEGIN_CRITICAL_SECTION(op);        \
    (void)(op)
#define KORRIN_END_CRITICAL_SECTION() Py_END_CRITICAL_SECTION()
#define KORRIN_BEGIN_CRITICAL_SECTION2(a, b) \
    Py_BEGIN_CRITICAL_SECTION2(a, b);        \
    (void)(a), (void)(b)
#define KORRIN_END_CRITICAL_SECTION2() Py_END_CRITICAL_SECTION2()
#else
#define KORRIN_BEGIN_CRITICAL_SECTION(op) \
    {                                     \
        (void)(op)
#define KORRIN_END_CRITICAL_SECTION() }
#define KORRIN_BEGIN_CRITICAL_SECTION2(a, b) \
    {                                        \
        (void)(a), (void)(b)
#define KORRIN_END_CRITICAL_SECTION2() }
#endif

namespace korrin::rt {

// Whether this build runs without the global interpreter lock.
#ifdef Py_GIL_DISABLED
inline constexpr bool free_threaded = true;
#else
inline constexpr bool free_threaded = false;
#endif

// The running interpreter's major and minor version. Py_Version, the
// runtime's own number, came in 3.11; 3.10 says it only in its version
// text, "3.10.13 (main, ...".
inline void runtime_version(int *major, int *minor) noexcept
{
#if PY_VERSION_HEX >= 0x030B0000
    *major = static_cast<int>((Py_Version >> 24) & 0xff);
    *minor = static_cast<int>((Py_Version >> 16) & 0xff);
#else
    const char *text = Py_GetVersion();
    int major_ = 0;
    int minor_ = 0;
    while (*text >= '0' && *text <= '9') {
        major_ = major_ * 10 + (*text++ - '0');
    }
    if (*text == '.') {
        text++;
    }
    while (*text >= '0' && *text <= '9') {
        minor_ = minor_ * 10 + (*text++ - '0');
    }
    *major = major_;
    *minor = minor_;
#endif
}

// A single-phase module (PyModule_Create) that keeps no state needing the
// global interpreter lock says so (korrin/native.h).
inline int declare_gil_free(PyObject *module) noexcept { return korrin_declare_gil_free(module); }

// Item i of a list as a new reference, or null (with no exception set) when
// the list has no item i. Without the global interpreter lock another
// thread may change the list meanwhile, and an item read from its storage
// could be freed before it is held: the interpreter then takes it under
// the list's lock (PyList_GetItemRef, 3.13 on, as every free-threaded
// build is).
inline PyObject *list_item(PyObject *list, Py_ssize_t i) noexcept
{
#ifdef Py_GIL_DISABLED
    PyObject *item = PyList_GetItemRef(list, i);
    if (item == nullptr) {
        PyErr_Clear();  // the IndexError of an item past the end
    }
    return item;
#else
    return i < PyList_GET_SIZE(list) ? Py_NewRef(PyList_GET_ITEM(list, i)) : nullptr;
#endif
}

// The value under `key` in a dictionary, as a new reference, or null: with
// an exception set on failure, without one when the key is absent. Without
// the GIL another thread may replace the entry meanwhile, and a value read
// borrowed could be freed before it is held: it is taken under the
// dictionary's lock (PyDict_GetItemRef, 3.13 on).
inline PyObject *dict_item(PyObject *dict, PyObject *key) noexcept
{
#if PY_VERSION_HEX >= 0x030D0000
    PyObject *value;
    return PyDict_GetItemRef(dict, key, &value) < 0 ? nullptr : value;
#else
    return Py_XNewRef(PyDict_GetItemWithError(dict, key));
#endif
}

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

// Adds `note` (a str) to the exception's notes, or leaves the exception as
// it is when that fails, with no exception set: the exception itself is
// what the caller is raising. 3.11 gave exceptions add_note (PEP 678); on
// 3.10 the note goes where add_note puts it, a __notes__ list on the
// exception, which 3.10's traceback does not print but code that reads the
// notes finds.
inline void add_note(PyObject *exc, PyObject *note) noexcept
{
#if PY_VERSION_HEX >= 0x030B0000
    PyObject *added = PyObject_CallMethod(exc, "add_note", "O", note);
    Py_XDECREF(added);
#else
    PyObject *notes = PyObject_GetAttrString(exc, "__notes__");
    if (notes == nullptr && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        notes = PyList_New(0);
        if (notes != nullptr && PyObject_SetAttrString(exc, "__notes__", notes) < 0) {
            Py_CLEAR(notes);
        }
    }
    if (notes != nullptr && PyList_Check(notes)) {
        PyList_Append(notes, note);
    }
    Py_XDECREF(notes);
#endif
    PyErr_Clear();
}

// True or False as a new reference. Since 3.12 both are immortal (PEP 683),
// in the free-threaded builds too:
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
// says so directly: a compact int is one digit, below 2**30 (the layout
// 3.12 gave ints, which 3.13 to 3.15 and the free-threaded builds keep;
// tests/test_interpreter.py fails if the small ints stop being compact).
// Before, the documented conversion answers, through a call.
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
