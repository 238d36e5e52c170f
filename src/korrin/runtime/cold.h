// KORRIN_COLD marks a function that only a failure reaches: the compiler
// keeps it out of line and lays it out away from the hot code, so the paths
// that succeed stay short. Every error path of the package is marked with
// it, the same way.
#ifndef KORRIN_RUNTIME_COLD_H
#define KORRIN_RUNTIME_COLD_H

#define KORRIN_COLD [[gnu::cold, gnu::noinline]]

#endif
