// The broad phase: sort and sweep on x, inside horizontal bands.
//
// The steps, in order. Each is deterministic, so a call finds the same
// candidates in the same order on every machine; the pairs are sorted at
// the end whatever order they were found in.
//
// 1. Spans. Each rectangle gets an x span and a y span holding every value
//    the exact test compares for it in its roles (x and its far edge as
//    self, x and its far edge as the other; the same on y). Two rectangles
//    overlap only if x_self < right_other and x_other < right_self, so each
//    one's x span then starts strictly before the other's ends, whatever
//    the signs of the sizes; the same on y. A rectangle with a NaN among
//    those values fails every test and is left out.
// 2. Bands. The y axis is cut into bands of one height, twice the median y
//    extent (or more, so that there are no more bands than rectangles),
//    between the 1st and 99th percentiles of the y spans (of a sample of
//    them, for more than a hundred or so); beyond those, the first and
//    last bands go on for ever. A rectangle's band is the band of its y start, and it is short
//    when its y end lies in that band or the next, tall otherwise.
//    Bands::of never decreases as y grows (each of its steps is monotonic,
//    rounding included), so a rectangle whose band is two or more past a
//    short one's starts below the short one's y end: the two cannot
//    overlap. That holds however the band arithmetic rounds, and the choice
//    of bands decides only how fast a call is.
// 3. Sweeps. The short rectangles are sorted by band, then (for two sets)
//    by set, then by (x start, position in the call's input), a total
//    order: a counting sort on band, set and column (the x axis cut as the
//    y axis is, where no more bands times columns than rectangles), which
//    leaves each bucket's few to sort, since columns never decrease as x
//    grows. Each band is swept with itself and with the next one: a
//    rectangle is a candidate with every later one whose x span starts
//    before its own ends; with two sets, only the other set's are swept.
//    The tall rectangles are swept among themselves, and against every
//    short one in x order, skipping short ones whose band cannot reach
//    theirs. Every candidate pair is met exactly once.
// 4. Each candidate takes collide_rect's own test (collide_ops.h), and the
//    pairs that pass are sorted by (i, j), by a counting sort on i.
//
// The sorts are counting sorts, linear in the number of rectangles and of
// pairs, and each large array is read in order or fetched ahead: a large
// call's time goes to its rectangles, not to waiting for memory.
#include "broad_phase.h"

#include <algorithm>
#include <cmath>

namespace korrin::collide {

namespace {

struct Key {
    double x_start, x_end;
    Py_ssize_t position;  // in the call's boxes, which orders ties
    Py_ssize_t band, band_end;
};

struct Span {
    double start, end;
};

// What a sort moves: the x start and where its entry is (entries are in
// position order, so that breaks ties as the position does).
struct Order {
    double x;
    Py_ssize_t key;
};

bool by_x(const Order &a, const Order &b) noexcept
{
    return a.x < b.x || (a.x == b.x && a.key < b.key);
}

bool by_x(const Key &a, const Key &b) noexcept
{
    return a.x_start < b.x_start || (a.x_start == b.x_start && a.position < b.position);
}

// The x and y spans of the values of `first` (and `second`, if given);
// false when one of them is NaN.
#if KORRIN_SSE2
bool spans(const Edges &first, const Edges *second, Span &x, Span &y) noexcept
{
    __m128d position = _mm_loadu_pd(&first.x), far = _mm_loadu_pd(&first.right);
    __m128d low = _mm_min_pd(position, far), high = _mm_max_pd(position, far);
    __m128d nan = _mm_cmpunord_pd(position, far);
    if (second != nullptr) {
        position = _mm_loadu_pd(&second->x);
        far = _mm_loadu_pd(&second->right);
        low = _mm_min_pd(low, _mm_min_pd(position, far));
        high = _mm_max_pd(high, _mm_max_pd(position, far));
        nan = _mm_or_pd(nan, _mm_cmpunord_pd(position, far));
    }
    if (_mm_movemask_pd(nan) != 0) {
        return false;
    }
    x = {_mm_cvtsd_f64(low), _mm_cvtsd_f64(high)};
    y = {_mm_cvtsd_f64(_mm_unpackhi_pd(low, low)), _mm_cvtsd_f64(_mm_unpackhi_pd(high, high))};
    return true;
}
#else
bool spans(const Edges &first, const Edges *second, Span &x, Span &y) noexcept
{
    x = {std::min(first.x, first.right), std::max(first.x, first.right)};
    y = {std::min(first.y, first.bottom), std::max(first.y, first.bottom)};
    bool nan = std::isnan(first.x) || std::isnan(first.y) || std::isnan(first.right) ||
               std::isnan(first.bottom);
    if (second != nullptr) {
        const Edges &e = *second;
        x = {std::min({x.start, e.x, e.right}), std::max({x.end, e.x, e.right})};
        y = {std::min({y.start, e.y, e.bottom}), std::max({y.end, e.y, e.bottom})};
        nan = nan || std::isnan(e.x) || std::isnan(e.y) || std::isnan(e.right) ||
              std::isnan(e.bottom);
    }
    return !nan;
}
#endif

struct Bands {
    double start = 0.0;
    double scale = 0.0;
    Py_ssize_t count = 1;

