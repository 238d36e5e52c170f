// The Texture type: allocation, finalization and release, the cores of the
// native entries and Python-visible functions, the attribute table, and the
// tables that declare what Python and native callers reach. Every path that
// hands a GPU texture back to raylib goes through `release`, which clears
// the record afterwards: a texture reaches UnloadTexture at most once.
// Nothing reaches raylib's GPU calls but through the window it belongs to
// (window.h): with none open, or another one, the record alone changes.
#include <Python.h>

#include <atomic>
#include <cstring>

#include "korrin/companions/image.h"
#include "korrin/runtime/args.h"
#include "korrin/runtime/attr.h"
#include "korrin/runtime/class.h"
#include "korrin/runtime/compat.h"
#include "korrin/runtime/convert.h"
#include "korrin/runtime/function.h"
#include "korrin/runtime/module.h"
#include "korrin/runtime/property.h"
#include "korrin/runtime/ref.h"
#include "korrin/runtime/slot.h"
#include "korrin/texts.h"
#include "raylib/raylib_api.h"
#include "texture_object.h"
#include "window.h"

namespace korrin::texture {

using rt::Ref;

namespace {

// ---------------------------------------------------------------------------
// Allocation, finalization and release

TextureObject *allocate(PyTypeObject *type) noexcept
{
    // Zero-filled: an all-zero record, modes 0, and no release check yet.
    TextureObject *self = rt::allocate<TextureObject>(type, &texture_table);
    if (self != nullptr) {
        self->_window = window::open();
    }
    return self;
}

void texture_finalize(PyObject *self) noexcept;
void finalize_subclass(PyObject *self) noexcept;

// Every Texture, whatever its class defines, has its release check run
// after its own finalization. Python gives a class that defines __del__ a
// finalizer that runs only that (and a subclass's __del__ need not call its
// base's), so such a class gets finalize_subclass instead, which runs the
// class's __del__ and then the check.
//
// This relies on an interpreter detail, here only: a heap type's
// tp_finalize slot, once written, is what the interpreter calls to finalize
// its instances (from the type's deallocation and from the cycle
// collector), until __del__ is assigned on the class or a base, which
// writes the slot again. So it is written here, as each instance is made;
// tests/test_texture_lifecycle.py fails when this stops working. A class
// whose __del__ is assigned while its instances live has the check skipped
// for those made before; their deallocation then decides from the record
// (release_left_behind).
//
// Without the global interpreter lock, threads making the class's first
// instances at once all find the slot to write; the slot is read and
// written as a relaxed atomic, so that they race only to store the same
// value.
void keep_release_check(PyTypeObject *type) noexcept
{
    if (!PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) {
        return;
    }
    std::atomic_ref<destructor> slot(type->tp_finalize);
    destructor current = slot.load(std::memory_order_relaxed);
    if (current != texture_finalize && current != finalize_subclass) {
        slot.store(finalize_subclass, std::memory_order_relaxed);
    }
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
            as_texture(self)->_window = window::open();
        }
        return self;
    }
    keep_release_check(type);
    return reinterpret_cast<PyObject *>(allocate(type));
}

// The record as one copy. Without the global interpreter lock another
// thread may release the handle meanwhile: the copy is taken under the
// object's lock, which release() holds while it empties the record.
// Elsewhere the lock is a plain block, and this a plain read.
Texture record(TextureObject *self) noexcept
{
    Texture r;
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    r = self->_raw;
    KORRIN_END_CRITICAL_SECTION();
    return r;
}

// Hands the record to raylib and empties the handle, as one step under the
// object's lock: of threads racing to release one handle, one takes its
// texture and the others the empty record, so the texture reaches
// UnloadTexture once. raylib is called inside the step, so that a mode
// being applied (write_mode, under the same lock) goes to raylib wholly
// before the release or finds the handle empty.
void release(TextureObject *self) noexcept
{
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    Texture r = self->_raw;
    window::clear(self);
    // A texture whose window has closed went with it: only the record is
    // left to clear.
    if (window::current(self->_window)) {
        UnloadTexture(r);
    }
    KORRIN_END_CRITICAL_SECTION();
}

