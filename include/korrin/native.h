/* How a native module finds one of korrin's types and the native table it
 * publishes, at run time. C and C++ alike. */
#ifndef KORRIN_NATIVE_H
#define KORRIN_NATIVE_H

#include <Python.h>

#include "defs.h"

/* Imports `module_name`, takes its attribute `type_name` and the native table
 * that the type publishes as an unnamed capsule under `__pyx_vtable__` in
 * its own dictionary. `instance_size` is the size of the instance layout the
 * caller was compiled with: a type whose instances are smaller comes from an
 * incompatible korrin and is refused; a larger one only warns, because
 * fields may be added after the published ones.
 *
 * Returns 0 with a new reference to the type in *type and the table in
 * *table (valid as long as the type lives), or -1 with an exception set and
 * both left untouched. */
static inline int korrin_import_native(const char *module_name, const char *type_name,
                                       Py_ssize_t instance_size, PyTypeObject **type,
                                       void **table)
{
    PyObject *module = PyImport_ImportModule(module_name);
    if (module == NULL) {
        return -1;
    }
    PyObject *object = PyObject_GetAttrString(module, type_name);
    Py_DECREF(module);
    if (object == NULL) {
        return -1;
    }
    PyObject *dict = NULL;
    PyObject *capsule = NULL;
    void *pointer = NULL;
    if (!PyType_Check(object)) {
        PyErr_Format(PyExc_TypeError, "%.200s.%.200s is not a type", module_name, type_name);
        goto fail;
    }
    {
        Py_ssize_t size = ((PyTypeObject *)object)->tp_basicsize;
        if (size < instance_size) {
            PyErr_Format(PyExc_ValueError,
                         "%.200s.%.200s size changed, may indicate binary incompatibility. "
                         "Expected %zd from C header, got %zd from PyObject",
                         module_name, type_name, instance_size, size);
            goto fail;
        }
        if (size > instance_size &&
            PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                             "%.200s.%.200s size changed, may indicate binary incompatibility. "
                             "Expected %zd from C header, got %zd from PyObject",
                             module_name, type_name, instance_size, size) < 0) {
            goto fail;
        }
    }
    /* The type's own dictionary: a table found on a base class would not
     * describe this type's instances. */
    dict = PyObject_GetAttrString(object, "__dict__");
    if (dict == NULL) {
        goto fail;
    }
    capsule = PyMapping_GetItemString(dict, "__pyx_vtable__");
    if (capsule == NULL) {
        goto fail;
    }
    if (!PyCapsule_CheckExact(capsule) || PyCapsule_GetName(capsule) != NULL) {
        PyErr_Format(PyExc_TypeError, "%.200s.%.200s.__pyx_vtable__ is not an unnamed capsule",
                     module_name, type_name);
        goto fail;
    }
    pointer = PyCapsule_GetPointer(capsule, NULL);
    if (pointer == NULL) {
        goto fail;
    }
    Py_DECREF(capsule);
    Py_DECREF(dict);
    *type = (PyTypeObject *)object;
    *table = pointer;
    return 0;

fail:
    Py_XDECREF(capsule);
    Py_XDECREF(dict);
    Py_DECREF(object);
    return -1;
}

#endif