    Py_ssize_t of(double y) const noexcept
    {
        double t = (y - start) * scale;
        if (!(t > 0.0)) {
            return 0;
        }
        if (t >= static_cast<double>(count - 1)) {
            return count - 1;
        }
        return static_cast<Py_ssize_t>(t);
    }
};

// The k-th smallest of `values` (reordering them).
double kth(Buffer<double> &values, Py_ssize_t k) noexcept
{
    double *first = values.data();
    std::nth_element(first, first + k, first + values.size());
    return first[k];
}

// The spans of the call's rectangle at `p` in its roles.
bool spans_at(const Box *boxes, Py_ssize_t count_a, bool within, Py_ssize_t p, Span &x,
              Span &y) noexcept
{
    return p < count_a ? spans(boxes[p].self, within ? &boxes[p].other : nullptr, x, y)
                       : spans(boxes[p].other, nullptr, x, y);
}

// Bands about twice as wide as the median of `extents`, at most `limit` of
// them, over where nearly all of the spans lie. Reorders the values.
void choose(Buffer<double> &starts, Buffer<double> &ends, Buffer<double> &extents, Py_ssize_t limit,
            Bands &bands) noexcept
{
    Py_ssize_t finite = extents.size();
    if (finite == 0) {
        return;
    }
    Py_ssize_t trim = finite / 64;
    double extent = kth(extents, finite / 2);
    double low = kth(starts, trim);
    double high = kth(ends, finite - 1 - trim);
    double range = high - low;
    if (!(range > 0.0) || !std::isfinite(range)) {
        return;
    }
    double height = std::max(2.0 * extent, range / static_cast<double>(limit));
    double scale = 1.0 / height;
    if (!(height > 0.0) || !std::isfinite(scale)) {
        return;
    }
    double wanted = std::floor(range * scale) + 1.0;
    bands.start = low;
    bands.scale = scale;
    bands.count = wanted < static_cast<double>(limit) ? static_cast<Py_ssize_t>(wanted) : limit;
}

// Bands on y, and columns on x, each about twice as high (or wide) as the
// median rectangle, no more bands than rectangles and no more bands times
// columns than that, over where nearly all of them lie: judged from every
// rectangle, or from an evenly spaced sample of a hundred or so.
bool choose_grid(const Box *boxes, Py_ssize_t count_a, Py_ssize_t total, bool within, Bands &bands,
                 Bands &columns) noexcept
{
    constexpr Py_ssize_t sample = 128;
    Py_ssize_t stride = total > sample ? total / sample : 1;
    Buffer<double> starts, ends, extents;
    Py_ssize_t room = total / stride + 1;
    if (!starts.reserve(room) || !ends.reserve(room) || !extents.reserve(room)) {
        return false;
    }
    // y first, then x from the same sample.
    for (int axis = 0; axis < 2; axis++) {
        starts.resize(0);
        ends.resize(0);
        extents.resize(0);
        for (Py_ssize_t p = 0; p < total; p += stride) {
            Span x, y;
            if (!spans_at(boxes, count_a, within, p, x, y)) {
                continue;
            }
            const Span &s = axis == 0 ? y : x;
            double extent = s.end - s.start;
            if (std::isfinite(extent)) {
                starts.push(s.start);
                ends.push(s.end);
                extents.push(extent);
            }
        }
        if (axis == 0) {
            choose(starts, ends, extents, std::max(total, Py_ssize_t(1)), bands);
        } else {
            choose(starts, ends, extents, std::max(total / bands.count, Py_ssize_t(1)), columns);
        }
    }
    return true;
}

// Where the call's rectangle at `p` goes: its key, and its bucket, or
// tall, or left_out (a NaN among its values, so that it overlaps nothing).
struct Place {
    static constexpr Py_ssize_t left_out = -1, tall = -2;

