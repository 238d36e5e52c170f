// Method function objects: what the package stores in a class dictionary
// for each Python-visible method. Each type declares its methods once, as a
// constant table of rows:
//
//     constexpr rt::MethodRow rect_methods[] = {
//         rt::method<get_width>("get_width"),
//         rt::method<collide_point_tuple, rt::exact_or_none(&PyTuple_Type)>("collide_point_tuple", "point"),
//         ...
//     };
//
// A row names the method and its parameter, says what the parameter
// accepts, and names the core: a plain function over the object's record
// that returns a new reference (or null), a truth value 1 or 0 (or -1), or
// nothing, with an exception set on failure. From the core's own signature
// the helpers choose how the function parses its arguments, converts the
// result and reports a failure, so a row cannot disagree with its core.
//
// The function objects bind like functions written in Python, are called
// by vectorcall, and carry the method-descriptor flag so that
// `obj.method(arg)` makes no bound-method object: an interpreter detail
// (its method load honours the flag for any type, and specialises it from
// 3.11 on) that tests/test_interpreter.py checks. Like the interpreter's
// own functions they take weak references, pickle and copy by reference
// (as their class's attribute), and tell `inspect` their parameters through
// a `__text_signature__` made from the row. Everything a Python call
// does besides the core happens here: the argument count and keywords, the
// test of `self` and of a typed parameter, the result, and the traceback
// entry "<module>.<class>.<method>" of a failure.
//
// How a call is checked, the same for every row (tests/test_runtime.py
// holds each rule):
//
//   row                          takes, besides how it is reached
//   method<core>(name)           self
//   method<core>(name, param)    self, then one argument: `param`
//   static_method(name, param)   one argument: `param`; no self
//
// - Order: `self` first; then too many positional arguments; then the
//   keywords, in the order given; then a missing argument (its keyword
//   may have given it); then the type of a typed parameter. The first
//   rule broken raises.
// - Count: the argument besides `self` is counted in positional arguments
//   only. A row with a parameter called as `m(a, b)`, or as `m()` with no
//   keyword for it, raises TypeError "m() takes exactly 1 positional
//   argument (2 given)" ("(0 given)"); one without, called as `m(a)`, "m()
//   takes exactly 0 positional arguments (1 given)".
// - Keywords: a row without a parameter refuses every keyword, naming the
//   first: "m() got an unexpected keyword argument 'k'". A row with one
//   takes its name once, in place of the positional argument: any other
//   name is unexpected in the same words, its name after a positional
//   argument raises "m() got multiple values for keyword argument 'p'",
//   and a keyword that is not a string (only a C caller can pass one)
//   "m() keywords must be strings".
// - Unbound call through the class: `C.m` is the function itself, and
//   `self` is its first positional argument. With none (keywords or not)
//   the call raises "m() needs an argument"; with one that is not an
//   instance of the class (a subclass's is) it raises "descriptor 'm' for
//   'C' objects doesn't apply to a 'T' object", and the core never sees
//   it. Through an instance the function binds as a Python function does.
//   A static method is stored as a staticmethod and binds to nothing.
// - Typed parameter: exact_or_none(T) takes T itself or None, never a subclass;
//   instance(T) takes T or a subclass and refuses None; instance_or_none
//   takes the bound companion class, a subclass, or None, and while the
//   companion is not bound yet refuses anything else with the
//   interpreter's ImportError for a partially initialised module. A
//   refusal raises "Argument 'p' has incorrect type (expected T, got U)".
// - Traceback: errors of `self`, count and keywords come before the
//   operation starts and add no entry; a refused type and every failure
//   of the core add the entry "<module>.<class>.<method>".
// - The common call (positional, `self` of exactly the class, an argument
//   of exactly the type the parameter takes) goes straight to the core;
//   every other call takes the checked path, which gives the same answer.
#ifndef KORRIN_RUNTIME_FUNCTION_H
#define KORRIN_RUNTIME_FUNCTION_H

#include <Python.h>

#include <cstddef>
#include <type_traits>

