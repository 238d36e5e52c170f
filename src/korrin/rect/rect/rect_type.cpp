// The Rect type: allocation, construction, the conversions, the attribute
// table, the sequence view, the text form and equality.
#include <Python.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "korrin/runtime/args.h"
#include "korrin/runtime/class.h"
#include "korrin/runtime/convert.h"
#include "korrin/runtime/property.h"
#include "korrin/runtime/traceback.h"
#include "korrin/texts.h"
#include "rect_object.h"
#include "rect_ops.h"
#include "rect_read.h"

namespace korrin::rect {

using rt::as_double;
using rt::narrow;

// ---------------------------------------------------------------------------
// Allocation and the native `new` entry

namespace {

RectObject *allocate(PyTypeObject *type) noexcept
{
    // Zero-filled: a fresh Rect is (0, 0, 0, 0).
    return rt::allocate<RectObject>(type, &rect_table);
}

PyObject *rect_tp_new(PyTypeObject *type, PyObject *, PyObject *) noexcept
{
    return reinterpret_cast<PyObject *>(allocate(type));
}

void rect_dealloc(PyObject *self) noexcept { Py_TYPE(self)->tp_free(self); }

}  // namespace

PyObject *new_rect(Rectangle record) noexcept
{
    RectObject *self = allocate(&rect_type);
    if (self != nullptr) {
        self->_raw = record;
    }
    return reinterpret_cast<PyObject *>(self);
}

// ---------------------------------------------------------------------------
// Construction

namespace {

inline Rectangle narrowed(const double v[4]) noexcept
{
    return {narrow(v[0]), narrow(v[1]), narrow(v[2]), narrow(v[3])};
}

// One argument: a Vector2 is a size at the origin, a Rect is copied, the
// rest gives four numbers.
[[gnu::noinline]] int read_one(PyObject *arg, Rectangle *r) noexcept
{
    double v[4];
    int vector2 = read_vector2(arg, v);
    if (vector2 < 0) {
        return -1;
    }
    if (vector2) {
        *r = {0.0f, 0.0f, narrow(v[0]), narrow(v[1])};
        return 0;
    }
    if (is_rect(arg)) {
        *r = record(as_rect(arg));
        return 0;
    }
    if (!general_init(arg, v)) {
        return -1;
    }
    *r = narrowed(v);
    return 0;
}

// Callers match the count refusal's text, a fixed prefix and the count.
KORRIN_COLD int refuse_count(Py_ssize_t n) noexcept
{
    PyErr_Format(PyExc_TypeError, KORRIN_TEXT_RECT_ARGCOUNT, n);
    return -1;
}

// The forms by argument count. The fields are written together once every
// value is known, so a failure leaves `*r` as it was.
int construct(PyObject *const *a, Py_ssize_t n, Rectangle *r) noexcept
{
    double v[4];
    switch (n) {
    case 4:
        for (int i = 0; i < 4; i++) {
            if (!as_double(a[i], &v[i])) {
                return -1;
            }
        }
        *r = narrowed(v);
        return 0;
    case 1:
        if (read_plain<4>(a[0], v)) [[likely]] {
            *r = narrowed(v);
            return 0;
        }
        return read_one(a[0], r);
    case 2:
        if (!read_position(a[0], &v[0]) || !read_size(a[1], &v[2])) {
            return -1;
        }
        *r = narrowed(v);
        return 0;
    case 0:
        *r = {0.0f, 0.0f, 0.0f, 0.0f};
        return 0;
    default:
        return refuse_count(n);
    }
}

// Both ways in refuse keywords before looking at the positional arguments;
// a failure after that names __init__ in its traceback.
constexpr auto init_name = rect_name + ".__init__";

int rect_init(PyObject *self, PyObject *args, PyObject *kwds) noexcept
{
    if (rt::refuse_keywords("__init__", kwds) < 0) {
        return -1;
    }
    Rectangle r;
    if (construct(&PyTuple_GET_ITEM(args, 0), PyTuple_GET_SIZE(args), &r) < 0) {
        rt::traceback<init_name>();
        return -1;
    }
    set_record(as_rect(self), r);
    return 0;
}

// Calling the class: allocation and initialisation in one step, reading the
// arguments where the caller left them instead of packing a tuple. Same
// checks, order and errors as __new__ followed by __init__.
PyObject *rect_vectorcall(PyObject *type, PyObject *const *args, size_t nargsf,
                          PyObject *kwnames) noexcept
{
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) [[unlikely]] {
        rt::refuse_keyword("__init__", PyTuple_GET_ITEM(kwnames, 0));
        return nullptr;
    }
    Rectangle r;
    if (construct(args, PyVectorcall_NARGS(nargsf), &r) < 0) [[unlikely]] {
        rt::traceback<init_name>();
        return nullptr;
    }
    RectObject *self = allocate(reinterpret_cast<PyTypeObject *>(type));
    if (self != nullptr) {
        self->_raw = r;
    }
    return reinterpret_cast<PyObject *>(self);
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

PyObject *get_width(RectObject *self) noexcept { return PyFloat_FromDouble(record(self).width); }

PyObject *get_height(RectObject *self) noexcept { return PyFloat_FromDouble(record(self).height); }

PyObject *get_tuple(RectObject *self) noexcept
{
    PyObject *result = PyTuple_New(4);
    if (result == nullptr) {
        return nullptr;
    }
    float fields[4];  // the record, copied whole
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    std::memcpy(fields, &self->_raw, sizeof fields);
    KORRIN_END_CRITICAL_SECTION();
    for (int i = 0; i < 4; i++) {
        PyObject *item = PyFloat_FromDouble(fields[i]);
        if (item == nullptr) {
            Py_DECREF(result);
            return nullptr;
        }
        PyTuple_SET_ITEM(result, i, item);
    }
    return result;
}

PyObject *get_vector4(RectObject *self) noexcept
{
    if (!bound_yet(bound.vector4.type)) {
        return nullptr;
    }
    const Rectangle r = record(self);
    return bound.vector4.table->new_(r.x, r.y, r.width, r.height);
}

// ---------------------------------------------------------------------------
// Attributes

namespace {

template <float Rectangle::*field>
PyObject *read_field(RectObject *self) noexcept
{
    return PyFloat_FromDouble(record(self).*field);
}

template <float Rectangle::*field>
int write_field(RectObject *self, PyObject *value) noexcept
{
    double v;
    if (!as_double(value, &v)) {
        return -1;
    }
    set_field(self, field, narrow(v));
    return 0;
}

PyObject *read_right(RectObject *self) noexcept
{
    return PyFloat_FromDouble(right_edge(record(self)));
}

PyObject *read_bottom(RectObject *self) noexcept
{
    return PyFloat_FromDouble(bottom_edge(record(self)));
}

PyObject *read_centerx(RectObject *self) noexcept
{
    return PyFloat_FromDouble(center_x(record(self)));
}

PyObject *read_centery(RectObject *self) noexcept
{
    return PyFloat_FromDouble(center_y(record(self)));
}

// value - offset with Python's own subtraction, so any value supporting
// `value - float` works. For an exact float or a small exact int that is a
// 64-bit subtraction, done here without making the offset object.
bool subtract_offset(PyObject *value, double offset, double *out) noexcept
{
    double v;
    if (rt::plain_number(value, &v)) [[likely]] {
        *out = v - offset;
        return true;
    }
    PyObject *offset_obj = PyFloat_FromDouble(offset);
    if (offset_obj == nullptr) {
        return false;
    }
    PyObject *difference = PyNumber_Subtract(value, offset_obj);
    Py_DECREF(offset_obj);
    if (difference == nullptr) {
        return false;
    }
    bool ok = as_double(difference, out);
    Py_DECREF(difference);
    return ok;
}

// Moves the rectangle so that the edge or centre coordinate reads `value`:
// the position field becomes value - offset, the size is untouched. The
// size is read before the subtraction, which may run Python code.
template <float Rectangle::*position, float Rectangle::*size, bool halve>
int write_edge(RectObject *self, PyObject *value) noexcept
{
    double offset = static_cast<double>(record(self).*size);
    if (halve) {
        offset *= 0.5;
    }
    double v;
    if (!subtract_offset(value, offset, &v)) {
        return -1;
    }
    set_field(self, position, narrow(v));
    return 0;
}

PyObject *read_center(RectObject *self) noexcept
{
    if (!bound_yet(bound.vector2.type)) {
        return nullptr;
    }
    const Rectangle r = record(self);
    return bound.vector2.table->new_(center_x(r), center_y(r));
}

// Both coordinates are read before either field is written; the move is
// one step, from the size it reads.
int write_center(RectObject *self, PyObject *value) noexcept
{
    double c[2];
    if (!read_center_point(value, c)) {
        return -1;
    }
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    Rectangle &r = self->_raw;
    float x = narrow(c[0] - static_cast<double>(r.width) * 0.5);
    float y = narrow(c[1] - static_cast<double>(r.height) * 0.5);
    r.x = x;
    r.y = y;
    KORRIN_END_CRITICAL_SECTION();
    return 0;
}

using R = Rectangle;
constexpr auto &owner = rect_name;

// Aliases share their accessors but keep their own names.
// clang-format off
PyGetSetDef rect_getset[] = {
    rt::property<owner, "x",       read_field<&R::x>,      write_field<&R::x>>(),
    rt::property<owner, "y",       read_field<&R::y>,      write_field<&R::y>>(),
    rt::property<owner, "w",       read_field<&R::width>,  write_field<&R::width>>(),
    rt::property<owner, "h",       read_field<&R::height>, write_field<&R::height>>(),
    rt::property<owner, "width",   read_field<&R::width>,  write_field<&R::width>>(),
    rt::property<owner, "height",  read_field<&R::height>, write_field<&R::height>>(),
    rt::property<owner, "left",    read_field<&R::x>,      write_field<&R::x>>(),
    rt::property<owner, "top",     read_field<&R::y>,      write_field<&R::y>>(),
    rt::property<owner, "right",   read_right,             write_edge<&R::x, &R::width, false>>(),
    rt::property<owner, "bottom",  read_bottom,            write_edge<&R::y, &R::height, false>>(),
    rt::property<owner, "centerx", read_centerx,           write_edge<&R::x, &R::width, true>>(),
    rt::property<owner, "centery", read_centery,           write_edge<&R::y, &R::height, true>>(),
    rt::property<owner, "center",  read_center,            write_center>(),
    {}  // sentinel
};
// clang-format on

// ---------------------------------------------------------------------------
// Sequence view

// Callers match this text.
KORRIN_COLD void raise_index_error() noexcept
{
    PyErr_SetString(PyExc_IndexError, KORRIN_TEXT_RECT_INDEX);
}

// The field at a sequence index, or null; read and written through
// read_at and write_at.
float *field_at(RectObject *self, int32_t index) noexcept
{
    Rectangle &r = self->_raw;
    switch (index) {
    case 0:
        return &r.x;
    case 1:
        return &r.y;
    case 2:
        return &r.width;
    case 3:
        return &r.height;
    default:
        return nullptr;
    }
}

Py_ssize_t rect_length(PyObject *) noexcept { return 4; }

constexpr auto getitem_name = rect_name + ".__getitem__";
constexpr auto setitem_name = rect_name + ".__setitem__";

PyObject *subscript(RectObject *self, PyObject *key) noexcept
{
    int32_t index;
    if (!rt::as_int32(key, &index)) {
        return nullptr;
    }
    float *field = field_at(self, index);
    if (field == nullptr) {
        raise_index_error();
        return nullptr;
    }
    return PyFloat_FromDouble(read_at(self, field));
}

PyObject *rect_subscript(PyObject *self, PyObject *key) noexcept
{
    PyObject *result = subscript(as_rect(self), key);
    if (result == nullptr) [[unlikely]] {
        rt::traceback<getitem_name>();
    }
    return result;
}

// CPython's generic sequence functions (iteration, unpacking, `in`,
// reversed) reach the rectangle through here. Index 4 ends an iteration, so
// that IndexError is made without a traceback entry nobody will see. An
// index beyond 32 bits goes through the subscript as a Python int, whose
// conversion raises the OverflowError.
PyObject *rect_item(PyObject *self, Py_ssize_t i) noexcept
{
    if (i < INT32_MIN || i > INT32_MAX) {
        PyObject *index = PyLong_FromSsize_t(i);
        if (index == nullptr) {
            return nullptr;
        }
        PyObject *result = rect_subscript(self, index);
        Py_DECREF(index);
        return result;
    }
    if (i < 0 || i > 3) {
        raise_index_error();
        return nullptr;
    }
    RectObject *rect = as_rect(self);
    return PyFloat_FromDouble(read_at(rect, field_at(rect, static_cast<int32_t>(i))));
}

// Deletion is refused before anything is looked at; the value is converted
// before the index is range-checked, and nothing is stored unless both
// convert. Callers match the refusal's text.
int ass_subscript(RectObject *self, PyObject *key, PyObject *value) noexcept
{
    if (value == nullptr) {
        PyErr_Format(PyExc_NotImplementedError, KORRIN_TEXT_SUBSCRIPT_DELETION, rect_type.tp_name);
        return -1;
    }
    int32_t index;
    double v;
    if (!rt::as_int32(key, &index) || !as_double(value, &v)) {
        return -1;
    }
    float *field = field_at(self, index);
    if (field == nullptr) {
        raise_index_error();
        return -1;
    }
    write_at(self, field, narrow(v));
    return 0;
}

int rect_ass_subscript(PyObject *self, PyObject *key, PyObject *value) noexcept
{
    if (ass_subscript(as_rect(self), key, value) < 0) [[unlikely]] {
        rt::traceback<setitem_name>();
        return -1;
    }
    return 0;
}

PySequenceMethods rect_as_sequence = {
    .sq_length = rect_length,
    .sq_item = rect_item,
};

PyMappingMethods rect_as_mapping = {
    .mp_length = rect_length,
    .mp_subscript = rect_subscript,
    .mp_ass_subscript = rect_ass_subscript,
};

// ---------------------------------------------------------------------------
// Text form and equality

// Appends Python's repr of `value` at `out`: the shortest text that reads
// back to the same double, always with a point or an exponent (inf, nan and
// -0.0 as Python writes them). Returns the end, or null with MemoryError.
//
// Whole numbers below 1e16, what game code mostly holds, are written
// directly: their repr is the integer and ".0", and formatting them through
// the general conversion would cost an allocation each.
char *append_repr(char *out, float value) noexcept
{
    double v = value;
    // The range first: converting a value outside int64_t's (an infinity,
    // NaN, 2**63 and beyond, all storable) is undefined. NaN fails both
    // comparisons.
    if (v > -1e16 && v < 1e16 && v == static_cast<double>(static_cast<int64_t>(v)) &&
        !(v == 0.0 && std::signbit(v))) {
        int64_t whole = static_cast<int64_t>(v);
        uint64_t magnitude =
            whole < 0 ? static_cast<uint64_t>(-whole) : static_cast<uint64_t>(whole);
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (whole < 0) {
            *out++ = '-';
        }
        while (n > 0) {
            *out++ = digits[--n];
        }
        *out++ = '.';
        *out++ = '0';
        return out;
    }
    char *text = PyOS_double_to_string(v, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    PyMem_Free(text);
    return out + length;
}

char *append(char *out, const char *text) noexcept
{
    size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// "Rect(position=(x, y), size=(width, height))", each value as its
// float's repr, for both repr() and str(): all four values, so that two
// different rectangles never print alike.
PyObject *text_form(RectObject *self) noexcept
{
    const Rectangle r = record(self);
    // A widened 32-bit float's repr is at most 24 characters ("-1.1754942106924411e-38").
    char buffer[4 * 32 + 32];
    char *out = append(buffer, "Rect(position=(");
    const float values[4] = {r.x, r.y, r.width, r.height};
    const char *const separators[4] = {", ", "), size=(", ", ", "))"};
    for (int i = 0; i < 4; i++) {
        out = append_repr(out, values[i]);
        if (out == nullptr) {
            return nullptr;
        }
        out = append(out, separators[i]);
    }
    return PyUnicode_FromStringAndSize(buffer, out - buffer);
}

PyObject *rect_repr(PyObject *self) noexcept
{
    PyObject *result = text_form(as_rect(self));
    if (result == nullptr) [[unlikely]] {
        rt::traceback<rect_name + ".__repr__">();
    }
    return result;
}

PyObject *rect_richcompare(PyObject *self, PyObject *other, int op) noexcept
{
    if (op != Py_EQ && op != Py_NE) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    bool equal = false;
    if (PyObject_TypeCheck(other, &rect_type)) {
        const Rectangle a = record(as_rect(self));
        const Rectangle b = record(as_rect(other));
        equal = a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

}  // namespace

// ---------------------------------------------------------------------------
// The type

PyTypeObject rect_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = rect_name.text,
    .tp_basicsize = sizeof(RectObject),
    .tp_dealloc = rect_dealloc,
    .tp_repr = rect_repr,
    .tp_as_sequence = &rect_as_sequence,
    .tp_as_mapping = &rect_as_mapping,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_richcompare = rect_richcompare,
    .tp_getset = rect_getset,
    .tp_init = rect_init,
    .tp_alloc = PyType_GenericAlloc,
    .tp_new = rect_tp_new,
    .tp_free = PyObject_Del,
    .tp_vectorcall = rect_vectorcall,
};

}  // namespace korrin::rect
