// A test-only module built on korrin's runtime alone, never installed: one
// class with a row of every kind the runtime offers, and the helpers
// through which tests/test_runtime.py reaches what Python cannot.
//
//     class Probe:                      # may be subclassed
//         def __init__(self, value=0.0): ...
//         value: float                  # read and write, any number
//         fragile: float                # read-only; fails while value is NaN
//         def get_value(self) -> float: ...
//         def positive(self) -> bool: ...        # fails while value is NaN
//         def clear(self) -> None: ...
//         def store(self, value) -> float: ...   # the value it replaced
//         def same(self, other: Probe) -> bool: ...
//         def take_tuple(self, point: tuple | None): ...      # the argument
//         def take_partner(self, other: Partner | None): ...  # the argument
//         @staticmethod
//         def make(value) -> "Probe": ...
//         @staticmethod
//         def named(text: str | None) -> "str": ...          # the argument
//
//     bind_partner(module, name, size)  # binds the companion Partner
//     unbind_partner()
//     partner() -> (type or None, table address, getter found)
//     partner_value(obj)                # obj.value, as the binding reads it
//     table_new(value), table_get_value(p), table_positive(p),
//     table_store(p, value), table_same(p, q)  # Probe's native table
//     vectorcall(callable, values, kwnames)    # any keyword names
//
// Setting KORRIN_PROBE_FAIL_IMPORT in the environment makes the import
// fail in the module's own steps.
#include <Python.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "korrin/native.h"
#include "korrin/runtime/class.h"
#include "korrin/runtime/companion.h"
#include "korrin/runtime/compat.h"
#include "korrin/runtime/convert.h"
#include "korrin/runtime/function.h"
#include "korrin/runtime/module.h"
#include "korrin/runtime/property.h"
#include "korrin/runtime/slot.h"

namespace rt = korrin::rt;

namespace {

struct ProbeObject;

struct Record {
    double value;
};

struct ProbeTable {
    PyObject *(*new_)(double value) noexcept;
    PyObject *(*get_value)(ProbeObject *self) noexcept;
    int (*positive)(ProbeObject *self) noexcept;
    PyObject *(*store)(ProbeObject *self, PyObject *value) noexcept;
    int (*same)(ProbeObject *self, ProbeObject *other) noexcept;
};

struct ProbeObject {
    PyObject_HEAD
    ProbeTable *vtab;
    Record _raw;
};
KORRIN_ASSERT_HEAD(ProbeObject);

constexpr rt::Name probe_name = "_korrin_testruntime.Probe";

extern PyTypeObject probe_type;
extern ProbeTable probe_table;

// The companion the tests bind, with the one attribute read from it.
rt::Companion<ProbeTable, 1> partner = {};

// -- Cores --------------------------------------------------------------------

void raise_nan() noexcept { PyErr_SetString(PyExc_ValueError, "the probe holds NaN"); }

PyObject *new_probe(double value) noexcept
{
    ProbeObject *self = rt::allocate<ProbeObject>(&probe_type, &probe_table);
    if (self == nullptr) {
        return nullptr;
    }
    self->_raw.value = value;
    return reinterpret_cast<PyObject *>(self);
}

PyObject *get_value(ProbeObject *self) noexcept { return PyFloat_FromDouble(self->_raw.value); }

int positive(ProbeObject *self) noexcept
{
    if (std::isnan(self->_raw.value)) {
        raise_nan();
        return -1;
    }
    return self->_raw.value > 0;
}

void clear(ProbeObject *self) noexcept { self->_raw.value = 0; }

PyObject *store(ProbeObject *self, PyObject *value) noexcept
{
    double v;
    if (!rt::as_double(value, &v)) {
        return nullptr;
    }
    PyObject *previous = PyFloat_FromDouble(self->_raw.value);
    if (previous != nullptr) {
        self->_raw.value = v;
    }
    return previous;
}

int same(ProbeObject *self, ProbeObject *other) noexcept
{
    return self->_raw.value == other->_raw.value;
}

PyObject *take(ProbeObject *, PyObject *arg) noexcept { return Py_NewRef(arg); }

PyObject *make(PyObject *value) noexcept
{
    double v;
    if (!rt::as_double(value, &v)) {
        return nullptr;
    }
    return new_probe(v);
}

PyObject *named(PyObject *text) noexcept { return Py_NewRef(text); }

// -- Attributes ---------------------------------------------------------------

PyObject *read_value(ProbeObject *self) noexcept { return get_value(self); }

int write_value(ProbeObject *self, PyObject *value) noexcept
{
    double v;
    if (!rt::as_double(value, &v)) {
        return -1;
    }
    self->_raw.value = v;
    return 0;
}

PyObject *read_fragile(ProbeObject *self) noexcept
{
    if (std::isnan(self->_raw.value)) {
        raise_nan();
        return nullptr;
    }
    return get_value(self);
}

// clang-format off
PyGetSetDef probe_getset[] = {
    rt::property<probe_name, "value",   read_value, write_value>(),
    rt::property<probe_name, "fragile", read_fragile>(),
    {}  // sentinel
};
// clang-format on

// -- The class ----------------------------------------------------------------

PyObject *probe_new(PyTypeObject *type, PyObject *args, PyObject *kwds) noexcept
{
    static const char *keywords[] = {"value", nullptr};
    double value = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|d:Probe", const_cast<char **>(keywords),
                                     &value)) {
        return nullptr;
    }
    ProbeObject *self = rt::allocate<ProbeObject>(type, &probe_table);
    if (self == nullptr) {
        return nullptr;
    }
    self->_raw.value = value;
    return reinterpret_cast<PyObject *>(self);
}