// The display of an uncaught exception: sys.excepthook, which a program
// may have replaced (a logger, an IDE, a crash reporter), SystemExit
// included. The interpreter's own display stands in only where it would
// for an uncaught exception, with its words: when the hook is missing, or
// when the hook fails (then its error is shown before the original).
// Never PyErr_Print, which would exit the process on SystemExit.
KORRIN_COLD void display_uncaught(PyObject *exc) noexcept
{
    Ref hook = Ref::borrow(PySys_GetObject("excepthook"));
    if (!hook) {
        PySys_WriteStderr(KORRIN_TEXT_EXCEPTHOOK_MISSING);
        rt::write_exception_display(exc);
        return;
    }
    Ref tb = Ref::steal(PyException_GetTraceback(exc));
    PyObject *type = reinterpret_cast<PyObject *>(Py_TYPE(exc));
    Ref result = Ref::steal(
        PyObject_CallFunctionObjArgs(hook.get(), type, exc, tb ? tb.get() : Py_None, nullptr));
    if (result) {
        return;
    }
    // The hook's own failure, SystemExit included, ends nothing here.
    Ref failure = Ref::steal(rt::take_exception());
    PySys_WriteStderr(KORRIN_TEXT_EXCEPTHOOK_FAILED);
    if (failure) {
        rt::write_exception_display(failure.get());
    }
    PySys_WriteStderr(KORRIN_TEXT_ORIGINAL_EXCEPTION);
    rt::write_exception_display(exc);
}

// Display the error as an uncaught exception would be, then hand it to
// sys.unraisablehook: finalization has no caller to raise into.
KORRIN_COLD void write_unraisable(const char *where) noexcept
{
    PyObject *exc = rt::take_exception();
    if (exc != nullptr) {
        display_uncaught(exc);
    }
    Ref context = Ref::steal(PyUnicode_FromString(where));
    if (!context) {
        // The hook is then told no more than the error itself.
        PyErr_Clear();
    }
    rt::restore_exception(exc);
    PyErr_WriteUnraisable(context.get());
}

// 1, 0, or -1 with an exception set: `valid` as the object's own attribute,
// so a subclass that redefines it decides.
int valid_for_release(PyObject *self) noexcept
{
    if (Py_IS_TYPE(self, &texture_type)) {
        return IsTextureValid(record(as_texture(self))) ? 1 : 0;
    }
    return rt::truth_of(PyObject_GetAttr(self, bound.valid));
}

// What the release check decided, for deallocation to act on.
enum Verdict : int32_t {
    unchecked = 0,  // no check has run: the handle's finalizer was another's
    release_it = 1,
    keep_it = 2,
};

// The release check: `valid`, read as the handle stands now, decides, and
// an error in reading it keeps the texture. Only deciding: the texture is
// released by the deallocation that follows, so a handle that its
// finalization revived (a pool keeping its handles from __del__, a `valid`
// storing `self`) keeps its texture, which the cycle collector, unlike
// deallocation, can only tell once every finalizer of a cycle has run.
constexpr auto dealloc_name = texture_name + ".__dealloc__";

void check_release(PyObject *self) noexcept
{
    int valid = valid_for_release(self);
    if (valid < 0) {
        write_unraisable(dealloc_name.text);
    }
    as_texture(self)->_verdict = valid > 0 ? release_it : keep_it;
}

// The release check as the handle's finalizer (PEP 442), which Python code
// sees as Texture.__del__. The interpreter calls it once before the handle
// is destroyed: from texture_dealloc for Texture itself, and for a Python
// subclass from its own deallocation or from the cycle collector. The
// instance's dictionary, weak references and class are all intact then, so
// a subclass's `valid` reads its attributes; and what that Python code
// does to the handle (keeping it, which revives it as a __del__ would, or
// assigning its __class__) the interpreter handles.
void texture_finalize(PyObject *self) noexcept
{
    // A finalizer leaves the pending exception as it found it.
    PyObject *saved = rt::take_exception();
    check_release(self);
    rt::restore_exception(saved);
}

