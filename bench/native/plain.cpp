// The floor for a call through a table: the same tests as plain functions
// in their own translation unit, so the compiler cannot inline them into
// the benchmark loop.
#include "plain.h"

[[gnu::noinline]] int plain_overlaps(const BenchRectangle *a, const BenchRectangle *b)
{
    return a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height &&
           b->y < a->y + a->height;
}

[[gnu::noinline]] int plain_contains(const BenchRectangle *r, const float *point)
{
    double px = point[0], py = point[1];
    return static_cast<double>(r->x) <= px && px <= static_cast<double>(r->x + r->width) &&
           static_cast<double>(r->y) <= py && py <= static_cast<double>(r->y + r->height);
}
