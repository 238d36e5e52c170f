// The method function object type: its checked calling paths, its
// attributes, and making one function per method row.
#include "function.h"

#include "compat.h"
#include "korrin/texts.h"
#include "name.h"
#include "ref.h"
#include "traceback.h"

#include <structmember.h>

namespace korrin::rt {

namespace call {

PyObject *fail(FunctionObject *f) noexcept
{
    const char *where = PyUnicode_AsUTF8(f->where);
    if (where == nullptr) {
        // Only a failed encoding of our own ASCII name could get here; the
        // exception it left must not replace the one being reported.
        PyErr_Clear();
        return nullptr;
    }
    add_traceback(where, &f->code);
    return nullptr;
}

namespace {

// Keyword names from a vectorcall are strings in practice; the check stays
// because a C caller may pass anything.
bool keyword_is(PyObject *keyword, PyObject *param) noexcept
{
    return keyword == param || PyUnicode_Compare(keyword, param) == 0;
}

// The one argument of a one-parameter call from `npos` positional arguments
// (at most one, at `args`) and the keywords. Borrowed, or null with the
// TypeError set.
PyObject *one_argument(FunctionObject *f, PyObject *const *args, Py_ssize_t npos,
                       PyObject *kwnames) noexcept
{
    const char *name = f->row->name;
    if (npos > 1) {
        raise_argcount(name, 1, npos);
        return nullptr;
    }
    PyObject *value = npos == 1 ? args[0] : nullptr;
    if (kwnames != nullptr) {
        Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < nkw; i++) {
            PyObject *keyword = PyTuple_GET_ITEM(kwnames, i);
            if (!PyUnicode_Check(keyword)) {
                raise_keywords_not_strings(name);
                return nullptr;
            }
            if (!keyword_is(keyword, f->param)) {
                raise_unexpected_keyword(name, keyword);
                return nullptr;
            }
            if (value != nullptr) {
                raise_multiple_values(name, keyword);
                return nullptr;
            }
            value = args[npos + i];
        }
    }
    if (value == nullptr) {
        raise_argcount(name, 1, npos);
    }
    return value;
}

// `self` is there and is an instance of the function's class.
bool self_fits(FunctionObject *f, PyObject *const *args, Py_ssize_t nargs) noexcept
{
    if (nargs < 1) {
        raise_needs_argument(f->row->name);
        return false;
    }
    if (!is_instance(args[0], f->owner)) {
        raise_wrong_self(f->row->name, f->owner, args[0]);
        return false;
    }
    return true;
}

}  // namespace

bool noargs_fits(FunctionObject *f, PyObject *const *args, Py_ssize_t nargs,
                 PyObject *kwnames) noexcept
{
    if (!self_fits(f, args, nargs)) {
        return false;
    }
    if (nargs != 1) {
        raise_argcount(f->row->name, 0, nargs - 1);
        return false;
    }
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) {
        refuse_keyword(f->row->name, PyTuple_GET_ITEM(kwnames, 0));
        return false;
    }
    return true;
}

PyObject *method_argument(FunctionObject *f, PyObject *const *args, Py_ssize_t nargs,
                          PyObject *kwnames) noexcept
{
    if (!self_fits(f, args, nargs)) {
        return nullptr;
    }
    return one_argument(f, args + 1, nargs - 1, kwnames);
}

PyObject *static_argument(FunctionObject *f, PyObject *const *args, Py_ssize_t nargs,
                          PyObject *kwnames) noexcept
{
    return one_argument(f, args, nargs, kwnames);
}

}  // namespace call

