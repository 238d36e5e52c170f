// Readying and publishing a module's class.
#include "class.h"

#include "korrin/native.h"
#include "name.h"
#include "pickling.h"

namespace korrin::rt {

int add_class(PyObject *module, PyTypeObject *type, void *table) noexcept
{
    // Readying must come first: it creates the type's dictionary, which then receives the table.
    if (PyType_Ready(type) < 0 || korrin_publish_native(type, table) < 0) {
        return -1;
    }
    const char *name = split_last_dot(type->tp_name).last;
    // This call adds its own reference instead of stealing one, so neither outcome needs a release
    // here.
    if (PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject *>(type)) < 0) {
        return -1;
    }
    return install_pickling_refusal(type);
}

}  // namespace korrin::rt
