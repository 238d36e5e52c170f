// Names known when the module is compiled, usable as template arguments:
// the tables are built from them at compile time, and every operation that
// reports a failure names itself once, where it is declared.
//
//     constexpr rt::Name rect_name = "korrin.rect.rect.Rect";
//     rt::traceback<rect_name + ".__init__">();
#ifndef KORRIN_RUNTIME_NAME_H
#define KORRIN_RUNTIME_NAME_H

#include <cstddef>
#include <cstring>

namespace korrin::rt {

template <std::size_t N>
struct Name {
    // Public, so that a Name is a structural type a template may take.
    char text[N];

    constexpr Name(const char (&s)[N]) noexcept
    {
        for (std::size_t i = 0; i < N; i++) {
            text[i] = s[i];
        }
    }
};

template <std::size_t N, std::size_t M>
constexpr Name<N + M - 1> operator+(const Name<N> &a, const char (&b)[M]) noexcept
{
    char joined[N + M - 1] = {};
    for (std::size_t i = 0; i + 1 < N; i++) {
        joined[i] = a.text[i];
    }
    for (std::size_t i = 0; i < M; i++) {
        joined[N - 1 + i] = b[i];
    }
    return Name<N + M - 1>(joined);
}

template <std::size_t N, std::size_t M>
constexpr Name<N + M - 1> operator+(const Name<N> &a, const Name<M> &b) noexcept
{
    return a + b.text;
}

// A dotted name parted at its last dot, as a static type's tp_name
// "<module>.<class>" is: `module` (null for a name without a dot) is the
// first `module_length` characters, `last` what follows the dot.
struct Dotted {
    const char *module;
    std::size_t module_length;
    const char *last;
};

inline Dotted split_last_dot(const char *name) noexcept
{
    const char *dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        return {nullptr, 0, name};
    }
    return {name, static_cast<std::size_t>(dot - name), dot + 1};
}

}  // namespace korrin::rt

#endif
