/* korrin.rect.rect.Rect for native modules: the instance layout and the
 * native method table, which are a binary interface (other modules read
 * `_raw` at its offset and call the table's entries by slot), and the import
 * that finds both at run time.
 *
 *     PyTypeObject *rect_type;
 *     KorrinRectTable *rect;
 *     if (korrin_rect_import(&rect_type, &rect) < 0) { ... }
 *     PyObject *r = rect->new_(Rectangle{0, 0, 8, 8});
 *
 * Every Rect's `vtab` points at the same table. */
#ifndef KORRIN_RECT_H
#define KORRIN_RECT_H

#include <Python.h>

#include <stddef.h>

#include "native.h"
#include "records.h"

typedef struct KorrinRectObject KorrinRectObject;

/* Slots in this order, counted from 1. Objects come back as new references,
 * or null with an exception set. Slots 4 to 12 answer 1 or 0, and 0 with an
 * exception pending is a failure. `self` is always a Rect. What each slot
 * takes as its other argument:
 *
 *   4, 8   any object, as the Python method collide_point or collide_rect
 *          takes it (a Rect, a Vector2 or Vector4, a tuple or list; anything
 *          else raises ValueError)
 *   5, 9   any object, whose attributes x and y (and z and w) are read; None
 *          raises AttributeError
 *   6, 7, 11, 12
 *          any tuple or list, subclasses included (a namedtuple is a tuple),
 *          whichever of the two the slot is named after; None raises
 *          TypeError "'NoneType' object is not subscriptable", and any other
 *          object the TypeError of the Python method given a wrong type
 *   10     a Rect; never fails, and takes null or None as a rectangle that
 *          overlaps nothing */
typedef struct KorrinRectTable {
    PyObject *(*new_)(Rectangle record) KORRIN_NOEXCEPT;                           /* 1 */
    PyObject *(*get_width)(KorrinRectObject *self) KORRIN_NOEXCEPT;                /* 2 */
    PyObject *(*get_height)(KorrinRectObject *self) KORRIN_NOEXCEPT;               /* 3 */
    int (*collide_point)(KorrinRectObject *self, PyObject *point) KORRIN_NOEXCEPT; /* 4 */
    int (*collide_point_vector2)(KorrinRectObject *self, PyObject *point) KORRIN_NOEXCEPT;
    int (*collide_point_tuple)(KorrinRectObject *self, PyObject *point) KORRIN_NOEXCEPT;
    int (*collide_point_list)(KorrinRectObject *self, PyObject *point) KORRIN_NOEXCEPT;
    int (*collide_rect)(KorrinRectObject *self, PyObject *other) KORRIN_NOEXCEPT; /* 8 */
    int (*collide_rect_vector4)(KorrinRectObject *self, PyObject *other) KORRIN_NOEXCEPT;
    int (*collide_rect_rect)(KorrinRectObject *self, KorrinRectObject *other) KORRIN_NOEXCEPT;
    int (*collide_rect_tuple)(KorrinRectObject *self, PyObject *other) KORRIN_NOEXCEPT;
    int (*collide_rect_list)(KorrinRectObject *self, PyObject *other) KORRIN_NOEXCEPT;
    PyObject *(*get_vector4)(KorrinRectObject *self) KORRIN_NOEXCEPT; /* 13 */
    PyObject *(*get_tuple)(KorrinRectObject *self) KORRIN_NOEXCEPT;   /* 14 */
} KorrinRectTable;

struct KorrinRectObject {
    PyObject_HEAD
    KorrinRectTable *vtab;
    Rectangle _raw;
};

KORRIN_ASSERT_HEAD(KorrinRectObject);
KORRIN_STATIC_ASSERT(sizeof(KorrinRectObject) ==
                         sizeof(PyObject) + sizeof(void *) + sizeof(Rectangle),
                     "a Rect holds nothing after its record");
KORRIN_STATIC_ASSERT(sizeof(KorrinRectTable) == 14 * sizeof(void *), "the table has 14 slots");

#ifdef __cplusplus
namespace korrin { namespace rect {
using RectObject = ::KorrinRectObject;
using RectTable = ::KorrinRectTable;
}}  // namespace korrin::rect
#endif

/* Imports korrin.rect.rect: 0 with a new reference to the Rect type in *type
 * and its table in *table, or -1 with an exception set. */
static inline int korrin_rect_import(PyTypeObject **type, KorrinRectTable **table)
{
    return korrin_import_table("korrin.rect.rect", "Rect", (Py_ssize_t)sizeof(KorrinRectObject),
                               type, table);
}

#endif
