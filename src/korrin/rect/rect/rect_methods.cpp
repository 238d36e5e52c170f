// What Python and native callers reach: Rect's Python-visible methods and
// its native method table, each declared once over the cores. A method row
// gives the name, the parameter and what it accepts; the runtime's
// function object does the rest of a Python call. A table entry adds only
// the traceback entry, and 0 in place of -1 for truth values.
#include <Python.h>

#include "korrin/runtime/function.h"
#include "korrin/runtime/slot.h"
#include "rect_object.h"

namespace korrin::rect {

namespace {

using rt::exact_or_none;
using rt::instance;
using rt::instance_or_none;
using rt::method;

constexpr rt::MethodRow rect_methods[] = {
    method<get_width>("get_width"),
    method<get_height>("get_height"),
    method<collide_point>("collide_point", "point"),
    method<collide_point_vector2, instance_or_none(&bound.vector2.type)>("collide_point_vector2",
                                                                         "point"),
    method<collide_point_tuple, exact_or_none(&PyTuple_Type)>("collide_point_tuple", "point"),
    method<collide_point_list, exact_or_none(&PyList_Type)>("collide_point_list", "point"),
    method<collide_rect>("collide_rect", "other"),
    method<collide_rect_vector4, instance_or_none(&bound.vector4.type)>("collide_rect_vector4",
                                                                        "other"),
    // None passes the test of a typed parameter but holds no rectangle: it
    // is refused with the wording of a wrong type.
    method<collide_rect_rect, instance(&rect_type)>("collide_rect_rect", "other"),
    method<collide_rect_tuple, exact_or_none(&PyTuple_Type)>("collide_rect_tuple", "other"),
    method<collide_rect_list, exact_or_none(&PyList_Type)>("collide_rect_list", "other"),
    method<get_vector4>("get_vector4"),
    method<get_tuple>("get_tuple"),
};

template <auto core, rt::Name name>
constexpr auto entry = rt::slot<core, rect_name + "." + name>;

}  // namespace

// Slot order is the binary interface; new entries only ever go at the end.
// The compiler holds this slot map to the header's entries: an entry out of
// order, or one left out (which would be a null slot), fails the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wmissing-field-initializers"
constinit RectTable rect_table = {
    .new_ = entry<new_rect, "new">,
    .get_width = entry<get_width, "get_width">,
    .get_height = entry<get_height, "get_height">,
    .collide_point = entry<collide_point, "collide_point">,
    .collide_point_vector2 = entry<collide_point_vector2, "collide_point_vector2">,
    .collide_point_tuple = entry<collide_point_tuple, "collide_point_tuple">,
    .collide_point_list = entry<collide_point_list, "collide_point_list">,
    .collide_rect = entry<collide_rect, "collide_rect">,
    .collide_rect_vector4 = entry<collide_rect_vector4, "collide_rect_vector4">,
    .collide_rect_rect = collide_rect_rect,  // never fails
    .collide_rect_tuple = entry<collide_rect_tuple, "collide_rect_tuple">,
    .collide_rect_list = entry<collide_rect_list, "collide_rect_list">,
    .get_vector4 = entry<get_vector4, "get_vector4">,
    .get_tuple = entry<get_tuple, "get_tuple">,
};
#pragma GCC diagnostic pop

int add_methods() noexcept { return rt::add_methods(&rect_type, rect_methods); }

}  // namespace korrin::rect
