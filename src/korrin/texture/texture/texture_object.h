// What the texture module's files share: the instance layout and the
// native method table, a binary interface defined once in the public
// header korrin/texture.h (TextureObject and TextureTable here), and what
// the exec step binds for the operations.
#ifndef KORRIN_TEXTURE_TEXTURE_OBJECT_H
#define KORRIN_TEXTURE_TEXTURE_OBJECT_H

#include <Python.h>

#include "korrin/runtime/name.h"
#include "korrin/texture.h"

namespace korrin::texture {

inline constexpr rt::Name texture_name = "korrin.texture.texture.Texture";

inline TextureObject *as_texture(PyObject *op) noexcept
{
    return reinterpret_cast<TextureObject *>(op);
}

// Process-wide, written only by the exec step.
struct Bound {
    PyTypeObject *image_type;  // the companion Image; null until bound
    bool enums;                // TextureFilter and TextureWrap are in the namespace
    // Names the operations look up, interned once.
    PyObject *valid;
    PyObject *del;
    PyObject *bilinear;
    PyObject *repeat;
    PyObject *texture_filter;
    PyObject *texture_wrap;
};

extern Bound bound;
extern PyTypeObject texture_type;
extern TextureTable texture_table;

int add_methods() noexcept;

}  // namespace korrin::texture

#endif
