// The module state the rect module's files share. The instance layout and
// the native method table are a binary interface, defined once in the public
// header korrin/rect.h (RectObject and RectTable here).
#ifndef KORRIN_RECT_RECT_OBJECT_H
#define KORRIN_RECT_RECT_OBJECT_H

#include <Python.h>

#include "korrin/companions/vector.h"
#include "korrin/rect.h"
#include "korrin/runtime/attr.h"

namespace korrin::rect {

inline RectObject *as_rect(PyObject *op) noexcept { return reinterpret_cast<RectObject *>(op); }

// Process-wide, written only by the exec step.
struct ModuleState {
    PyTypeObject *vector2_type;
    companions::Vector2Table *vector2_table;
    PyTypeObject *vector4_type;
    companions::Vector4Table *vector4_table;
    // The companions' attributes the rect module reads.
    rt::Attr vector2_x;
    rt::Attr vector2_y;
    rt::Attr vector4_x;
    rt::Attr vector4_y;
    rt::Attr vector4_z;
    rt::Attr vector4_w;
};

extern ModuleState state;
extern PyTypeObject rect_type;
extern RectTable rect_table;

void fill_table() noexcept;
int add_methods() noexcept;
int install_pickling() noexcept;

inline bool is_rect(PyObject *op) noexcept { return Py_IS_TYPE(op, &rect_type); }

inline bool is_instance(PyObject *op, PyTypeObject *type) noexcept
{
    return Py_IS_TYPE(op, type) || PyType_IsSubtype(Py_TYPE(op), type);
}

}  // namespace korrin::rect

#endif
