// What korrin.texture.texture relies on in the image companion module:
// the instance layout, whose _raw record it reads directly and hands to
// raylib by value. The native table's entries are not called, only its
// presence is checked at import.
#ifndef KORRIN_COMPANIONS_IMAGE_H
#define KORRIN_COMPANIONS_IMAGE_H

#include <Python.h>

#include <cstddef>
#include <type_traits>

#include "korrin/records.h"

namespace korrin::companions {

struct ImageTable {
    // Slot 1: a new Image owning a copy of the given pixels (width x height
    // R8G8B8A8), or null with an exception set. Not used by korrin's core.
    PyObject *(*new_)(int width, int height, const void *pixels) noexcept;
};

struct ImageObject {
    PyObject_HEAD
    ImageTable *vtab;
    Image _raw;
};

// The object header (the build's own: 16 bytes by default, 32 in a
// free-threaded build), the table pointer, then the 24-byte record: 48
// bytes by default.
inline constexpr Py_ssize_t image_instance_size = sizeof(PyObject) + sizeof(void *) + 24;

static_assert(sizeof(ImageObject) == image_instance_size);
static_assert(offsetof(ImageObject, _raw) == sizeof(PyObject) + sizeof(void *));
static_assert(std::is_trivially_destructible_v<ImageObject>);

}  // namespace korrin::companions

#endif
