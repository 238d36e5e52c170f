// The steps that make a module's class usable, the same for every module:
// ready the type, publish its native table, set the module attribute that
// names it, and refuse pickling.
#ifndef KORRIN_RUNTIME_CLASS_H
#define KORRIN_RUNTIME_CLASS_H

#include <Python.h>

namespace korrin::rt {

// 0, or -1 with an exception set. The module attribute is the class's own
// name, the last part of `type`'s dotted name.
int add_class(PyObject *module, PyTypeObject *type, void *table) noexcept;

}  // namespace korrin::rt

#endif
