// The Texture type: allocation and release, the native entries, the
// attribute table and the Python-visible functions. Every path that hands a
// GPU texture back to raylib goes through `release`, which clears the
// record afterwards: a texture reaches UnloadTexture at most once.
#include <Python.h>

#include "korrin/companions/image.h"
#include "korrin/runtime/args.h"
#include "korrin/runtime/compat.h"
#include "korrin/runtime/convert.h"
#include "korrin/runtime/function.h"
#include "korrin/runtime/module.h"
#include "korrin/runtime/pickling.h"
#include "korrin/runtime/ref.h"
#include "korrin/runtime/traceback.h"
#include "raylib/raylib_api.h"
#include "texture_object.h"

namespace korrin::texture {

using rt::add_traceback;
using rt::Ref;

namespace {

// ---------------------------------------------------------------------------
// Allocation and release

TextureObject *allocate(PyTypeObject *type) noexcept
{
    // Zero-filled: an all-zero record and modes 0.
    TextureObject *self = as_texture(type->tp_alloc(type, 0));
    if (self != nullptr) {
        self->vtab = &texture_table;
    }
    return self;
}

PyObject *texture_tp_new(PyTypeObject *type, PyObject *, PyObject *) noexcept
{
    if (PyType_HasFeature(type, Py_TPFLAGS_IS_ABSTRACT)) {
        // object's allocation refuses abstract classes with its own error.
        Ref empty = Ref::steal(PyTuple_New(0));
        if (!empty) {
            return nullptr;
        }
        PyObject *self = PyBaseObject_Type.tp_new(type, empty.get(), nullptr);
        if (self != nullptr) {
            as_texture(self)->vtab = &texture_table;
        }
        return self;
    }
    return reinterpret_cast<PyObject *>(allocate(type));
}

void release(TextureObject *self) noexcept
{
    UnloadTexture(self->_raw);
    self->_raw = Texture{};
}

// Display the error as an uncaught exception would be, then hand it to
// sys.unraisablehook: deallocation has no caller to raise into.
KORRIN_COLD void write_unraisable(const char *where) noexcept
{
    PyObject *exc = rt::take_exception();
    if (exc != nullptr) {
        rt::write_exception_display(exc);
    }
    rt::restore_exception(exc);
    Ref context = Ref::steal(PyUnicode_FromString(where));
    PyErr_WriteUnraisable(context.get());
}

// 1, 0, or -1 with an exception set: `valid` as the object's own attribute,
// so a subclass that redefines it decides.
int valid_for_release(PyObject *self) noexcept
{
    if (Py_IS_TYPE(self, &texture_type)) {
        return IsTextureValid(as_texture(self)->_raw) ? 1 : 0;
    }
    return rt::truth_of(PyObject_GetAttr(self, state.str_valid));
}

void texture_dealloc(PyObject *self) noexcept
{
    PyObject *saved = rt::take_exception();
    // Alive again while its own attributes are read.
    Py_SET_REFCNT(self, Py_REFCNT(self) + 1);
    int valid = valid_for_release(self);
    if (valid < 0) {
        write_unraisable("korrin.texture.texture.Texture.__dealloc__");
    } else if (valid) {
        release(as_texture(self));
    }
    Py_SET_REFCNT(self, Py_REFCNT(self) - 1);
    if (Py_REFCNT(self) != 0) {
        rt::restore_exception(saved);
        // Reading `valid` ran Python code that kept the object (a subclass's
        // property storing `self`, or the frame in the traceback of its
        // error, held by sys.unraisablehook): freeing it would leave that
        // reference dangling, so it lives on. subtype_dealloc, which called
        // us for a heap subclass, drops a reference to the type on return,
        // and the object still needs it.
        if (PyType_HasFeature(Py_TYPE(self), Py_TPFLAGS_HEAPTYPE)) {
            Py_INCREF(Py_TYPE(self));
        }
        return;
    }
    // subtype_dealloc cleared a subclass instance's attributes and weak
    // references before calling us, and reading `valid` may have made new
    // ones: they go with the handle, or the attributes leak and the weak
    // references are left pointing at freed memory.
    PyTypeObject *type = Py_TYPE(self);
    if (type != &texture_type) {
        if (type->tp_clear != nullptr) {
            type->tp_clear(self);
        }
        if (type->tp_weaklistoffset != 0) {
            PyObject_ClearWeakRefs(self);
        }
    }
    rt::restore_exception(saved);
    type->tp_free(self);
}

// ---------------------------------------------------------------------------
// Native entries

// A module global, else a builtin, as Python code of the module would see
// the name. Null with NameError when neither has it.
PyObject *lookup_global(PyObject *name) noexcept  // new reference
{
    PyObject *globals = rt::module_globals();
    PyObject *value = globals != nullptr ? PyDict_GetItemWithError(globals, name) : nullptr;
    if (value == nullptr && !PyErr_Occurred()) {
        PyObject *builtins = rt::builtins();
        if (builtins != nullptr) {
            value = PyDict_GetItemWithError(PyModule_GetDict(builtins), name);
        }
    }
    if (value == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
        }
        return nullptr;
    }
    return Py_NewRef(value);
}

// The integer value of `member` of the enumeration named `enum_name`.
bool default_mode(PyObject *enum_name, PyObject *member, int32_t *out) noexcept
{
    Ref enumeration = Ref::steal(lookup_global(enum_name));
    if (!enumeration) {
        return false;
    }
    Ref value = Ref::steal(PyObject_GetAttr(enumeration.get(), member));
    return value && rt::as_int32(value.get(), out);
}

PyObject *new_texture_core(Texture record) noexcept
{
    TextureObject *self = allocate(&texture_type);
    if (self == nullptr) {
        return nullptr;
    }
    // Stored first: if the defaults below fail, deallocation releases the
    // texture, so a failed load leaves nothing behind.
    self->_raw = record;
    if (!default_mode(state.str_texture_filter, state.str_bilinear, &self->_filter) ||
        !default_mode(state.str_texture_wrap, state.str_repeat, &self->_wrap)) {
        Py_DECREF(self);
        return nullptr;
    }
    return reinterpret_cast<PyObject *>(self);
}

PyObject *new_texture(Texture record) noexcept
{
    PyObject *result = new_texture_core(record);
    if (result == nullptr) {
        add_traceback("korrin.texture.texture.Texture.new");
    }
    return result;
}

PyObject *load_core(PyObject *file_name) noexcept
{
    if (file_name == Py_None) {
        PyErr_Format(PyExc_AttributeError, "'NoneType' object has no attribute '%.30s'", "encode");
        return nullptr;
    }
    Ref encoded = Ref::steal(PyUnicode_AsUTF8String(file_name));
    if (!encoded) {
        return nullptr;
    }
    return new_texture(LoadTexture(PyBytes_AS_STRING(encoded.get())));
}

KORRIN_COLD void raise_not_an_image(PyObject *image) noexcept
{
    rt::raise_arg_type("image", state.image_type->tp_name, image);
}

PyObject *load_from_image_core(PyObject *image) noexcept
{
    // None passes the argument test but holds no record to read.
    if (image == nullptr || image == Py_None) {
        raise_not_an_image(image == nullptr ? Py_None : image);
        return nullptr;
    }
    const Image record = reinterpret_cast<companions::ImageObject *>(image)->_raw;
    return new_texture(LoadTextureFromImage(record));
}

PyObject *c_load(PyObject *file_name) noexcept
{
    PyObject *result = load_core(file_name);
    if (result == nullptr) {
        add_traceback("korrin.texture.texture.Texture.c_load");
    }
    return result;
}

PyObject *c_load_from_image(PyObject *image) noexcept
{
    PyObject *result = load_from_image_core(image);
    if (result == nullptr) {
        add_traceback("korrin.texture.texture.Texture.c_load_from_image");
    }
    return result;
}

// Passes the record to raylib whatever it holds: an empty handle hands over
// its all-zero record, which raylib ignores.
void c_unload(TextureObject *self) noexcept { release(self); }

// ---------------------------------------------------------------------------
// Attributes

PyObject *get_valid(PyObject *self, void *) noexcept
{
    return PyBool_FromLong(IsTextureValid(as_texture(self)->_raw));
}

KORRIN_COLD int refuse_deletion(const char *where) noexcept
{
    PyErr_SetString(PyExc_NotImplementedError, "__del__");
    add_traceback(where);
    return -1;
}

template <int32_t TextureObject::*mode>
PyObject *get_mode(PyObject *self, void *) noexcept
{
    return PyLong_FromLong(as_texture(self)->*mode);
}

// Records the mode, then hands it to raylib with the record, on every
// successful assignment. `closure` is the setter's traceback name.
template <int32_t TextureObject::*mode, void (*apply)(Texture, int)>
int set_mode(PyObject *self, PyObject *value, void *closure) noexcept
{
    const char *where = static_cast<const char *>(closure);
    if (value == nullptr) {
        return refuse_deletion(where);
    }
    int32_t converted;
    if (!rt::as_int32(value, &converted)) {
        add_traceback(where);
        return -1;
    }
    TextureObject *t = as_texture(self);
    t->*mode = converted;
    apply(t->_raw, converted);
    return 0;
}

char filter_set_name[] = "korrin.texture.texture.Texture.filter.__set__";
char wrap_set_name[] = "korrin.texture.texture.Texture.wrap.__set__";

PyObject *get_id(PyObject *self, void *) noexcept
{
    return PyLong_FromUnsignedLong(as_texture(self)->_raw.id);
}

template <int Texture::*field>
PyObject *get_field(PyObject *self, void *) noexcept
{
    return PyLong_FromLong(as_texture(self)->_raw.*field);
}

PyGetSetDef texture_getset[] = {
    {"valid",   get_valid,                    nullptr,    nullptr, nullptr},
    {"filter",  get_mode<&TextureObject::_filter>,
                set_mode<&TextureObject::_filter, SetTextureFilter>, nullptr, filter_set_name},
    {"wrap",    get_mode<&TextureObject::_wrap>,
                set_mode<&TextureObject::_wrap, SetTextureWrap>,     nullptr, wrap_set_name},
    {"id",      get_id,                       nullptr,    nullptr, nullptr},
    {"width",   get_field<&Texture::width>,   nullptr,    nullptr, nullptr},
    {"height",  get_field<&Texture::height>,  nullptr,    nullptr, nullptr},
    {"mipmaps", get_field<&Texture::mipmaps>, nullptr,    nullptr, nullptr},
    {"format",  get_field<&Texture::format>,  nullptr,    nullptr, nullptr},
    {}  // sentinel
};

// ---------------------------------------------------------------------------
// Python-visible functions

PyObject *unload(PyObject *self) noexcept
{
    release(as_texture(self));
    Py_RETURN_NONE;
}

PyObject *load(PyObject *file_name) noexcept
{
    static constexpr char where[] = "korrin.texture.texture.Texture.load";
    if (!rt::arg_is_exact(file_name, &PyUnicode_Type)) {
        rt::raise_arg_type("file_name", "str", file_name);
        add_traceback(where);
        return nullptr;
    }
    PyObject *result = load_core(file_name);
    if (result == nullptr) {
        add_traceback(where);
    }
    return result;
}

PyObject *load_from_image(PyObject *image) noexcept
{
    static constexpr char where[] = "korrin.texture.texture.Texture.load_from_image";
    if (!rt::arg_is_instance(image, state.image_type)) {
        raise_not_an_image(image);
        add_traceback(where);
        return nullptr;
    }
    PyObject *result = load_from_image_core(image);
    if (result == nullptr) {
        add_traceback(where);
    }
    return result;
}

PyObject *reduce(PyObject *) noexcept
{
    return rt::refuse_pickling("korrin.texture.texture.Texture.__reduce__");
}

PyObject *setstate(PyObject *, PyObject *) noexcept
{
    return rt::refuse_pickling("korrin.texture.texture.Texture.__setstate__");
}

using rt::Kind;
using rt::MethodSpec;

const MethodSpec spec_unload = {
    .name = "unload",
    .kind = Kind::method_noargs,
    .param = nullptr,
    .self_type = &texture_type,
    .noargs = unload,
};
const MethodSpec spec_load = {
    .name = "load",
    .kind = Kind::static_one,
    .param = "file_name",
    .self_type = nullptr,
    .static_one = load,
};
const MethodSpec spec_load_from_image = {
    .name = "load_from_image",
    .kind = Kind::static_one,
    .param = "image",
    .self_type = nullptr,
    .static_one = load_from_image,
};
const MethodSpec spec_reduce = {
    .name = "__reduce__",
    .kind = Kind::method_noargs,
    .param = nullptr,
    .self_type = &texture_type,
    .noargs = reduce,
};
const MethodSpec spec_setstate = {
    .name = "__setstate__",
    .kind = Kind::method_one,
    .param = "state",
    .self_type = &texture_type,
    .one = setstate,
};

constexpr char class_name[] = "Texture";
constexpr char module_name[] = "korrin.texture.texture";

// Stores the function for `spec` under its name, then replaces it with the
// built-in staticmethod wrapping what the class gives back for that name.
int add_static(const MethodSpec *spec, PyObject *annotations) noexcept
{
    Ref function = Ref::steal(rt::new_function(spec, class_name, module_name, annotations));
    if (!function || rt::set_type_attr(&texture_type, spec->name, function.get()) < 0) {
        return -1;
    }
    Ref stored = Ref::steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject *>(&texture_type), spec->name));
    if (!stored) {
        return -1;
    }
    Ref staticmethod = Ref::steal(PyObject_GetAttrString(rt::builtins(), "staticmethod"));
    if (!staticmethod) {
        return -1;
    }
    Ref wrapper = Ref::steal(PyObject_CallOneArg(staticmethod.get(), stored.get()));
    if (!wrapper) {
        return -1;
    }
    return rt::set_type_attr(&texture_type, spec->name, wrapper.get());
}

}  // namespace

