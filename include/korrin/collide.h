/* korrin.collide.collide for native modules: the table of its four batch
 * tests, a binary interface (callers index it by slot), and the import that
 * finds it at run time.
 *
 *     KorrinCollideTable *collide;
 *     if (korrin_collide_import(&collide) < 0) { ... }
 *     PyObject *hits = collide->collide_list_all(player, walls);
 *
 * The module publishes the table as the capsule named
 * KORRIN_COLLIDE_CAPSULE, its module attribute KORRIN_COLLIDE_KEY. */
#ifndef KORRIN_COLLIDE_H
#define KORRIN_COLLIDE_H

#include <Python.h>

#include "rect.h"

#define KORRIN_COLLIDE_MODULE "korrin.collide.collide"
#define KORRIN_COLLIDE_KEY "_C_API"
#define KORRIN_COLLIDE_CAPSULE KORRIN_COLLIDE_MODULE "." KORRIN_COLLIDE_KEY

/* Slots in this order, counted from 1; new ones only ever go at the end.
 * Each answers as the Python function of its name, given the same
 * arguments, with no argument parsing. `rect` is always a Rect (it is not
 * checked); `point`, `rects`, `a` and `b` are any object, checked as the
 * Python functions check them. Lists come back as new references, or null
 * with an exception set. Slot 1 gives an index, or -1 for none, and -1 with
 * an exception pending is a failure: check PyErr_Occurred() after a -1.
 * Slot 4 takes null or None for `b` as the Python function takes b
 * omitted: the pairs within `a`. */
typedef struct KorrinCollideTable {
    Py_ssize_t (*collide_list)(KorrinRectObject *rect, PyObject *rects) KORRIN_NOEXCEPT; /* 1 */
    PyObject *(*collide_list_all)(KorrinRectObject *rect, PyObject *rects) KORRIN_NOEXCEPT;
    PyObject *(*collide_point_all)(PyObject *point, PyObject *rects) KORRIN_NOEXCEPT;
    PyObject *(*collide_pairs)(PyObject *a, PyObject *b) KORRIN_NOEXCEPT; /* 4 */
} KorrinCollideTable;

KORRIN_STATIC_ASSERT(sizeof(KorrinCollideTable) == 4 * sizeof(void *), "the table has 4 slots");

#ifdef __cplusplus
namespace korrin { namespace collide {
using CollideTable = ::KorrinCollideTable;
}}  // namespace korrin::collide
#endif

/* Imports korrin.collide.collide and takes its table: 0 with the table in
 * *table (valid for the life of the process), or -1 with an exception set
 * (the import's own error, AttributeError without the attribute, or the
 * capsule interface's ValueError for a capsule of another name). */
static inline int korrin_collide_import(KorrinCollideTable **table)
{
    PyObject *module = PyImport_ImportModule(KORRIN_COLLIDE_MODULE);
    if (module == NULL) {
        return -1;
    }
    PyObject *capsule = PyObject_GetAttrString(module, KORRIN_COLLIDE_KEY);
    Py_DECREF(module);
    if (capsule == NULL) {
        return -1;
    }
    void *pointer = PyCapsule_GetPointer(capsule, KORRIN_COLLIDE_CAPSULE);
    Py_DECREF(capsule);
    if (pointer == NULL) {
        return -1;
    }
    *table = (KorrinCollideTable *)pointer;
    return 0;
}

#endif
