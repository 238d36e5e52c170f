// A test-only peer module: fetches Rect's native table from the type's
// dictionary as any native module of the package would, and calls its slots
// by number, so the tests see the binary interface rather than our headers.
#include <Python.h>

#include <cstdint>
#include <cstring>

namespace {

struct Rectangle {
    float x, y, width, height;
};

using NewFn = PyObject *(*)(Rectangle) noexcept;
using ObjectFn = PyObject *(*)(PyObject *) noexcept;
using TruthFn = int (*)(PyObject *, PyObject *) noexcept;

void **table = nullptr;

int fetch_table() noexcept
{
    if (table != nullptr) {
        return 0;
    }
    PyObject *module = PyImport_ImportModule("korrin.rect.rect");
    if (module == nullptr) {
        return -1;
    }
    PyObject *type = PyObject_GetAttrString(module, "Rect");
    Py_DECREF(module);
    if (type == nullptr) {
        return -1;
    }
    PyObject *dict = PyObject_GetAttrString(type, "__dict__");
    Py_DECREF(type);
    if (dict == nullptr) {
        return -1;
    }
    PyObject *capsule = PyMapping_GetItemString(dict, "__pyx_vtable__");
    Py_DECREF(dict);
    if (capsule == nullptr) {
        return -1;
    }
    table = static_cast<void **>(PyCapsule_GetPointer(capsule, nullptr));
    Py_DECREF(capsule);
    return table == nullptr ? -1 : 0;
}

// Slot n, counted from 1 as documented.
void *slot(int n) noexcept { return table[n - 1]; }

float float_from_bits(uint32_t bits) noexcept
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// new_from_bits(x, y, w, h): slot 1 given four 32-bit patterns.
PyObject *new_from_bits(PyObject *, PyObject *args) noexcept
{
    unsigned int b[4];
    if (!PyArg_ParseTuple(args, "IIII", &b[0], &b[1], &b[2], &b[3]) || fetch_table() < 0) {
        return nullptr;
    }
    Rectangle r = {float_from_bits(b[0]), float_from_bits(b[1]), float_from_bits(b[2]),
                   float_from_bits(b[3])};
    return reinterpret_cast<NewFn>(slot(1))(r);
}

// raw_bits(rect): the four fields of a Rect as 32-bit patterns, read at the
// offset native callers rely on (after the header and the table pointer).
PyObject *raw_bits(PyObject *, PyObject *rect) noexcept
{
    const unsigned char *base = reinterpret_cast<const unsigned char *>(rect);
    uint32_t b[4];
    std::memcpy(b, base + sizeof(PyObject) + sizeof(void *), sizeof b);
    void *vtab;
    std::memcpy(&vtab, base + sizeof(PyObject), sizeof vtab);
    if (fetch_table() < 0) {
        return nullptr;
    }
    return Py_BuildValue("(IIII)O", b[0], b[1], b[2], b[3], vtab == table ? Py_True : Py_False);
}

// call_object(n, rect): slots 2, 3, 13 and 14.
PyObject *call_object(PyObject *, PyObject *args) noexcept
{
    int n;
    PyObject *rect;
    if (!PyArg_ParseTuple(args, "iO", &n, &rect) || fetch_table() < 0) {
        return nullptr;
    }
    if (n != 2 && n != 3 && n != 13 && n != 14) {
        PyErr_SetString(PyExc_ValueError, "not an object slot");
        return nullptr;
    }
    return reinterpret_cast<ObjectFn>(slot(n))(rect);
}

// call_truth(n, rect, arg, pass_null=False): slots 4 to 12. Returns
// (truth, exception or None): the slot's answer and whatever exception it
// left pending, taken off so the caller can look at both.
PyObject *call_truth(PyObject *, PyObject *args) noexcept
{
    int n;
    PyObject *rect, *arg;
    int pass_null = 0;
    if (!PyArg_ParseTuple(args, "iOO|p", &n, &rect, &arg, &pass_null) || fetch_table() < 0) {
        return nullptr;
    }
    if (n < 4 || n > 12) {
        PyErr_SetString(PyExc_ValueError, "not a truth slot");
        return nullptr;
    }
    int truth = reinterpret_cast<TruthFn>(slot(n))(rect, pass_null ? nullptr : arg);
#if PY_VERSION_HEX >= 0x030C0000
    PyObject *pending = PyErr_GetRaisedException();
#else
    PyObject *type, *pending, *tb;
    PyErr_Fetch(&type, &pending, &tb);
    PyErr_NormalizeException(&type, &pending, &tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
#endif
    PyObject *result = Py_BuildValue("iO", truth, pending != nullptr ? pending : Py_None);
    Py_XDECREF(pending);
    return result;
}

PyMethodDef methods[] = {
    {"new_from_bits", new_from_bits, METH_VARARGS, nullptr},
    {"raw_bits",      raw_bits,      METH_O,       nullptr},
    {"call_object",   call_object,   METH_VARARGS, nullptr},
    {"call_truth",    call_truth,    METH_VARARGS, nullptr},
    {nullptr,         nullptr,       0,            nullptr}  // sentinel
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "rect_consumer",
    .m_doc = nullptr,
    .m_size = -1,
    .m_methods = methods,
};

}  // namespace

PyMODINIT_FUNC PyInit_rect_consumer(void)
{
    PyObject *module = PyModule_Create(&module_def);
#ifdef Py_GIL_DISABLED
    // Nothing here needs the global interpreter lock (the table pointer is
    // found once and only read after), as for any module the package builds.
    if (module != nullptr && PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
#endif
    return module;
}