PyTypeObject probe_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "_korrin_testruntime.Probe",
    .tp_basicsize = sizeof(ProbeObject),
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_getset = probe_getset,
    .tp_new = probe_new,
};

template <auto core, rt::Name name>
constexpr auto entry = rt::slot<core, probe_name + "." + name>;

ProbeTable probe_table = {
    .new_ = entry<new_probe, "new">,
    .get_value = entry<get_value, "get_value">,
    .positive = entry<positive, "positive">,
    .store = entry<store, "store">,
    .same = entry<same, "same">,
};

using rt::exact_or_none;
using rt::instance;
using rt::instance_or_none;
using rt::method;
using rt::static_method;

constexpr rt::MethodRow probe_methods[] = {
    method<get_value>("get_value"),
    method<positive>("positive"),
    method<clear>("clear"),
    method<store>("store", "value"),
    method<same, instance(&probe_type)>("same", "other"),
    method<take, exact_or_none(&PyTuple_Type)>("take_tuple", "point"),
    method<take, instance_or_none(&partner.type)>("take_partner", "other"),
    static_method<make>("make", "value", "Probe"),
    static_method<named, exact_or_none(&PyUnicode_Type)>("named", "text", "str"),
};

// -- Helpers for the tests ----------------------------------------------------

PyObject *bind_partner(PyObject *, PyObject *args) noexcept
{
    const char *module_name, *name;
    Py_ssize_t size;
    if (!PyArg_ParseTuple(args, "ssn:bind_partner", &module_name, &name, &size)) {
        return nullptr;
    }
    if (rt::bind(&partner, module_name, name, size, {"value"}) < 0) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *unbind_partner(PyObject *, PyObject *) noexcept
{
    rt::release_attr(&partner.attrs[0]);
    PyObject *type = reinterpret_cast<PyObject *>(partner.type);
    partner.type = nullptr;
    partner.table = nullptr;
    Py_XDECREF(type);
    Py_RETURN_NONE;
}

PyObject *partner_state(PyObject *, PyObject *) noexcept
{
    PyObject *type = partner.type != nullptr ? reinterpret_cast<PyObject *>(partner.type) : Py_None;
    return Py_BuildValue(
        "(OKO)", type, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(partner.table)),
        partner.attrs[0].get != nullptr ? Py_True : Py_False);
}

PyObject *partner_value(PyObject *, PyObject *obj) noexcept
{
    if (partner.type == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "no partner bound");
        return nullptr;
    }
    return rt::get_attr(obj, partner.attrs[0]);
}

// Native callers pass objects of the declared types; the helpers check
// them so that a test's mistake cannot crash the interpreter.
ProbeObject *as_probe(PyObject *op) noexcept
{
    if (!PyObject_TypeCheck(op, &probe_type)) {
        PyErr_Format(PyExc_TypeError, "expected a Probe, got %.200s", Py_TYPE(op)->tp_name);
        return nullptr;
    }
    return reinterpret_cast<ProbeObject *>(op);
}

// The table as a peer module finds it: the capsule in the class's own
// dictionary.
ProbeTable *published_table() noexcept
{
    PyObject *dict = rt::type_dict(&probe_type);
    if (dict == nullptr) {
        return nullptr;
    }
    PyObject *capsule = PyDict_GetItemString(dict, "__pyx_vtable__");  // borrowed
    Py_DECREF(dict);  // the class keeps its dictionary
    if (capsule == nullptr) {
        PyErr_SetString(PyExc_KeyError, "__pyx_vtable__");
        return nullptr;
    }
    return static_cast<ProbeTable *>(PyCapsule_GetPointer(capsule, nullptr));
}

// What an object entry returned, as (result, exception), the exception
// taken off as pending. Null with an exception, or a result without one,
// is the contract; anything else raises AssertionError.
PyObject *object_outcome(PyObject *result) noexcept
{
    PyObject *exc = rt::take_exception();
    if ((result == nullptr) == (exc == nullptr)) {
        Py_XDECREF(result);
        Py_XDECREF(exc);
        PyErr_SetString(PyExc_AssertionError,
                        result == nullptr ? "the entry failed with no exception set"
                                          : "the entry returned a result with an exception set");
        return nullptr;
    }
    return Py_BuildValue("(NN)", result != nullptr ? result : Py_NewRef(Py_None),
                         exc != nullptr ? exc : Py_NewRef(Py_None));
}

