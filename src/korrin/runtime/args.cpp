// The argument errors of the package's Python-visible operations.
#include "args.h"

#include <cstring>

namespace korrin::rt {

// Callers match this text. The odd "%.8s" filled with "exactly" is part of
// it: the count is always exact here, and the wording is the one every
// korrin module has raised since its first release.
void raise_argcount(const char *func, Py_ssize_t expected, Py_ssize_t given) noexcept
{
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 func, "exactly", expected, expected == 1 ? "" : "s", given);
}

void raise_unexpected_keyword(const char *func, PyObject *keyword) noexcept
{
    PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", func, keyword);
}

void raise_multiple_values(const char *func, PyObject *keyword) noexcept
{
    PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", func,
                 keyword);
}

void raise_keywords_not_strings(const char *func) noexcept
{
    PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", func);
}

void raise_needs_argument(const char *func) noexcept
{
    PyErr_Format(PyExc_TypeError, "%.200s() %s", func, "needs an argument");
}

void raise_arg_type(const char *param, const char *expected, PyObject *got) noexcept
{
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
                 param, expected, Py_TYPE(got)->tp_name);
}

void raise_wrong_self(const char *func, PyTypeObject *type, PyObject *self) noexcept
{
    PyErr_Format(PyExc_TypeError, "descriptor '%.200s' for '%.100s' objects doesn't apply to a '%.100s' object",
                 func, type->tp_name, Py_TYPE(self)->tp_name);
}

void raise_partially_initialized(PyTypeObject *type) noexcept
{
    // The interpreter's own words for a name used while its module is still
    // being imported. tp_name of a static type is "<module>.<class>".
    const char *name = type->tp_name;
    const char *dot = std::strrchr(name, '.');
    PyObject *module = dot != nullptr ? PyUnicode_FromStringAndSize(name, dot - name) : nullptr;
    if (module == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_ImportError,
                         "%s cannot be used yet (most likely due to a circular import)", name);
        }
        return;
    }
    PyErr_Format(PyExc_ImportError,
                 "%s of partially initialized module '%U' cannot be used yet (most likely due to a "
                 "circular import)",
                 dot + 1, module);
    Py_DECREF(module);
}

int refuse_keyword(const char *func, PyObject *keyword) noexcept
{
    if (!PyUnicode_Check(keyword)) {
        raise_keywords_not_strings(func);
    } else {
        raise_unexpected_keyword(func, keyword);
    }
    return -1;
}

int refuse_keywords(const char *func, PyObject *kwds) noexcept
{
    if (kwds == nullptr || !PyDict_Check(kwds) || PyDict_GET_SIZE(kwds) == 0) {
        return 0;
    }
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    PyDict_Next(kwds, &pos, &key, &value);
    return refuse_keyword(func, key);
}

}  // namespace korrin::rt
