// Pickling refusal: classes whose payload is a raw native record refuse
// pickle and copy instead of inheriting object's generic reduction.
#ifndef KORRIN_RUNTIME_PICKLING_H
#define KORRIN_RUNTIME_PICKLING_H

#include <Python.h>

#include "function.h"

namespace korrin::rt {

// Raises the refusal TypeError and adds the traceback entry `where`.
PyObject *refuse_pickling(const char *where) noexcept;

// Puts function objects for `reduce` and `setstate` into `type`'s dictionary
// under __reduce__ and __setstate__, when the type's __getstate__,
// __reduce_ex__ and __reduce__ are still object's.
int install_pickling_refusal(PyTypeObject *type, const MethodSpec *reduce,
                             const MethodSpec *setstate, const char *class_name,
                             const char *module_name) noexcept;

}  // namespace korrin::rt

#endif
