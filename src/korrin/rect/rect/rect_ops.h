// Pure geometry on the Rectangle record, in the precision each test is
// defined in. Edges are 32-bit sums everywhere: `x + width` rounds to float
// before it is compared, so the same record gives the same edges to every
// caller.
//
// With SSE2 the tests work on both axes at once, as pairs (x, y) and
// (width, height), which the record holds side by side: the same IEEE sums
// and comparisons, two at a time. The portable path makes them one at a
// time. The inequalities have no side effects, so evaluating all of them
// gives the answer their chain in order would; NaN fails any comparison
// either way.
#ifndef KORRIN_RECT_RECT_OPS_H
#define KORRIN_RECT_RECT_OPS_H

#include "korrin/records.h"
#include "korrin/runtime/simd.h"

namespace korrin::rect {

inline float right_edge(const Rectangle &r) noexcept { return r.x + r.width; }
inline float bottom_edge(const Rectangle &r) noexcept { return r.y + r.height; }

inline double center_x(const Rectangle &r) noexcept
{
    return static_cast<double>(r.x) + static_cast<double>(r.width) * 0.5;
}
inline double center_y(const Rectangle &r) noexcept
{
    return static_cast<double>(r.y) + static_cast<double>(r.height) * 0.5;
}

#if KORRIN_SSE2

// Two floats of the record, side by side in the low half of a register (the
// high half zero).
inline __m128 pair(const float *first) noexcept
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(first)));
}

inline bool both(__m128d mask) noexcept { return _mm_movemask_pd(mask) == 3; }

// x <= px <= x + width and y <= py <= y + height: inclusive on every edge.
inline bool contains(const Rectangle &r, double px, double py) noexcept
{
    __m128 position = pair(&r.x);
    __m128d low = _mm_cvtps_pd(position);
    __m128d high = _mm_cvtps_pd(_mm_add_ps(position, pair(&r.width)));
    __m128d p = _mm_set_pd(py, px);
    return both(_mm_and_pd(_mm_cmple_pd(low, p), _mm_cmple_pd(p, high)));
}

// Strict on every edge, the other rectangle's edges summed in 64 bits:
// other + other_size > position and far edge > other, on both axes.
inline bool overlaps(const Rectangle &r, __m128d other, __m128d other_size) noexcept
{
    __m128 position = pair(&r.x);
    __m128d far = _mm_cvtps_pd(_mm_add_ps(position, pair(&r.width)));
    return both(_mm_and_pd(_mm_cmpgt_pd(_mm_add_pd(other, other_size), _mm_cvtps_pd(position)),
                           _mm_cmpgt_pd(far, other)));
}

inline bool overlaps(const Rectangle &r, double ox, double oy, double ow, double oh) noexcept
{
    return overlaps(r, _mm_set_pd(oy, ox), _mm_set_pd(oh, ow));
}

// Numbers a reader has just stored one at a time: loaded one at a time too,
// since one load of the pair would wait for both stores to land. The empty
// asm keeps the compiler from fusing the two loads back into one.
inline __m128d stored_pair(const double *first) noexcept
{
    __m128d low = _mm_load_sd(first);
    asm("" : "+x"(low));
    return _mm_loadh_pd(low, first + 1);
}

inline bool contains(const Rectangle &r, const double point[2]) noexcept
{
    __m128 position = pair(&r.x);
    __m128d p = stored_pair(point);
    return both(_mm_and_pd(_mm_cmple_pd(_mm_cvtps_pd(position), p),
                           _mm_cmple_pd(p, _mm_cvtps_pd(_mm_add_ps(position, pair(&r.width))))));
}

inline bool overlaps(const Rectangle &r, const double other[4]) noexcept
{
    return overlaps(r, stored_pair(other), stored_pair(other + 2));
}

// Another Rect's fields, widened, in the same 64-bit test.
inline bool overlaps_widened(const Rectangle &r, const Rectangle &other) noexcept
{
    return overlaps(r, _mm_cvtps_pd(pair(&other.x)), _mm_cvtps_pd(pair(&other.width)));
}

// Both rectangles' edges summed and compared in 32 bits.
inline bool overlaps(const Rectangle &a, const Rectangle &b) noexcept
{
    __m128 pa = pair(&a.x);
    __m128 pb = pair(&b.x);
    __m128 mask = _mm_and_ps(_mm_cmplt_ps(pa, _mm_add_ps(pb, pair(&b.width))),
                             _mm_cmplt_ps(pb, _mm_add_ps(pa, pair(&a.width))));
    return (_mm_movemask_ps(mask) & 3) == 3;
}

#else  // the portable path: the same operations, one at a time

inline bool contains(const Rectangle &r, double px, double py) noexcept
{
    return r.x <= px && px <= static_cast<double>(right_edge(r)) && r.y <= py &&
           py <= static_cast<double>(bottom_edge(r));
}

inline bool overlaps(const Rectangle &r, double ox, double oy, double ow, double oh) noexcept
{
    return ox + ow > r.x && static_cast<double>(right_edge(r)) > ox && oy + oh > r.y &&
           static_cast<double>(bottom_edge(r)) > oy;
}

inline bool contains(const Rectangle &r, const double point[2]) noexcept
{
    return contains(r, point[0], point[1]);
}

inline bool overlaps(const Rectangle &r, const double other[4]) noexcept
{
    return overlaps(r, other[0], other[1], other[2], other[3]);
}

inline bool overlaps_widened(const Rectangle &r, const Rectangle &other) noexcept
{
    return overlaps(r, other.x, other.y, other.width, other.height);
}

inline bool overlaps(const Rectangle &a, const Rectangle &b) noexcept
{
    return a.x < right_edge(b) && b.x < right_edge(a) && a.y < bottom_edge(b) &&
           b.y < bottom_edge(a);
}

#endif

}  // namespace korrin::rect

#endif
