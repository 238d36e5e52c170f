// A minimal Image in place of the real companion module: the instance layout
// whose raylib record korrin.texture.texture hands to raylib, the native
// table it checks for at import, and a constructor for R8G8B8A8 images.
#include <Python.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "korrin/companions/image.h"
#include "korrin/runtime/compat.h"

namespace {

using korrin::companions::ImageObject;
using korrin::companions::ImageTable;

// raylib's PIXELFORMAT_UNCOMPRESSED_R8G8B8A8.
constexpr int format_r8g8b8a8 = 7;
constexpr int bytes_per_pixel = 4;

extern PyTypeObject image_type;
extern ImageTable image_table;

ImageObject *as_image(PyObject *self) noexcept { return reinterpret_cast<ImageObject *>(self); }

// raylib sizes pixel data with an int, so an image whose pixels do not fit
// one could not be handed to it intact.
int pixel_bytes(int width, int height, size_t *size) noexcept
{
    if (width < 0 || height < 0) {
        PyErr_Format(PyExc_ValueError, "image size must not be negative, got %d x %d", width,
                     height);
        return -1;
    }
    if (height != 0 && width > INT_MAX / bytes_per_pixel / height) {
        PyErr_Format(PyExc_OverflowError, "an image of %d x %d pixels is too large", width, height);
        return -1;
    }
    *size = static_cast<size_t>(width) * static_cast<size_t>(height) * bytes_per_pixel;
    return 0;
}

// Gives `self` its own copy of `pixels` (zeroes when null), dropping what it
// held. The buffer comes from malloc because raylib frees image data with
// free(). An empty image keeps no buffer at all.
int take_pixels(ImageObject *self, int width, int height, const void *pixels, size_t size) noexcept
{
    void *data = nullptr;
    if (size != 0) {
        data = pixels != nullptr ? std::malloc(size) : std::calloc(size, 1);
        if (data == nullptr) {
            PyErr_NoMemory();
            return -1;
        }
        if (pixels != nullptr) {
            std::memcpy(data, pixels, size);
        }
    }
    // The record changes under the image's own lock, which readers of it
    // (korrin.texture.texture's load_from_image) hold while they read the
    // pixels: without the GIL, the old ones are freed only once no reader
    // can still be using them.
    void *old;
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    old = self->_raw.data;
    self->_raw = {
        .data = data,
        .width = width,
        .height = height,
        .mipmaps = 1,
        .format = format_r8g8b8a8,
    };
    KORRIN_END_CRITICAL_SECTION();
    std::free(old);
    return 0;
}

// Arguments are left to tp_init so that subclasses may take their own in
// __init__; every instance, a subclass's too, gets its table here.
PyObject *image_new(PyTypeObject *type, PyObject *, PyObject *) noexcept
{
    PyObject *self = type->tp_alloc(type, 0);
    if (self == nullptr) {
        return nullptr;
    }
    as_image(self)->vtab = &image_table;
    as_image(self)->_raw = {
        .data = nullptr,
        .width = 0,
        .height = 0,
        .mipmaps = 1,
        .format = format_r8g8b8a8,
    };
    return self;
}

int image_init(PyObject *self, PyObject *args, PyObject *kwds) noexcept
{
    static const char *keywords[] = {"width", "height", "pixels", nullptr};
    int width = 0;
    int height = 0;
    PyObject *pixels = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|iiO:Image", const_cast<char **>(keywords),
                                     &width, &height, &pixels)) {
        return -1;
    }
    size_t size = 0;
    if (pixel_bytes(width, height, &size) < 0) {
        return -1;
    }
    if (pixels == Py_None) {
        return take_pixels(as_image(self), width, height, nullptr, size);
    }
    Py_buffer view;
    if (PyObject_GetBuffer(pixels, &view, PyBUF_SIMPLE) < 0) {
        return -1;
    }
    int rc = -1;
    if (static_cast<size_t>(view.len) != size) {
        PyErr_Format(PyExc_ValueError, "pixels of a %d x %d image must be %zu bytes, got %zd",
                     width, height, size, view.len);
    } else {
        rc = take_pixels(as_image(self), width, height, view.buf, size);
    }
    PyBuffer_Release(&view);
    return rc;
}

void image_dealloc(PyObject *self) noexcept
{
    std::free(as_image(self)->_raw.data);
    Py_TYPE(self)->tp_free(self);
}

template <int Image::*Field>
PyObject *get_field(PyObject *self, void *) noexcept
{
    int value;
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    value = as_image(self)->_raw.*Field;
    KORRIN_END_CRITICAL_SECTION();
    return PyLong_FromLong(value);
}

PyGetSetDef image_getset[] = {
    {.name = "width",
     .get = get_field<&Image::width>,
     .set = nullptr,
     .doc = "Width in pixels.",
     .closure = nullptr},
    {.name = "height",
     .get = get_field<&Image::height>,
     .set = nullptr,
     .doc = "Height in pixels.",
     .closure = nullptr},
    {.name = "mipmaps",
     .get = get_field<&Image::mipmaps>,
     .set = nullptr,
     .doc = "Number of mipmap levels; 1 for the base image only.",
     .closure = nullptr},
    {.name = "format",
     .get = get_field<&Image::format>,
     .set = nullptr,
     .doc = "raylib pixel format code; always 7 (R8G8B8A8) here.",
     .closure = nullptr},
    {},
};

// Made for other native modules: a plain Image, never a subclass.
PyObject *native_new(int width, int height, const void *pixels) noexcept
{
    size_t size = 0;
    if (pixel_bytes(width, height, &size) < 0) {
        return nullptr;
    }
    PyObject *self = image_new(&image_type, nullptr, nullptr);
    if (self == nullptr) {
        return nullptr;
    }
    if (take_pixels(as_image(self), width, height, pixels, size) < 0) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

ImageTable image_table = {
    .new_ = native_new,
};

// The type object gains fields with each CPython release; every field not
// named here is zero on all the versions the package builds for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

PyTypeObject image_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "korrin.image.image.Image",
    .tp_basicsize = sizeof(ImageObject),
    .tp_itemsize = 0,
    .tp_dealloc = image_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_doc = "Image(width=0, height=0, pixels=None)\n--\n\n"
              "An R8G8B8A8 image owning its pixels, laid out as raylib's Image.\n\n"
              "pixels is a bytes-like object of width * height * 4 bytes, copied; None\n"
              "gives transparent black. Image() is empty: no pixel data, zero size,\n"
              "still one mipmap level and format 7.",
    .tp_getset = image_getset,
    .tp_init = image_init,
    .tp_new = image_new,
};

PyModuleDef image_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "korrin.image.image",
    .m_doc = "Stand-in Image companion module for korrin.",
    .m_size = -1,
};

#pragma GCC diagnostic pop

}  // namespace

PyMODINIT_FUNC PyInit_image() noexcept
{
    if (PyType_Ready(&image_type) < 0 || korrin_publish_native(&image_type, &image_table) < 0) {
        return nullptr;
    }
    PyObject *module = PyModule_Create(&image_module);
    if (module == nullptr) {
        return nullptr;
    }
    if (PyModule_AddType(module, &image_type) < 0 || korrin::rt::declare_gil_free(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
