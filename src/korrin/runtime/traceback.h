// Traceback entries for failures inside native operations, so that a Python
// traceback names the operation ("korrin.rect.rect.Rect.__init__") even
// though no Python frame ran it.
#ifndef KORRIN_RUNTIME_TRACEBACK_H
#define KORRIN_RUNTIME_TRACEBACK_H

#include <Python.h>

#include "cold.h"
#include "name.h"

namespace korrin::rt {

// Adds an entry named `name` to the pending exception's traceback. `*code`
// caches the entry's code object for the next failure of the same
// operation (failing calls can be frequent: a game loop catching
// ValueError); it lives as long as the process.
KORRIN_COLD void add_traceback(const char *name, PyCodeObject **code) noexcept;

// The same for a failure too rare to keep a code object for (a failed
// import).
KORRIN_COLD void add_traceback(const char *name) noexcept;

// The entry of the operation `name`, declared where the operation is.
template <Name name>
KORRIN_COLD void traceback() noexcept
{
    static PyCodeObject *code = nullptr;
    add_traceback(name.text, &code);
}

}  // namespace korrin::rt

#endif
