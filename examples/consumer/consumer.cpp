// An example native module built on korrin: it keeps Rects and Textures in
// native code and calls them through their native tables, without going
// through Python for each operation. It needs only korrin's public headers:
//
//     include="$(python3 -c 'import korrin; print(korrin.get_include())')"
//     suffix="$(python3-config --extension-suffix)"
//     g++ -std=c++20 -shared -fPIC $(python3-config --includes) -I"$include" consumer.cpp -o consumer$suffix
//
//     import consumer
//     consumer.grid(columns, rows, size)   # Rects tiling a grid, row by row
//     consumer.hits(rects, probe)          # indices of the rects overlapping probe
//     consumer.bounds(rect)                # (x, y, width, height)
//     consumer.load_all(images)            # a Texture for each Image
//     consumer.move(texture)               # a new handle owning texture's texture
//     consumer.unload_all(textures)        # releases each texture
#include <Python.h>

#include <korrin/rect.h>
#include <korrin/texture.h>

namespace {

// Bound once at import; korrin's types live as long as the interpreter.
PyTypeObject *rect_type = nullptr;
korrin::rect::RectTable *rect = nullptr;
PyTypeObject *texture_type = nullptr;
korrin::texture::TextureTable *texture = nullptr;

korrin::rect::RectObject *as_rect(PyObject *op) noexcept
{
    return reinterpret_cast<korrin::rect::RectObject *>(op);
}

korrin::texture::TextureObject *as_texture(PyObject *op) noexcept
{
    return reinterpret_cast<korrin::texture::TextureObject *>(op);
}

// Each item of `sequence` must be a `type` (or a subclass); null with a
// TypeError naming the first that is not. A new reference to the sequence's
// list or tuple form otherwise.
PyObject *all_of(PyObject *sequence, PyTypeObject *type, const char *what) noexcept
{
    PyObject *items = PySequence_Fast(sequence, "expected a sequence");
    if (items == nullptr) {
        return nullptr;
    }
    Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
    for (Py_ssize_t i = 0; i < n; i++) {
        PyObject *item = PySequence_Fast_GET_ITEM(items, i);
        if (!PyObject_TypeCheck(item, type)) {
            PyErr_Format(PyExc_TypeError, "item %zd is not a %s but %.200s", i, what,
                         Py_TYPE(item)->tp_name);
            Py_DECREF(items);
            return nullptr;
        }
    }
    return items;
}

PyObject *grid(PyObject *, PyObject *args) noexcept
{
    int columns, rows;
    float size;
    if (!PyArg_ParseTuple(args, "iif:grid", &columns, &rows, &size)) {
        return nullptr;
    }
    if (columns < 0 || rows < 0) {
        PyErr_SetString(PyExc_ValueError, "a grid has no negative extent");
        return nullptr;
    }
    PyObject *result = PyList_New(static_cast<Py_ssize_t>(columns) * rows);
    if (result == nullptr) {
        return nullptr;
    }
    for (int row = 0; row < rows; row++) {
        for (int column = 0; column < columns; column++) {
            Rectangle cell = {column * size, row * size, size, size};
            PyObject *r = rect->new_(cell);
            if (r == nullptr) {
                Py_DECREF(result);
                return nullptr;
            }
            PyList_SET_ITEM(result, static_cast<Py_ssize_t>(row) * columns + column, r);
        }
    }
    return result;
}

PyObject *hits(PyObject *, PyObject *args) noexcept
{
    PyObject *sequence, *probe;
    if (!PyArg_ParseTuple(args, "OO!:hits", &sequence, rect_type, &probe)) {
        return nullptr;
    }
    PyObject *items = all_of(sequence, rect_type, "Rect");
    if (items == nullptr) {
        return nullptr;
    }
    PyObject *result = PyList_New(0);
    Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
    for (Py_ssize_t i = 0; result != nullptr && i < n; i++) {
        // Slot 10 never fails: no exception to look for.
        if (rect->collide_rect_rect(as_rect(PySequence_Fast_GET_ITEM(items, i)), as_rect(probe))) {
            PyObject *index = PyLong_FromSsize_t(i);
            if (index == nullptr || PyList_Append(result, index) < 0) {
                Py_CLEAR(result);
            }
            Py_XDECREF(index);
        }
    }
    Py_DECREF(items);
    return result;
}

PyObject *bounds(PyObject *, PyObject *arg) noexcept
{
    if (!PyObject_TypeCheck(arg, rect_type)) {
        PyErr_Format(PyExc_TypeError, "bounds() needs a Rect, not %.200s", Py_TYPE(arg)->tp_name);
        return nullptr;
    }
    return rect->get_tuple(as_rect(arg));
}

PyObject *load_all(PyObject *, PyObject *images) noexcept
{
    PyObject *items = PySequence_Fast(images, "load_all() needs a sequence of Images");
    if (items == nullptr) {
        return nullptr;
    }
    Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
    PyObject *result = PyList_New(n);
    for (Py_ssize_t i = 0; result != nullptr && i < n; i++) {
        // Slot 3 checks nothing but None: an Image of the companion module
        // is what it reads.
        PyObject *t = texture->c_load_from_image(PySequence_Fast_GET_ITEM(items, i));
        if (t == nullptr) {
            Py_CLEAR(result);
        } else {
            PyList_SET_ITEM(result, i, t);
        }
    }
    Py_DECREF(items);
    return result;
}

// The record changes hands: the old handle is left empty, exactly as its
// release would leave it, so the texture is still released once. Slot 1
// takes the record over even when it fails, so nothing is given back then.
PyObject *move(PyObject *, PyObject *arg) noexcept
{
    if (!PyObject_TypeCheck(arg, texture_type)) {
        PyErr_Format(PyExc_TypeError, "move() needs a Texture, not %.200s", Py_TYPE(arg)->tp_name);
        return nullptr;
    }
    korrin::texture::TextureObject *source = as_texture(arg);
    Texture record = source->_raw;
    source->_raw = Texture{};
    return texture->new_(record);
}

PyObject *unload_all(PyObject *, PyObject *textures) noexcept
{
    PyObject *items = all_of(textures, texture_type, "Texture");
    if (items == nullptr) {
        return nullptr;
    }
    Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
    for (Py_ssize_t i = 0; i < n; i++) {
        texture->c_unload(as_texture(PySequence_Fast_GET_ITEM(items, i)));
    }
    Py_DECREF(items);
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"grid",       grid,       METH_VARARGS, "grid(columns, rows, size): Rects tiling a grid, row by row." },
    {"hits",       hits,       METH_VARARGS, "hits(rects, probe): indices of the rects that overlap probe."},
    {"bounds",     bounds,     METH_O,       "bounds(rect): (x, y, width, height)."                        },
    {"load_all",   load_all,   METH_O,       "load_all(images): a Texture for each Image."                 },
    {"move",       move,       METH_O,       "move(texture): a new handle that owns texture's texture."    },
    {"unload_all", unload_all, METH_O,       "unload_all(textures): releases each texture."                },
    {nullptr,      nullptr,    0,            nullptr                                                       }  // sentinel
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "consumer",
    .m_doc = "An example native module calling korrin's Rect and Texture natively.",
    .m_size = -1,
    .m_methods = methods,
    .m_slots = nullptr,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_consumer(void)
{
    if ((rect == nullptr && korrin_rect_import(&rect_type, &rect) < 0) ||
        (texture == nullptr && korrin_texture_import(&texture_type, &texture) < 0)) {
        return nullptr;
    }
    // Nothing here needs the global interpreter lock: the tables are found
    // once, above, and only read afterwards.
    PyObject *module = PyModule_Create(&module_def);
    if (module != nullptr && korrin_declare_gil_free(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
