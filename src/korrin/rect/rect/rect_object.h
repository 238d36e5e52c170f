// The Rect instance layout, its native method table and the module state
// the rect module's files share. The layout and the table's slot order are a
// binary interface: peer native modules index the table by slot and read
// `_raw` at its offset.
#ifndef KORRIN_RECT_RECT_OBJECT_H
#define KORRIN_RECT_RECT_OBJECT_H

#include <Python.h>

#include <cstddef>
#include <type_traits>

#include "korrin/companions/records.h"
#include "korrin/companions/vector.h"
#include "korrin/runtime/attr.h"

namespace korrin::rect {

struct RectObject;

// Slots 4 to 12 answer 1 or 0; 0 with an exception pending is a failure.
// Slot 10 (collide_rect_rect) never fails.
struct RectTable {
    PyObject *(*new_)(Rectangle record) noexcept;
    PyObject *(*get_width)(RectObject *self) noexcept;
    PyObject *(*get_height)(RectObject *self) noexcept;
    int (*collide_point)(RectObject *self, PyObject *point) noexcept;
    int (*collide_point_vector2)(RectObject *self, PyObject *point) noexcept;
    int (*collide_point_tuple)(RectObject *self, PyObject *point) noexcept;
    int (*collide_point_list)(RectObject *self, PyObject *point) noexcept;
    int (*collide_rect)(RectObject *self, PyObject *other) noexcept;
    int (*collide_rect_vector4)(RectObject *self, PyObject *other) noexcept;
    int (*collide_rect_rect)(RectObject *self, RectObject *other) noexcept;
    int (*collide_rect_tuple)(RectObject *self, PyObject *other) noexcept;
    int (*collide_rect_list)(RectObject *self, PyObject *other) noexcept;
    PyObject *(*get_vector4)(RectObject *self) noexcept;
    PyObject *(*get_tuple)(RectObject *self) noexcept;
};

struct RectObject {
    PyObject_HEAD
    RectTable *vtab;
    Rectangle _raw;
};

static_assert(sizeof(RectObject) == 40);
static_assert(offsetof(RectObject, vtab) == sizeof(PyObject));
static_assert(offsetof(RectObject, _raw) == sizeof(PyObject) + sizeof(void *));
static_assert(std::is_trivially_destructible_v<RectObject>);
static_assert(sizeof(RectTable) == 14 * sizeof(void *));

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
