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

// Self ready to be tested against two Rects at once: its position in 64
// bits, and its 32-bit far edges as they are, twice over.
struct Probe {
    __m128d position;
    __m128 far;
};

inline Probe probe(const Rectangle &r) noexcept
{
    __m128 position = rect::pair(&r.x);
    __m128 far = _mm_add_ps(position, rect::pair(&r.width));
    return {_mm_cvtps_pd(position), _mm_movelh_ps(far, far)};
}

// Whether self overlaps Rect a (bit 0) and Rect b (bit 2). Self's far edges
// and the others' positions are all 32-bit values, so that half of the
// test compares them as floats, which gives what comparing them widened
// gives; the others' far edges are 64-bit sums, compared in 64 bits.
inline unsigned overlaps(const Probe &self, const Rectangle &a, const Rectangle &b) noexcept
{
    __m128 fields_a = _mm_loadu_ps(&a.x), fields_b = _mm_loadu_ps(&b.x);
    __m128 position = _mm_movelh_ps(fields_a, fields_b);  // xa, ya, xb, yb
    __m128 size = _mm_movehl_ps(fields_b, fields_a);      // wa, ha, wb, hb
    __m128 starts_before = _mm_cmpgt_ps(self.far, position);
    __m128d far_a = _mm_add_pd(_mm_cvtps_pd(position), _mm_cvtps_pd(size));
    __m128d far_b = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(position, position)),
                               _mm_cvtps_pd(_mm_movehl_ps(size, size)));
    // Each 64-bit answer's low half, in the lanes of the 32-bit ones.
    __m128 ends_after = _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpgt_pd(far_a, self.position)),
                                       _mm_castpd_ps(_mm_cmpgt_pd(far_b, self.position)),
                                       _MM_SHUFFLE(2, 0, 2, 0));
    // Both axes of a (lanes 0 and 1) give bit 0, both of b (2 and 3) bit 2.
    static constexpr unsigned char both_axes[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 4, 4, 5};
    return both_axes[_mm_movemask_ps(_mm_and_ps(starts_before, ends_after))];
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

using Probe = Edges;

inline Probe probe(const Rectangle &r) noexcept { return self_edges(r); }

inline unsigned overlaps(const Probe &self, const Rectangle &a, const Rectangle &b) noexcept
{
    return static_cast<unsigned>(overlaps(self, other_edges(a))) |
           static_cast<unsigned>(overlaps(self, other_edges(b))) << 2;
}

#endif

// Both forms of the two-Rect test give bit 0 for the first, bit 2 for the
// second.
inline constexpr unsigned first_of_two = 1u, second_of_two = 4u;

}  // namespace korrin::collide

#endif
