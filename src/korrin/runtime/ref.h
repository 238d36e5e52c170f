// A move-only owner of one strong reference. Borrowed arguments stay plain
// PyObject*; a Ref appears only where this code owns what it holds.
#ifndef KORRIN_RUNTIME_REF_H
#define KORRIN_RUNTIME_REF_H

#include <Python.h>

namespace korrin::rt {

class Ref {
  public:
    Ref() noexcept = default;
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Ref &operator=(Ref &&other) noexcept
    {
        PyObject *old = p_;
        p_ = other.p_;
        other.p_ = nullptr;
        Py_XDECREF(old);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    // Takes over a reference the caller owns (a new reference, or null).
    static Ref steal(PyObject *p) noexcept { return Ref(p); }
    // Adds a reference of its own to a borrowed object.
    static Ref borrow(PyObject *p) noexcept
    {
        Py_XINCREF(p);
        return Ref(p);
    }

    PyObject *get() const noexcept { return p_; }
    [[nodiscard]] PyObject *release() noexcept
    {
        PyObject *p = p_;
        p_ = nullptr;
        return p;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }

  private:
    explicit Ref(PyObject *p) noexcept : p_(p) {}
    PyObject *p_ = nullptr;
};

}  // namespace korrin::rt

#endif
