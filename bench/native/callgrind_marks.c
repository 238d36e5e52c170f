/* Marks for callgrind, called from the script it runs: counting starts
 * when asked, a count can be thrown away, and each dump is labelled. Outside
 * valgrind every call does nothing.
 *
 *     import callgrind_marks as marks
 *     marks.start(); marks.zero(); work(); marks.dump("label") */
#include <Python.h>

#include <valgrind/callgrind.h>

static PyObject *start(PyObject *self, PyObject *unused)
{
    (void)self;
    (void)unused;
    CALLGRIND_START_INSTRUMENTATION;
    Py_RETURN_NONE;
}

static PyObject *zero(PyObject *self, PyObject *unused)
{
    (void)self;
    (void)unused;
    CALLGRIND_ZERO_STATS;
    Py_RETURN_NONE;
}

static PyObject *dump(PyObject *self, PyObject *label)
{
    (void)self;
    const char *text = PyUnicode_AsUTF8(label);
    if (text == NULL) {
        return NULL;
    }
    CALLGRIND_DUMP_STATS_AT(text);
    Py_RETURN_NONE;
}

static PyMethodDef methods[] = {
    {"start", start, METH_NOARGS, NULL},
    {"zero",  zero,  METH_NOARGS, NULL},
    {"dump",  dump,  METH_O,      NULL},
    {NULL,    NULL,  0,           NULL}  /* sentinel */
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT, "callgrind_marks", NULL, -1, methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit_callgrind_marks(void)
{
    PyObject *created = PyModule_Create(&module);
#ifdef Py_GIL_DISABLED
    /* Its calls only tell valgrind where a count starts and ends. */
    if (created != NULL && PyUnstable_Module_SetGIL(created, Py_MOD_GIL_NOT_USED) < 0) {
        Py_DECREF(created);
        return NULL;
    }
#endif
    return created;
}
