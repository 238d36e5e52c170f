// korrin.collide.collide: the module's entry point and its exec steps, in
// order.
//
//     def collide_list(rect: Rect, rects) -> int: ...
//     def collide_list_all(rect: Rect, rects) -> list[int]: ...
//     def collide_point_all(point, rects) -> list[int]: ...
//     def collide_pairs(a, b=None) -> list[tuple[int, int]]: ...
//     _C_API          # the native table, a capsule (korrin/collide.h)
//     __test__ = {}
#include <Python.h>

#include "collide_object.h"
#include "korrin/companions/vector.h"
#include "korrin/rect/rect/rect_object.h"
#include "korrin/runtime/companion.h"
#include "korrin/runtime/module.h"

namespace korrin::collide {

PyTypeObject *rect_type = nullptr;

namespace {

// As any native module built on korrin: korrin.rect.rect's published type,
// whose instance layout this module reads. A retried import replaces what
// an earlier one bound only once it has all of it.
int bind_rect() noexcept
{
    PyTypeObject *type;
    KorrinRectTable *table;
    if (korrin_rect_import(&type, &table) < 0) {
        return -1;
    }
    PyTypeObject *old = rect_type;
    rect_type = type;
    Py_XDECREF(old);
    return 0;
}

int publish_table(PyObject *module) noexcept
{
    PyObject *capsule = PyCapsule_New(&collide_table, KORRIN_COLLIDE_CAPSULE, nullptr);
    if (capsule == nullptr) {
        return -1;
    }
    int added = PyModule_AddObjectRef(module, KORRIN_COLLIDE_KEY, capsule);
    Py_DECREF(capsule);
    return added;
}

int exec_steps(PyObject *module) noexcept
{
    if (bind_rect() < 0) {
        return -1;
    }
    // The companions the number reader dispatches on, as the rect module
    // binds them.
    if (rt::bind(&rect::bound.vector2, "korrin.vector2.vector2", "Vector2",
                 companions::vector2_instance_size, {"x", "y"}) < 0) {
        return -1;
    }
    if (rt::bind(&rect::bound.vector4, "korrin.vector4.vector4", "Vector4",
                 companions::vector4_instance_size, {"x", "y", "z", "w"}) < 0) {
        return -1;
    }
    if (publish_table(module) < 0 || add_functions(module) < 0) {
        return -1;
    }
    return rt::add_test_dict(module);
}

}  // namespace

}  // namespace korrin::collide

KORRIN_MODULE(collide, "korrin.collide.collide", korrin::collide::exec_steps)
