// The interpreter's price for calling a method through korrin's own
// function type, beside a METH_O method descriptor: two methods of one
// class that do nothing but return None.
//
//     from call_cost import Probe
//     p = Probe()
//     p.descriptor(v)   # a method descriptor, which CPython specialises
//     p.function(v)     # korrin's function object, as Rect's methods are
#include <Python.h>

#include "korrin/runtime/function.h"
#include "korrin/runtime/module.h"

namespace {

struct ProbeObject {
    PyObject_HEAD
};

PyObject *descriptor(PyObject *, PyObject *) noexcept { Py_RETURN_NONE; }

PyObject *function(ProbeObject *, PyObject *) noexcept { Py_RETURN_NONE; }

PyMethodDef probe_methods[] = {
    {"descriptor", descriptor, METH_O, nullptr},
    {}  // sentinel
};

PyTypeObject probe_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "call_cost.Probe",
    .tp_basicsize = sizeof(ProbeObject),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_methods = probe_methods,
    .tp_new = PyType_GenericNew,
};

constexpr korrin::rt::MethodRow rows[] = {
    korrin::rt::method<function>("function", "arg"),
};

int exec_steps(PyObject *module) noexcept
{
    if (PyType_Ready(&probe_type) < 0 || korrin::rt::add_methods(&probe_type, rows) < 0) {
        return -1;
    }
    return PyModule_AddObjectRef(module, "Probe", reinterpret_cast<PyObject *>(&probe_type));
}

}  // namespace

KORRIN_MODULE(call_cost, "call_cost", exec_steps)