// The same for a truth entry: 1 or 0, and 0 whenever an exception is set.
PyObject *truth_outcome(int result) noexcept
{
    PyObject *exc = rt::take_exception();
    if (result < 0 || result > 1 || (exc != nullptr && result != 0)) {
        Py_XDECREF(exc);
        PyErr_Format(PyExc_AssertionError, "the entry returned %d%s", result,
                     exc != nullptr ? " with an exception set" : "");
        return nullptr;
    }
    return Py_BuildValue("(iN)", result, exc != nullptr ? exc : Py_NewRef(Py_None));
}

PyObject *table_new(PyObject *, PyObject *arg) noexcept
{
    double value = PyFloat_AsDouble(arg);
    ProbeTable *table = published_table();
    if ((value == -1.0 && PyErr_Occurred()) || table == nullptr) {
        return nullptr;
    }
    return object_outcome(table->new_(value));
}

PyObject *table_get_value(PyObject *, PyObject *arg) noexcept
{
    ProbeObject *self = as_probe(arg);
    ProbeTable *table = self != nullptr ? published_table() : nullptr;
    return table != nullptr ? object_outcome(table->get_value(self)) : nullptr;
}

PyObject *table_positive(PyObject *, PyObject *arg) noexcept
{
    ProbeObject *self = as_probe(arg);
    ProbeTable *table = self != nullptr ? published_table() : nullptr;
    return table != nullptr ? truth_outcome(table->positive(self)) : nullptr;
}

PyObject *table_store(PyObject *, PyObject *args) noexcept
{
    PyObject *probe, *value;
    if (!PyArg_UnpackTuple(args, "table_store", 2, 2, &probe, &value)) {
        return nullptr;
    }
    ProbeObject *self = as_probe(probe);
    ProbeTable *table = self != nullptr ? published_table() : nullptr;
    return table != nullptr ? object_outcome(table->store(self, value)) : nullptr;
}

PyObject *table_same(PyObject *, PyObject *args) noexcept
{
    PyObject *a, *b;
    if (!PyArg_UnpackTuple(args, "table_same", 2, 2, &a, &b)) {
        return nullptr;
    }
    ProbeObject *self = as_probe(a);
    ProbeObject *other = self != nullptr ? as_probe(b) : nullptr;
    ProbeTable *table = other != nullptr ? published_table() : nullptr;
    return table != nullptr ? truth_outcome(table->same(self, other)) : nullptr;
}

// vectorcall(callable, values, kwnames): a call as only a C caller can
// make it, the keyword names (a tuple of any objects, or None) naming the
// last of `values`.
PyObject *vectorcall(PyObject *, PyObject *args) noexcept
{
    PyObject *callable, *values, *kwnames;
    if (!PyArg_ParseTuple(args, "OO!O:vectorcall", &callable, &PyTuple_Type, &values, &kwnames)) {
        return nullptr;
    }
    PyObject *names = kwnames == Py_None ? nullptr : kwnames;
    if (names != nullptr && !PyTuple_Check(names)) {
        PyErr_SetString(PyExc_TypeError, "kwnames must be a tuple or None");
        return nullptr;
    }
    Py_ssize_t count = PyTuple_GET_SIZE(values);
    Py_ssize_t keywords = names != nullptr ? PyTuple_GET_SIZE(names) : 0;
    if (keywords > count) {
        PyErr_SetString(PyExc_ValueError, "more keyword names than values");
        return nullptr;
    }
    return PyObject_Vectorcall(callable, PySequence_Fast_ITEMS(values), count - keywords, names);
}

// clang-format off
PyMethodDef helpers[] = {
    {"vectorcall",      vectorcall,      METH_VARARGS, nullptr},
    {"bind_partner",    bind_partner,    METH_VARARGS, nullptr},
    {"unbind_partner",  unbind_partner,  METH_NOARGS,  nullptr},
    {"partner",         partner_state,   METH_NOARGS,  nullptr},
    {"partner_value",   partner_value,   METH_O,       nullptr},
    {"table_new",       table_new,       METH_O,       nullptr},
    {"table_get_value", table_get_value, METH_O,       nullptr},
    {"table_positive",  table_positive,  METH_O,       nullptr},
    {"table_store",     table_store,     METH_VARARGS, nullptr},
    {"table_same",      table_same,      METH_VARARGS, nullptr},
    {}  // sentinel
};
// clang-format on

// -- The module ---------------------------------------------------------------

int exec_steps(PyObject *module) noexcept
{
    if (rt::add_class(module, &probe_type, &probe_table) < 0) {
        return -1;
    }
    if (std::getenv("KORRIN_PROBE_FAIL_IMPORT") != nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "asked to fail");
        return -1;
    }
    if (rt::add_methods(&probe_type, probe_methods) < 0 ||
        PyModule_AddFunctions(module, helpers) < 0) {
        return -1;
    }
    return rt::add_test_dict(module);
}

}  // namespace

KORRIN_MODULE(_korrin_testruntime, "_korrin_testruntime", exec_steps)