namespace {

using call::as_function;

void function_dealloc(PyObject *op) noexcept
{
    FunctionObject *f = as_function(op);
    if (f->weakreflist != nullptr) {
        PyObject_ClearWeakRefs(op);
    }
    Py_XDECREF(f->name);
    Py_XDECREF(f->qualname);
    Py_XDECREF(f->module);
    Py_XDECREF(f->param);
    Py_XDECREF(f->annotations);
    Py_XDECREF(f->where);
    Py_XDECREF(f->code);
    Py_TYPE(op)->tp_free(op);
}

PyObject *function_repr(PyObject *op) noexcept
{
    return PyUnicode_FromFormat("<function %U at %p>", as_function(op)->qualname, op);
}

// Binds like a function written in Python: through the class the function
// itself, through an instance a bound method.
PyObject *function_descr_get(PyObject *op, PyObject *obj, PyObject *) noexcept
{
    if (obj == nullptr || obj == Py_None) {
        return Py_NewRef(op);
    }
    return PyMethod_New(op, obj);
}

PyObject *get_doc(PyObject *, void *) noexcept { Py_RETURN_NONE; }

// The parameters as `inspect` reads a built-in's: "($self, point)". The
// `$` marks the instance the function binds to, which `inspect` drops from
// a bound method and shows as positional-only elsewhere, as it is (`self`
// cannot be passed by keyword); the parameter can be, and is shown so.
PyObject *get_text_signature(PyObject *op, void *) noexcept
{
    const MethodRow *row = as_function(op)->row;
    const char *self = row->is_static ? "" : "$self";
    const char *param = row->param != nullptr ? row->param : "";
    const char *separator = *self != '\0' && *param != '\0' ? ", " : "";
    return PyUnicode_FromFormat("(%s%s%s)", self, separator, param);
}

// Made on first use; under the function's lock, so that threads reading it
// at once without the GIL make one dictionary.
PyObject *get_annotations(PyObject *op, void *) noexcept
{
    FunctionObject *f = as_function(op);
    PyObject *annotations;
    KORRIN_BEGIN_CRITICAL_SECTION(op);
    if (f->annotations == nullptr) {
        f->annotations = PyDict_New();
    }
    annotations = Py_XNewRef(f->annotations);
    KORRIN_END_CRITICAL_SECTION();
    return annotations;
}

PyObject *get_defaults(PyObject *, void *) noexcept { Py_RETURN_NONE; }

// clang-format off
PyMemberDef function_members[] = {
    {"__name__",     T_OBJECT, offsetof(FunctionObject, name),     READONLY, nullptr},
    {"__qualname__", T_OBJECT, offsetof(FunctionObject, qualname), READONLY, nullptr},
    {"__module__",   T_OBJECT, offsetof(FunctionObject, module),   READONLY, nullptr},
    {}  // sentinel
};
// clang-format on

// clang-format off
PyGetSetDef function_getset[] = {
    {"__doc__",            get_doc,            nullptr, nullptr, nullptr},
    {"__annotations__",    get_annotations,    nullptr, nullptr, nullptr},
    {"__defaults__",       get_defaults,       nullptr, nullptr, nullptr},
    {"__kwdefaults__",     get_defaults,       nullptr, nullptr, nullptr},
    {"__text_signature__", get_text_signature, nullptr, nullptr, nullptr},
    {}  // sentinel
};
// clang-format on

// Pickled and copied by reference, as the interpreter's method descriptors
// are: getattr(<class>, <name>) finds the very function again (a static
// method's too, unwrapped by the staticmethod it is stored in). A bound
// method reduces to getattr(<instance>, <name>), so it pickles as its
// instance does.
PyObject *function_reduce(PyObject *op, PyObject *) noexcept
{
    FunctionObject *f = as_function(op);
    // The builtins in use, as the interpreter's own reductions find getattr.
    Ref getattr = Ref::steal(PyMapping_GetItemString(PyEval_GetBuiltins(), "getattr"));
    if (!getattr) {
        return nullptr;
    }
    return Py_BuildValue("O(OO)", getattr.get(), reinterpret_cast<PyObject *>(f->owner), f->name);
}

PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {}  // sentinel
};

PyTypeObject function_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "korrin.function",
    .tp_basicsize = sizeof(FunctionObject),
    .tp_dealloc = function_dealloc,
    .tp_vectorcall_offset = offsetof(FunctionObject, vectorcall),
    .tp_repr = function_repr,
    .tp_call = PyVectorcall_Call,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR,
    .tp_weaklistoffset = offsetof(FunctionObject, weakreflist),
    .tp_methods = function_methods,
    .tp_members = function_members,
    .tp_getset = function_getset,
    .tp_descr_get = function_descr_get,
};

// A new function object for `row`, belonging to `owner`: __name__ the
// method's name, __qualname__ "<class>.<name>", __module__ the class's
// module, no docstring, and the row's return annotation.
PyObject *new_function(const MethodRow *row, PyTypeObject *owner) noexcept
{
    if (!(function_type.tp_flags & Py_TPFLAGS_READY) && PyType_Ready(&function_type) < 0) {
        return nullptr;
    }
    FunctionObject *f = PyObject_New(FunctionObject, &function_type);
    if (f == nullptr) {
        return nullptr;
    }
    f->vectorcall = row->call;
    f->row = row;
    f->owner = owner;
    f->code = nullptr;
    f->weakreflist = nullptr;
    const Dotted type_name = split_last_dot(owner->tp_name);
    f->name = PyUnicode_InternFromString(row->name);
    f->qualname = PyUnicode_FromFormat("%s.%s", type_name.last, row->name);
    f->module = type_name.module != nullptr
                    ? PyUnicode_FromStringAndSize(type_name.module,
                                                  static_cast<Py_ssize_t>(type_name.module_length))
                    : PyUnicode_FromString("builtins");
    if (f->module != nullptr) {
        PyUnicode_InternInPlace(&f->module);
    }
    f->param = row->param != nullptr ? PyUnicode_InternFromString(row->param) : nullptr;
    f->annotations =
        row->returns != nullptr ? Py_BuildValue("{ss}", "return", row->returns) : nullptr;
    f->where = f->module != nullptr && f->qualname != nullptr
                   ? PyUnicode_FromFormat("%U.%U", f->module, f->qualname)
                   : nullptr;
    PyObject *op = reinterpret_cast<PyObject *>(f);
    if (f->name == nullptr || f->qualname == nullptr || f->module == nullptr ||
        f->where == nullptr || (row->param != nullptr && f->param == nullptr) ||
        (row->returns != nullptr && f->annotations == nullptr)) {
        Py_DECREF(op);
        return nullptr;
    }
    return op;
}

}  // namespace

int set_type_attr(PyTypeObject *type, const char *name, PyObject *value) noexcept
{
    Ref dict = Ref::steal(type_dict(type));
    if (!dict) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_SystemError, KORRIN_NOTE_NO_DICTIONARY, type->tp_name);
        }
        return -1;
    }
    int result = PyDict_SetItemString(dict.get(), name, value);
    PyType_Modified(type);
    return result;
}

int add_methods(PyTypeObject *type, const MethodRow *rows, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; i++) {
        const MethodRow *row = &rows[i];
        Ref function = Ref::steal(new_function(row, type));
        if (function && row->is_static) {
            function = Ref::steal(PyStaticMethod_New(function.get()));
        }
        if (!function || set_type_attr(type, row->name, function.get()) < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace korrin::rt
