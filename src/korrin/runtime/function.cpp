// The method function object type and its calling conventions. The way a
// function parses its arguments is chosen once, at creation, by storing the
// matching vectorcall entry right after the object header.
#include "function.h"

#include <cstddef>
#include <cstring>

#include "args.h"
#include "compat.h"

#include <structmember.h>

namespace korrin::rt {

namespace {

struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const MethodSpec *spec;
    PyObject *name;
    PyObject *qualname;
    PyObject *module;
    PyObject *param;        // interned parameter name, or null
    PyObject *annotations;  // or null
};

FunctionObject *as_function(PyObject *op) noexcept { return reinterpret_cast<FunctionObject *>(op); }

// Keyword names from a vectorcall are strings in practice; the check stays
// because a C caller may pass anything.
bool keyword_is(PyObject *keyword, PyObject *param) noexcept
{
    if (keyword == param) {
        return true;
    }
    return PyUnicode_Compare(keyword, param) == 0;
}

// Gathers the one argument of a one-parameter call from `npos` positional
// arguments (at most one, at `args`) and the keywords. Null with the
// TypeError set when the call does not fit.
PyObject *one_argument(FunctionObject *f, PyObject *const *args, Py_ssize_t npos,
                       PyObject *kwnames) noexcept
{
    const char *name = f->spec->name;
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
    return value;  // borrowed
}

// The checks every method makes on its first argument before anything else.
bool self_ok(FunctionObject *f, PyObject *const *args, Py_ssize_t nargs) noexcept
{
    if (nargs < 1) {
        raise_needs_argument(f->spec->name);
        return false;
    }
    PyTypeObject *type = f->spec->self_type;
    PyObject *self = args[0];
    if (!Py_IS_TYPE(self, type) && !PyType_IsSubtype(Py_TYPE(self), type)) {
        raise_wrong_self(f->spec->name, type, self);
        return false;
    }
    return true;
}

[[gnu::noinline]] PyObject *call_method_noargs_checked(FunctionObject *f, PyObject *const *args,
                                                      Py_ssize_t nargs, PyObject *kwnames) noexcept
{
    if (!self_ok(f, args, nargs)) {
        return nullptr;
    }
    if (nargs != 1) {
        raise_argcount(f->spec->name, 0, nargs - 1);
        return nullptr;
    }
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) {
        PyObject *keyword = PyTuple_GET_ITEM(kwnames, 0);
        if (!PyUnicode_Check(keyword)) {
            raise_keywords_not_strings(f->spec->name);
        } else {
            raise_unexpected_keyword(f->spec->name, keyword);
        }
        return nullptr;
    }
    return f->spec->noargs(args[0]);
}

// The common call, obj.method() on an instance of the class itself, goes
// straight to the implementation; everything else takes the checked path.
PyObject *call_method_noargs(PyObject *op, PyObject *const *args, size_t nargsf,
                             PyObject *kwnames) noexcept
{
    FunctionObject *f = as_function(op);
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (nargs == 1 && kwnames == nullptr && Py_IS_TYPE(args[0], f->spec->self_type)) {
        return f->spec->noargs(args[0]);
    }
    return call_method_noargs_checked(f, args, nargs, kwnames);
}

[[gnu::noinline]] PyObject *call_method_one_checked(FunctionObject *f, PyObject *const *args,
                                                   Py_ssize_t nargs, PyObject *kwnames) noexcept
{
    if (!self_ok(f, args, nargs)) {
        return nullptr;
    }
    PyObject *value = one_argument(f, args + 1, nargs - 1, kwnames);
    if (value == nullptr) {
        return nullptr;
    }
    return f->spec->one(args[0], value);
}

// The common call, obj.method(arg) on an instance of the class itself, goes
// straight to the implementation; everything else takes the checked path.
PyObject *call_method_one(PyObject *op, PyObject *const *args, size_t nargsf,
                          PyObject *kwnames) noexcept
{
    FunctionObject *f = as_function(op);
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (nargs == 2 && kwnames == nullptr && Py_IS_TYPE(args[0], f->spec->self_type)) {
        return f->spec->one(args[0], args[1]);
    }
    return call_method_one_checked(f, args, nargs, kwnames);
}

PyObject *call_static_one(PyObject *op, PyObject *const *args, size_t nargsf,
                          PyObject *kwnames) noexcept
{
    FunctionObject *f = as_function(op);
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (nargs == 1 && kwnames == nullptr) {
        return f->spec->static_one(args[0]);
    }
    PyObject *value = one_argument(f, args, nargs, kwnames);
    if (value == nullptr) {
        return nullptr;
    }
    return f->spec->static_one(value);
}

