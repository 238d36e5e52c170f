/*
 * Declares two rectangle tests and the four-float record that both read.
 */
#ifndef KORRIN_BENCH_PLAIN_H
#define KORRIN_BENCH_PLAIN_H

struct BenchRectangle {
    float x, y, width, height;
};

int plain_overlaps(const BenchRectangle *a, const BenchRectangle *b);
int plain_contains(const BenchRectangle *r, const float *point);

#endif
