// Pickling refusal: classes whose payload is a raw native record refuse
// pickle and copy instead of inheriting object's generic reduction.
#ifndef KORRIN_RUNTIME_PICKLING_H
#define KORRIN_RUNTIME_PICKLING_H

#include <Python.h>

namespace korrin::rt {

// Puts the refusal hooks into `type`'s dictionary as methods __reduce__ and
// __setstate__, when the type's __getstate__, __reduce_ex__ and __reduce__
// are still object's; object's __reduce_ex__ then defers to the refusal.
int install_pickling_refusal(PyTypeObject *type) noexcept;

}  // namespace korrin::rt

#endif
