// The cores of the collision tests and the conversions, shared by the
// native table and the Python methods. Collision cores answer 1, 0, or -1
// with an exception set and its traceback entry added.
#ifndef KORRIN_RECT_RECT_COLLIDE_H
#define KORRIN_RECT_RECT_COLLIDE_H

#include <Python.h>

#include "rect_object.h"

namespace korrin::rect {

int collide_point_core(RectObject *self, PyObject *point) noexcept;
int collide_point_vector2_core(RectObject *self, PyObject *point) noexcept;
int collide_point_tuple_core(RectObject *self, PyObject *point) noexcept;
int collide_point_list_core(RectObject *self, PyObject *point) noexcept;
int collide_rect_core(RectObject *self, PyObject *other) noexcept;
int collide_rect_vector4_core(RectObject *self, PyObject *other) noexcept;
int collide_rect_tuple_core(RectObject *self, PyObject *other) noexcept;
int collide_rect_list_core(RectObject *self, PyObject *other) noexcept;
int collide_rect_rect(RectObject *self, RectObject *other) noexcept;

PyObject *new_rect(Rectangle record) noexcept;
PyObject *get_width(RectObject *self) noexcept;
PyObject *get_height(RectObject *self) noexcept;
PyObject *get_vector4(RectObject *self) noexcept;
PyObject *get_tuple(RectObject *self) noexcept;

}  // namespace korrin::rect

#endif
