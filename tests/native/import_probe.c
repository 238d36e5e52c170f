/* A test-only module in C: korrin's public headers compiled as C, and their
 * import helper called on whatever type the tests name. */
#include <Python.h>

#include <korrin/rect.h>
#include <korrin/texture.h>

/* probe(module, name, instance_size): (type, table address) as
 * korrin_import_native finds them, or its exception. */
static PyObject *probe(PyObject *self, PyObject *args)
{
    const char *module_name, *type_name;
    Py_ssize_t size;
    PyTypeObject *type = NULL;
    void *table = NULL;
    (void)self;
    if (!PyArg_ParseTuple(args, "ssn", &module_name, &type_name, &size)) {
        return NULL;
    }
    if (korrin_import_native(module_name, type_name, size, &type, &table) < 0) {
        return NULL;
    }
    PyObject *result = Py_BuildValue("NK", (PyObject *)type, (unsigned long long)(uintptr_t)table);
    return result;
}

/* tables(): the Rect and Texture tables' addresses, through the helpers
 * each header gives. */
static PyObject *tables(PyObject *self, PyObject *unused)
{
    PyTypeObject *rect_type, *texture_type;
    KorrinRectTable *rect;
    KorrinTextureTable *texture;
    (void)self;
    (void)unused;
    if (korrin_rect_import(&rect_type, &rect) < 0) {
        return NULL;
    }
    if (korrin_texture_import(&texture_type, &texture) < 0) {
        Py_DECREF(rect_type);
        return NULL;
    }
    return Py_BuildValue("NKNK", (PyObject *)rect_type, (unsigned long long)(uintptr_t)rect,
                         (PyObject *)texture_type, (unsigned long long)(uintptr_t)texture);
}

static PyMethodDef methods[] = {
    {"probe",  probe,  METH_VARARGS, NULL},
    {"tables", tables, METH_NOARGS,  NULL},
    {NULL,     NULL,   0,            NULL}  /* sentinel */
};

static PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "import_probe", NULL, -1, methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit_import_probe(void)
{
    PyObject *module = PyModule_Create(&module_def);
    if (module != NULL && korrin_declare_gil_free(module) < 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
