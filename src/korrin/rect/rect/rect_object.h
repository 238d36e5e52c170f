// What the rect module's files share: the instance layout and the native
// method table, a binary interface defined once in the public header
// korrin/rect.h (RectObject and RectTable here), the companions the exec
// step binds, and the cores that the Python methods and the native table
// both reach.
#ifndef KORRIN_RECT_RECT_OBJECT_H
#define KORRIN_RECT_RECT_OBJECT_H

#include <Python.h>

#include "korrin/companions/vector.h"
#include "korrin/rect.h"
#include "korrin/runtime/args.h"
#include "korrin/runtime/companion.h"
#include "korrin/runtime/compat.h"
#include "korrin/runtime/name.h"

namespace korrin::rect {

inline constexpr rt::Name rect_name = "korrin.rect.rect.Rect";

inline RectObject *as_rect(PyObject *op) noexcept { return reinterpret_cast<RectObject *>(op); }

// The vector companions and the attributes of them that Rect reads, in
// order; process-wide, written only by the exec step.
struct Bound {
    rt::Companion<companions::Vector2Table, 2> vector2;  // x, y
    rt::Companion<companions::Vector4Table, 4> vector4;  // x, y, z, w
};

extern Bound bound;
extern PyTypeObject rect_type;
extern RectTable rect_table;

int add_methods() noexcept;

// Whether the exec step has bound the companion whose class is `type`. A
// Rect can be reached before it has (during a circular import, or after a
// failed one); then false, with the interpreter's ImportError for a
// partially initialised module.
inline bool bound_yet(const PyTypeObject *type) noexcept
{
    if (type == nullptr) [[unlikely]] {
        rt::raise_partially_initialized(&rect_type);
        return false;
    }
    return true;
}

inline bool is_rect(PyObject *op) noexcept { return Py_IS_TYPE(op, &rect_type); }

// ---------------------------------------------------------------------------
// The record. Without the global interpreter lock (a free-threaded build)
// another thread may write a Rect while this one reads it, so every read
// copies the record whole and every write stores its fields under the
// object's lock: a reader sees each write entire, never a record torn
// between two. Elsewhere the lock is a plain block, and the copy compiles
// to the loads a direct read makes.

inline Rectangle record(RectObject *self) noexcept
{
    Rectangle r;
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    r = self->_raw;
    KORRIN_END_CRITICAL_SECTION();
    return r;
}

// One field of the record, found at run time (by an index).
inline float read_at(RectObject *self, const float *field) noexcept
{
    float value;
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    value = *field;
    KORRIN_END_CRITICAL_SECTION();
    return value;
}

inline void write_at(RectObject *self, float *field, float value) noexcept
{
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    *field = value;
    KORRIN_END_CRITICAL_SECTION();
}

inline void set_record(RectObject *self, const Rectangle &r) noexcept
{
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    self->_raw = r;
    KORRIN_END_CRITICAL_SECTION();
}

inline void set_field(RectObject *self, float Rectangle::*field, float value) noexcept
{
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    self->_raw.*field = value;
    KORRIN_END_CRITICAL_SECTION();
}

// ---------------------------------------------------------------------------
// Cores: plain functions over the record, shared by the Python methods and
// the native table. Objects come back as new references or null; truth
// values are 1, 0, or -1; every failure leaves an exception set.

PyObject *new_rect(Rectangle record) noexcept;
PyObject *get_width(RectObject *self) noexcept;
PyObject *get_height(RectObject *self) noexcept;
PyObject *get_vector4(RectObject *self) noexcept;
PyObject *get_tuple(RectObject *self) noexcept;

int collide_point(RectObject *self, PyObject *point) noexcept;
int collide_point_vector2(RectObject *self, PyObject *point) noexcept;
int collide_point_tuple(RectObject *self, PyObject *point) noexcept;
int collide_point_list(RectObject *self, PyObject *point) noexcept;
int collide_rect(RectObject *self, PyObject *other) noexcept;
int collide_rect_vector4(RectObject *self, PyObject *other) noexcept;
int collide_rect_rect(RectObject *self, RectObject *other) noexcept;
int collide_rect_tuple(RectObject *self, PyObject *other) noexcept;
int collide_rect_list(RectObject *self, PyObject *other) noexcept;

}  // namespace korrin::rect

#endif