    const Box *boxes;
    Py_ssize_t count_a;
    bool within;
    Bands bands, columns;

    Py_ssize_t operator()(Py_ssize_t p, Key &key) const noexcept
    {
        Span x, y;
        if (!spans_at(boxes, count_a, within, p, x, y)) {
            return left_out;
        }
        Py_ssize_t band = bands.of(y.start), band_end = bands.of(y.end);
        key = {x.start, x.end, p, band, band_end};
        if (band_end > band + 1) {
            return tall;
        }
        Py_ssize_t set = !within && p >= count_a;
        return (band * (within ? 1 : 2) + set) * columns.count + columns.of(x.start);
    }
};

// Each bucket's keys and boxes in x order. Positions rise within a bucket
// (they were placed in that order), so an entry's place in it breaks ties
// as its position does. False with MemoryError.
bool sort_buckets(Key *keys, Box *boxes, const Py_ssize_t *start_at, Py_ssize_t buckets) noexcept
{
    Buffer<Order> order;
    Buffer<Key> moved_keys;
    Buffer<Box> moved_boxes;
    for (Py_ssize_t b = 0; b < buckets; b++) {
        Py_ssize_t first = start_at[b], size = start_at[b + 1] - first;
        Key *bucket_keys = keys + first;
        Box *bucket_boxes = boxes + first;
        if (size <= 16) {
            // A bucket holds a few, mostly in order already.
            for (Py_ssize_t m = 1; m < size; m++) {
                if (!by_x(bucket_keys[m], bucket_keys[m - 1])) {
                    continue;
                }
                Key key = bucket_keys[m];
                Box box = bucket_boxes[m];
                Py_ssize_t at = m;
                do {
                    bucket_keys[at] = bucket_keys[at - 1];
                    bucket_boxes[at] = bucket_boxes[at - 1];
                    at--;
                } while (at > 0 && by_x(key, bucket_keys[at - 1]));
                bucket_keys[at] = key;
                bucket_boxes[at] = box;
            }
            continue;
        }
        if (!order.resize(size) || !moved_keys.resize(size) || !moved_boxes.resize(size)) {
            return false;
        }
        Order *order_at = order.data();
        Key *moved_key_at = moved_keys.data();
        Box *moved_box_at = moved_boxes.data();
        for (Py_ssize_t m = 0; m < size; m++) {
            order_at[m] = {bucket_keys[m].x_start, m};
        }
        std::sort(order_at, order_at + size,
                  [](const Order &p, const Order &q) { return by_x(p, q); });
        for (Py_ssize_t m = 0; m < size; m++) {
            moved_key_at[m] = bucket_keys[order_at[m].key];
            moved_box_at[m] = bucket_boxes[order_at[m].key];
        }
        std::copy(moved_key_at, moved_key_at + size, bucket_keys);
        std::copy(moved_box_at, moved_box_at + size, bucket_boxes);
    }
    return true;
}

// A run of keys in sweep order and their boxes, side by side.
struct Run {
    const Key *keys;
    const Box *boxes;
    Py_ssize_t count;

