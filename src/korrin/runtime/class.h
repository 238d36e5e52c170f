// The steps that make a module's class usable, the same for every module:
// ready the type, publish its native table, set the module attribute that
// names it, and refuse pickling; and how its instances are allocated.
#ifndef KORRIN_RUNTIME_CLASS_H
#define KORRIN_RUNTIME_CLASS_H

#include <Python.h>

namespace korrin::rt {

// 0, or -1 with an exception set. The module attribute is the class's own
// name, the last part of `type`'s dotted name.
int add_class(PyObject *module, PyTypeObject *type, void *table) noexcept;

// A new instance of `type` from its allocator, which zero-fills it,
// pointing at the class's native table, as every instance must.
template <class Object, class Table>
Object *allocate(PyTypeObject *type, Table *table) noexcept
{
    Object *self = reinterpret_cast<Object *>(type->tp_alloc(type, 0));
    if (self != nullptr) {
        self->vtab = table;
    }
    return self;
}

}  // namespace korrin::rt

#endif