// The class's own __del__, called as the interpreter calls it for a class
// that defines one: looked up on the class, bound like a method, its error
// reported as unraisable under its name. Texture's own is the check, which
// runs next anyway.
void run_own_del(PyObject *self) noexcept
{
    PyTypeObject *type = Py_TYPE(self);
    // Held: the call may take it out of its class.
    Ref del = Ref::borrow(rt::find_in_mro(type, bound.del));
    if (!del || del.get() == rt::find_in_mro(&texture_type, bound.del)) {
        return;
    }
    Ref result;
    descrgetfunc get = Py_TYPE(del.get())->tp_descr_get;
    if (PyType_HasFeature(Py_TYPE(del.get()), Py_TPFLAGS_METHOD_DESCRIPTOR)) {
        result = Ref::steal(PyObject_CallOneArg(del.get(), self));
    } else if (get != nullptr) {
        Ref method = Ref::steal(get(del.get(), self, reinterpret_cast<PyObject *>(type)));
        result = Ref::steal(method ? PyObject_CallNoArgs(method.get()) : nullptr);
    } else {
        result = Ref::steal(PyObject_CallNoArgs(del.get()));
    }
    if (!result) {
        PyErr_WriteUnraisable(del.get());
    }
}

// The finalizer of a Python subclass that has its own __del__ (see
// keep_release_check): that __del__ first, then the check, on the handle
// as its __del__ left it.
void finalize_subclass(PyObject *self) noexcept
{
    PyObject *saved = rt::take_exception();
    run_own_del(self);
    check_release(self);
    rt::restore_exception(saved);
}

// A handle whose finalizer was not ours and did not call Texture.__del__
// (a native subclass's, or a Python subclass's __del__ assigned after the
// handle was made) had no check. By now the interpreter has cleared a
// Python instance, so no Python code may run: Texture's own `valid` can
// still decide, through the record. A class that redefines `valid` left
// the decision to code that can no longer be asked; its texture is kept,
// which is the safe side of a wrong guess (the texture may be another
// handle's).
void release_left_behind(TextureObject *self) noexcept
{
    PyObject *saved = rt::take_exception();
    PyObject *valid = rt::find_in_mro(Py_TYPE(self), bound.valid);
    if (valid != nullptr && valid == rt::find_in_mro(&texture_type, bound.valid) &&
        IsTextureValid(record(self))) {
        release(self);
    }
    // A lookup that failed counts as not found.
    PyErr_Clear();
    rt::restore_exception(saved);
}

void texture_dealloc(PyObject *self) noexcept
{
    if (!PyType_HasFeature(Py_TYPE(self), Py_TPFLAGS_HEAPTYPE)) {
        // Texture itself, or a subclass a native module defined statically:
        // no generic deallocation ran the finalizer first.
        if (PyObject_CallFinalizerFromDealloc(self) < 0) {
            return;  // revived by the finalizer
        }
    }
    // Finalization is over and did not revive the handle.
    TextureObject *texture = as_texture(self);
    switch (texture->_verdict) {
    case release_it:
        release(texture);
        break;
    case keep_it:
        break;
    default:
        release_left_behind(texture);
        break;
    }
    window::forget(as_texture(self));
    Py_TYPE(self)->tp_free(self);
}

// ---------------------------------------------------------------------------
// Creation and release: the cores of the native entries and of the
// Python-visible functions

