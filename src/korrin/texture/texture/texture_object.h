// The module state the texture module's files share. The instance layout
// and the native method table are a binary interface, defined once in the
// public header korrin/texture.h (TextureObject and TextureTable here).
#ifndef KORRIN_TEXTURE_TEXTURE_OBJECT_H
#define KORRIN_TEXTURE_TEXTURE_OBJECT_H

#include <Python.h>

#include "korrin/texture.h"

namespace korrin::texture {

inline TextureObject *as_texture(PyObject *op) noexcept
{
    return reinterpret_cast<TextureObject *>(op);
}

// Process-wide, written only by the exec step.
struct ModuleState {
    PyTypeObject *image_type;
    PyObject *str_valid;
    PyObject *str_bilinear;
    PyObject *str_repeat;
    PyObject *str_texture_filter;
    PyObject *str_texture_wrap;
};

extern ModuleState state;
extern PyTypeObject texture_type;
extern TextureTable texture_table;

void fill_table() noexcept;
int install_pickling() noexcept;
int add_unload() noexcept;
int add_static_methods() noexcept;

}  // namespace korrin::texture

#endif