    Run from(Py_ssize_t first, Py_ssize_t end) const noexcept
    {
        return {keys + first, boxes + first, end - first};
    }
};

class Finder {
  public:
    Finder(Py_ssize_t count_a, bool within, Buffer<Pair> &pairs) noexcept
        : count_a_(count_a), within_(within), pairs_(pairs)
    {
    }

    bool ok() const noexcept { return ok_; }

    // Every pair within one run whose x spans meet (one set).
    void sweep(const Run &run) noexcept
    {
        for (Py_ssize_t k = 0; k < run.count && ok_; k++) {
            double end = run.keys[k].x_end;
            for (Py_ssize_t m = k + 1; m < run.count && run.keys[m].x_start < end; m++) {
                candidate(run, k, run, m);
            }
        }
    }

    // Every pair of one rectangle from each run whose x spans meet: each
    // one is paired with those of the other run that come at or after it
    // in x order and start before it ends.
    template <class Near>
    void sweep(const Run &a, const Run &b, Near near) noexcept
    {
        Py_ssize_t i = 0, j = 0;
        while (i < a.count && j < b.count && ok_) {
            if (!by_x(b.keys[j], a.keys[i])) {
                double end = a.keys[i].x_end;
                for (Py_ssize_t m = j; m < b.count && b.keys[m].x_start < end; m++) {
                    if (near(a.keys[i], b.keys[m])) {
                        candidate(a, i, b, m);
                    }
                }
                i++;
            } else {
                double end = b.keys[j].x_end;
                for (Py_ssize_t m = i; m < a.count && a.keys[m].x_start < end; m++) {
                    if (near(a.keys[m], b.keys[j])) {
                        candidate(a, m, b, j);
                    }
                }
                j++;
            }
        }
    }

  private:
    void candidate(const Run &r, Py_ssize_t k, const Run &s, Py_ssize_t m) noexcept
    {
        Py_ssize_t p = r.keys[k].position, q = s.keys[m].position;
        const Box *self = &r.boxes[k], *other = &s.boxes[m];
        if (within_) {
            if (q < p) {
                std::swap(p, q);
                std::swap(self, other);
            }
        } else {
            bool p_other = p >= count_a_, q_other = q >= count_a_;
            if (p_other == q_other) {
                return;
            }
            if (p_other) {
                std::swap(p, q);
                std::swap(self, other);
            }
            q -= count_a_;
        }
        if (overlaps(self->self, other->other) && !pairs_.push({p, q})) {
            ok_ = false;
        }
    }

