// What the collide module's files share: the Rect type it binds at import,
// the cores that the Python functions and the native table both reach, and
// the names failures are reported under.
#ifndef KORRIN_COLLIDE_COLLIDE_OBJECT_H
#define KORRIN_COLLIDE_COLLIDE_OBJECT_H

#include <Python.h>

#include "korrin/collide.h"
#include "korrin/rect.h"
#include "korrin/runtime/name.h"

namespace korrin::collide {

using rect::RectObject;

inline constexpr rt::Name module_name = "korrin.collide.collide";

// korrin.rect.rect.Rect, bound by the exec step before any function of the
// module exists and held for the life of the process. Rect cannot be
// subclassed, so a Rect is an object of exactly this type.
extern PyTypeObject *rect_type;

inline bool is_rect(PyObject *op) noexcept { return Py_IS_TYPE(op, rect_type); }
inline const Rectangle &record(PyObject *rect) noexcept
{
    return reinterpret_cast<RectObject *>(rect)->_raw;
}

extern CollideTable collide_table;

int add_functions(PyObject *module) noexcept;

// ---------------------------------------------------------------------------
// Cores: the four functions over their arguments, with the types the native
// table declares. Lists come back as new references or null; collide_list's
// index is -1 for none, or -2 with an exception set.

Py_ssize_t collide_list(RectObject *rect, PyObject *rects) noexcept;
PyObject *collide_list_all(RectObject *rect, PyObject *rects) noexcept;
PyObject *collide_point_all(PyObject *point, PyObject *rects) noexcept;
PyObject *collide_pairs(PyObject *a, PyObject *b) noexcept;

}  // namespace korrin::collide

#endif
