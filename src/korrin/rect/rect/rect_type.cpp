// The Rect type: allocation, construction, the attribute table, the
// sequence view, the text form and equality.
#include <Python.h>

#include <cstring>

#include "korrin/runtime/args.h"
#include "korrin/runtime/convert.h"
#include "korrin/runtime/traceback.h"
#include "rect_object.h"
#include "rect_ops.h"
#include "rect_read.h"

namespace korrin::rect {

using rt::add_traceback;
using rt::as_double;
using rt::narrow;

// ---------------------------------------------------------------------------
// Allocation and the native `new` entry

namespace {

RectObject *allocate(PyTypeObject *type) noexcept
{
    // The type's allocator zero-fills, so a fresh Rect is (0, 0, 0, 0).
    RectObject *self = as_rect(type->tp_alloc(type, 0));
    if (self != nullptr) {
        self->vtab = &rect_table;
    }
    return self;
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
    if (self == nullptr) {
        add_traceback("korrin.rect.rect.Rect.new");
        return nullptr;
    }
    self->_raw = record;
    return reinterpret_cast<PyObject *>(self);
}

// ---------------------------------------------------------------------------
// Construction

namespace {

constexpr const char init_name[] = "korrin.rect.rect.Rect.__init__";

KORRIN_COLD int raise_value_error(const char *message) noexcept
{
    PyErr_SetString(PyExc_ValueError, message);
    return -1;
}

// A Vector2, or a list or tuple of length 2, as two numbers.
int read_pair(PyObject *arg, double out[2], const char *refusal, const char *short_message) noexcept
{
    if (is_instance(arg, state.vector2_type)) {
        return attr_as_double(arg, state.vector2_x, &out[0]) &&
                       attr_as_double(arg, state.vector2_y, &out[1])
                   ? 0
                   : -1;
    }
    if (is_list_or_tuple(arg)) {
        Py_ssize_t length = sequence_length(arg);
        if (length < 0) {
            return -1;
        }
        if (length == 2) {
            return items_as_doubles(arg, out, 2, short_message) ? 0 : -1;
        }
    }
    return raise_value_error(refusal);
}

int read_one(PyObject *arg, Rectangle *r) noexcept
{
    double v[4];
    if (is_instance(arg, state.vector2_type)) {
        if (!attr_as_double(arg, state.vector2_x, &v[0]) ||
            !attr_as_double(arg, state.vector2_y, &v[1])) {
            return -1;
        }
        *r = {0.0f, 0.0f, narrow(v[0]), narrow(v[1])};
        return 0;
    }
    if (is_rect(arg)) {
        *r = as_rect(arg)->_raw;
        return 0;
    }
    if (is_instance(arg, state.vector4_type)) {
        if (!attr_as_double(arg, state.vector4_x, &v[0]) ||
            !attr_as_double(arg, state.vector4_y, &v[1]) ||
            !attr_as_double(arg, state.vector4_z, &v[2]) ||
            !attr_as_double(arg, state.vector4_w, &v[3])) {
            return -1;
        }
    } else if (is_list_or_tuple(arg)) {
        Py_ssize_t length = sequence_length(arg);
        if (length < 0) {
            return -1;
        }
        if (length != 4) {
            return raise_value_error("list/tuple for rect must have 4 elements");
        }
        if (!items_as_doubles(arg, v, 4, "rect needs 4 items")) {
            return -1;
        }
    } else {
        return raise_value_error("Rect takes Vector2, Rect, Vector4, or list/tuple of length 4");
    }
    *r = {narrow(v[0]), narrow(v[1]), narrow(v[2]), narrow(v[3])};
    return 0;
}

int construct(PyObject *const *a, Py_ssize_t n, Rectangle *r) noexcept
{
    switch (n) {
    case 0:
        *r = {0.0f, 0.0f, 0.0f, 0.0f};
        return 0;
    case 1:
        return read_one(a[0], r);
    case 2: {
        double position[2], size[2];
        if (read_pair(a[0], position, "First argument must be a Vector2 or list/tuple of length 2",
                      "position needs 2 items") < 0 ||
            read_pair(a[1], size, "Second argument must be a Vector2 or list/tuple of length 2",
                      "size needs 2 items") < 0) {
            return -1;
        }
        *r = {narrow(position[0]), narrow(position[1]), narrow(size[0]), narrow(size[1])};
        return 0;
    }
    case 4: {
        double v[4];
        for (int i = 0; i < 4; i++) {
            if (!as_double(a[i], &v[i])) {
                return -1;
            }
        }
        *r = {narrow(v[0]), narrow(v[1]), narrow(v[2]), narrow(v[3])};
        return 0;
    }
    default:
        PyErr_Format(PyExc_TypeError, "Rect expected 0, 1, 2, or 4 arguments, got %zd", n);
        return -1;
    }
}

// Every form writes the fields together once all values are known, so a
// failed re-initialisation leaves the old value.
int rect_init(PyObject *self, PyObject *args, PyObject *kwds) noexcept
{
    if (rt::refuse_keywords("__init__", kwds) < 0) {
        return -1;
    }
    Rectangle r;
    if (construct(&PyTuple_GET_ITEM(args, 0), PyTuple_GET_SIZE(args), &r) < 0) {
        add_traceback(init_name);
        return -1;
    }
    as_rect(self)->_raw = r;
    return 0;
}

KORRIN_COLD int refuse_keyword_names(PyObject *kwnames) noexcept
{
    PyObject *keyword = PyTuple_GET_ITEM(kwnames, 0);
    if (!PyUnicode_Check(keyword)) {
        rt::raise_keywords_not_strings("__init__");
    } else {
        rt::raise_unexpected_keyword("__init__", keyword);
    }
    return -1;
}

// Calling the class: allocation and initialisation in one step, reading the
// arguments where the caller left them instead of packing a tuple. Same
// checks, order and errors as __new__ followed by __init__.
PyObject *rect_vectorcall(PyObject *type, PyObject *const *args, size_t nargsf,
                          PyObject *kwnames) noexcept
{
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) {
        refuse_keyword_names(kwnames);
        return nullptr;
    }
    Rectangle r;
    if (construct(args, PyVectorcall_NARGS(nargsf), &r) < 0) {
        add_traceback(init_name);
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
// Conversions, shared by the Python methods and the native table

PyObject *get_width(RectObject *self) noexcept
{
    PyObject *result = PyFloat_FromDouble(self->_raw.width);
    if (result == nullptr) {
        add_traceback("korrin.rect.rect.Rect.get_width");
    }
    return result;
}

PyObject *get_height(RectObject *self) noexcept
{
    PyObject *result = PyFloat_FromDouble(self->_raw.height);
    if (result == nullptr) {
        add_traceback("korrin.rect.rect.Rect.get_height");
    }
    return result;
}

PyObject *get_tuple(RectObject *self) noexcept
{
    const Rectangle &r = self->_raw;
    PyObject *result = PyTuple_New(4);
    if (result != nullptr) {
        const float fields[4] = {r.x, r.y, r.width, r.height};
        for (int i = 0; i < 4; i++) {
            PyObject *item = PyFloat_FromDouble(fields[i]);
            if (item == nullptr) {
                Py_CLEAR(result);
                break;
            }
            PyTuple_SET_ITEM(result, i, item);
        }
    }
    if (result == nullptr) {
        add_traceback("korrin.rect.rect.Rect.get_tuple");
    }
    return result;
}

PyObject *get_vector4(RectObject *self) noexcept
{
    const Rectangle &r = self->_raw;
    PyObject *result = state.vector4_table->new_(r.x, r.y, r.width, r.height);
    if (result == nullptr) {
        add_traceback("korrin.rect.rect.Rect.get_vector4");
    }
    return result;
}

// ---------------------------------------------------------------------------
// Attributes

namespace {

// Each row of the attribute table names its traceback entries; aliases
// share the accessor functions but keep their own names.
struct AttrNames {
    const char *get;
    const char *set;
};

#define KORRIN_ATTR_NAMES(attr)                                                                 \
    AttrNames names_##attr = {"korrin.rect.rect.Rect." #attr ".__get__",                         \
                              "korrin.rect.rect.Rect." #attr ".__set__"}
KORRIN_ATTR_NAMES(x);
KORRIN_ATTR_NAMES(y);
KORRIN_ATTR_NAMES(w);
KORRIN_ATTR_NAMES(h);
KORRIN_ATTR_NAMES(width);
KORRIN_ATTR_NAMES(height);
KORRIN_ATTR_NAMES(left);
KORRIN_ATTR_NAMES(top);
KORRIN_ATTR_NAMES(right);
KORRIN_ATTR_NAMES(bottom);
KORRIN_ATTR_NAMES(centerx);
KORRIN_ATTR_NAMES(centery);
KORRIN_ATTR_NAMES(center);
#undef KORRIN_ATTR_NAMES

const char *get_name(void *closure) noexcept { return static_cast<AttrNames *>(closure)->get; }
const char *set_name(void *closure) noexcept { return static_cast<AttrNames *>(closure)->set; }

PyObject *float_or_traceback(double value, void *closure) noexcept
{
    PyObject *result = PyFloat_FromDouble(value);
    if (result == nullptr) {
        add_traceback(get_name(closure));
    }
    return result;
}

KORRIN_COLD int refuse_deletion(void *closure) noexcept
{
    PyErr_SetString(PyExc_NotImplementedError, "__del__");
    add_traceback(set_name(closure));
    return -1;
}

KORRIN_COLD int failed_set(void *closure) noexcept
{
    add_traceback(set_name(closure));
    return -1;
}

template <float Rectangle::*field>
PyObject *get_field(PyObject *self, void *closure) noexcept
{
    return float_or_traceback(as_rect(self)->_raw.*field, closure);
}

template <float Rectangle::*field>
int set_field(PyObject *self, PyObject *value, void *closure) noexcept
{
    if (value == nullptr) {
        return refuse_deletion(closure);
    }
    double v;
    if (!as_double(value, &v)) {
        return failed_set(closure);
    }
    as_rect(self)->_raw.*field = narrow(v);
    return 0;
}

PyObject *get_right(PyObject *self, void *closure) noexcept
{
    return float_or_traceback(right_edge(as_rect(self)->_raw), closure);
}

PyObject *get_bottom(PyObject *self, void *closure) noexcept
{
    return float_or_traceback(bottom_edge(as_rect(self)->_raw), closure);
}

PyObject *get_centerx(PyObject *self, void *closure) noexcept
{
    return float_or_traceback(center_x(as_rect(self)->_raw), closure);
}

PyObject *get_centery(PyObject *self, void *closure) noexcept
{
    return float_or_traceback(center_y(as_rect(self)->_raw), closure);
}

// value - offset with Python's own subtraction, so any value supporting
// `value - float` works; for a float value that is a 64-bit subtraction,
// done here without making the offset object.
bool subtract_offset(PyObject *value, double offset, double *out) noexcept
{
    if (PyFloat_CheckExact(value)) {
        *out = PyFloat_AS_DOUBLE(value) - offset;
        return true;
    }
    PyObject *offset_obj = PyFloat_FromDouble(offset);
    if (offset_obj == nullptr) {
        return false;
    }
    PyObject *difference = PyNumber_Subtract(value, offset_obj);
    Py_DECREF(offset_obj);
    return convert_owned(difference, out);
}

// Moves the rectangle so that the edge or centre coordinate reads `value`:
// the position field becomes value - offset, the size is untouched.
template <float Rectangle::*position, float Rectangle::*size, bool halve>
int set_edge(PyObject *self, PyObject *value, void *closure) noexcept
{
    if (value == nullptr) {
        return refuse_deletion(closure);
    }
    Rectangle &r = as_rect(self)->_raw;
    double offset = static_cast<double>(r.*size);
    if (halve) {
        offset *= 0.5;
    }
    double v;
    if (!subtract_offset(value, offset, &v)) {
        return failed_set(closure);
    }
    r.*position = narrow(v);
    return 0;
}

PyObject *get_center(PyObject *self, void *closure) noexcept
{
    const Rectangle &r = as_rect(self)->_raw;
    PyObject *result = state.vector2_table->new_(center_x(r), center_y(r));
    if (result == nullptr) {
        add_traceback(get_name(closure));
    }
    return result;
}

// Item i of any subscriptable value: exact lists and tuples from storage,
// everything else by ordinary subscription with a Python int.
bool center_item(PyObject *value, Py_ssize_t i, double *out) noexcept
{
    if (PyTuple_CheckExact(value)) {
        return tuple_item_as_double(value, i, out, "center needs 2 items");
    }
    if (PyList_CheckExact(value)) {
        return list_item_as_double(value, i, out, "center needs 2 items");
    }
    PyObject *index = PyLong_FromSsize_t(i);
    if (index == nullptr) {
        return false;
    }
    PyObject *item = PyObject_GetItem(value, index);
    Py_DECREF(index);
    return convert_owned(item, out);
}

int set_center(PyObject *self, PyObject *value, void *closure) noexcept
{
    if (value == nullptr) {
        return refuse_deletion(closure);
    }
    double cx, cy;
    bool ok;
    if (is_instance(value, state.vector2_type)) {
        ok = attr_as_double(value, state.vector2_x, &cx) &&
             attr_as_double(value, state.vector2_y, &cy);
    } else {
        ok = center_item(value, 0, &cx) && center_item(value, 1, &cy);
    }
    if (!ok) {
        return failed_set(closure);
    }
    Rectangle &r = as_rect(self)->_raw;
    float x = narrow(cx - static_cast<double>(r.width) * 0.5);
    float y = narrow(cy - static_cast<double>(r.height) * 0.5);
    r.x = x;
    r.y = y;
    return 0;
}

using R = Rectangle;

PyGetSetDef rect_getset[] = {
    {"x",       get_field<&R::x>,      set_field<&R::x>,                     nullptr, &names_x},
    {"y",       get_field<&R::y>,      set_field<&R::y>,                     nullptr, &names_y},
    {"w",       get_field<&R::width>,  set_field<&R::width>,                 nullptr, &names_w},
    {"h",       get_field<&R::height>, set_field<&R::height>,                nullptr, &names_h},
    {"width",   get_field<&R::width>,  set_field<&R::width>,                 nullptr, &names_width},
    {"height",  get_field<&R::height>, set_field<&R::height>,                nullptr, &names_height},
    {"left",    get_field<&R::x>,      set_field<&R::x>,                     nullptr, &names_left},
    {"top",     get_field<&R::y>,      set_field<&R::y>,                     nullptr, &names_top},
    {"right",   get_right,             set_edge<&R::x, &R::width, false>,    nullptr, &names_right},
    {"bottom",  get_bottom,            set_edge<&R::y, &R::height, false>,   nullptr, &names_bottom},
    {"centerx", get_centerx,           set_edge<&R::x, &R::width, true>,     nullptr, &names_centerx},
    {"centery", get_centery,           set_edge<&R::y, &R::height, true>,    nullptr, &names_centery},
    {"center",  get_center,            set_center,                           nullptr, &names_center},
    {}  // sentinel
};

// ---------------------------------------------------------------------------
// Sequence view

KORRIN_COLD PyObject *raise_index_error() noexcept
{
    PyErr_SetString(PyExc_IndexError, "Rect index out of range");
    return nullptr;
}

float *field_at(RectObject *self, int32_t index) noexcept
{
    Rectangle &r = self->_raw;
    switch (index) {
    case 0: return &r.x;
    case 1: return &r.y;
    case 2: return &r.width;
    case 3: return &r.height;
    default: return nullptr;
    }
}

Py_ssize_t rect_length(PyObject *) noexcept { return 4; }

KORRIN_COLD PyObject *subscript_failed(bool converted) noexcept
{
    if (converted) {
        raise_index_error();
    }
    add_traceback("korrin.rect.rect.Rect.__getitem__");
    return nullptr;
}

PyObject *rect_subscript(PyObject *self, PyObject *key) noexcept
{
    int32_t index;
    if (!rt::as_int32(key, &index)) {
        return subscript_failed(false);
    }
    float *field = field_at(as_rect(self), index);
    if (field == nullptr) {
        return subscript_failed(true);
    }
    PyObject *result = PyFloat_FromDouble(*field);
    if (result == nullptr) {
        return subscript_failed(false);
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
        return raise_index_error();
    }
    return PyFloat_FromDouble(*field_at(as_rect(self), static_cast<int32_t>(i)));
}

int rect_ass_subscript(PyObject *self, PyObject *key, PyObject *value) noexcept
{
    if (value == nullptr) {
        PyErr_Format(PyExc_NotImplementedError, "Subscript deletion not supported by %.200s",
                     rect_type.tp_name);
        add_traceback("korrin.rect.rect.Rect.__setitem__");
        return -1;
    }
    int32_t index;
    double v;
    // The value is converted before the index is range-checked.
    if (!rt::as_int32(key, &index) || !as_double(value, &v)) {
        add_traceback("korrin.rect.rect.Rect.__setitem__");
        return -1;
    }
    float *field = field_at(as_rect(self), index);
    if (field == nullptr) {
        raise_index_error();
        add_traceback("korrin.rect.rect.Rect.__setitem__");
        return -1;
    }
    *field = narrow(v);
    return 0;
}

PySequenceMethods rect_as_sequence = {
    .sq_length = rect_length,
    .sq_concat = nullptr,
    .sq_repeat = nullptr,
    .sq_item = rect_item,
};

PyMappingMethods rect_as_mapping = {
    .mp_length = rect_length,
    .mp_subscript = rect_subscript,
    .mp_ass_subscript = rect_ass_subscript,
};

// ---------------------------------------------------------------------------
// Text form and equality

// repr of a float: the shortest text that reads back, always with a point
// or an exponent (inf, nan and -0.0 as Python writes them).
char *float_repr(float value) noexcept
{
    return PyOS_double_to_string(value, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
}

PyObject *rect_repr(PyObject *self) noexcept
{
    const Rectangle &r = as_rect(self)->_raw;
    char *x = float_repr(r.x);
    char *w = x != nullptr ? float_repr(r.width) : nullptr;
    PyObject *result = nullptr;
    if (w != nullptr) {
        // Both texts are short: a 32-bit value needs at most 9 significant
        // digits and an exponent.
        char buffer[128];
        int length = PyOS_snprintf(buffer, sizeof buffer, "Rect(position=%s, size=%s)", x, w);
        if (length > 0 && static_cast<size_t>(length) < sizeof buffer) {
            result = PyUnicode_FromStringAndSize(buffer, length);
        } else {
            result = PyUnicode_FromFormat("Rect(position=%s, size=%s)", x, w);
        }
    }
    PyMem_Free(x);
    PyMem_Free(w);
    if (result == nullptr) {
        add_traceback("korrin.rect.rect.Rect.__repr__");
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
        const Rectangle &a = as_rect(self)->_raw;
        const Rectangle &b = as_rect(other)->_raw;
        equal = a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

}  // namespace

// ---------------------------------------------------------------------------
// The type

PyTypeObject rect_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "korrin.rect.rect.Rect",
    .tp_basicsize = sizeof(RectObject),
    .tp_itemsize = 0,
    .tp_dealloc = rect_dealloc,
    .tp_vectorcall_offset = 0,
    .tp_getattr = nullptr,
    .tp_setattr = nullptr,
    .tp_as_async = nullptr,
    .tp_repr = rect_repr,
    .tp_as_number = nullptr,
    .tp_as_sequence = &rect_as_sequence,
    .tp_as_mapping = &rect_as_mapping,
    .tp_hash = nullptr,
    .tp_call = nullptr,
    .tp_str = nullptr,
    .tp_getattro = nullptr,
    .tp_setattro = nullptr,
    .tp_as_buffer = nullptr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = nullptr,
    .tp_traverse = nullptr,
    .tp_clear = nullptr,
    .tp_richcompare = rect_richcompare,
    .tp_weaklistoffset = 0,
    .tp_iter = nullptr,
    .tp_iternext = nullptr,
    .tp_methods = nullptr,
    .tp_members = nullptr,
    .tp_getset = rect_getset,
    .tp_base = nullptr,
    .tp_dict = nullptr,
    .tp_descr_get = nullptr,
    .tp_descr_set = nullptr,
    .tp_dictoffset = 0,
    .tp_init = rect_init,
    .tp_alloc = PyType_GenericAlloc,
    .tp_new = rect_tp_new,
    .tp_free = PyObject_Del,
    .tp_is_gc = nullptr,
    .tp_bases = nullptr,
    .tp_mro = nullptr,
    .tp_cache = nullptr,
    .tp_subclasses = nullptr,
    .tp_weaklist = nullptr,
    .tp_del = nullptr,
    .tp_version_tag = 0,
    .tp_finalize = nullptr,
    .tp_vectorcall = rect_vectorcall,
};

}  // namespace korrin::rect