#include "args.h"
#include "compat.h"

namespace korrin::rt {

struct MethodRow {
    const char *name;
    const char *param;    // the parameter besides `self` (also its keyword), or null
    const char *returns;  // the return annotation's text, or null
    bool is_static;       // stored as the built-in staticmethod wrapping the function
    vectorcallfunc call;
};

struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const MethodRow *row;
    PyTypeObject *owner;  // the class it belongs to; `self` must be an instance of it
    PyObject *name;
    PyObject *qualname;
    PyObject *module;
    PyObject *param;        // interned parameter name, or null
    PyObject *annotations;  // or null
    PyObject *where;        // the traceback entry's name, "<module>.<qualname>"
    PyCodeObject *code;     // that entry's code object, made at the first failure
    PyObject *weakreflist;  // weak references to the function, or null
};

// Creates the function for each row, in order, and stores it in `type`'s
// dictionary under its name, refreshing the type's attribute cache after
// each store. 0, or -1 with an exception set.
int add_methods(PyTypeObject *type, const MethodRow *rows, std::size_t count) noexcept;

template <std::size_t N>
int add_methods(PyTypeObject *type, const MethodRow (&rows)[N]) noexcept
{
    return add_methods(type, rows, N);
}

// Stores `value` (borrowed) in `type`'s own dictionary and refreshes the
// type's attribute cache.
int set_type_attr(PyTypeObject *type, const char *name, PyObject *value) noexcept;

// ---------------------------------------------------------------------------
// How a row's function is called. The common call (an instance of the class
// itself, positional arguments only, an argument of exactly the type the
// parameter takes) goes straight to the core; everything else takes the
// checked path, whose errors are worded as Python's own.

