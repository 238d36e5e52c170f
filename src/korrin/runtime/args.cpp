// The argument errors of the package's Python-visible operations.
#include "args.h"
#include "korrin/texts.h"
#include "name.h"

namespace korrin::rt {

// The odd "%.8s", always filled with "exactly", is part of the wording:
// every count here must be met exactly.
void raise_argcount(const char *func, Py_ssize_t expected, Py_ssize_t given) noexcept
{
    // Only an expected count of 1 drops the "s"; 0 and 2 both take it.
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_ARGCOUNT, func, KORRIN_TEXT_ARGCOUNT_EXACTLY,
                 expected, expected == 1 ? "" : "s", given);
}

void raise_unexpected_keyword(const char *func, PyObject *keyword) noexcept
{
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_UNEXPECTED_KEYWORD, func, keyword);
}

void raise_multiple_values(const char *func, PyObject *keyword) noexcept
{
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_MULTIPLE_VALUES, func, keyword);
}

void raise_keywords_not_strings(const char *func) noexcept
{
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_KEYWORDS_NOT_STRINGS, func);
}

void raise_needs_argument(const char *func) noexcept
{
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_NEEDS_ARGUMENT_FORMAT, func,
                 KORRIN_TEXT_NEEDS_ARGUMENT);
}

void raise_arg_type(const char *param, const char *expected, PyObject *got) noexcept
{
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_ARG_TYPE, param, expected, Py_TYPE(got)->tp_name);
}

void raise_wrong_self(const char *func, PyTypeObject *type, PyObject *self) noexcept
{
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_WRONG_SELF, func, type->tp_name,
                 Py_TYPE(self)->tp_name);
}

// Splits the type's `tp_name` at its last dot to name the module and the class apart. Returns with
// an exception set on every path.
void raise_partially_initialized(PyTypeObject *type) noexcept
{
    // The interpreter's own words for a name used while its module is still
    // being imported.
    const char *name = type->tp_name;
    const Dotted parts = split_last_dot(name);
    // The length bounds the module part, which is followed by the rest of the dotted name rather
    // than by a terminator.
    PyObject *module = parts.module != nullptr
                           ? PyUnicode_FromStringAndSize(
                                 parts.module, static_cast<Py_ssize_t>(parts.module_length))
                           : nullptr;
    if (module == nullptr) {
        // A null `module` has two causes: the name has no module part, and no exception is set
        // yet, or creating the string failed, and that error is left in place.
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_ImportError, KORRIN_TEXT_NOT_READY, name);
        }
        return;
    }
    PyErr_Format(PyExc_ImportError, KORRIN_TEXT_PARTIALLY_INITIALIZED, parts.last, module);
    Py_DECREF(module);
}

// The -1 is constant, so a caller can return it directly as its own failure. The key's type is
// checked first because a keyword dictionary may hold keys that are not strings.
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
    // Anything other than a dictionary counts as no keywords.
    if (kwds == nullptr || !PyDict_Check(kwds) || PyDict_GET_SIZE(kwds) == 0) {
        return 0;
    }
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    // The dictionary is not empty here, so this call fills `key`, a borrowed reference. With {"a":
    // 1, "b": 2} the refusal names "a", the first inserted.
    PyDict_Next(kwds, &pos, &key, &value);
    return refuse_keyword(func, key);
}

}  // namespace korrin::rt
