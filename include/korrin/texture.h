/* korrin.texture.texture.Texture for native modules: the instance layout and
 * the native method table, which are a binary interface (other modules read
 * the record at its offset and call the table's entries by slot), and the
 * import that finds both at run time.
 *
 *     PyTypeObject *texture_type;
 *     KorrinTextureTable *texture;
 *     if (korrin_texture_import(&texture_type, &texture) < 0) { ... }
 *     PyObject *t = texture->c_load_from_image(image);
 *
 * Every Texture's `vtab`, a subclass's too, points at the same table. */
#ifndef KORRIN_TEXTURE_H
#define KORRIN_TEXTURE_H

#include <Python.h>

#include <stddef.h>
#include <stdint.h>

#include "native.h"
#include "records.h"

typedef struct KorrinTextureObject KorrinTextureObject;

/* Slots in this order, counted from 1. */
typedef struct KorrinTextureTable {
    /* Slots 1 to 3 make a new Texture that owns the texture it holds (a new
     * reference), or return null with an exception set. Slot 1 takes over a
     * record from raylib; slot 2 loads a file (a str without NUL
     * characters) and slot 3 an Image of korrin.image.image; a failed load
     * leaves no texture behind.
     *
     * Slot 1 takes the record over only once the new Texture exists: if
     * that cannot be allocated (MemoryError), the caller still owns the
     * texture and must release it. A failure after that (reading the
     * default modes, or the module not imported yet) drops the new Texture,
     * whose deallocation releases the texture when it is valid. */
    PyObject *(*new_)(Texture record) KORRIN_NOEXCEPT;
    PyObject *(*c_load)(PyObject *file_name) KORRIN_NOEXCEPT;
    PyObject *(*c_load_from_image)(PyObject *image) KORRIN_NOEXCEPT;
    /* Slot 4 hands the texture back to raylib and empties the handle, so
     * that nothing releases it again; it reports no error. */
    void (*c_unload)(KorrinTextureObject *self) KORRIN_NOEXCEPT;
} KorrinTextureTable;

struct KorrinTextureObject {
    PyObject_HEAD
    KorrinTextureTable *vtab;
    Texture _raw;
    /* The filter and wrap modes last set, as raylib's codes. */
    int32_t _filter;
    int32_t _wrap;
    /* Private to the texture module, after every field native code reads:
     * which window the texture belongs to, and what the release check of a
     * dying handle decided, for its deallocation to act on. Native code
     * leaves both alone. */
    uint32_t _window;
    int32_t _verdict;
};

KORRIN_ASSERT_HEAD(KorrinTextureObject);
KORRIN_STATIC_ASSERT(offsetof(KorrinTextureObject, _filter) ==
                         offsetof(KorrinTextureObject, _raw) + sizeof(Texture),
                     "the modes follow the record");
KORRIN_STATIC_ASSERT(offsetof(KorrinTextureObject, _wrap) ==
                         offsetof(KorrinTextureObject, _filter) + sizeof(int32_t),
                     "wrap follows filter");
KORRIN_STATIC_ASSERT(offsetof(KorrinTextureObject, _window) ==
                         offsetof(KorrinTextureObject, _wrap) + sizeof(int32_t),
                     "the module's own fields follow the modes");
KORRIN_STATIC_ASSERT(sizeof(KorrinTextureTable) == 4 * sizeof(void *), "the table has 4 slots");

#ifdef __cplusplus
namespace korrin { namespace texture {
using TextureObject = ::KorrinTextureObject;
using TextureTable = ::KorrinTextureTable;
}}  // namespace korrin::texture
#endif

/* Imports korrin.texture.texture: 0 with a new reference to the Texture
 * type in *type and its table in *table, or -1 with an exception set. */
static inline int korrin_texture_import(PyTypeObject **type, KorrinTextureTable **table)
{
    return korrin_import_table("korrin.texture.texture", "Texture",
                               (Py_ssize_t)sizeof(KorrinTextureObject), type, table);
}

#endif
