// Installs the pickling-refusal hooks on a class.
#include "pickling.h"

#include <initializer_list>

#include "function.h"
#include "korrin/texts.h"
#include "ref.h"

namespace korrin::rt {

namespace {

// Every korrin record type refuses pickling with this one text, which code
// that pickles game state catches by its words.
PyObject *refuse(PyObject *) noexcept
{
    PyErr_SetString(PyExc_TypeError, KORRIN_TEXT_PICKLING_REFUSED);
    return nullptr;
}

// The state is not examined.
PyObject *refuse_state(PyObject *self, PyObject *) noexcept { return refuse(self); }

constexpr MethodRow hooks[] = {
    method<refuse>("__reduce__"),
    method<refuse_state>("__setstate__", "state"),
};

// The attribute `name` of `type` (a new reference), or null: with no
// exception set when the type has none.
PyObject *attribute_or_none(PyTypeObject *type, const char *name) noexcept
{
    PyObject *value = PyObject_GetAttrString(reinterpret_cast<PyObject *>(type), name);
    if (value == nullptr && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
    }
    return value;
}

// 1 when `type`'s attribute `name` is object's own, 0 when not, -1 on error.
// Absent from both counts as object's own: object has no __getstate__
// before 3.11.
int inherited_from_object(PyTypeObject *type, const char *name) noexcept
{
    Ref mine = Ref::steal(attribute_or_none(type, name));
    if (PyErr_Occurred()) {
        return -1;
    }
    Ref base = Ref::steal(attribute_or_none(&PyBaseObject_Type, name));
    if (PyErr_Occurred()) {
        return -1;
    }
    return mine.get() == base.get() ? 1 : 0;
}

int install(PyTypeObject *type) noexcept
{
    for (const char *name : {"__getstate__", "__reduce_ex__", "__reduce__"}) {
        int inherited = inherited_from_object(type, name);
        if (inherited <= 0) {
            return inherited;
        }
    }
    return add_methods(type, hooks);
}

}  // namespace

int install_pickling_refusal(PyTypeObject *type) noexcept
{
    if (install(type) < 0) {
        // Callers match this text too, when no other error explains the
        // failure.
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_RuntimeError, KORRIN_TEXT_PICKLING_SETUP, type->tp_name);
        }
        return -1;
    }
    return 0;
}

}  // namespace korrin::rt
