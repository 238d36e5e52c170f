// Attributes of companion classes, read by ordinary attribute lookup.
//
// On an instance of exactly a class that is immutable and uses the generic
// attribute lookup, reading an attribute that the class defines as a data
// descriptor always ends in that descriptor's getter: nothing can be put in
// front of it. So that search is done once, when the class is bound, and
// later reads call the getter directly. Instances of subclasses, which may
// override anything, take the ordinary lookup.
#ifndef KORRIN_RUNTIME_ATTR_H
#define KORRIN_RUNTIME_ATTR_H

#include <Python.h>

namespace korrin::rt {

struct Attr {
    PyObject *name;      // interned
    PyTypeObject *type;  // the class whose getter was found, or null
    PyObject *descr;
    descrgetfunc get;
};

// The class attribute `name` as instances of `type` find it (borrowed; null
// if no class has it): dictionary lookups along the method resolution
// order, so no Python code runs.
PyObject *find_in_mro(PyTypeObject *type, PyObject *name) noexcept;

// Names the attribute and, where the class allows it, finds its getter.
int bind_attr(Attr *attr, PyTypeObject *type, const char *name) noexcept;
// Drops what bind_attr holds.
void release_attr(Attr *attr) noexcept;

// The attribute's value (new reference) or null with an exception set.
inline PyObject *get_attr(PyObject *obj, const Attr &attr) noexcept
{
    if (attr.get != nullptr && Py_IS_TYPE(obj, attr.type)) {
        return attr.get(attr.descr, obj, reinterpret_cast<PyObject *>(attr.type));
    }
    return PyObject_GetAttr(obj, attr.name);
}

}  // namespace korrin::rt

#endif