    Py_ssize_t count_a_;
    bool within_;
    Buffer<Pair> &pairs_;
    bool ok_ = true;
};

// `found` into `pairs` sorted by (i, j), every i below `count_i`: a
// counting sort on i, linear in their number, then each i's few pairs by
// j. False with MemoryError.
bool sort_pairs(const Buffer<Pair> &found, Py_ssize_t count_i, Buffer<Pair> &pairs) noexcept
{
    Buffer<Py_ssize_t> cursor;
    if (!pairs.resize(found.size()) || !cursor.resize(count_i + 2)) {
        return false;
    }
    const Pair *from = found.data();
    Pair *to = pairs.data();
    Py_ssize_t *cursor_at = cursor.data();
    // cursor[i + 1] is where i's next pair goes; once they are all placed,
    // i's pairs are cursor[i, i + 1).
    std::fill(cursor_at, cursor_at + count_i + 2, Py_ssize_t(0));
    for (Py_ssize_t k = 0; k < found.size(); k++) {
        cursor_at[from[k].i + 2]++;
    }
    for (Py_ssize_t i = 0; i < count_i; i++) {
        cursor_at[i + 2] += cursor_at[i + 1];
    }
    for (Py_ssize_t k = 0; k < found.size(); k++) {
        to[cursor_at[from[k].i + 1]++] = from[k];
    }
    auto by_j = [](const Pair &p, const Pair &q) { return p.j < q.j; };
    for (Py_ssize_t i = 0; i < count_i; i++) {
        Pair *first = to + cursor_at[i], *last = to + cursor_at[i + 1];
        if (last - first > 16) {
            std::sort(first, last, by_j);
            continue;
        }
        for (Pair *p = first + 1; p < last; p++) {
            Pair pair = *p, *at = p;
            for (; at > first && pair.j < at[-1].j; at--) {
                *at = at[-1];
            }
            *at = pair;
        }
    }
    return true;
}

// Each of a and b against every one of the other set, for a set too small
// for sorting to pay: a's boxes in order against a pass over b's in 32 bits
// that only keeps too many, then the exact test on what it keeps. The
// pairs come out in (i, j) order. False with MemoryError.
#if KORRIN_SSE2
// The nearest float at or below `value`, and at or above it; NaN stays NaN.
float float_below(double value) noexcept
{
    float f = static_cast<float>(value);
    return static_cast<double>(f) > value ? std::nextafter(f, -INFINITY) : f;
}

float float_above(double value) noexcept
{
    float f = static_cast<float>(value);
    return static_cast<double>(f) < value ? std::nextafter(f, INFINITY) : f;
}

bool every_pair(const Box *boxes, Py_ssize_t count_a, Py_ssize_t count_b,
                Buffer<Pair> &pairs) noexcept
{
    // b's edges in four rows of floats, each rounded outwards (its
    // positions down, its far edges up), so that an edge of a that one of
    // b's passes in the exact test passes here too; padded with NaN, which
    // nothing passes.
    struct alignas(16) Four {
        float lanes[4];
    };
    Py_ssize_t padded = (count_b + 3) & ~Py_ssize_t(3);
    Buffer<Four> rows;
    if (!rows.resize(padded)) {
        return false;
    }
    float *x = rows.data()->lanes, *y = x + padded, *right = y + padded, *bottom = right + padded;
    const Box *b = boxes + count_a;
    for (Py_ssize_t j = 0; j < padded; j++) {
        if (j < count_b) {
            x[j] = float_below(b[j].other.x);
            y[j] = float_below(b[j].other.y);
            right[j] = float_above(b[j].other.right);
            bottom[j] = float_above(b[j].other.bottom);
        } else {
            x[j] = y[j] = right[j] = bottom[j] = NAN;
        }
    }
    for (Py_ssize_t i = 0; i < count_a; i++) {
        // a's edges are 32-bit values as they are.
        const Edges &self = boxes[i].self;
        __m128 self_x = _mm_set1_ps(static_cast<float>(self.x));
        __m128 self_y = _mm_set1_ps(static_cast<float>(self.y));
        __m128 self_right = _mm_set1_ps(static_cast<float>(self.right));
        __m128 self_bottom = _mm_set1_ps(static_cast<float>(self.bottom));
        for (Py_ssize_t j = 0; j < padded; j += 4) {
            __m128 kept = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_load_ps(x + j), self_right),
                                                _mm_cmplt_ps(_mm_load_ps(y + j), self_bottom)),
                                     _mm_and_ps(_mm_cmpgt_ps(_mm_load_ps(right + j), self_x),
                                                _mm_cmpgt_ps(_mm_load_ps(bottom + j), self_y)));
            for (unsigned bits = static_cast<unsigned>(_mm_movemask_ps(kept)); bits != 0;
                 bits &= bits - 1) [[unlikely]] {
                Py_ssize_t k = j + __builtin_ctz(bits);
                if (overlaps(self, b[k].other) && !pairs.push({i, k})) {
                    return false;
                }
            }
        }
    }
    return true;
}
#else
bool every_pair(const Box *boxes, Py_ssize_t count_a, Py_ssize_t count_b,
                Buffer<Pair> &pairs) noexcept
{
    const Box *b = boxes + count_a;
    for (Py_ssize_t i = 0; i < count_a; i++) {
        for (Py_ssize_t j = 0; j < count_b; j++) {
            if (overlaps(boxes[i].self, b[j].other) && !pairs.push({i, j})) {
                return false;
            }
        }
    }
    return true;
}
#endif

}  // namespace

