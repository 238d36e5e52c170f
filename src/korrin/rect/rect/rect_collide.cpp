// Point containment and rectangle overlap. Each test is one core that
// answers 1, 0, or -1 with an exception set; the Python methods and the
// native table entries reach the same cores.
//
// The general tests (`collide_point`, `collide_rect`) convert the other
// value's numbers to 64-bit floats and compare natively. The one-form tests
// keep the objects they read and compare them as Python would: each value
// is read when Python would evaluate it, since any comparison may run code
// that moves the rectangle, and the first false inequality ends the test.
#include <Python.h>

#include "korrin/runtime/args.h"
#include "korrin/runtime/attr.h"
#include "korrin/runtime/convert.h"
#include "korrin/texts.h"
#include "rect_object.h"
#include "rect_ops.h"
#include "rect_read.h"

namespace korrin::rect {

using rt::plain_number;
using rt::truth_of;

namespace {

KORRIN_COLD int fail(PyObject *kind, const char *message) noexcept
{
    PyErr_SetString(kind, message);
    return -1;
}

// ---------------------------------------------------------------------------
// Python's comparison and addition of the objects the one-form tests read.
// Exact floats and small exact ints are what Python itself would compare or
// add as doubles (an int against a float compares exactly, and such an int
// converts exactly), so they are done natively; any other pair goes through
// the number protocol and rich comparison, whose result's truth decides.

// `a op b` where a is the native value `left`.
int compare_native_left(double left, PyObject *b, int op) noexcept
{
    double v;
    if (plain_number(b, &v)) [[likely]] {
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
    double v;
    if (plain_number(a, &v)) [[likely]] {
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

// `native < start + extent`, with Python's + on the two values read.
int below_sum(double native, PyObject *start, PyObject *extent) noexcept
{
    double a, b;
    if (plain_number(start, &a) && plain_number(extent, &b)) [[likely]] {
        return native < a + b;
    }
    PyObject *sum = PyNumber_Add(start, extent);
    if (sum == nullptr) {
        return -1;
    }
    int truth = compare_native_left(native, sum, Py_LT);
    Py_DECREF(sum);
    return truth;
}

// low <= coordinate <= far edge, chained as Python chains it: the far edge
// is taken only once the first comparison has held, from the record as it
// is then.
int point_axis(RectObject *self, const Values &in, Py_ssize_t i, float Rectangle::*position,
               float Rectangle::*size) noexcept
{
    double low = record(self).*position;
    PyObject *coordinate = in.read(i);
    if (coordinate == nullptr) {
        return -1;
    }
    int truth = compare_native_left(low, coordinate, Py_LE);
    if (truth == 1) {
        const Rectangle r = record(self);
        float high = r.*position + r.*size;
        truth = compare_native_right(coordinate, high, Py_LE);
    }
    Py_DECREF(coordinate);
    return truth;
}

int point_one_form(RectObject *self, const Values &in) noexcept
{
    int truth = point_axis(self, in, 0, &Rectangle::x, &Rectangle::width);
    if (truth != 1) {
        return truth;
    }
    return point_axis(self, in, 1, &Rectangle::y, &Rectangle::height);
}

// native < start + extent, start read first.
int below_far_edge(double native, const Values &in, Py_ssize_t i_start,
                   Py_ssize_t i_extent) noexcept
{
    PyObject *start = in.read(i_start);
    if (start == nullptr) {
        return -1;
    }
    PyObject *extent = in.read(i_extent);
    if (extent == nullptr) {
        Py_DECREF(start);
        return -1;
    }
    int truth = below_sum(native, start, extent);
    Py_DECREF(start);
    Py_DECREF(extent);
    return truth;
}

// start < the rectangle's far edge, the start read again first, the edge
// taken after it as Python evaluates the right operand second.
int start_below(const Values &in, Py_ssize_t i, RectObject *self, float Rectangle::*position,
                float Rectangle::*size) noexcept
{
    PyObject *start = in.read(i);
    if (start == nullptr) {
        return -1;
    }
    const Rectangle r = record(self);
    float edge = r.*position + r.*size;
    int truth = compare_native_right(start, edge, Py_LT);
    Py_DECREF(start);
    return truth;
}

int rect_one_form(RectObject *self, const Values &in) noexcept
{
    int truth = below_far_edge(record(self).x, in, 0, 2);
    if (truth == 1) {
        truth = start_below(in, 0, self, &Rectangle::x, &Rectangle::width);
    }
    if (truth == 1) {
        truth = below_far_edge(record(self).y, in, 1, 3);
    }
    if (truth == 1) {
        truth = start_below(in, 1, self, &Rectangle::y, &Rectangle::height);
    }
    return truth;
}

// The argument of a sequence form's table entry: None keeps the methods'
// behaviour, any tuple or list is read, anything else gets the methods'
// refusal (Python callers never get here with one). 1 to read, -1 refused.
// Callers match None's text: it is what subscripting None raises.
int sequence_argument(PyObject *arg, const char *param, const char *expected) noexcept
{
    if (arg == Py_None) [[unlikely]] {
        return fail(PyExc_TypeError, KORRIN_TEXT_NONE_NOT_SUBSCRIPTABLE);
    }
    if (!PyTuple_Check(arg) && !PyList_Check(arg)) [[unlikely]] {
        rt::raise_arg_type(param, expected, arg);
        return -1;
    }
    return 1;
}

// When the leading items are all exact floats or small exact ints, no
// comparison or addition of the one-form tests can run any code, and each
// gives what the native arithmetic gives, so the whole test is the general
// one's.
[[gnu::noinline]] int point_sequence(RectObject *self, PyObject *point,
                                     const char *expected) noexcept
{
    if (sequence_argument(point, "point", expected) < 0) {
        return -1;
    }
    return point_one_form(self, {point, nullptr, point_shape.too_short});
}

[[gnu::noinline]] int rect_sequence(RectObject *self, PyObject *other,
                                    const char *expected) noexcept
{
    if (sequence_argument(other, "other", expected) < 0) {
        return -1;
    }
    return rect_one_form(self, {other, nullptr, rect_shape.too_short});
}

// The tuple and list forms: `expected` names the form in the refusal of
// another object.
inline int point_in_sequence(RectObject *self, PyObject *point, const char *expected) noexcept
{
    double x, y;
    if (plain_numbers(leading_items(point, 2), x, y)) [[likely]] {
        return contains(record(self), x, y);
    }
    return point_sequence(self, point, expected);
}

inline int rect_in_sequence(RectObject *self, PyObject *other, const char *expected) noexcept
{
    double x, y, w, h;
    if (plain_numbers(leading_items(other, 4), x, y, w, h)) [[likely]] {
        return overlaps(record(self), x, y, w, h);
    }
    return rect_sequence(self, other, expected);
}

}  // namespace

// ---------------------------------------------------------------------------
// Point containment

// The record is read once the numbers are: reading them may run code that
// moves the rectangle.
int collide_point(RectObject *self, PyObject *point) noexcept
{
    return with_point(point, [self](double x, double y) { return contains(record(self), x, y); });
}

int collide_point_vector2(RectObject *self, PyObject *point) noexcept
{
    if (!bound_yet(bound.vector2.type)) {
        return -1;
    }
    return point_one_form(self, {point, bound.vector2.attrs, nullptr});
}

int collide_point_tuple(RectObject *self, PyObject *point) noexcept
{
    return point_in_sequence(self, point, "tuple");
}

int collide_point_list(RectObject *self, PyObject *point) noexcept
{
    return point_in_sequence(self, point, "list");
}

// ---------------------------------------------------------------------------
// Rectangle overlap

// Another Rect is the common argument: its fields are read directly,
// widened to 64 bits; the reader takes the rest. As for points, the record
// is read once the numbers are.
int collide_rect(RectObject *self, PyObject *other) noexcept
{
    if (is_rect(other)) [[likely]] {
        return overlaps_widened(record(self), record(as_rect(other)));
    }
    return with_other(other, [self](double x, double y, double w, double h) {
        return overlaps(record(self), x, y, w, h);
    });
}

int collide_rect_vector4(RectObject *self, PyObject *other) noexcept
{
    if (!bound_yet(bound.vector4.type)) {
        return -1;
    }
    return rect_one_form(self, {other, bound.vector4.attrs, nullptr});
}

int collide_rect_tuple(RectObject *self, PyObject *other) noexcept
{
    return rect_in_sequence(self, other, "tuple");
}

int collide_rect_list(RectObject *self, PyObject *other) noexcept
{
    return rect_in_sequence(self, other, "list");
}

// Never fails: None (or null from a native caller) holds no rectangle and
// overlaps nothing.
int collide_rect_rect(RectObject *self, RectObject *other) noexcept
{
    if (other == nullptr || reinterpret_cast<PyObject *>(other) == Py_None) {
        return 0;
    }
    return overlaps(record(self), record(other));
}

}  // namespace korrin::rect
