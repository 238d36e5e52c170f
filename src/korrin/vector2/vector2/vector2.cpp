// A minimal Vector2 in place of the real companion module: the instance
// layout and native table that korrin.rect.rect binds at import, plus just
// enough Python surface to build and compare vectors in tests.
#include <Python.h>

#include "korrin/companions/vector.h"
#include "korrin/runtime/compat.h"

namespace {

using korrin::companions::Vector2Object;
using korrin::companions::Vector2Table;

extern PyTypeObject vector2_type;
extern Vector2Table vector2_table;

Vector2Object *as_vector2(PyObject *self) noexcept
{
    return reinterpret_cast<Vector2Object *>(self);
}

// Arguments are left to tp_init so that subclasses may take their own in
// __init__; every instance, a subclass's too, gets its table here.
PyObject *vector2_new(PyTypeObject *type, PyObject *, PyObject *) noexcept
{
    PyObject *self = type->tp_alloc(type, 0);
    if (self == nullptr) {
        return nullptr;
    }
    as_vector2(self)->vtab = &vector2_table;
    as_vector2(self)->data = {0.0f, 0.0f};
    return self;
}

int vector2_init(PyObject *self, PyObject *args, PyObject *kwds) noexcept
{
    static const char *keywords[] = {"x", "y", nullptr};
    double x = 0.0;
    double y = 0.0;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|dd:Vector2", const_cast<char **>(keywords), &x,
                                     &y)) {
        return -1;
    }
    as_vector2(self)->data = {static_cast<float>(x), static_cast<float>(y)};
    return 0;
}

void vector2_dealloc(PyObject *self) noexcept { Py_TYPE(self)->tp_free(self); }

PyObject *vector2_repr(PyObject *self) noexcept
{
    PyObject *x = PyFloat_FromDouble(as_vector2(self)->data.x);
    if (x == nullptr) {
        return nullptr;
    }
    PyObject *y = PyFloat_FromDouble(as_vector2(self)->data.y);
    if (y == nullptr) {
        Py_DECREF(x);
        return nullptr;
    }
    PyObject *repr = PyUnicode_FromFormat("Vector2(%R, %R)", x, y);
    Py_DECREF(x);
    Py_DECREF(y);
    return repr;
}

PyObject *vector2_richcompare(PyObject *self, PyObject *other, int op) noexcept
{
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(other, &vector2_type)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    const auto &a = as_vector2(self)->data;
    const auto &b = as_vector2(other)->data;
    bool equal = a.x == b.x && a.y == b.y;
    return PyBool_FromLong(equal == (op == Py_EQ));
}

template <float Vector2::*Field>
PyObject *get_component(PyObject *self, void *) noexcept
{
    return PyFloat_FromDouble(as_vector2(self)->data.*Field);
}

template <float Vector2::*Field>
int set_component(PyObject *self, PyObject *value, void *) noexcept
{
    if (value == nullptr) {
        PyErr_SetString(PyExc_NotImplementedError, "__del__");
        return -1;
    }
    double v = PyFloat_AsDouble(value);
    if (v == -1.0 && PyErr_Occurred()) {
        return -1;
    }
    as_vector2(self)->data.*Field = static_cast<float>(v);
    return 0;
}

PyGetSetDef vector2_getset[] = {
    {.name = "x",
     .get = get_component<&Vector2::x>,
     .set = set_component<&Vector2::x>,
     .doc = "The x component, stored as a 32-bit float.",
     .closure = nullptr},
    {.name = "y",
     .get = get_component<&Vector2::y>,
     .set = set_component<&Vector2::y>,
     .doc = "The y component, stored as a 32-bit float.",
     .closure = nullptr},
    {},
};

// Made for other native modules: a plain Vector2, never a subclass.
PyObject *native_new(double x, double y) noexcept
{
    PyObject *self = vector2_new(&vector2_type, nullptr, nullptr);
    if (self == nullptr) {
        return nullptr;
    }
    as_vector2(self)->data = {static_cast<float>(x), static_cast<float>(y)};
    return self;
}

Vector2Table vector2_table = {
    .new_ = native_new,
};

// The type object gains fields with each CPython release; every field not
// named here is zero on all the versions the package builds for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

PyTypeObject vector2_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "korrin.vector2.vector2.Vector2",
    .tp_basicsize = sizeof(Vector2Object),
    .tp_itemsize = 0,
    .tp_dealloc = vector2_dealloc,
    .tp_repr = vector2_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_doc = "Vector2(x=0.0, y=0.0)\n--\n\n"
              "A pair of 32-bit floats, laid out as raylib's Vector2.",
    .tp_richcompare = vector2_richcompare,
    .tp_getset = vector2_getset,
    .tp_init = vector2_init,
    .tp_new = vector2_new,
};

PyModuleDef vector2_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "korrin.vector2.vector2",
    .m_doc = "Stand-in Vector2 companion module for korrin.",
    .m_size = -1,
};

#pragma GCC diagnostic pop

}  // namespace

PyMODINIT_FUNC PyInit_vector2() noexcept
{
    if (PyType_Ready(&vector2_type) < 0 ||
        korrin_publish_native(&vector2_type, &vector2_table) < 0) {
        return nullptr;
    }
    PyObject *module = PyModule_Create(&vector2_module);
    if (module == nullptr) {
        return nullptr;
    }
    if (PyModule_AddType(module, &vector2_type) < 0 || korrin::rt::declare_gil_free(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
