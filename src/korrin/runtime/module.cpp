// The create and exec steps of module loading and the common preparation
// every korrin module does before its own steps.
#include "module.h"

#include "compat.h"
#include "korrin/texts.h"
#include "traceback.h"

namespace korrin::rt {

namespace {

// Process-wide; written only while the module loads.
PyObject *the_module = nullptr;
PyObject *the_globals = nullptr;
PyObject *the_builtins = nullptr;
int64_t main_interpreter_id = -1;

// -- The one module object, handed back on every import ---------------------
// A second import (after `del sys.modules[...]`) gets the module object the
// first one made: the create step hands it back. Multi-phase loading has no
// documented way to do that without losing memory, so the reliance on the
// interpreter is kept here, in these two functions, and nowhere else. The
// details (CPython 3.11 to 3.13):
// - PyModule_FromDefAndSpec sets the state pointer of whatever module object
//   a create step returns to null; seeing it null, the exec step allocates a
//   new state block (m_size bytes: 0, which is still a block) and runs the
//   exec slots on the module again.
// - That block comes from PyMem_Malloc, and the interpreter frees it only
//   when the module object dies, which this one never does.
// The block the module had before would be lost on every re-import. The
// create step notes it; the exec step frees it only once the interpreter has
// put another block in its place, so an interpreter that stopped dropping it
// would keep it untouched. tests/test_module_loading.py fails when either
// detail changes.
void *dropped_state = nullptr;

void note_state_to_drop(PyObject *module) noexcept
{
    // Null when the import before this one failed between its create and
    // exec steps: the block noted then is still the one to free.
    void *state = PyModule_GetState(module);
    if (state != nullptr) {
        dropped_state = state;
    }
}

void free_dropped_state(PyObject *module) noexcept
{
    if (dropped_state != nullptr && dropped_state != PyModule_GetState(module)) {
        PyMem_Free(dropped_state);
    }
    dropped_state = nullptr;
}

// Copies spec.<from> to module.<to>. An absent spec attribute is skipped; a
// None value is copied unless `skip_none`.
int copy_spec_attr(PyObject *spec, PyObject *module, const char *from, const char *to,
                   bool skip_none) noexcept
{
    PyObject *value = PyObject_GetAttrString(spec, from);
    if (value == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            return 0;
        }
        return -1;
    }
    int result = 0;
    if (!(skip_none && value == Py_None)) {
        result = PyObject_SetAttrString(module, to, value);
    }
    Py_DECREF(value);
    return result;
}

int check_interpreter() noexcept
{
    int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) {
        return -1;
    }
    if (main_interpreter_id == -1) {
        main_interpreter_id = id;
        return 0;
    }
    if (id != main_interpreter_id) {
        PyErr_SetString(PyExc_ImportError, KORRIN_TEXT_INTERPRETER_CHANGE);
        return -1;
    }
    return 0;
}

int warn_on_version_mismatch() noexcept
{
    int major;
    int minor;
    runtime_version(&major, &minor);
    if (major == PY_MAJOR_VERSION && minor == PY_MINOR_VERSION) {
        return 0;
    }
    return PyErr_WarnFormat(PyExc_RuntimeWarning, 1, KORRIN_TEXT_VERSION_MISMATCH, PY_MAJOR_VERSION,
                            PY_MINOR_VERSION, this_module.full_name,
                            KORRIN_TEXT_VERSION_DOES_NOT_MATCH, major, minor);
}

int enter_in_sys_modules(PyObject *module) noexcept
{
    PyObject *modules = PyImport_GetModuleDict();  // borrowed
    PyObject *name = PyUnicode_FromString(this_module.full_name);
    if (name == nullptr) {
        return -1;
    }
    int present = PySequence_Contains(modules, name);
    int result = present;
    if (present == 0) {
        result = PyObject_SetItem(modules, name, module);
    }
    Py_DECREF(name);
    return result < 0 ? -1 : 0;
}

int prepare(PyObject *module) noexcept
{
    PyObject *builtins = PyImport_AddModule("builtins");  // borrowed
    if (builtins == nullptr) {
        return -1;
    }
    the_builtins = builtins;
    if (PyModule_AddObjectRef(module, "__builtins__", builtins) < 0) {
        return -1;
    }
    if (warn_on_version_mismatch() < 0) {
        return -1;
    }
    return enter_in_sys_modules(module);
}

PyObject *module_create(PyObject *spec, PyModuleDef *) noexcept
{
    if (check_interpreter() < 0) {
        return nullptr;
    }
    if (the_module != nullptr) {
        note_state_to_drop(the_module);
        return Py_NewRef(the_module);
    }
    PyObject *name = PyObject_GetAttrString(spec, "name");
    if (name == nullptr) {
        return nullptr;
    }
    PyObject *module = PyModule_NewObject(name);
    Py_DECREF(name);
    if (module == nullptr) {
        return nullptr;
    }
    if (copy_spec_attr(spec, module, "loader", "__loader__", false) < 0 ||
        copy_spec_attr(spec, module, "origin", "__file__", false) < 0 ||
        copy_spec_attr(spec, module, "parent", "__package__", false) < 0 ||
        copy_spec_attr(spec, module, "submodule_search_locations", "__path__", true) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

int module_exec(PyObject *module) noexcept
{
    if (the_module != nullptr) {
        if (the_module == module) {
            // The module is complete already: a re-import runs nothing.
            free_dropped_state(module);
            return 0;
        }
        PyErr_Format(PyExc_RuntimeError, KORRIN_TEXT_ALREADY_IMPORTED, this_module.short_name);
        return -1;
    }
    the_module = Py_NewRef(module);
    the_globals = PyModule_GetDict(module);
    if (prepare(module) < 0) {
        goto failed;
    }
    if (this_module.steps(module) < 0) {
        add_traceback(this_module.init_name);
        goto failed;
    }
    return 0;

failed:
    // A later import starts again with a fresh module object; process-wide
    // work done so far stays and is redone harmlessly.
    the_globals = nullptr;
    Py_CLEAR(the_module);
    return -1;
}

// The state above is written only by the create and exec steps, which the
// import machinery runs once at a time for a module, and only read after:
// nothing here needs the global interpreter lock, so importing the module
// leaves a free-threaded interpreter without one.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_create, reinterpret_cast<void *>(module_create)},
    {Py_mod_exec,   reinterpret_cast<void *>(module_exec)  },
#ifdef Py_mod_gil
    {Py_mod_gil,    Py_MOD_GIL_NOT_USED                    },
#endif
    {0,             nullptr                                }  // sentinel
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = nullptr,
    .m_doc = nullptr,
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = module_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace

PyObject *module_definition() noexcept
{
    module_def.m_name = this_module.short_name;
    return PyModuleDef_Init(&module_def);
}

PyObject *module_globals() noexcept { return the_globals; }
PyObject *builtins() noexcept { return the_builtins; }

int add_test_dict(PyObject *module) noexcept
{
    PyObject *test = PyDict_New();
    if (test == nullptr) {
        return -1;
    }
    int added = PyModule_AddObjectRef(module, "__test__", test);
    Py_DECREF(test);
    return added;
}

}  // namespace korrin::rt
