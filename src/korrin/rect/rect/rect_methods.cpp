// Rect's native method table and its Python-visible methods. Both reach the
// same cores; the methods add only the argument tests and turn a truth
// value into a bool.
#include <Python.h>

#include "korrin/runtime/args.h"
#include "korrin/runtime/function.h"
#include "korrin/runtime/pickling.h"
#include "korrin/runtime/traceback.h"
#include "rect_collide.h"
#include "rect_object.h"

namespace korrin::rect {

namespace {

// ---------------------------------------------------------------------------
// Native table entries for the truth-valued slots: failure is 0 with the
// exception left pending.

template <int (*core)(RectObject *, PyObject *)>
int table_entry(RectObject *self, PyObject *arg) noexcept
{
    int truth = core(self, arg);
    return truth < 0 ? 0 : truth;
}

// ---------------------------------------------------------------------------
// Python methods

template <PyObject *(*convert)(RectObject *)>
PyObject *method_noargs(PyObject *self) noexcept
{
    return convert(as_rect(self));
}

PyObject *as_bool(int truth) noexcept
{
    if (truth < 0) {
        return nullptr;
    }
    return Py_NewRef(truth ? Py_True : Py_False);
}

template <int (*core)(RectObject *, PyObject *)>
PyObject *method_any(PyObject *self, PyObject *arg) noexcept
{
    return as_bool(core(as_rect(self), arg));
}

KORRIN_COLD PyObject *refuse_type(const char *param, const char *expected, PyObject *arg,
                                  const char *where) noexcept
{
    rt::raise_arg_type(param, expected, arg);
    rt::add_traceback(where);
    return nullptr;
}

PyObject *collide_point_vector2(PyObject *self, PyObject *point) noexcept
{
    if (!rt::arg_is_instance(point, state.vector2_type)) {
        return refuse_type("point", state.vector2_type->tp_name, point,
                           "korrin.rect.rect.Rect.collide_point_vector2");
    }
    return as_bool(collide_point_vector2_core(as_rect(self), point));
}

PyObject *collide_point_tuple(PyObject *self, PyObject *point) noexcept
{
    if (!rt::arg_is_exact(point, &PyTuple_Type)) {
        return refuse_type("point", "tuple", point, "korrin.rect.rect.Rect.collide_point_tuple");
    }
    return as_bool(collide_point_tuple_core(as_rect(self), point));
}

PyObject *collide_point_list(PyObject *self, PyObject *point) noexcept
{
    if (!rt::arg_is_exact(point, &PyList_Type)) {
        return refuse_type("point", "list", point, "korrin.rect.rect.Rect.collide_point_list");
    }
    return as_bool(collide_point_list_core(as_rect(self), point));
}

PyObject *collide_rect_vector4(PyObject *self, PyObject *other) noexcept
{
    if (!rt::arg_is_instance(other, state.vector4_type)) {
        return refuse_type("other", state.vector4_type->tp_name, other,
                           "korrin.rect.rect.Rect.collide_rect_vector4");
    }
    return as_bool(collide_rect_vector4_core(as_rect(self), other));
}

// None passes the argument test of a typed parameter but holds no
// rectangle; the method refuses it with the same wording as a wrong type.
PyObject *collide_rect_rect_method(PyObject *self, PyObject *other) noexcept
{
    if (other == Py_None || !rt::arg_is_instance(other, &rect_type)) {
        return refuse_type("other", rect_type.tp_name, other,
                           "korrin.rect.rect.Rect.collide_rect_rect");
    }
    return as_bool(collide_rect_rect(as_rect(self), as_rect(other)));
}

PyObject *collide_rect_tuple(PyObject *self, PyObject *other) noexcept
{
    if (!rt::arg_is_exact(other, &PyTuple_Type)) {
        return refuse_type("other", "tuple", other, "korrin.rect.rect.Rect.collide_rect_tuple");
    }
    return as_bool(collide_rect_tuple_core(as_rect(self), other));
}

PyObject *collide_rect_list(PyObject *self, PyObject *other) noexcept
{
    if (!rt::arg_is_exact(other, &PyList_Type)) {
        return refuse_type("other", "list", other, "korrin.rect.rect.Rect.collide_rect_list");
    }
    return as_bool(collide_rect_list_core(as_rect(self), other));
}

PyObject *reduce(PyObject *) noexcept
{
    return rt::refuse_pickling("korrin.rect.rect.Rect.__reduce__");
}

PyObject *setstate(PyObject *, PyObject *) noexcept
{
    return rt::refuse_pickling("korrin.rect.rect.Rect.__setstate__");
}

using rt::Kind;
using rt::MethodSpec;

const MethodSpec spec_get_width = {
    .name = "get_width",
    .kind = Kind::method_noargs,
    .param = nullptr,
    .self_type = &rect_type,
    .noargs = method_noargs<get_width>,
};
const MethodSpec spec_get_height = {
    .name = "get_height",
    .kind = Kind::method_noargs,
    .param = nullptr,
    .self_type = &rect_type,
    .noargs = method_noargs<get_height>,
};
const MethodSpec spec_collide_point = {
    .name = "collide_point",
    .kind = Kind::method_one,
    .param = "point",
    .self_type = &rect_type,
    .one = method_any<collide_point_core>,
};
const MethodSpec spec_collide_point_vector2 = {
    .name = "collide_point_vector2",
    .kind = Kind::method_one,
    .param = "point",
    .self_type = &rect_type,
    .one = collide_point_vector2,
};
const MethodSpec spec_collide_point_tuple = {
    .name = "collide_point_tuple",
    .kind = Kind::method_one,
    .param = "point",
    .self_type = &rect_type,
    .one = collide_point_tuple,
};
const MethodSpec spec_collide_point_list = {
    .name = "collide_point_list",
    .kind = Kind::method_one,
    .param = "point",
    .self_type = &rect_type,
    .one = collide_point_list,
};
const MethodSpec spec_collide_rect = {
    .name = "collide_rect",
    .kind = Kind::method_one,
    .param = "other",
    .self_type = &rect_type,
    .one = method_any<collide_rect_core>,
};
const MethodSpec spec_collide_rect_vector4 = {
    .name = "collide_rect_vector4",
    .kind = Kind::method_one,
    .param = "other",
    .self_type = &rect_type,
    .one = collide_rect_vector4,
};
const MethodSpec spec_collide_rect_rect = {
    .name = "collide_rect_rect",
    .kind = Kind::method_one,
    .param = "other",
    .self_type = &rect_type,
    .one = collide_rect_rect_method,
};
const MethodSpec spec_collide_rect_tuple = {
    .name = "collide_rect_tuple",
    .kind = Kind::method_one,
    .param = "other",
    .self_type = &rect_type,
    .one = collide_rect_tuple,
};
const MethodSpec spec_collide_rect_list = {
    .name = "collide_rect_list",
    .kind = Kind::method_one,
    .param = "other",
    .self_type = &rect_type,
    .one = collide_rect_list,
};
const MethodSpec spec_get_vector4 = {
    .name = "get_vector4",
    .kind = Kind::method_noargs,
    .param = nullptr,
    .self_type = &rect_type,
    .noargs = method_noargs<get_vector4>,
};
const MethodSpec spec_get_tuple = {
    .name = "get_tuple",
    .kind = Kind::method_noargs,
    .param = nullptr,
    .self_type = &rect_type,
    .noargs = method_noargs<get_tuple>,
};
const MethodSpec spec_reduce = {
    .name = "__reduce__",
    .kind = Kind::method_noargs,
    .param = nullptr,
    .self_type = &rect_type,
    .noargs = reduce,
};
const MethodSpec spec_setstate = {
    .name = "__setstate__",
    .kind = Kind::method_one,
    .param = "state",
    .self_type = &rect_type,
    .one = setstate,
};

const MethodSpec *const methods[] = {
    &spec_get_width,
    &spec_get_height,
    &spec_collide_point,
    &spec_collide_point_vector2,
    &spec_collide_point_tuple,
    &spec_collide_point_list,
    &spec_collide_rect,
    &spec_collide_rect_vector4,
    &spec_collide_rect_rect,
    &spec_collide_rect_tuple,
    &spec_collide_rect_list,
    &spec_get_vector4,
    &spec_get_tuple,
};

}  // namespace

RectTable rect_table = {};

void fill_table() noexcept
{
    rect_table = {
        .new_ = new_rect,
        .get_width = get_width,
        .get_height = get_height,
        .collide_point = table_entry<collide_point_core>,
        .collide_point_vector2 = table_entry<collide_point_vector2_core>,
        .collide_point_tuple = table_entry<collide_point_tuple_core>,
        .collide_point_list = table_entry<collide_point_list_core>,
        .collide_rect = table_entry<collide_rect_core>,
        .collide_rect_vector4 = table_entry<collide_rect_vector4_core>,
        .collide_rect_rect = collide_rect_rect,
        .collide_rect_tuple = table_entry<collide_rect_tuple_core>,
        .collide_rect_list = table_entry<collide_rect_list_core>,
        .get_vector4 = get_vector4,
        .get_tuple = get_tuple,
    };
}

int add_methods() noexcept
{
    return rt::add_methods(&rect_type, methods, sizeof methods / sizeof methods[0], "Rect",
                           "korrin.rect.rect");
}

int install_pickling() noexcept
{
    return rt::install_pickling_refusal(&rect_type, &spec_reduce, &spec_setstate, "Rect",
                                        "korrin.rect.rect");
}

}  // namespace korrin::rect
