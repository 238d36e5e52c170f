// Pure geometry on the Rectangle record, in the precision each test is
// defined in. Edges are 32-bit sums everywhere: `x + width` rounds to float
// before it is compared, so the same record gives the same edges to every
// caller.
#ifndef KORRIN_RECT_RECT_OPS_H
#define KORRIN_RECT_RECT_OPS_H

#include "korrin/companions/records.h"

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

// Inclusive on every edge; NaN anywhere fails a comparison, so such a point
// is outside.
inline bool contains(const Rectangle &r, double px, double py) noexcept
{
    return static_cast<double>(r.x) <= px && px <= static_cast<double>(right_edge(r)) &&
           static_cast<double>(r.y) <= py && py <= static_cast<double>(bottom_edge(r));
}

// Strict on every edge, the other rectangle's edges summed in 64 bits.
inline bool overlaps(const Rectangle &r, double ox, double oy, double ow, double oh) noexcept
{
    return ox + ow > static_cast<double>(r.x) && static_cast<double>(right_edge(r)) > ox &&
           oy + oh > static_cast<double>(r.y) && static_cast<double>(bottom_edge(r)) > oy;
}

// Both rectangles' edges summed and compared in 32 bits.
inline bool overlaps(const Rectangle &a, const Rectangle &b) noexcept
{
    return a.x < right_edge(b) && b.x < right_edge(a) && a.y < bottom_edge(b) &&
           b.y < bottom_edge(a);
}

}  // namespace korrin::rect

#endif