// A module global, else a builtin, as Python code of the module would see
// the name. Null with NameError when neither has it, in the interpreter's
// words, which callers match.
PyObject *lookup_global(PyObject *name) noexcept  // new reference
{
    PyObject *globals = rt::module_globals();
    PyObject *value = globals != nullptr ? rt::dict_item(globals, name) : nullptr;
    if (value == nullptr && !PyErr_Occurred()) {
        PyObject *builtins = rt::builtins();
        if (builtins != nullptr) {
            value = rt::dict_item(PyModule_GetDict(builtins), name);
        }
    }
    if (value == nullptr && !PyErr_Occurred()) {
        PyErr_Format(PyExc_NameError, KORRIN_TEXT_NAME_NOT_DEFINED, name);
    }
    return value;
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

// False with ImportError when the published table is reached (during a
// failed or circular import) before the module imported the enumerations
// the default modes come from.
bool defaults_bound() noexcept
{
    if (bound.enums && rt::module_globals() != nullptr) {
        return true;
    }
    rt::raise_partially_initialized(&texture_type);
    return false;
}

// The rest of `new`, for a handle already allocated: it takes over the
// record, then reads the default modes. Stored first: if the defaults fail,
// the handle is dropped and its deallocation releases the texture, so a
// failed load leaves nothing behind.
PyObject *adopt(TextureObject *self, Texture record) noexcept
{
    self->_raw = record;
    self->_window = window::take(self);
    if (!defaults_bound() || !default_mode(bound.texture_filter, bound.bilinear, &self->_filter) ||
        !default_mode(bound.texture_wrap, bound.repeat, &self->_wrap)) {
        Py_DECREF(self);
        return nullptr;
    }
    return reinterpret_cast<PyObject *>(self);
}

// The loads finish through the core of the published `new`, named like it
// in a failure's traceback.
constexpr auto adopt_as_new = rt::slot<adopt, texture_name + ".new">;

PyObject *new_texture(Texture record) noexcept
{
    // Nothing is taken over until the handle exists and there is room to
    // note it with its window: if either fails, the caller still owns the
    // texture.
    if (!window::reserve()) {
        return nullptr;
    }
    TextureObject *self = allocate(&texture_type);
    if (self == nullptr) {
        return nullptr;
    }
    return adopt(self, record);
}

// raylib's loaders, where a window is open to load into; without one, what
// a failed load gives: the all-zero record.
Texture load_file(const char *name) noexcept
{
    return window::open() != window::none ? LoadTexture(name) : Texture{};
}

Texture load_image(Image image) noexcept
{
    return window::open() != window::none ? LoadTextureFromImage(image) : Texture{};
}

// Callers match the None refusal: it is the AttributeError the text's
// encode() would raise on None.
PyObject *load(PyObject *file_name) noexcept
{
    if (file_name == Py_None) {
        PyErr_Format(PyExc_AttributeError, KORRIN_TEXT_NONE_HAS_NO_ATTRIBUTE, KORRIN_TEXT_ENCODE);
        return nullptr;
    }
    Ref encoded = Ref::steal(PyUnicode_AsUTF8String(file_name));
    if (!encoded) {
        return nullptr;
    }
    const char *name = PyBytes_AS_STRING(encoded.get());
    // raylib reads the name up to its first NUL: a program that checked
    // that "a.png\0.txt" ends in ".txt" would have it open "a.png". The
    // refusal is the interpreter's own for a str argument.
    if (std::strlen(name) != static_cast<size_t>(PyBytes_GET_SIZE(encoded.get()))) {
        PyErr_SetString(PyExc_ValueError, KORRIN_TEXT_EMBEDDED_NULL);
        return nullptr;
    }
    if (!defaults_bound()) {
        return nullptr;
    }
    // Allocated before loading: a failed allocation then loses no texture.
    if (!window::reserve()) {
        return nullptr;
    }
    TextureObject *self = allocate(&texture_type);
    if (self == nullptr) {
        return nullptr;
    }
    return adopt_as_new(self, load_file(name));
}

PyObject *load_from_image(PyObject *image) noexcept
{
    // None passes the argument test but holds no record to read.
    if (image == nullptr || image == Py_None) {
        if (bound.image_type == nullptr) {
            rt::raise_partially_initialized(&texture_type);
        } else {
            rt::raise_arg_type("image", bound.image_type->tp_name, Py_None);
        }
        return nullptr;
    }
    if (!defaults_bound()) {
        return nullptr;
    }
    if (!window::reserve()) {
        return nullptr;
    }
    TextureObject *self = allocate(&texture_type);
    if (self == nullptr) {
        return nullptr;
    }
    // raylib copies the pixels under the image's own lock, which guards
    // its record: without the GIL another thread re-initialising the Image
    // would otherwise free them while they are read.
    Texture loaded;
    KORRIN_BEGIN_CRITICAL_SECTION(image);
    loaded = load_image(reinterpret_cast<companions::ImageObject *>(image)->_raw);
    KORRIN_END_CRITICAL_SECTION();
    return adopt_as_new(self, loaded);
}

// Passes the record to raylib whatever it holds, while its window is open:
// an empty handle hands over its all-zero record, which raylib ignores.
void unload(TextureObject *self) noexcept { release(self); }

// ---------------------------------------------------------------------------
// Attributes

PyObject *read_valid(TextureObject *self) noexcept
{
    return PyBool_FromLong(IsTextureValid(record(self)));
}

template <int32_t TextureObject::*mode>
PyObject *read_mode(TextureObject *self) noexcept
{
    int32_t value;
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    value = self->*mode;
    KORRIN_END_CRITICAL_SECTION();
    return PyLong_FromLong(value);
}

// Records the mode, then hands it to raylib with the record, on every
// successful assignment while the handle's window is open.
template <int32_t TextureObject::*mode, void (*apply)(Texture, int)>
int write_mode(TextureObject *self, PyObject *value) noexcept
{
    int32_t converted;
    if (!rt::as_int32(value, &converted)) {
        return -1;
    }
    KORRIN_BEGIN_CRITICAL_SECTION(self);
    self->*mode = converted;
    if (window::current(self->_window)) {
        apply(self->_raw, converted);
    }
    KORRIN_END_CRITICAL_SECTION();
    return 0;
}

PyObject *read_id(TextureObject *self) noexcept { return PyLong_FromUnsignedLong(record(self).id); }

template <int Texture::*field>
PyObject *read_field(TextureObject *self) noexcept
{
    return PyLong_FromLong(record(self).*field);
}

using T = TextureObject;
using R = Texture;
constexpr auto &owner = texture_name;

// clang-format off
PyGetSetDef texture_getset[] = {
    rt::property<owner, "valid",   read_valid>(),
    rt::property<owner, "filter",  read_mode<&T::_filter>, write_mode<&T::_filter, SetTextureFilter>>(),
    rt::property<owner, "wrap",    read_mode<&T::_wrap>,   write_mode<&T::_wrap, SetTextureWrap>>(),
    rt::property<owner, "id",      read_id>(),
    rt::property<owner, "width",   read_field<&R::width>>(),
    rt::property<owner, "height",  read_field<&R::height>>(),
    rt::property<owner, "mipmaps", read_field<&R::mipmaps>>(),
    rt::property<owner, "format",  read_field<&R::format>>(),
    {}  // sentinel
};
// clang-format on

// ---------------------------------------------------------------------------
// Python-visible functions: the name, the parameter and what it accepts,
// and the core.

constexpr rt::MethodRow texture_methods[] = {
    rt::method<unload>("unload"),
    rt::static_method<load, rt::exact_or_none(&PyUnicode_Type)>("load", "file_name", "Texture"),
    rt::static_method<load_from_image, rt::instance_or_none(&bound.image_type)>("load_from_image",
                                                                                "image", "Texture"),
};

}  // namespace

// ---------------------------------------------------------------------------
// The type and its native table

PyTypeObject texture_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = texture_name.text,
    .tp_basicsize = sizeof(TextureObject),
    .tp_dealloc = texture_dealloc,
    // Py_TPFLAGS_HAVE_FINALIZE is not needed: since 3.8 tp_finalize is
    // used whenever it is set.
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_getset = texture_getset,
    .tp_alloc = PyType_GenericAlloc,
    .tp_new = texture_tp_new,
    .tp_free = PyObject_Del,
    .tp_finalize = texture_finalize,
};

// Slot order is the binary interface; new entries only ever go at the end.
// The compiler holds this slot map to the header's entries: an entry out of
// order, or one left out (which would be a null slot), fails the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wmissing-field-initializers"
constinit TextureTable texture_table = {
    .new_ = rt::slot<new_texture, texture_name + ".new">,
    .c_load = rt::slot<load, texture_name + ".c_load">,
    .c_load_from_image = rt::slot<load_from_image, texture_name + ".c_load_from_image">,
    .c_unload = unload,
};
#pragma GCC diagnostic pop

int add_methods() noexcept { return rt::add_methods(&texture_type, texture_methods); }

}  // namespace korrin::texture
