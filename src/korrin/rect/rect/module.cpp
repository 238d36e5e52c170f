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

#include "korrin/runtime/class.h"
#include "korrin/runtime/companion.h"
#include "korrin/runtime/module.h"
#include "rect_object.h"

namespace korrin::rect {

namespace {

int exec_steps(PyObject *module) noexcept
{
    if (rt::add_class(module, &rect_type, &rect_table) < 0) {
        return -1;
    }
    if (rt::bind(&bound.vector2, "korrin.vector2.vector2", "Vector2",
                 companions::vector2_instance_size, {"x", "y"}) < 0) {
        return -1;
    }
    if (rt::bind(&bound.vector4, "korrin.vector4.vector4", "Vector4",
                 companions::vector4_instance_size, {"x", "y", "z", "w"}) < 0) {
        return -1;
    }
    if (add_methods() < 0) {
        return -1;
    }
    return rt::add_test_dict(module);
}

}  // namespace

Bound bound = {};

}  // namespace korrin::rect

KORRIN_MODULE(rect, "korrin.rect.rect", korrin::rect::exec_steps)
