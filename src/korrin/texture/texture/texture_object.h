// The Texture instance layout, its native method table and the module state
// the texture module's files share. Layout and slot order are a binary
// interface for peer native modules.
#ifndef KORRIN_TEXTURE_TEXTURE_OBJECT_H
#define KORRIN_TEXTURE_TEXTURE_OBJECT_H

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "korrin/companions/records.h"

namespace korrin::texture {

struct TextureObject;

struct TextureTable {
    // Slots 1 to 3 are static: they make a new Texture (new reference) or
    // return null with an exception set.
    PyObject *(*new_)(Texture record) noexcept;
    PyObject *(*c_load)(PyObject *file_name) noexcept;
    PyObject *(*c_load_from_image)(PyObject *image) noexcept;
    // Releases the handle's texture; reports no error.
    void (*c_unload)(TextureObject *self) noexcept;
};

struct TextureObject {
    PyObject_HEAD
    TextureTable *vtab;
    Texture _raw;
    int32_t _filter;
    int32_t _wrap;
};

static_assert(offsetof(TextureObject, vtab) == sizeof(PyObject));
static_assert(offsetof(TextureObject, _raw) == 24);
static_assert(offsetof(TextureObject, _filter) == 44);
static_assert(offsetof(TextureObject, _wrap) == 48);
static_assert(std::is_trivially_destructible_v<TextureObject>);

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
