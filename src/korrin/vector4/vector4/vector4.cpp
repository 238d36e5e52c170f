// A minimal Vector4 in place of the real companion module: the instance
// layout and native table that korrin.rect.rect binds at import, plus just
// enough Python surface to build and compare vectors in tests. Unlike
// Vector2 it keeps full doubles, so nothing is narrowed on the way in.
#include <Python.h>

#include "korrin/companions/vector.h"
#include "korrin/runtime/compat.h"

namespace {

using korrin::companions::Vector4Data;
using korrin::companions::Vector4Object;
using korrin::companions::Vector4Table;

extern PyTypeObject vector4_type;
extern Vector4Table vector4_table;

Vector4Object *as_vector4(PyObject *self) noexcept
{
    return reinterpret_cast<Vector4Object *>(self);
}

// Arguments are left to tp_init so that subclasses may take their own in
// __init__; every instance, a subclass's too, gets its table here.
PyObject *vector4_new(PyTypeObject *type, PyObject *, PyObject *) noexcept
{
    PyObject *self = type->tp_alloc(type, 0);
    if (self == nullptr) {
        return nullptr;
    }
    as_vector4(self)->vtab = &vector4_table;
    as_vector4(self)->data = {0.0, 0.0, 0.0, 0.0};
    return self;
}

int vector4_init(PyObject *self, PyObject *args, PyObject *kwds) noexcept
{
    static const char *keywords[] = {"x", "y", "z", "w", nullptr};
    Vector4Data data = {0.0, 0.0, 0.0, 0.0};
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|dddd:Vector4", const_cast<char **>(keywords),
                                     &data.x, &data.y, &data.z, &data.w)) {
        return -1;
    }
    as_vector4(self)->data = data;
    return 0;
}

void vector4_dealloc(PyObject *self) noexcept { Py_TYPE(self)->tp_free(self); }

PyObject *vector4_repr(PyObject *self) noexcept
{
    const Vector4Data &d = as_vector4(self)->data;
    const double values[] = {d.x, d.y, d.z, d.w};
    PyObject *parts[4] = {};
    bool built = true;
    for (int i = 0; i < 4 && built; i++) {
        parts[i] = PyFloat_FromDouble(values[i]);
        built = parts[i] != nullptr;
    }
    PyObject *repr = built ? PyUnicode_FromFormat("Vector4(%R, %R, %R, %R)", parts[0], parts[1],
                                                  parts[2], parts[3])
                           : nullptr;
    for (PyObject *part : parts) {
        Py_XDECREF(part);
    }
    return repr;
}

PyObject *vector4_richcompare(PyObject *self, PyObject *other, int op) noexcept
{
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(other, &vector4_type)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    const auto &a = as_vector4(self)->data;
    const auto &b = as_vector4(other)->data;
    bool equal = a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    return PyBool_FromLong(equal == (op == Py_EQ));
}

template <double Vector4Data::*Field>
PyObject *get_component(PyObject *self, void *) noexcept
{
    return PyFloat_FromDouble(as_vector4(self)->data.*Field);
}

template <double Vector4Data::*Field>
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
    as_vector4(self)->data.*Field = v;
    return 0;
}

PyGetSetDef vector4_getset[] = {
    {.name = "x",
     .get = get_component<&Vector4Data::x>,
     .set = set_component<&Vector4Data::x>,
     .doc = "The x component.",
     .closure = nullptr},
    {.name = "y",
     .get = get_component<&Vector4Data::y>,
     .set = set_component<&Vector4Data::y>,
     .doc = "The y component.",
     .closure = nullptr},
    {.name = "z",
     .get = get_component<&Vector4Data::z>,
     .set = set_component<&Vector4Data::z>,
     .doc = "The z component.",
     .closure = nullptr},
    {.name = "w",
     .get = get_component<&Vector4Data::w>,
     .set = set_component<&Vector4Data::w>,
     .doc = "The w component.",
     .closure = nullptr},
    {},
};

// Made for other native modules: a plain Vector4, never a subclass.
PyObject *native_new(double x, double y, double z, double w) noexcept
{
    PyObject *self = vector4_new(&vector4_type, nullptr, nullptr);
    if (self == nullptr) {
        return nullptr;
    }
    as_vector4(self)->data = {x, y, z, w};
    return self;
}

Vector4Table vector4_table = {
    .new_ = native_new,
};

// The type object gains fields with each CPython release; every field not
// named here is zero on all the versions the package builds for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

PyTypeObject vector4_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "korrin.vector4.vector4.Vector4",
    .tp_basicsize = sizeof(Vector4Object),
    .tp_itemsize = 0,
    .tp_dealloc = vector4_dealloc,
    .tp_repr = vector4_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_doc = "Vector4(x=0.0, y=0.0, z=0.0, w=0.0)\n--\n\n"
              "Four doubles, kept exactly as given.",
    .tp_richcompare = vector4_richcompare,
    .tp_getset = vector4_getset,
    .tp_init = vector4_init,
    .tp_new = vector4_new,
};

PyModuleDef vector4_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "korrin.vector4.vector4",
    .m_doc = "Stand-in Vector4 companion module for korrin.",
    .m_size = -1,
};

#pragma GCC diagnostic pop

}  // namespace

PyMODINIT_FUNC PyInit_vector4() noexcept
{
    if (PyType_Ready(&vector4_type) < 0 ||
        korrin_publish_native(&vector4_type, &vector4_table) < 0) {
        return nullptr;
    }
    PyObject *module = PyModule_Create(&vector4_module);
    if (module == nullptr) {
        return nullptr;
    }
    if (PyModule_AddType(module, &vector4_type) < 0 || korrin::rt::declare_gil_free(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
