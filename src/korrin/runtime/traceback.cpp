// Makes a code object and a frame for an operation name and records the
// frame on the pending exception.
#include "traceback.h"

#include <Python.h>
#include <frameobject.h>

#include <atomic>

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
    // Without the GIL two threads may fail at once: the first code object
    // published is the one kept, and the other thread's is dropped.
    std::atomic_ref<PyCodeObject *> cached(*code);
    PyCodeObject *entry = cached.load(std::memory_order_acquire);
    if (entry == nullptr) {
        PyCodeObject *made = PyCode_NewEmpty(this_module.source_name, name, 0);
        if (made != nullptr) {
            PyCodeObject *published = nullptr;
            if (cached.compare_exchange_strong(published, made, std::memory_order_acq_rel)) {
                entry = made;
            } else {
                Py_DECREF(made);
                entry = published;
            }
        }
    }
    PyObject *globals = module_globals();
    PyObject *own_globals = nullptr;
    if (globals == nullptr) {
        globals = own_globals = PyDict_New();
    }
    PyFrameObject *frame = nullptr;
    if (entry != nullptr && globals != nullptr) {
        frame = PyFrame_New(PyThreadState_Get(), entry, globals, nullptr);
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
