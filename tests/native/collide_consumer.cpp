// A test-only peer module: takes korrin.collide's native table as a native
// module built on korrin would, through the installed header, and calls
// each slot with what the test hands it, so the tests see the binary
// interface.
#include <Python.h>

#include <korrin/collide.h>

namespace {

KorrinCollideTable *table = nullptr;

int fetch_table() noexcept { return table != nullptr ? 0 : korrin_collide_import(&table); }

// (result, exception or None): the slot's answer and whatever exception it
// left pending, taken off so that the caller can look at both. A null
// result is None.
PyObject *answer(PyObject *result) noexcept
{
#if PY_VERSION_HEX >= 0x030C0000
    PyObject *pending = PyErr_GetRaisedException();
#else
    PyObject *type, *pending, *tb;
    PyErr_Fetch(&type, &pending, &tb);
    PyErr_NormalizeException(&type, &pending, &tb);
    if (pending != nullptr && tb != nullptr) {
        PyException_SetTraceback(pending, tb);
    }
    Py_XDECREF(type);
    Py_XDECREF(tb);
#endif
    PyObject *pair = Py_BuildValue("OO", result != nullptr ? result : Py_None,
                                   pending != nullptr ? pending : Py_None);
    Py_XDECREF(result);
    Py_XDECREF(pending);
    return pair;
}

// table_address(): where korrin_collide_import found the table.
PyObject *table_address(PyObject *, PyObject *) noexcept
{
    if (fetch_table() < 0) {
        return nullptr;
    }
    return PyLong_FromVoidPtr(table);
}

// collide_list(rect, rects): slot 1, its index as an int.
PyObject *collide_list(PyObject *, PyObject *args) noexcept
{
    PyObject *rect, *rects;
    if (!PyArg_ParseTuple(args, "OO", &rect, &rects) || fetch_table() < 0) {
        return nullptr;
    }
    Py_ssize_t index = table->collide_list(reinterpret_cast<KorrinRectObject *>(rect), rects);
    return answer(PyLong_FromSsize_t(index));
}

// collide_list_all(rect, rects), collide_point_all(point, rects): slots 2, 3.
PyObject *collide_list_all(PyObject *, PyObject *args) noexcept
{
    PyObject *rect, *rects;
    if (!PyArg_ParseTuple(args, "OO", &rect, &rects) || fetch_table() < 0) {
        return nullptr;
    }
    return answer(table->collide_list_all(reinterpret_cast<KorrinRectObject *>(rect), rects));
}

PyObject *collide_point_all(PyObject *, PyObject *args) noexcept
{
    PyObject *point, *rects;
    if (!PyArg_ParseTuple(args, "OO", &point, &rects) || fetch_table() < 0) {
        return nullptr;
    }
    return answer(table->collide_point_all(point, rects));
}

// collide_pairs(a, b, pass_null=False): slot 4, b as null when asked.
PyObject *collide_pairs(PyObject *, PyObject *args) noexcept
{
    PyObject *a, *b;
    int pass_null = 0;
    if (!PyArg_ParseTuple(args, "OO|p", &a, &b, &pass_null) || fetch_table() < 0) {
        return nullptr;
    }
    return answer(table->collide_pairs(a, pass_null ? nullptr : b));
}

PyMethodDef methods[] = {
    {"table_address",     table_address,     METH_NOARGS,  nullptr},
    {"collide_list",      collide_list,      METH_VARARGS, nullptr},
    {"collide_list_all",  collide_list_all,  METH_VARARGS, nullptr},
    {"collide_point_all", collide_point_all, METH_VARARGS, nullptr},
    {"collide_pairs",     collide_pairs,     METH_VARARGS, nullptr},
    {nullptr,             nullptr,           0,            nullptr}  // sentinel
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "collide_consumer",
    .m_doc = nullptr,
    .m_size = -1,
    .m_methods = methods,
};

}  // namespace

// Nothing here needs the global interpreter lock: the table is found once
// and only read after.
PyMODINIT_FUNC PyInit_collide_consumer(void)
{
    PyObject *module = PyModule_Create(&module_def);
    if (module != nullptr && korrin_declare_gil_free(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
