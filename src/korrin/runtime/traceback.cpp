// Makes a code object and a frame for an operation name and records the
// frame on the pending exception. Code objects are cached per name because
// failing calls can be frequent (a game loop catching ValueError).
#include "traceback.h"

#include <Python.h>
#include <frameobject.h>

#include "compat.h"
#include "module.h"

namespace korrin::rt {

namespace {

struct CodeCacheEntry {
    const char *name;
    PyCodeObject *code;
};

constexpr int code_cache_size = 64;
CodeCacheEntry code_cache[code_cache_size];
int code_cache_used = 0;

PyCodeObject *new_code_for(const char *name) noexcept
{
    for (int i = 0; i < code_cache_used; i++) {
        if (code_cache[i].name == name) {
            Py_INCREF(code_cache[i].code);
            return code_cache[i].code;
        }
    }
    PyCodeObject *code = PyCode_NewEmpty(this_module.source_name, name, 0);
    if (code != nullptr && code_cache_used < code_cache_size) {
        Py_INCREF(code);
        code_cache[code_cache_used++] = {name, code};
    }
    return code;
}

}  // namespace

void add_traceback(const char *name) noexcept
{
    // Building the entry must not replace the exception it annotates.
    PyObject *exc = take_exception();
    if (exc == nullptr) {
        return;
    }
    PyObject *globals = module_globals();
    PyObject *own_globals = nullptr;
    if (globals == nullptr) {
        globals = own_globals = PyDict_New();
    }
    PyCodeObject *code = new_code_for(name);
    PyFrameObject *frame = nullptr;
    if (code != nullptr && globals != nullptr) {
        frame = PyFrame_New(PyThreadState_Get(), code, globals, nullptr);
    }
    PyErr_Clear();
    restore_exception(exc);
    if (frame != nullptr) {
        PyTraceBack_Here(frame);
        Py_DECREF(frame);
    }
    Py_XDECREF(code);
    Py_XDECREF(own_globals);
}

}  // namespace korrin::rt
