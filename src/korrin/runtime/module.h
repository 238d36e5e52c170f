// Multi-phase module loading shared by korrin's modules: the create step
// (one interpreter per process, one module object), the exec step's common
// preparation, and the process-wide state every module keeps.
//
// Each module defines `korrin::rt::this_module`; the runtime is linked into
// every module separately, so this state is per module, never shared.
#ifndef KORRIN_RUNTIME_MODULE_H
#define KORRIN_RUNTIME_MODULE_H

#include <Python.h>

namespace korrin::rt {

struct ModuleInfo {
    const char *short_name;   // "rect"
    const char *full_name;    // "korrin.rect.rect"
    const char *init_name;    // "init korrin.rect.rect", the failing import's traceback entry
    const char *source_name;  // file name shown in traceback entries
    // The module's own exec steps, in order; -1 with an exception set on failure.
    int (*steps)(PyObject *module) noexcept;
};

extern const ModuleInfo this_module;

// What the module's PyInit_ function returns: the definition for
// multi-phase initialisation, named after this_module, with no docstring, no
// functions and no per-module state.
PyObject *module_definition() noexcept;

// The executing or executed module's namespace (borrowed; null before the
// exec step and after a failed one).
PyObject *module_globals() noexcept;
// The builtins module, looked up once when the module is prepared (borrowed).
PyObject *builtins() noexcept;

// The empty `__test__` dictionary each module ends its exec step with: 0,
// or -1 with an exception set.
int add_test_dict(PyObject *module) noexcept;

}  // namespace korrin::rt

// A module's description and its one export, PyInit_<name>, from its short
// name, its full name and its own exec steps:
//
//     KORRIN_MODULE(rect, "korrin.rect.rect", korrin::rect::exec_steps)
#define KORRIN_MODULE(name, full_name_, steps_)              \
    const korrin::rt::ModuleInfo korrin::rt::this_module = { \
        .short_name = #name,                                 \
        .full_name = full_name_,                             \
        .init_name = "init " full_name_,                     \
        .source_name = "<" full_name_ ">",                   \
        .steps = steps_,                                     \
    };                                                       \
    PyMODINIT_FUNC PyInit_##name(void) { return korrin::rt::module_definition(); }

#endif
