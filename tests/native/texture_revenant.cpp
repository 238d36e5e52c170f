// A test-only native module: a subclass of korrin's Texture defined
// statically, as a native module of the package may define one, whose
// finalizer keeps the dying handle alive (in the list `kept`) as many times
// as configure() says, and then, if told to, calls Texture's own finalizer
// as a subclass's finalizer calls its base's.
//
//     texture_revenant.configure(revivals, chains)
//     texture_revenant.Revenant()     # a Texture, made by Texture's allocation
//     texture_revenant.kept           # the handles the finalizer revived
#include <Python.h>

#include <korrin/texture.h>

namespace {

PyTypeObject *texture_type = nullptr;
PyObject *kept = nullptr;
long revivals = 0;
bool chains = false;

// A finalizer leaves the pending exception as it found it.
struct SavedError {
#if PY_VERSION_HEX >= 0x030C0000
    PyObject *exc = PyErr_GetRaisedException();
    ~SavedError() { PyErr_SetRaisedException(exc); }
#else
    PyObject *type, *value, *tb;
    SavedError() { PyErr_Fetch(&type, &value, &tb); }
    ~SavedError() { PyErr_Restore(type, value, tb); }
#endif
};

void revenant_finalize(PyObject *self) noexcept
{
    SavedError saved;
    if (revivals > 0) {
        revivals--;
        if (PyList_Append(kept, self) < 0) {
            PyErr_WriteUnraisable(self);
        }
    }
    if (chains) {
        texture_type->tp_finalize(self);
    }
}

PyTypeObject revenant_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "texture_revenant.Revenant",
    .tp_basicsize = sizeof(KorrinTextureObject),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_finalize = revenant_finalize,
};

PyObject *configure(PyObject *, PyObject *args) noexcept
{
    int chain;
    if (!PyArg_ParseTuple(args, "lp:configure", &revivals, &chain)) {
        return nullptr;
    }
    chains = chain != 0;
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"configure", configure, METH_VARARGS, nullptr},
    {}  // sentinel
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "texture_revenant",
    .m_size = -1,
    .m_methods = methods,
};

}  // namespace

PyMODINIT_FUNC PyInit_texture_revenant(void)
{
    KorrinTextureTable *table;
    if (korrin_texture_import(&texture_type, &table) < 0) {
        return nullptr;
    }
    revenant_type.tp_base = texture_type;
    if (PyType_Ready(&revenant_type) < 0) {
        return nullptr;
    }
    PyObject *module = PyModule_Create(&module_def);
    kept = PyList_New(0);
    if (module == nullptr || kept == nullptr || korrin_declare_gil_free(module) < 0 ||
        PyModule_AddObjectRef(module, "kept", kept) < 0 ||
        PyModule_AddObjectRef(module, "Revenant", reinterpret_cast<PyObject *>(&revenant_type)) <
            0) {
        Py_XDECREF(module);
        return nullptr;
    }
    return module;
}