// ---------------------------------------------------------------------------
// The type and its table

PyTypeObject texture_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "korrin.texture.texture.Texture",
    .tp_basicsize = sizeof(TextureObject),
    .tp_itemsize = 0,
    .tp_dealloc = texture_dealloc,
    .tp_vectorcall_offset = 0,
    .tp_getattr = nullptr,
    .tp_setattr = nullptr,
    .tp_as_async = nullptr,
    .tp_repr = nullptr,
    .tp_as_number = nullptr,
    .tp_as_sequence = nullptr,
    .tp_as_mapping = nullptr,
    .tp_hash = nullptr,
    .tp_call = nullptr,
    .tp_str = nullptr,
    .tp_getattro = nullptr,
    .tp_setattro = nullptr,
    .tp_as_buffer = nullptr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_doc = nullptr,
    .tp_traverse = nullptr,
    .tp_clear = nullptr,
    .tp_richcompare = nullptr,
    .tp_weaklistoffset = 0,
    .tp_iter = nullptr,
    .tp_iternext = nullptr,
    .tp_methods = nullptr,
    .tp_members = nullptr,
    .tp_getset = texture_getset,
    .tp_base = nullptr,
    .tp_dict = nullptr,
    .tp_descr_get = nullptr,
    .tp_descr_set = nullptr,
    .tp_dictoffset = 0,
    .tp_init = nullptr,
    .tp_alloc = PyType_GenericAlloc,
    .tp_new = texture_tp_new,
    .tp_free = PyObject_Del,
};

TextureTable texture_table = {};

void fill_table() noexcept
{
    texture_table = {
        .new_ = new_texture,
        .c_load = c_load,
        .c_load_from_image = c_load_from_image,
        .c_unload = c_unload,
    };
}

int install_pickling() noexcept
{
    return rt::install_pickling_refusal(&texture_type, &spec_reduce, &spec_setstate, class_name,
                                        module_name);
}

int add_unload() noexcept
{
    const MethodSpec *const methods[] = {&spec_unload};
    return rt::add_methods(&texture_type, methods, 1, class_name, module_name);
}

int add_static_methods() noexcept
{
    Ref annotations = Ref::steal(Py_BuildValue("{ss}", "return", "Texture"));
    if (!annotations) {
        return -1;
    }
    if (add_static(&spec_load, annotations.get()) < 0) {
        return -1;
    }
    // Each function owns its own dictionary, as functions written in Python do.
    Ref second = Ref::steal(PyDict_Copy(annotations.get()));
    return second ? add_static(&spec_load_from_image, second.get()) : -1;
}

}  // namespace korrin::texture
