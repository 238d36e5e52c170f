// korrin.texture.texture: the module's entry point and its exec steps, in
// order.
//
//     from korrin.enums import TextureFilter, TextureWrap
//
//     class Texture:
//         valid, id, width, height, mipmaps, format   # read-only
//         filter, wrap                                # read/write, applied through raylib
//         def unload(self) -> None: ...
//         @staticmethod
//         def load(file_name) -> "Texture": ...
//         @staticmethod
//         def load_from_image(image) -> "Texture": ...
//     __test__ = {}
#include <Python.h>

#include <utility>

#include "korrin/companions/image.h"
#include "korrin/runtime/class.h"
#include "korrin/runtime/companion.h"
#include "korrin/runtime/function.h"
#include "korrin/runtime/module.h"
#include "korrin/runtime/ref.h"
#include "korrin/texts.h"
#include "texture_object.h"

namespace korrin::texture {

namespace {

using rt::Ref;

int intern_names() noexcept
{
    struct {
        PyObject **slot;
        const char *text;
    } names[] = {
        {&bound.valid,          "valid"        },
        {&bound.del,            "__del__"      },
        {&bound.bilinear,       "Bilinear"     },
        {&bound.repeat,         "Repeat"       },
        {&bound.texture_filter, "TextureFilter"},
        {&bound.texture_wrap,   "TextureWrap"  },
    };
    for (auto &name : names) {
        if (*name.slot == nullptr) {
            *name.slot = PyUnicode_InternFromString(name.text);
            if (*name.slot == nullptr) {
                return -1;
            }
        }
    }
    return 0;
}

// `from korrin.enums import TextureFilter, TextureWrap`, with the from-import
// statement's semantics: a submodule of that name stands in for a missing
// attribute.
int import_enums(PyObject *module) noexcept
{
    PyObject *names[] = {bound.texture_filter, bound.texture_wrap};
    Ref enums;
    Ref enums_name = Ref::steal(PyUnicode_FromString("korrin.enums"));
    if (!enums_name) {
        return -1;
    }
    Ref existing = Ref::steal(PyImport_GetModule(enums_name.get()));
    if (!existing && PyErr_Occurred()) {
        return -1;
    }
    if (existing && PyObject_HasAttr(existing.get(), names[0]) &&
        PyObject_HasAttr(existing.get(), names[1])) {
        enums = std::move(existing);
    } else {
        Ref fromlist = Ref::steal(PyTuple_Pack(2, names[0], names[1]));
        Ref locals = Ref::steal(PyDict_New());
        if (!fromlist || !locals) {
            return -1;
        }
        enums = Ref::steal(PyImport_ImportModuleLevelObject(
            enums_name.get(), PyModule_GetDict(module), locals.get(), fromlist.get(), 0));
        if (!enums) {
            return -1;
        }
    }
    for (PyObject *name : names) {
        Ref value = Ref::steal(PyObject_GetAttr(enums.get(), name));
        if (!value) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
                return -1;
            }
            PyErr_Clear();
            Ref full = Ref::steal(PyUnicode_FromFormat("korrin.enums.%U", name));
            if (!full) {
                return -1;
            }
            value = Ref::steal(PyImport_GetModule(full.get()));
            if (!value) {
                if (!PyErr_Occurred()) {
                    // Callers match the from-import statement's own text.
                    PyErr_Format(PyExc_ImportError, KORRIN_TEXT_CANNOT_IMPORT_NAME, name);
                }
                return -1;
            }
        }
        if (PyObject_SetAttr(module, name, value.get()) < 0) {
            return -1;
        }
    }
    return 0;
}

// The companion Image: its class is kept for the argument test of
// load_from_image, its table only has to be there.
int bind_image() noexcept
{
    PyTypeObject *type;
    void *table;
    if (rt::find_companion("korrin.image.image", "Image", companions::image_instance_size, &type,
                           &table) < 0) {
        return -1;
    }
    // A retried import replaces what an earlier attempt bound.
    PyTypeObject *old = bound.image_type;
    bound.image_type = type;
    Py_XDECREF(old);
    return 0;
}

int exec_steps(PyObject *module) noexcept
{
    bound.enums = false;
    if (intern_names() < 0) {
        return -1;
    }
    if (rt::add_class(module, &texture_type, &texture_table) < 0) {
        return -1;
    }
    if (bind_image() < 0) {
        return -1;
    }
    if (import_enums(module) < 0) {
        return -1;
    }
    bound.enums = true;
    if (add_methods() < 0) {
        return -1;
    }
    return rt::add_test_dict(module);
}

}  // namespace

Bound bound = {};

}  // namespace korrin::texture

KORRIN_MODULE(texture, "korrin.texture.texture", korrin::texture::exec_steps)
