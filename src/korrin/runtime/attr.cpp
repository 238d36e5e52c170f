// Finding a companion attribute's getter once.
#include "attr.h"

#include "compat.h"

namespace korrin::rt {

// Reads the class dictionaries directly, so a descriptor comes back itself, without its getter
// being run. The result is a borrowed reference; null means not found or a failed lookup, with no
// exception left set.
PyObject *find_in_mro(PyTypeObject *type, PyObject *name) noexcept
{
    PyObject *mro = type->tp_mro;
    if (mro == nullptr || !PyTuple_Check(mro)) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); i++) {
        PyObject *base = PyTuple_GET_ITEM(mro, i);
        PyObject *dict = type_dict(reinterpret_cast<PyTypeObject *>(base));
        if (dict == nullptr) {
            PyErr_Clear();
            continue;
        }
        PyObject *found = PyDict_GetItemWithError(dict, name);
        Py_DECREF(dict);  // the class keeps its dictionary, and the entry
        if (found != nullptr) {
            return found;
        }
        // Searching on after a failed lookup could return a base's entry that this class
        // overrides.
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return nullptr;
        }
    }
    return nullptr;
}

// Returns -1 only if the name cannot be interned; 0 with `type` and `get` null means no getter was
// kept.
int bind_attr(Attr *attr, PyTypeObject *type, const char *name) noexcept
{
    if (attr->name == nullptr) {
        attr->name = PyUnicode_InternFromString(name);
        if (attr->name == nullptr) {
            return -1;
        }
    }
    // Dropping the old binding first leaves every early return below unbound, not stale.
    Py_CLEAR(attr->descr);
    attr->type = nullptr;
    attr->get = nullptr;
    if (!PyType_HasFeature(type, Py_TPFLAGS_IMMUTABLETYPE) ||
        type->tp_getattro != PyObject_GenericGetAttr) {
        return 0;
    }
    PyObject *descr = find_in_mro(type, attr->name);
    if (descr == nullptr) {
        return 0;
    }
    PyTypeObject *kind = Py_TYPE(descr);
    // Requiring a setter makes this a data descriptor, which an instance dictionary cannot shadow.
    if (kind->tp_descr_get == nullptr || kind->tp_descr_set == nullptr) {
        return 0;
    }
    attr->descr = Py_NewRef(descr);
    attr->type = type;
    attr->get = kind->tp_descr_get;
    return 0;
}

void release_attr(Attr *attr) noexcept
{
    Py_CLEAR(attr->name);
    Py_CLEAR(attr->descr);
    attr->type = nullptr;
    attr->get = nullptr;
}

}  // namespace korrin::rt
