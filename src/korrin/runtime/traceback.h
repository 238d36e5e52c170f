// Traceback entries for failures inside native operations, so that a Python
// traceback names the operation ("korrin.rect.rect.Rect.__init__") even
// though no Python frame ran it.
#ifndef KORRIN_RUNTIME_TRACEBACK_H
#define KORRIN_RUNTIME_TRACEBACK_H

namespace korrin::rt {

// Adds an entry named `name` to the pending exception's traceback. `name`
// must be a string literal: its address keys a cache of code objects.
[[gnu::cold, gnu::noinline]] void add_traceback(const char *name) noexcept;

}  // namespace korrin::rt

#endif