namespace call {

template <class F>
struct Core;
template <class R, class S>
struct Core<R (*)(S *) noexcept> {
    using Result = R;
    using Self = S;
};
template <class R, class S, class A>
struct Core<R (*)(S *, A) noexcept> {
    using Result = R;
    using Self = S;
    using Arg = A;
};

inline FunctionObject *as_function(PyObject *op) noexcept
{
    return reinterpret_cast<FunctionObject *>(op);
}

// Adds the function's traceback entry to the pending exception; null.
KORRIN_COLD PyObject *fail(FunctionObject *f) noexcept;

// The checked paths: false (or null) with the TypeError set when the call
// does not fit. The one argument comes back borrowed.
[[gnu::noinline]] bool noargs_fits(FunctionObject *f, PyObject *const *args, Py_ssize_t nargs,
                                   PyObject *kwnames) noexcept;
[[gnu::noinline]] PyObject *method_argument(FunctionObject *f, PyObject *const *args,
                                            Py_ssize_t nargs, PyObject *kwnames) noexcept;
[[gnu::noinline]] PyObject *static_argument(FunctionObject *f, PyObject *const *args,
                                            Py_ssize_t nargs, PyObject *kwnames) noexcept;

inline PyObject *finish(FunctionObject *f, PyObject *result) noexcept
{
    return result != nullptr ? result : fail(f);
}

inline PyObject *finish(FunctionObject *f, int truth) noexcept
{
    if (truth < 0) [[unlikely]] {
        return fail(f);
    }
    return new_bool(truth != 0);
}

template <auto core, class... A>
inline PyObject *invoke(FunctionObject *f, A... args) noexcept
{
    if constexpr (std::is_void_v<decltype(core(args...))>) {
        core(args...);
        Py_RETURN_NONE;
    } else {
        return finish(f, core(args...));
    }
}

template <class T>
inline T cast(PyObject *op) noexcept
{
    return reinterpret_cast<T>(op);
}

template <auto core>
inline PyObject *with_self(FunctionObject *f, PyObject *self) noexcept
{
    using C = Core<decltype(core)>;
    return invoke<core>(f, cast<typename C::Self *>(self));
}

template <auto core, Accepts accepts>
inline PyObject *with_argument(FunctionObject *f, PyObject *self, PyObject *arg) noexcept
{
    if (!passes<accepts>(arg)) [[unlikely]] {
        refuse<accepts>(f->row->param, arg, f->owner);
        return fail(f);
    }
    using C = Core<decltype(core)>;
    return invoke<core>(f, cast<typename C::Self *>(self), cast<typename C::Arg>(arg));
}

// The checked paths of the calls below, out of line so that the common
// call needs no stack frame of its own.
template <auto core>
[[gnu::noinline]] PyObject *noargs_checked(FunctionObject *f, PyObject *const *args,
                                           Py_ssize_t nargs, PyObject *kwnames) noexcept
{
    if (!noargs_fits(f, args, nargs, kwnames)) {
        return nullptr;
    }
    return with_self<core>(f, args[0]);
}

template <auto core, Accepts accepts>
[[gnu::noinline]] PyObject *one_checked(FunctionObject *f, PyObject *const *args, Py_ssize_t nargs,
                                        PyObject *kwnames) noexcept
{
    PyObject *arg = method_argument(f, args, nargs, kwnames);
    if (arg == nullptr) {
        return nullptr;
    }
    return with_argument<core, accepts>(f, args[0], arg);
}

template <auto core>
PyObject *noargs(PyObject *op, PyObject *const *args, size_t nargsf, PyObject *kwnames) noexcept
{
    FunctionObject *f = as_function(op);
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (nargs == 1 && kwnames == nullptr && Py_IS_TYPE(args[0], f->owner)) [[likely]] {
        return with_self<core>(f, args[0]);
    }
    return noargs_checked<core>(f, args, nargs, kwnames);
}

template <auto core, Accepts accepts>
PyObject *one(PyObject *op, PyObject *const *args, size_t nargsf, PyObject *kwnames) noexcept
{
    FunctionObject *f = as_function(op);
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (nargs == 2 && kwnames == nullptr && Py_IS_TYPE(args[0], f->owner) &&
        passes_at_once<accepts>(args[1])) [[likely]] {
        using C = Core<decltype(core)>;
        return invoke<core>(f, cast<typename C::Self *>(args[0]), cast<typename C::Arg>(args[1]));
    }
    return one_checked<core, accepts>(f, args, nargs, kwnames);
}

template <auto core, Accepts accepts>
PyObject *static_one(PyObject *op, PyObject *const *args, size_t nargsf, PyObject *kwnames) noexcept
{
    FunctionObject *f = as_function(op);
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    PyObject *arg =
        nargs == 1 && kwnames == nullptr ? args[0] : static_argument(f, args, nargs, kwnames);
    if (arg == nullptr) {
        return nullptr;
    }
    if (!passes<accepts>(arg)) [[unlikely]] {
        refuse<accepts>(f->row->param, arg, f->owner);
        return fail(f);
    }
    return invoke<core>(f, arg);
}

// A core taking a typed object instead of PyObject* relies on the check to
// have made the cast sound, so None must be refused.
template <auto core, Accepts accepts>
constexpr bool argument_fits() noexcept
{
    using Arg = typename Core<decltype(core)>::Arg;
    return std::is_same_v<Arg, PyObject *> || accepts.check == Check::instance;
}

}  // namespace call

// f(self)
template <auto core>
constexpr MethodRow method(const char *name) noexcept
{
    return {name, nullptr, nullptr, false, call::noargs<core>};
}

// f(self, param)
template <auto core, Accepts accepts = anything()>
constexpr MethodRow method(const char *name, const char *param) noexcept
{
    static_assert(call::argument_fits<core, accepts>(),
                  "a core taking a typed argument needs a check that refuses None");
    return {name, param, nullptr, false, call::one<core, accepts>};
}

// f(param), stored as a staticmethod, annotated as returning `returns`.
template <auto core, Accepts accepts = anything()>
constexpr MethodRow static_method(const char *name, const char *param, const char *returns) noexcept
{
    return {name, param, returns, true, call::static_one<core, accepts>};
}

}  // namespace korrin::rt

#endif
