// Companion binding: import, type test, size test, native table.
#include "companion.h"

#include "compat.h"
#include "ref.h"

namespace korrin::rt {

namespace {

int check_size(PyTypeObject *type, const char *module_name, const char *attr,
               Py_ssize_t expected) noexcept
{
    Py_ssize_t basic = type->tp_basicsize;
    Py_ssize_t item = type->tp_itemsize;
    if (item != 0 && item < static_cast<Py_ssize_t>(sizeof(void *))) {
        item = sizeof(void *);
    }
    if (basic + item < expected) {
        PyErr_Format(PyExc_ValueError,
                     "%.200s.%.200s size changed, may indicate binary incompatibility. "
                     "Expected %zd from C header, got %zd from PyObject",
                     module_name, attr, expected, basic + item);
        return -1;
    }
    if (basic > expected) {
        Ref message = Ref::steal(PyUnicode_FromFormat(
            "%.200s.%.200s size changed, may indicate binary incompatibility. "
            "Expected %zd from C header, got %zd from PyObject",
            module_name, attr, expected, basic));
        if (!message) {
            return -1;
        }
        const char *text = PyUnicode_AsUTF8(message.get());
        if (text == nullptr || PyErr_WarnEx(PyExc_RuntimeWarning, text, 0) < 0) {
            return -1;
        }
    }
    return 0;
}

void *native_table(PyTypeObject *type) noexcept
{
    Ref dict = Ref::steal(type_dict(type));
    if (!dict) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_KeyError, "__pyx_vtable__");
        }
        return nullptr;
    }
    Ref capsule = Ref::steal(PyMapping_GetItemString(dict.get(), "__pyx_vtable__"));
    if (!capsule) {
        return nullptr;
    }
    void *table = PyCapsule_GetPointer(capsule.get(), nullptr);
    if (table == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_RuntimeError, "invalid vtable found for imported type");
        }
        return nullptr;
    }
    return table;
}

}  // namespace

int bind_companion(const char *module_name, const char *attr, Py_ssize_t expected_size,
                   PyTypeObject **type_out, void **table_out) noexcept
{
    Ref module = Ref::steal(PyImport_ImportModule(module_name));
    if (!module) {
        return -1;
    }
    Ref object = Ref::steal(PyObject_GetAttrString(module.get(), attr));
    if (!object) {
        return -1;
    }
    if (!PyType_Check(object.get())) {
        PyErr_Format(PyExc_TypeError, "%.200s.%.200s is not a type object", module_name, attr);
        return -1;
    }
    PyTypeObject *type = reinterpret_cast<PyTypeObject *>(object.get());
    if (check_size(type, module_name, attr, expected_size) < 0) {
        return -1;
    }
    void *table = native_table(type);
    if (table == nullptr) {
        return -1;
    }
    // A retried import replaces what an earlier attempt bound.
    PyTypeObject *old = *type_out;
    *type_out = reinterpret_cast<PyTypeObject *>(object.release());
    *table_out = table;
    Py_XDECREF(old);
    return 0;
}

}  // namespace korrin::rt
