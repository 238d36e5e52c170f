// Companion binding: the one native-table import of the public headers,
// reporting a table that does not fit with the capsule interface's own
// errors.
#include "companion.h"

#include "korrin/native.h"

namespace korrin::rt {

int find_companion(const char *module_name, const char *attr, Py_ssize_t expected_size,
                   PyTypeObject **type, void **table) noexcept
{
    return korrin_find_native(module_name, attr, expected_size, KORRIN_NATIVE_CAPSULE_ERRORS, type,
                              table);
}

}  // namespace korrin::rt
