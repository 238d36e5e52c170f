// collide_rect's overlap test on edges computed once per rectangle, for
// calls that test each rectangle many times or against many others.
//
// The edges are the four values the method compares for a rectangle in
// its role: tested as self, x, y and its far edges summed in 32 bits, then
// widened; tested as the other, x, y and its far edges summed in 64 bits
// (a Rect's fields widened first). The test is then the method's four
// strict comparisons in 64 bits. These are the very IEEE operations, in the
// very precisions, of rect_ops.h's overlaps(), so the answers are the
// method's bit for bit.
#ifndef KORRIN_COLLIDE_COLLIDE_OPS_H
#define KORRIN_COLLIDE_COLLIDE_OPS_H

#include "korrin/records.h"
#include "korrin/rect/rect/rect_ops.h"
#include "korrin/runtime/simd.h"

namespace korrin::collide {

// In this order: (x, y) and (right, bottom) are pairs side by side.
struct Edges {
    double x, y, right, bottom;
};

#if KORRIN_SSE2

inline Edges edges(__m128d position, __m128d far) noexcept
{
    Edges e;
    _mm_storeu_pd(&e.x, position);
    _mm_storeu_pd(&e.right, far);
    return e;
}

inline Edges self_edges(const Rectangle &r) noexcept
{
    __m128 position = rect::pair(&r.x);
    return edges(_mm_cvtps_pd(position), _mm_cvtps_pd(_mm_add_ps(position, rect::pair(&r.width))));
}

inline Edges other_edges(const Rectangle &r) noexcept
{
    __m128 fields = _mm_loadu_ps(&r.x);
    __m128d position = _mm_cvtps_pd(fields);
    return edges(position, _mm_add_pd(position, _mm_cvtps_pd(_mm_movehl_ps(fields, fields))));
}

// x, y, width and height as the reader gives them.
inline Edges other_edges(const double o[4]) noexcept
{
    __m128d position = _mm_loadu_pd(&o[0]);
    return edges(position, _mm_add_pd(position, _mm_loadu_pd(&o[2])));
}

// other far > self position and self far > other position, on both axes
// at once.
inline bool overlaps(const Edges &self, const Edges &other) noexcept
{
    __m128d mask = _mm_and_pd(_mm_cmpgt_pd(_mm_loadu_pd(&other.right), _mm_loadu_pd(&self.x)),
                              _mm_cmpgt_pd(_mm_loadu_pd(&self.right), _mm_loadu_pd(&other.x)));
    return _mm_movemask_pd(mask) == 3;
}

// A pass that can only keep too many: self against two Rects at once, all
// in 32 bits, for scans where nearly every Rect misses. Self's far edges
// against the others' positions compare exactly as the method compares
// them. The others' far edges are summed here in 32 bits, where the method
// sums them in 64: rounding is monotonic, so wherever the 64-bit sum lies
// above self's position, the 32-bit one lies at or above it. That side is
// taken as "not below", which a NaN sum passes too: one instruction less
// per pair of Rects (it compares in place), and the exact test refuses
// the NaN. A Rect both of whose axes pass is a candidate, which the exact
// test then decides.
struct Quick {
    __m128 position;  // x, y, x, y
    __m128 far;       // right, bottom, right, bottom, each summed in 32 bits
};

inline Quick quick(const Rectangle &r) noexcept
{
    __m128 position = rect::pair(&r.x);
    __m128 far = _mm_add_ps(position, rect::pair(&r.width));
    return {_mm_movelh_ps(position, position), _mm_movelh_ps(far, far)};
}

// Bit k for each of Rects a, b, c and d (k = 0, 1, 2, 3) that passes on
// both axes.
inline unsigned candidates(const Quick &self, const Rectangle &a, const Rectangle &b,
                           const Rectangle &c, const Rectangle &d) noexcept
{
    // Per pair of Rects, the lanes are x, y of the first, then x, y of the
    // second, each pair of fields loaded straight into its half: one
    // instruction less per pair than loading all four fields of each and
    // shuffling, and a Rect's fields lie 8 bytes past a 16-byte boundary,
    // where a 16-byte load crosses a cache line for one Rect in four as the
    // interpreter's allocator lays them out, and an 8-byte one never does.
    auto halves = [](const float *first, const float *second) {
        return _mm_loadh_pi(rect::pair(first), reinterpret_cast<const __m64 *>(second));
    };
    auto lanes = [&self, &halves](const Rectangle &first, const Rectangle &second) {
        __m128 position = halves(&first.x, &second.x);
        __m128 far = _mm_add_ps(position, halves(&first.width, &second.width));
        return _mm_and_ps(_mm_cmplt_ps(position, self.far), _mm_cmpnlt_ps(far, self.position));
    };
    __m128 ab = lanes(a, b), cd = lanes(c, d);
    return static_cast<unsigned>(
        _mm_movemask_ps(_mm_and_ps(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)),
                                   _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)))));
}

#else  // the portable path: the same operations, one at a time

inline Edges self_edges(const Rectangle &r) noexcept
{
    return {r.x, r.y, rect::right_edge(r), rect::bottom_edge(r)};
}

inline Edges other_edges(const Rectangle &r) noexcept
{
    double x = r.x, y = r.y;
    return {x, y, x + static_cast<double>(r.width), y + static_cast<double>(r.height)};
}

inline Edges other_edges(const double o[4]) noexcept
{
    return {o[0], o[1], o[0] + o[2], o[1] + o[3]};
}

inline bool overlaps(const Edges &self, const Edges &other) noexcept
{
    return other.right > self.x && self.right > other.x && other.bottom > self.y &&
           self.bottom > other.y;
}

// The portable path has no cheaper pass: its candidates are the exact
// answers.
using Quick = Edges;

inline Quick quick(const Rectangle &r) noexcept { return self_edges(r); }

inline unsigned candidates(const Quick &self, const Rectangle &a, const Rectangle &b,
                           const Rectangle &c, const Rectangle &d) noexcept
{
    return static_cast<unsigned>(overlaps(self, other_edges(a))) |
           static_cast<unsigned>(overlaps(self, other_edges(b))) << 1 |
           static_cast<unsigned>(overlaps(self, other_edges(c))) << 2 |
           static_cast<unsigned>(overlaps(self, other_edges(d))) << 3;
}
#endif

}  // namespace korrin::collide

#endif