bool find_pairs(const Box *boxes, Py_ssize_t count_a, Py_ssize_t count_b, bool within,
                Buffer<Pair> &pairs) noexcept
{
    // Against a few dozen, testing every pair costs less than sorting.
    if (!within && std::min(count_a, count_b) <= 64) {
        return every_pair(boxes, count_a, count_b, pairs);
    }
    const Py_ssize_t total = count_a + count_b;
    Bands bands, columns;
    if (!choose_grid(boxes, count_a, total, within, bands, columns)) {
        return false;
    }
    const Place place{boxes, count_a, within, bands, columns};

    // Short rectangles by band, set and column (a stable counting sort into
    // bucket (band * sets + set) * columns + column), the tall apart. Two
    // sets are swept against each other only, never a set against itself.
    // A column never decreases as the x start grows, so within a band and
    // set the buckets follow one another in x order, and only each
    // bucket's few entries are left to sort.
    const Py_ssize_t sets = within ? 1 : 2;
    const Py_ssize_t buckets = bands.count * sets * columns.count;
    // One block for the call's per-rectangle arrays, asked for once rather
    // than an array at a time, step by step: in units of a Box, the boxes
    // and keys in sweep order, each rectangle's bucket, the positions in
    // sweep order, the cursors. (Bands times columns never exceed the
    // rectangles, so the buckets are at most twice as many.)
    auto units = [](Py_ssize_t count, size_t size) {
        return (count * static_cast<Py_ssize_t>(size) + Py_ssize_t(sizeof(Box)) - 1) /
               Py_ssize_t(sizeof(Box));
    };
    constexpr Py_ssize_t per_rectangle = sizeof(Box) + sizeof(Key) + 2 * sizeof(Py_ssize_t);
    if (total > (PY_SSIZE_T_MAX - 4 * Py_ssize_t(sizeof(Box))) / per_rectangle / 2 ||
        buckets > total * 2 + 2) {
        PyErr_NoMemory();
        return false;
    }
    const Py_ssize_t key_offset = total, bucket_offset = key_offset + units(total, sizeof(Key)),
                     order_offset = bucket_offset + units(total, sizeof(Py_ssize_t)),
                     cursor_offset = order_offset + units(total, sizeof(Py_ssize_t));
    Buffer<Box> block;
    if (!block.resize(cursor_offset + units(buckets + 2, sizeof(Py_ssize_t)))) {
        return false;
    }
    Box *short_box_at = block.data();
    Key *short_key_at = reinterpret_cast<Key *>(short_box_at + key_offset);
    Py_ssize_t *bucket_at = reinterpret_cast<Py_ssize_t *>(short_box_at + bucket_offset);
    Py_ssize_t *order_at = reinterpret_cast<Py_ssize_t *>(short_box_at + order_offset);
    // cursor[b + 1] is where bucket b's next entry goes; once they are all
    // placed, bucket b is cursor[b, b + 1).
    Py_ssize_t *cursor = reinterpret_cast<Py_ssize_t *>(short_box_at + cursor_offset);
    std::fill(cursor, cursor + buckets + 2, Py_ssize_t(0));
    Buffer<Key> tall;
    for (Py_ssize_t p = 0; p < total; p++) {
        Key key;
        Py_ssize_t b = place(p, key);
        bucket_at[p] = b;
        if (b >= 0) {
            cursor[b + 2]++;
        } else if (b == Place::tall && !tall.push(key)) {
            return false;
        }
    }
    for (Py_ssize_t b = 0; b < buckets; b++) {
        cursor[b + 2] += cursor[b + 1];
    }
    const Py_ssize_t count_short = cursor[buckets + 1];
    // The positions in bucket order, each bucket's rising; then each box
    // and its key fetched from its position. Scattering the small
    // positions and gathering the large boxes, with the next ones asked for
    // ahead, keeps a large call's writes in order and its reads overlapped.
    for (Py_ssize_t p = 0; p < total; p++) {
        if (Py_ssize_t b = bucket_at[p]; b >= 0) {
            order_at[cursor[b + 1]++] = p;
        }
    }
    constexpr Py_ssize_t ahead = 8;
    for (Py_ssize_t k = 0; k < count_short; k++) {
        if (k + ahead < count_short) {
            // A box may straddle two cache lines.
            const char *box = reinterpret_cast<const char *>(&boxes[order_at[k + ahead]]);
            __builtin_prefetch(box);
            __builtin_prefetch(box + sizeof(Box) - 1);
        }
        Py_ssize_t p = order_at[k];
        place(p, short_key_at[k]);
        short_box_at[k] = boxes[p];
    }
    const Py_ssize_t *start_at = cursor;
    if (!sort_buckets(short_key_at, short_box_at, start_at, buckets)) {
        return false;
    }
    Run all = {short_key_at, short_box_at, count_short};
    auto bucket = [&](Py_ssize_t band, Py_ssize_t set) {
        Py_ssize_t first = (band * sets + set) * columns.count;
        return all.from(start_at[first], start_at[first + columns.count]);
    };

    // About as many pairs as rectangles, in a scene of similar ones.
    Buffer<Pair> found;
    if (!found.reserve(total)) {
        return false;
    }
    Finder finder(count_a, within, found);
    auto any = [](const Key &, const Key &) { return true; };
    for (Py_ssize_t b = 0; b < bands.count && finder.ok(); b++) {
        bool last = b + 1 == bands.count;
        if (within) {
            finder.sweep(bucket(b, 0));
            if (!last) {
                finder.sweep(bucket(b, 0), bucket(b + 1, 0), any);
            }
        } else {
            finder.sweep(bucket(b, 0), bucket(b, 1), any);
            if (!last) {
                finder.sweep(bucket(b, 0), bucket(b + 1, 1), any);
                finder.sweep(bucket(b, 1), bucket(b + 1, 0), any);
            }
        }
    }

    if (tall.size() != 0 && finder.ok()) {
        // The tall ones and all the short ones in x order, each set apart:
        // a's first, then b's.
        auto set_of = [count_a, within](const Key &key) {
            return !within && key.position >= count_a;
        };
        auto by_set_x = [&set_of](const Key &p, const Key &q) {
            bool sp = set_of(p), sq = set_of(q);
            return sp < sq || (sp == sq && by_x(p, q));
        };
        Buffer<Box> tall_boxes;
        if (!tall_boxes.resize(tall.size())) {
            return false;
        }
        std::sort(tall.data(), tall.data() + tall.size(), by_set_x);
        std::sort(short_key_at, short_key_at + count_short, by_set_x);
        for (Py_ssize_t k = 0; k < tall.size(); k++) {
            tall_boxes[k] = boxes[tall[k].position];
        }
        for (Py_ssize_t k = 0; k < count_short; k++) {
            short_box_at[k] = boxes[short_key_at[k].position];
        }
        Run tall_run = {tall.data(), tall_boxes.data(), tall.size()};
        auto split = [&set_of](const Run &run) {
            Py_ssize_t k = 0;
            while (k < run.count && !set_of(run.keys[k])) {
                k++;
            }
            return k;
        };
        // A short rectangle of band b ends in band b + 1 at most: it can
        // reach a tall one from the band before the tall one's first on.
        auto near = [](const Key &t, const Key &s) {
            return s.band + 1 >= t.band && s.band <= t.band_end;
        };
        if (within) {
            finder.sweep(tall_run);
            finder.sweep(tall_run, all, near);
        } else {
            Py_ssize_t tall_a = split(tall_run), short_a = split(all);
            Run ta = tall_run.from(0, tall_a), tb = tall_run.from(tall_a, tall_run.count);
            finder.sweep(ta, tb, any);
            finder.sweep(ta, all.from(short_a, all.count), near);
            finder.sweep(tb, all.from(0, short_a), near);
        }
    }
    return finder.ok() && sort_pairs(found, count_a, pairs);
}

}  // namespace korrin::collide
