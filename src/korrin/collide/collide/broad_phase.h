// Finding every overlapping pair of two sets of rectangles, or of one set,
// without testing every pair: bounds that no overlapping pair can miss
// narrow the candidates, and each candidate then takes collide_rect's exact
// test (collide_ops.h), so the pairs found are exactly those the method
// finds.
#ifndef KORRIN_COLLIDE_BROAD_PHASE_H
#define KORRIN_COLLIDE_BROAD_PHASE_H

#include <Python.h>

#include "buffer.h"
#include "collide_ops.h"

namespace korrin::collide {

// A rectangle of a call, with its edges in the roles it can take: those of
// an item of `a` as self (and, within one set, as the other too), those of
// an item of `b` as the other. Only the edges of its roles are read.
struct Box {
    Edges self;
    Edges other;
};

struct Pair {
    Py_ssize_t i;
    Py_ssize_t j;
};

// Appends to `pairs`, in ascending order of (i, j), every pair for which
// a[i].collide_rect(b[j]) holds, where boxes[0, count_a) are the items of
// a and boxes[count_a, count_a + count_b) those of b; or, `within` one set
// (count_b 0), every pair i < j of a for which a[i].collide_rect(a[j])
// holds. False only with MemoryError.
bool find_pairs(const Box *boxes, Py_ssize_t count_a, Py_ssize_t count_b, bool within,
                Buffer<Pair> &pairs) noexcept;

}  // namespace korrin::collide

#endif
