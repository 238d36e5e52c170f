// Point containment and rectangle overlap. Each test has one core that
// answers 1, 0, or -1 with an exception set; the native table entries turn
// -1 into 0 (the exception stays pending) and the Python methods into a
// raised exception. The core adds the operation's traceback entry, so both
// callers report it once.
#include <Python.h>

#include "korrin/runtime/args.h"
#include "korrin/runtime/convert.h"
#include "korrin/runtime/traceback.h"
#include "rect_collide.h"
#include "rect_object.h"
#include "rect_ops.h"
#include "rect_read.h"

namespace korrin::rect {

using rt::add_traceback;
using rt::as_double;
using rt::truth_of;

namespace {

KORRIN_COLD int fail(const char *where) noexcept
{
    add_traceback(where);
    return -1;
}

KORRIN_COLD int fail_value(const char *message, const char *where) noexcept
{
    PyErr_SetString(PyExc_ValueError, message);
    return fail(where);
}

KORRIN_COLD int fail_not_subscriptable(const char *where) noexcept
{
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not subscriptable");
    return fail(where);
}

// ---------------------------------------------------------------------------
// Python comparison of objects read from the argument, for the one-form
// tests. Two floats compare natively, which is what Python would do; any
// other pair goes through rich comparison and its truth test.

// `a op b` where a is the native value `left`.
int compare_native_left(double left, PyObject *b, int op) noexcept
{
    if (PyFloat_CheckExact(b)) {
        double v = PyFloat_AS_DOUBLE(b);
        return op == Py_LE ? left <= v : left < v;
    }
    PyObject *a = PyFloat_FromDouble(left);
    if (a == nullptr) {
        return -1;
    }
    int truth = truth_of(PyObject_RichCompare(a, b, op));
    Py_DECREF(a);
    return truth;
}

// `a op b` where b is the native value `right`.
int compare_native_right(PyObject *a, double right, int op) noexcept
{
    if (PyFloat_CheckExact(a)) {
        double v = PyFloat_AS_DOUBLE(a);
        return op == Py_LE ? v <= right : v < right;
    }
    PyObject *b = PyFloat_FromDouble(right);
    if (b == nullptr) {
        return -1;
    }
    int truth = truth_of(PyObject_RichCompare(a, b, op));
    Py_DECREF(b);
    return truth;
}

// Reading one element or attribute of the one-form arguments: a new
// reference, or null with an exception set.
PyObject *element(PyObject *seq, Py_ssize_t i, const char *short_message) noexcept
{
    if (PyTuple_CheckExact(seq)) {
        if (i < PyTuple_GET_SIZE(seq)) {
            return Py_NewRef(PyTuple_GET_ITEM(seq, i));
        }
    } else if (i < PyList_GET_SIZE(seq)) {
        // Held by us: comparing it may run code that empties the list.
        return Py_NewRef(PyList_GET_ITEM(seq, i));
    }
    raise_too_short(short_message);
    return nullptr;
}

// How the one-form tests read their values: by attribute name for vectors,
// by position for tuples and lists.
struct Reader {
    PyObject *source;
    bool by_attribute;
    const char *short_message;

