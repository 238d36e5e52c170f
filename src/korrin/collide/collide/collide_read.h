// Reading the items of a sequence of rectangles, one at a time and in
// order, as `for i, r in enumerate(rects)` would.
//
// A Rect item is read from its record in place: nothing is called, so no
// Python code runs. Any other item is read by the rect module's number
// reader, which may run Python code (an item's __float__, a subclass's
// __getitem__); the walk holds that item meanwhile, and since such code may
// change the list, an exact list is checked against its current size and
// read from its current storage at every index, as the list's own iterator
// does. So a walk sees what a for loop over the list would see, and never
// anything freed. On a free-threaded build, the walk holds the list's
// critical section throughout; the interpreter suspends it wherever the
// code the walk runs would block.
#ifndef KORRIN_COLLIDE_COLLIDE_READ_H
#define KORRIN_COLLIDE_COLLIDE_READ_H

#include <Python.h>

#include "collide_object.h"
#include "korrin/runtime/cold.h"
#include "korrin/runtime/compat.h"

namespace korrin::collide {

// What a visit of one item asks of the walk.
enum class Next { more, stop, fail };

// Fails the walk at item `index` of the argument `param`: the pending
// exception keeps its type, and its message gains the item's place first,
// "rects[3]: ...". Next::fail.
KORRIN_COLD Next fail_at(const char *param, Py_ssize_t index) noexcept;

// The refusal of an item that must be a Rect: TypeError "a[3]: expected
// korrin.rect.rect.Rect, got tuple". Next::fail.
KORRIN_COLD Next not_a_rect(const char *param, Py_ssize_t index, PyObject *item) noexcept;

// The refusal of a `param` that is no sequence; false.
KORRIN_COLD bool not_a_sequence(const char *param, PyObject *value) noexcept;

// The rect module's reader, through the one entry each shape needs: the
// four numbers (x, y, width, height) of anything collide_rect accepts
// besides a Rect, and the two coordinates of anything collide_point
// accepts. False with the reader's exception set.
bool read_other(PyObject *item, double out[4]) noexcept;
bool read_point(PyObject *point, double out[2]) noexcept;

// How a walk hands over its items: runs of Rects to
//
//     Py_ssize_t on_rects(PyObject *const *items, Py_ssize_t count, Py_ssize_t index, Next &next)
//
// which reads items[0, count), the items `index`, `index + 1`, ..., for as
// long as they are Rects, and answers how many it read (setting `next` to
// stop or fail to end the walk there); and every other item, held by the
// walk meanwhile, to
//
//     Next on_other(Py_ssize_t index, PyObject *item)
//
// A run of Rects runs no code, so the list cannot change under it: a kernel
// can read it with nothing but loads.

namespace walk_detail {

// Any sequence but an exact list or tuple, through its iterator.
template <class OnRects, class OnOther>
[[gnu::noinline]] Next iterate(PyObject *seq, const char *param, OnRects &on_rects,
                               OnOther &on_other) noexcept
{
    if (!PySequence_Check(seq)) {
        not_a_sequence(param, seq);
        return Next::fail;
    }
    PyObject *iterator = PyObject_GetIter(seq);
    if (iterator == nullptr) {
        return Next::fail;
    }
    Next next = Next::more;
    for (Py_ssize_t i = 0; next == Next::more; i++) {
        PyObject *item = PyIter_Next(iterator);
        if (item == nullptr) {
            if (PyErr_Occurred()) {
                next = fail_at(param, i);
            }
            break;
        }
        if (Py_IS_TYPE(item, rect_type)) {
            on_rects(&item, 1, i, next);
        } else {
            next = on_other(i, item);
        }
        Py_DECREF(item);
    }
    Py_DECREF(iterator);
    return next;
}

// The items of a list or tuple from `first` on, as stored in `items` now.
template <class OnRects, class OnOther>
inline Next stored(PyObject *const *items, Py_ssize_t &i, Py_ssize_t size, OnRects &on_rects,
                   OnOther &on_other) noexcept
{
    Next next = Next::more;
    i += on_rects(items + i, size - i, i, next);
    if (next == Next::more && i < size) {
        // Held: reading it may run code that takes it out of the list.
        PyObject *item = Py_NewRef(items[i]);
        next = on_other(i, item);
        Py_DECREF(item);
        i++;
    }
    return next;
}

}  // namespace walk_detail

// Hands every item of `seq` over in order, until a handler answers stop or
// fail: more when every item was read.
template <class OnRects, class OnOther>
inline Next walk(PyObject *seq, const char *param, OnRects on_rects, OnOther on_other) noexcept
{
    using walk_detail::stored;
    Next next = Next::more;
    Py_ssize_t i = 0;
    if (PyList_CheckExact(seq)) [[likely]] {
        KORRIN_BEGIN_CRITICAL_SECTION(seq);
        // The size and storage as they are after whatever code ran.
        while (next == Next::more && i < PyList_GET_SIZE(seq)) {
            next = stored(reinterpret_cast<PyListObject *>(seq)->ob_item, i, PyList_GET_SIZE(seq),
                          on_rects, on_other);
        }
        KORRIN_END_CRITICAL_SECTION();
        return next;
    }
    if (PyTuple_CheckExact(seq)) {
        // A tuple's items stay as they are while the caller holds it.
        while (next == Next::more && i < PyTuple_GET_SIZE(seq)) {
            next = stored(&PyTuple_GET_ITEM(seq, 0), i, PyTuple_GET_SIZE(seq), on_rects, on_other);
        }
        return next;
    }
    return walk_detail::iterate(seq, param, on_rects, on_other);
}

// A sequence's length where it is known before the walk (an exact list or
// tuple), to size a buffer; else 0.
inline Py_ssize_t known_length(PyObject *seq) noexcept
{
    if (PyList_CheckExact(seq)) {
        return PyList_GET_SIZE(seq);
    }
    return PyTuple_CheckExact(seq) ? PyTuple_GET_SIZE(seq) : 0;
}

}  // namespace korrin::collide

#endif
