/* How a korrin type publishes its native table and how a native module finds
 * it at run time: the one definition that korrin's own modules (for their
 * own tables and for the companion types they bind) and native modules
 * built on korrin all use. C and C++ alike.
 *
 * A type publishes its table as a capsule with no name and no destructor,
 * under `__pyx_vtable__` in the type's own dictionary. */
#ifndef KORRIN_NATIVE_H
#define KORRIN_NATIVE_H

#include <Python.h>

#include <stddef.h>
#include <string.h>

#include "defs.h"
#include "texts.h"

/* Every korrin object starts the same way: the object header, the pointer
 * to its class's native table, then its raylib record `_raw`. Nothing runs
 * when one is freed, so in C++ the layout must hold no object that needs a
 * destructor. */
#ifdef __cplusplus
#include <type_traits>
#define KORRIN_ASSERT_TRIVIAL(type)                            \
    static_assert(std::is_trivially_destructible<type>::value, \
                  #type " holds nothing that needs destroying")
#else
#define KORRIN_ASSERT_TRIVIAL(type) KORRIN_STATIC_ASSERT(1, #type)
#endif
#define KORRIN_ASSERT_HEAD(type)                                                    \
    KORRIN_STATIC_ASSERT(offsetof(type, vtab) == sizeof(PyObject),                  \
                         "the table pointer follows the object header");            \
    KORRIN_STATIC_ASSERT(offsetof(type, _raw) == sizeof(PyObject) + sizeof(void *), \
                         "the record follows the table pointer");                   \
    KORRIN_ASSERT_TRIVIAL(type)

/* The type's own attribute dictionary (a new reference), never one found
 * through attribute lookup: a table found on a base class would not
 * describe this type's instances. Since 3.12 the static built-in types keep
 * theirs per interpreter, and tp_dict may be null. */
static inline PyObject *korrin_type_dict(PyTypeObject *type)
{
#if PY_VERSION_HEX >= 0x030C0000
    return PyType_GetDict(type);
#else
    Py_XINCREF(type->tp_dict);
    return type->tp_dict;
#endif
}

/* Declares that a module made by single-phase initialisation
 * (PyModule_Create) does not need the global interpreter lock, so that
 * importing it leaves a free-threaded interpreter (3.13 on, built with
 * Py_GIL_DISABLED) without one; elsewhere it does nothing. Only for a
 * module whose own state is safe without that lock, such as one written
 * once in its PyInit_ function and only read afterwards: korrin's tables
 * may be called from any thread. A multi-phase module says the same with
 * the slot {Py_mod_gil, Py_MOD_GIL_NOT_USED}. 0, or -1 with an exception
 * set. */
static inline int korrin_declare_gil_free(PyObject *module)
{
#ifdef Py_GIL_DISABLED
    return PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED);
#else
    (void)module;
    return 0;
#endif
}

/* Stores `table` in `type`'s dictionary as its published native table. 0,
 * or -1 with an exception set. */
static inline int korrin_publish_native(PyTypeObject *type, void *table)
{
    PyObject *capsule = PyCapsule_New(table, NULL, NULL);
    if (capsule == NULL) {
        return -1;
    }
    PyObject *dict = korrin_type_dict(type);
    int result = -1;
    if (dict != NULL) {
        result = PyDict_SetItemString(dict, "__pyx_vtable__", capsule);
        Py_DECREF(dict);
        PyType_Modified(type);
    } else if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_SystemError, KORRIN_NOTE_NO_DICTIONARY, type->tp_name);
    }
    Py_DECREF(capsule);
    return result;
}

/* How korrin_find_native reports a table that is not an unnamed capsule. */
enum {
    /* TypeError "... is not an unnamed capsule": native modules built on
     * korrin. */
    KORRIN_NATIVE_STRICT = 0,
    /* The capsule interface's own ValueError, as korrin's modules report a
     * companion type whose table does not fit. */
    KORRIN_NATIVE_CAPSULE_ERRORS = 1
};

/* Imports `module_name`, takes its attribute `type_name` and the native
 * table that the type publishes. `instance_size` is the size of the
 * instance layout the caller was compiled with. A type whose instances are
 * smaller (its basic size plus its item size, a nonzero item size below a
 * pointer's counting as a pointer's) comes from an incompatible build and is
 * refused with ValueError; a larger basic size only warns (RuntimeWarning,
 * which the warning filters may turn into the error), because fields may be
 * added after the published ones.
 *
 * Returns 0 with a new reference to the type in *type and the table in
 * *table (valid as long as the type lives), or -1 with an exception set and
 * both left untouched. */
static inline int korrin_find_native(const char *module_name, const char *type_name,
                                     Py_ssize_t instance_size, int how, PyTypeObject **type,
                                     void **table)
{
    /* Callers match these texts: the size message is the one every
     * extension built on these conventions prints. */
    static const char size_changed[] = KORRIN_TEXT_SIZE_CHANGED;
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
        PyErr_Format(PyExc_TypeError, KORRIN_TEXT_NOT_A_TYPE, module_name, type_name);
        goto fail;
    }
    {
        Py_ssize_t basic = ((PyTypeObject *)object)->tp_basicsize;
        Py_ssize_t item = ((PyTypeObject *)object)->tp_itemsize;
        if (item != 0 && item < (Py_ssize_t)sizeof(void *)) {
            item = (Py_ssize_t)sizeof(void *);
        }
        if (basic + item < instance_size) {
            PyErr_Format(PyExc_ValueError, size_changed, module_name, type_name, instance_size,
                         basic + item);
            goto fail;
        }
        if (basic > instance_size &&
            PyErr_WarnFormat(PyExc_RuntimeWarning, 0, size_changed, module_name, type_name,
                             instance_size, basic) < 0) {
            goto fail;
        }
    }
    dict = korrin_type_dict((PyTypeObject *)object);
    if (dict == NULL) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_KeyError, "__pyx_vtable__");
        }
        goto fail;
    }
    capsule = PyMapping_GetItemString(dict, "__pyx_vtable__");
    if (capsule == NULL) {
        goto fail;
    }
    if (how == KORRIN_NATIVE_STRICT &&
        (!PyCapsule_CheckExact(capsule) || PyCapsule_GetName(capsule) != NULL)) {
        PyErr_Format(PyExc_TypeError, KORRIN_TEXT_NOT_A_CAPSULE, module_name, type_name);
        goto fail;
    }
    pointer = PyCapsule_GetPointer(capsule, NULL);
    if (pointer == NULL) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_RuntimeError, KORRIN_TEXT_INVALID_VTABLE);
        }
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

/* korrin_find_native for native modules built on korrin. */
static inline int korrin_import_native(const char *module_name, const char *type_name,
                                       Py_ssize_t instance_size, PyTypeObject **type, void **table)
{
    return korrin_find_native(module_name, type_name, instance_size, KORRIN_NATIVE_STRICT, type,
                              table);
}

/* korrin_import_native for the typed imports of the other headers: the
 * table goes to `table`, the address of the caller's typed table pointer. */
static inline int korrin_import_table(const char *module_name, const char *type_name,
                                      Py_ssize_t instance_size, PyTypeObject **type, void *table)
{
    void *found;
    if (korrin_import_native(module_name, type_name, instance_size, type, &found) < 0) {
        return -1;
    }
    memcpy(table, &found, sizeof found);
    return 0;
}

#endif