    PyObject *read(Py_ssize_t i, const rt::Attr &attr) const noexcept
    {
        return by_attribute ? rt::get_attr(source, attr) : element(source, i, short_message);
    }
};

// low <= coordinate <= far edge, chained as Python chains it: each native
// value is taken when Python would evaluate it, the far edge only once the
// first comparison has held, since any comparison may run code that moves
// the rectangle.
int point_axis(const Rectangle &r, const Reader &in, Py_ssize_t i, const rt::Attr &attr,
               float Rectangle::*position, float Rectangle::*size) noexcept
{
    double low = r.*position;
    PyObject *coordinate = in.read(i, attr);
    if (coordinate == nullptr) {
        return -1;
    }
    int truth = compare_native_left(low, coordinate, Py_LE);
    if (truth == 1) {
        float high = r.*position + r.*size;
        truth = compare_native_right(coordinate, high, Py_LE);
    }
    Py_DECREF(coordinate);
    return truth;
}

int point_one_form(const Rectangle &r, const Reader &in) noexcept
{
    int truth = point_axis(r, in, 0, state.vector2_x, &Rectangle::x, &Rectangle::width);
    if (truth != 1) {
        return truth;
    }
    return point_axis(r, in, 1, state.vector2_y, &Rectangle::y, &Rectangle::height);
}

// native < start + extent, with Python's + on the two values read.
int below_far_edge(double native, const Reader &in, Py_ssize_t i_start, const rt::Attr &start_name,
                   Py_ssize_t i_extent, const rt::Attr &extent_name) noexcept
{
    PyObject *start = in.read(i_start, start_name);
    if (start == nullptr) {
        return -1;
    }
    PyObject *extent = in.read(i_extent, extent_name);
    if (extent == nullptr) {
        Py_DECREF(start);
        return -1;
    }
    int truth;
    if (PyFloat_CheckExact(start) && PyFloat_CheckExact(extent)) {
        truth = native < PyFloat_AS_DOUBLE(start) + PyFloat_AS_DOUBLE(extent);
    } else {
        PyObject *sum = PyNumber_Add(start, extent);
        truth = sum == nullptr ? -1 : compare_native_left(native, sum, Py_LT);
        Py_XDECREF(sum);
    }
    Py_DECREF(start);
    Py_DECREF(extent);
    return truth;
}

// start < the rectangle's far edge, the start read again first, the edge
// taken after it as Python evaluates the right operand second.
int start_below(const Reader &in, Py_ssize_t i, const rt::Attr &name, const Rectangle &r,
                float Rectangle::*position, float Rectangle::*size) noexcept
{
    PyObject *start = in.read(i, name);
    if (start == nullptr) {
        return -1;
    }
    float edge = r.*position + r.*size;
    int truth = compare_native_right(start, edge, Py_LT);
    Py_DECREF(start);
    return truth;
}

int rect_one_form(const Rectangle &r, const Reader &in) noexcept
{
    int truth = below_far_edge(r.x, in, 0, state.vector4_x, 2, state.vector4_z);
    if (truth == 1) {
        truth = start_below(in, 0, state.vector4_x, r, &Rectangle::x, &Rectangle::width);
    }
    if (truth == 1) {
        truth = below_far_edge(r.y, in, 1, state.vector4_y, 3, state.vector4_w);
    }
    if (truth == 1) {
        truth = start_below(in, 1, state.vector4_y, r, &Rectangle::y, &Rectangle::height);
    }
    return truth;
}

}  // namespace

// ---------------------------------------------------------------------------
// Point containment

namespace {

[[gnu::noinline]] int collide_point_general(RectObject *self, PyObject *point) noexcept
{
    static constexpr char where[] = "korrin.rect.rect.Rect.collide_point";
    static constexpr char refusal[] = "Point must be a Vector2, tuple, or list of length 2";
    double p[2];
    if (PyTuple_CheckExact(point)) {
        if (PyTuple_GET_SIZE(point) != 2) {
            return fail_value(refusal, where);
        }
        if (!as_double(PyTuple_GET_ITEM(point, 0), &p[0]) ||
            !as_double(PyTuple_GET_ITEM(point, 1), &p[1])) {
            return fail(where);
        }
    } else if (is_instance(point, state.vector2_type)) {
        if (!attr_as_double(point, state.vector2_x, &p[0]) ||
            !attr_as_double(point, state.vector2_y, &p[1])) {
            return fail(where);
        }
    } else if (is_list_or_tuple(point)) {
        Py_ssize_t length = sequence_length(point);
        if (length < 0) {
            return fail(where);
        }
        if (length != 2) {
            return fail_value(refusal, where);
        }
        if (!items_as_doubles(point, p, 2, "point needs 2 items")) {
            return fail(where);
        }
    } else {
        return fail_value(refusal, where);
    }
    return contains(self->_raw, p[0], p[1]);
}

}  // namespace

// A tuple of two floats is the common point: it is read here, with nothing
// to call, and everything else goes through the general reading.
int collide_point_core(RectObject *self, PyObject *point) noexcept
{
    if (PyTuple_CheckExact(point) && PyTuple_GET_SIZE(point) == 2) {
        PyObject *px = PyTuple_GET_ITEM(point, 0);
        PyObject *py = PyTuple_GET_ITEM(point, 1);
        if (PyFloat_CheckExact(px) && PyFloat_CheckExact(py)) {
            return contains(self->_raw, PyFloat_AS_DOUBLE(px), PyFloat_AS_DOUBLE(py));
        }
    }
    return collide_point_general(self, point);
}

int collide_point_vector2_core(RectObject *self, PyObject *point) noexcept
{
    int truth = point_one_form(self->_raw, {point, true, nullptr});
    return truth < 0 ? fail("korrin.rect.rect.Rect.collide_point_vector2") : truth;
}

int collide_point_tuple_core(RectObject *self, PyObject *point) noexcept
{
    static constexpr char where[] = "korrin.rect.rect.Rect.collide_point_tuple";
    if (point == Py_None) {
        return fail_not_subscriptable(where);
    }
    int truth = point_one_form(self->_raw, {point, false, "point needs 2 items"});
    return truth < 0 ? fail(where) : truth;
}

int collide_point_list_core(RectObject *self, PyObject *point) noexcept
{
    static constexpr char where[] = "korrin.rect.rect.Rect.collide_point_list";
    if (point == Py_None) {
        return fail_not_subscriptable(where);
    }
    int truth = point_one_form(self->_raw, {point, false, "point needs 2 items"});
    return truth < 0 ? fail(where) : truth;
}

// ---------------------------------------------------------------------------
// Rectangle overlap

namespace {

[[gnu::noinline]] int collide_rect_general(RectObject *self, PyObject *other) noexcept
{
    static constexpr char where[] = "korrin.rect.rect.Rect.collide_rect";
    static constexpr char refusal[] =
        "rect for collision must be a Rect, Vector4, tuple, or list of length 4";
    // A Rect never gets here: collide_rect_core reads it.
    double o[4];
    if (PyTuple_CheckExact(other)) {
        if (PyTuple_GET_SIZE(other) != 4) {
            return fail_value(refusal, where);
        }
        for (Py_ssize_t i = 0; i < 4; i++) {
            if (!as_double(PyTuple_GET_ITEM(other, i), &o[i])) {
                return fail(where);
            }
        }
    } else if (is_instance(other, state.vector4_type)) {
        if (!attr_as_double(other, state.vector4_x, &o[0]) ||
            !attr_as_double(other, state.vector4_y, &o[1]) ||
            !attr_as_double(other, state.vector4_z, &o[2]) ||
            !attr_as_double(other, state.vector4_w, &o[3])) {
            return fail(where);
        }
    } else if (is_list_or_tuple(other)) {
        Py_ssize_t length = sequence_length(other);
        if (length < 0) {
            return fail(where);
        }
        if (length != 4) {
            return fail_value(refusal, where);
        }
        if (!items_as_doubles(other, o, 4, "rect needs 4 items")) {
            return fail(where);
        }
    } else {
        return fail_value(refusal, where);
    }
    return overlaps(self->_raw, o[0], o[1], o[2], o[3]);
}

}  // namespace

// Another Rect is the common argument: its fields are read here, widened,
// and everything else goes through the general reading.
int collide_rect_core(RectObject *self, PyObject *other) noexcept
{
    if (is_rect(other)) {
        const Rectangle &b = as_rect(other)->_raw;
        return overlaps(self->_raw, b.x, b.y, b.width, b.height);
    }
    return collide_rect_general(self, other);
}

int collide_rect_vector4_core(RectObject *self, PyObject *other) noexcept
{
    int truth = rect_one_form(self->_raw, {other, true, nullptr});
    return truth < 0 ? fail("korrin.rect.rect.Rect.collide_rect_vector4") : truth;
}

int collide_rect_tuple_core(RectObject *self, PyObject *other) noexcept
{
    static constexpr char where[] = "korrin.rect.rect.Rect.collide_rect_tuple";
    if (other == Py_None) {
        return fail_not_subscriptable(where);
    }
    int truth = rect_one_form(self->_raw, {other, false, "rect needs 4 items"});
    return truth < 0 ? fail(where) : truth;
}

int collide_rect_list_core(RectObject *self, PyObject *other) noexcept
{
    static constexpr char where[] = "korrin.rect.rect.Rect.collide_rect_list";
    if (other == Py_None) {
        return fail_not_subscriptable(where);
    }
    int truth = rect_one_form(self->_raw, {other, false, "rect needs 4 items"});
    return truth < 0 ? fail(where) : truth;
}

// Never fails: None (or null from a native caller) holds no rectangle and
// overlaps nothing.
int collide_rect_rect(RectObject *self, RectObject *other) noexcept
{
    if (other == nullptr || reinterpret_cast<PyObject *>(other) == Py_None) {
        return 0;
    }
    return overlaps(self->_raw, other->_raw);
}

}  // namespace korrin::rect
