// Makes a code object and a frame for an operation name and records the
// frame on the pending exception.
#include "traceback.h"

#include <Python.h>
#include <frameobject.h>

#include "compat.h"
#include "module.h"

namespace korrin::rt {

void add_traceback(const char *name, PyCodeObject **code) noexcept
{
    // Building the entry must not replace the exception it annotates.
    PyObject *exc = take_exception();
    if (exc == nullptr) {
        return;
    }
    if (*code == nullptr) {
        *code = PyCode_NewEmpty(this_module.source_name, name, 0);
    }
    PyObject *globals = module_globals();
    PyObject *own_globals = nullptr;
    if (globals == nullptr) {
        globals = own_globals = PyDict_New();
    }
    PyFrameObject *frame = nullptr;
    if (*code != nullptr && globals != nullptr) {
        frame = PyFrame_New(PyThreadState_Get(), *code, globals, nullptr);
    }
    PyErr_Clear();
    restore_exception(exc);
    if (frame != nullptr) {
        PyTraceBack_Here(frame);
        Py_DECREF(frame);
    }
    Py_XDECREF(own_globals);
}

void add_traceback(const char *name) noexcept
{
    PyCodeObject *code = nullptr;
    add_traceback(name, &code);
    Py_XDECREF(code);
}

}  // namespace korrin::rt
