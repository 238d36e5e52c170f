// A growable array of plain values in the interpreter's memory, for what a
// call reads and finds before it makes its Python result: the first
// `Inline` values live in the object itself, the rest in one PyMem block
// that the destructor frees. Sizes are checked before they are multiplied,
// and a failed allocation is the MemoryError of the call.
#ifndef KORRIN_COLLIDE_BUFFER_H
#define KORRIN_COLLIDE_BUFFER_H

#include <Python.h>

#include <cstring>
#include <type_traits>

namespace korrin::collide {

template <class T, Py_ssize_t Inline = 1>
class Buffer {
    static_assert(std::is_trivially_copyable_v<T>, "a buffer holds plain values");

  public:
    Buffer() noexcept = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer()
    {
        if (data_ != inline_) {
            PyMem_Free(data_);
        }
    }

    // Room for `count` values in all; false with MemoryError.
    bool reserve(Py_ssize_t count) noexcept
    {
        if (count <= capacity_) {
            return true;
        }
        if (count > PY_SSIZE_T_MAX / static_cast<Py_ssize_t>(sizeof(T))) {
            PyErr_NoMemory();
            return false;
        }
        size_t bytes = static_cast<size_t>(count) * sizeof(T);
        T *grown;
        if (data_ == inline_) {
            grown = static_cast<T *>(PyMem_Malloc(bytes));
            if (grown != nullptr) {
                std::memcpy(static_cast<void *>(grown), inline_,
                            static_cast<size_t>(size_) * sizeof(T));
            }
        } else {
            grown = static_cast<T *>(PyMem_Realloc(data_, bytes));
        }
        if (grown == nullptr) {
            PyErr_NoMemory();
            return false;
        }
        data_ = grown;
        capacity_ = count;
        return true;
    }

    // Exactly `count` values, those beyond the old size left unset; false
    // with MemoryError.
    bool resize(Py_ssize_t count) noexcept
    {
        if (!reserve(count)) {
            return false;
        }
        size_ = count;
        return true;
    }

    // Appends; false with MemoryError (the buffer as it was).
    bool push(const T &value) noexcept { return push_if(value, true); }

    // Appends when `keep`, with no branch on it (a hit test's answer is
    // hard to predict); false with MemoryError.
    bool push_if(const T &value, bool keep) noexcept
    {
        if (!room()) [[unlikely]] {
            return false;
        }
        data_[size_] = value;
        size_ += keep;
        return true;
    }

    // Empty, its memory given back now rather than at the end of the scope.
    void clear() noexcept
    {
        if (data_ != inline_) {
            PyMem_Free(data_);
        }
        data_ = inline_;
        size_ = 0;
        capacity_ = Inline;
    }

    // Room for one more at least; false with MemoryError.
    bool room() noexcept { return size_ < capacity_ || grow(); }

    // Room for `more` more at least, the capacity doubled as needed; false
    // with MemoryError.
    bool room(Py_ssize_t more) noexcept
    {
        while (capacity_ - size_ < more) {
            if (!grow()) {
                return false;
            }
        }
        return true;
    }

    Py_ssize_t capacity() const noexcept { return capacity_; }
    T *data() noexcept { return data_; }
    const T *data() const noexcept { return data_; }
    Py_ssize_t size() const noexcept { return size_; }
    T &operator[](Py_ssize_t i) noexcept { return data_[i]; }
    const T &operator[](Py_ssize_t i) const noexcept { return data_[i]; }

  private:
    [[gnu::noinline]] bool grow() noexcept
    {
        Py_ssize_t more = capacity_ < 16 ? 16 : capacity_;
        if (capacity_ > PY_SSIZE_T_MAX - more) {
            PyErr_NoMemory();
            return false;
        }
        return reserve(capacity_ + more);
    }

    T inline_[Inline];
    T *data_ = inline_;
    Py_ssize_t size_ = 0;
    Py_ssize_t capacity_ = Inline;
};

}  // namespace korrin::collide

#endif
