// Installs the pickling-refusal hooks on a class.
#include "pickling.h"

#include <initializer_list>

#include "ref.h"
#include "traceback.h"

namespace korrin::rt {

PyObject *refuse_pickling(const char *where) noexcept
{
    PyErr_SetString(PyExc_TypeError,
                    "Pickling of struct members such as self._raw must be explicitly requested "
                    "with @auto_pickle(True)");
    add_traceback(where);
    return nullptr;
}

namespace {

// 1 when `type`'s attribute `name` is object's own, 0 when not, -1 on error.
int inherited_from_object(PyTypeObject *type, const char *name) noexcept
{
    Ref mine = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject *>(type), name));
    if (!mine) {
        return -1;
    }
    Ref base = Ref::steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject *>(&PyBaseObject_Type), name));
    if (!base) {
        return -1;
    }
    return mine.get() == base.get() ? 1 : 0;
}

int install(PyTypeObject *type, const MethodSpec *reduce, const MethodSpec *setstate,
            const char *class_name, const char *module_name) noexcept
{
    for (const char *name : {"__getstate__", "__reduce_ex__", "__reduce__"}) {
        int inherited = inherited_from_object(type, name);
        if (inherited <= 0) {
            return inherited;
        }
    }
    for (const MethodSpec *spec : {reduce, setstate}) {
        Ref function = Ref::steal(new_function(spec, class_name, module_name, nullptr));
        if (!function || set_type_attr(type, spec->name, function.get()) < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

int install_pickling_refusal(PyTypeObject *type, const MethodSpec *reduce,
                             const MethodSpec *setstate, const char *class_name,
                             const char *module_name) noexcept
{
    if (install(type, reduce, setstate, class_name, module_name) < 0) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_RuntimeError, "Unable to initialize pickling for %.200s",
                         type->tp_name);
        }
        return -1;
    }
    return 0;
}

}  // namespace korrin::rt
