// korrin.rect.rect: the module's entry point and its exec steps, in order.
//
//     class Rect:
//         def __init__(self, *args): ...        # 0, 1, 2 or 4 arguments
//         x, y, w, h, width, height, left, top, right, bottom,
//         centerx, centery, center              # read/write properties
//         def collide_point(self, point) -> bool: ...
//         def collide_rect(self, other) -> bool: ...
//         ...
//     __test__ = {}
#include <Python.h>

#include "korrin/runtime/attr.h"
#include "korrin/runtime/companion.h"
#include "korrin/runtime/function.h"
#include "korrin/runtime/module.h"
#include "rect_object.h"

namespace korrin::rect {

namespace {

int bind_attrs() noexcept
{
    struct {
        rt::Attr *attr;
        PyTypeObject *type;
        const char *name;
    } attrs[] = {
        {&state.vector2_x, state.vector2_type, "x"},
        {&state.vector2_y, state.vector2_type, "y"},
        {&state.vector4_x, state.vector4_type, "x"},
        {&state.vector4_y, state.vector4_type, "y"},
        {&state.vector4_z, state.vector4_type, "z"},
        {&state.vector4_w, state.vector4_type, "w"},
    };
    for (auto &a : attrs) {
        if (rt::bind_attr(a.attr, a.type, a.name) < 0) {
            return -1;
        }
    }
    return 0;
}

int exec_steps(PyObject *module) noexcept
{
    fill_table();
    if (PyType_Ready(&rect_type) < 0) {
        return -1;
    }
    PyObject *capsule = PyCapsule_New(&rect_table, nullptr, nullptr);
    if (capsule == nullptr) {
        return -1;
    }
    int stored = rt::set_type_attr(&rect_type, "__pyx_vtable__", capsule);
    Py_DECREF(capsule);
    if (stored < 0) {
        return -1;
    }
    if (PyModule_AddObjectRef(module, "Rect", reinterpret_cast<PyObject *>(&rect_type)) < 0) {
        return -1;
    }
    if (install_pickling() < 0) {
        return -1;
    }
    void *table = nullptr;
    if (rt::bind_companion("korrin.vector2.vector2", "Vector2", companions::vector2_instance_size,
                           &state.vector2_type, &table) < 0) {
        return -1;
    }
    state.vector2_table = static_cast<companions::Vector2Table *>(table);
    if (rt::bind_companion("korrin.vector4.vector4", "Vector4", companions::vector4_instance_size,
                           &state.vector4_type, &table) < 0) {
        return -1;
    }
    state.vector4_table = static_cast<companions::Vector4Table *>(table);
    if (bind_attrs() < 0) {
        return -1;
    }
    if (add_methods() < 0) {
        return -1;
    }
    return rt::add_test_dict(module);
}

}  // namespace

ModuleState state = {};

}  // namespace korrin::rect

const korrin::rt::ModuleInfo korrin::rt::this_module = {
    .short_name = "rect",
    .full_name = "korrin.rect.rect",
    .init_name = "init korrin.rect.rect",
    .source_name = "<korrin.rect.rect>",
    .steps = korrin::rect::exec_steps,
};

PyMODINIT_FUNC PyInit_rect(void)
{
    return korrin::rt::module_definition();
}