void function_dealloc(PyObject *op) noexcept
{
    FunctionObject *f = as_function(op);
    Py_XDECREF(f->name);
    Py_XDECREF(f->qualname);
    Py_XDECREF(f->module);
    Py_XDECREF(f->param);
    Py_XDECREF(f->annotations);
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

PyObject *get_annotations(PyObject *op, void *) noexcept
{
    FunctionObject *f = as_function(op);
    if (f->annotations == nullptr) {
        f->annotations = PyDict_New();
        if (f->annotations == nullptr) {
            return nullptr;
        }
    }
    return Py_NewRef(f->annotations);
}

PyObject *get_defaults(PyObject *, void *) noexcept { Py_RETURN_NONE; }

PyMemberDef function_members[] = {
    {"__name__",     T_OBJECT, offsetof(FunctionObject, name),     READONLY, nullptr},
    {"__qualname__", T_OBJECT, offsetof(FunctionObject, qualname), READONLY, nullptr},
    {"__module__",   T_OBJECT, offsetof(FunctionObject, module),   READONLY, nullptr},
    {}  // sentinel
};

PyGetSetDef function_getset[] = {
    {"__doc__",         get_doc,         nullptr, nullptr, nullptr},
    {"__annotations__", get_annotations, nullptr, nullptr, nullptr},
    {"__defaults__",    get_defaults,    nullptr, nullptr, nullptr},
    {"__kwdefaults__",  get_defaults,    nullptr, nullptr, nullptr},
    {}  // sentinel
};

PyTypeObject function_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "korrin.function",
    .tp_basicsize = sizeof(FunctionObject),
    .tp_itemsize = 0,
    .tp_dealloc = function_dealloc,
    .tp_vectorcall_offset = offsetof(FunctionObject, vectorcall),
    .tp_getattr = nullptr,
    .tp_setattr = nullptr,
    .tp_as_async = nullptr,
    .tp_repr = function_repr,
    .tp_as_number = nullptr,
    .tp_as_sequence = nullptr,
    .tp_as_mapping = nullptr,
    .tp_hash = nullptr,
    .tp_call = PyVectorcall_Call,
    .tp_str = nullptr,
    .tp_getattro = nullptr,
    .tp_setattro = nullptr,
    .tp_as_buffer = nullptr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR,
    .tp_doc = nullptr,
    .tp_traverse = nullptr,
    .tp_clear = nullptr,
    .tp_richcompare = nullptr,
    .tp_weaklistoffset = 0,
    .tp_iter = nullptr,
    .tp_iternext = nullptr,
    .tp_methods = nullptr,
    .tp_members = function_members,
    .tp_getset = function_getset,
    .tp_base = nullptr,
    .tp_dict = nullptr,
    .tp_descr_get = function_descr_get,
};

}  // namespace

PyObject *new_function(const MethodSpec *spec, const char *class_name, const char *module_name,
                       PyObject *annotations) noexcept
{
    if (!(function_type.tp_flags & Py_TPFLAGS_READY) && PyType_Ready(&function_type) < 0) {
        return nullptr;
    }
    FunctionObject *f = PyObject_New(FunctionObject, &function_type);
    if (f == nullptr) {
        return nullptr;
    }
    switch (spec->kind) {
    case Kind::method_noargs: f->vectorcall = call_method_noargs; break;
    case Kind::method_one:    f->vectorcall = call_method_one; break;
    case Kind::static_one:    f->vectorcall = call_static_one; break;
    }
    f->spec = spec;
    f->name = PyUnicode_InternFromString(spec->name);
    f->qualname = PyUnicode_FromFormat("%s.%s", class_name, spec->name);
    f->module = PyUnicode_InternFromString(module_name);
    f->param = spec->param != nullptr ? PyUnicode_InternFromString(spec->param) : nullptr;
    f->annotations = Py_XNewRef(annotations);
    PyObject *op = reinterpret_cast<PyObject *>(f);
    if (f->name == nullptr || f->qualname == nullptr || f->module == nullptr ||
        (spec->param != nullptr && f->param == nullptr)) {
        Py_DECREF(op);
        return nullptr;
    }
    return op;
}

int set_type_attr(PyTypeObject *type, const char *name, PyObject *value) noexcept
{
    PyObject *dict = type_dict(type);
    if (dict == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_SystemError, "type %s has no dictionary", type->tp_name);
        }
        return -1;
    }
    int result = PyDict_SetItemString(dict, name, value);
    Py_DECREF(dict);
    PyType_Modified(type);
    return result;
}

int add_methods(PyTypeObject *type, const MethodSpec *const *specs, int count,
                const char *class_name, const char *module_name) noexcept
{
    for (int i = 0; i < count; i++) {
        PyObject *function = new_function(specs[i], class_name, module_name, nullptr);
        if (function == nullptr) {
            return -1;
        }
        int result = set_type_attr(type, specs[i]->name, function);
        Py_DECREF(function);
        if (result < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace korrin::rt
