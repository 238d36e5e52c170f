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
//    them, for more than a hundred or so); beyond those, the first and last bands go on for
//    ever. A rectangle's band is the band of its y start, and it is short
//    when its y end lies in that band or the next, tall otherwise.
//    Bands::of never decreases as y grows (each of its steps is monotonic,
//    rounding included), so a rectangle whose band is two or more past a
//    short one's starts below the short one's y end: the two cannot
//    overlap. That holds however the band arithmetic rounds, and the choice
//    of bands decides only how fast a call is.
// 3. Sweeps. The short rectangles are sorted by band, then (for two sets)
//    by set, then by (x start, position in the call's input), a total
//    order. Each band is swept with itself and with the next one: a
//    rectangle is a candidate with every later one whose x span starts
//    before its own ends; with two sets, only the other set's are swept.
//    The tall rectangles are swept among themselves, and against every
//    short one in x order, skipping short ones whose band cannot reach
//    theirs. Every candidate pair is met exactly once.
// 4. Each candidate takes collide_rect's own test (collide_ops.h), and the
//    pairs that pass are sorted by (i, j).
#include "broad_phase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// Bands about twice as high as the median rectangle, no more of them than
// rectangles, over where nearly all of them lie: judged from every
// rectangle, or from an evenly spaced sample of a hundred or so.
bool choose_bands(const Span *y, Py_ssize_t count, Bands &bands) noexcept
{
    constexpr Py_ssize_t sample = 128;
    Py_ssize_t stride = count > sample ? count / sample : 1;
    Buffer<double> starts, ends, extents;
    Py_ssize_t room = count / stride + 1;
    if (!starts.reserve(room) || !ends.reserve(room) || !extents.reserve(room)) {
        return false;
    }
    for (Py_ssize_t k = 0; k < count; k += stride) {
        double extent = y[k].end - y[k].start;
        if (std::isfinite(extent)) {
            starts.push(y[k].start);
            ends.push(y[k].end);
            extents.push(extent);
        }
    }
    Py_ssize_t finite = extents.size();
    if (finite == 0) {
        return true;
    }
    Py_ssize_t trim = finite / 64;
    double extent = kth(extents, finite / 2);
    double low = kth(starts, trim);
    double high = kth(ends, finite - 1 - trim);
    double range = high - low;
    if (!(range > 0.0) || !std::isfinite(range)) {
        return true;
    }
    double height = std::max(2.0 * extent, range / static_cast<double>(count));
    double scale = 1.0 / height;
    if (!(height > 0.0) || !std::isfinite(scale)) {
        return true;
    }
    double wanted = std::floor(range * scale) + 1.0;
    bands.start = low;
    bands.scale = scale;
    bands.count = wanted < static_cast<double>(count) ? static_cast<Py_ssize_t>(wanted) : count;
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

// Bits needed for every value up to `v`.
int width(uint64_t v) noexcept
{
    int bits = 0;
    while (v != 0) {
        bits++;
        v >>= 1;
    }
    return bits;
}

// Sorts numbers of `bits` bits with a least-significant-digit radix sort,
// eleven bits a pass: linear in their count, for the many pairs a large
// scene has. False with MemoryError.
bool radix_sort(Buffer<uint64_t> &values, int bits) noexcept
{
    constexpr int digit = 11;
    constexpr Py_ssize_t radix = Py_ssize_t(1) << digit;
    Buffer<uint64_t> other;
    Buffer<Py_ssize_t> counts;
    if (!other.resize(values.size()) || !counts.resize(radix)) {
        return false;
    }
    uint64_t *from = values.data(), *to = other.data();
    for (int shift = 0; shift < bits; shift += digit) {
        std::fill(counts.data(), counts.data() + radix, Py_ssize_t(0));
        for (Py_ssize_t k = 0; k < values.size(); k++) {
            counts[(from[k] >> shift) & (radix - 1)]++;
        }
        Py_ssize_t start = 0;
        for (Py_ssize_t d = 0; d < radix; d++) {
            Py_ssize_t c = counts[d];
            counts[d] = start;
            start += c;
        }
        for (Py_ssize_t k = 0; k < values.size(); k++) {
            to[counts[(from[k] >> shift) & (radix - 1)]++] = from[k];
        }
        std::swap(from, to);
    }
    if (from != values.data()) {
        std::copy(from, from + values.size(), values.data());
    }
    return true;
}

// Pairs sorted by (i, j): each as one number, i's bits above j's, where
// both fit in 64 bits together (any list a machine can hold in memory),
// else as they are. False with MemoryError.
bool sort_pairs(Buffer<Pair> &pairs) noexcept
{
    Pair *first = pairs.data(), *last = first + pairs.size();
    uint64_t most_i = 0, most_j = 0;
    for (const Pair *p = first; p != last; p++) {
        most_i = std::max(most_i, static_cast<uint64_t>(p->i));
        most_j = std::max(most_j, static_cast<uint64_t>(p->j));
    }
    int bits_i = width(most_i), bits_j = width(most_j);
    if (bits_i + bits_j > 64) {
        std::sort(first, last, [](const Pair &p, const Pair &q) {
            return p.i < q.i || (p.i == q.i && p.j < q.j);
        });
        return true;
    }
    Buffer<uint64_t> packed;
    if (!packed.resize(pairs.size())) {
        return false;
    }
    for (Py_ssize_t k = 0; k < pairs.size(); k++) {
        packed[k] = static_cast<uint64_t>(pairs[k].i) << bits_j | static_cast<uint64_t>(pairs[k].j);
    }
    if (pairs.size() < 4096) {
        std::sort(packed.data(), packed.data() + packed.size());
    } else if (!radix_sort(packed, bits_i + bits_j)) {
        return false;
    }
    uint64_t mask = bits_j == 64 ? ~uint64_t(0) : (uint64_t(1) << bits_j) - 1;
    for (Py_ssize_t k = 0; k < pairs.size(); k++) {
        uint64_t v = packed[k];
        pairs[k] = {static_cast<Py_ssize_t>(bits_j == 64 ? 0 : v >> bits_j),
                    static_cast<Py_ssize_t>(v & mask)};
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
    Py_ssize_t total = count_a + count_b;
    Buffer<Key> keys;
    Buffer<Span> y;
    if (!keys.resize(total) || !y.resize(total)) {
        return false;
    }
    // Plain pointers in the loops: every store through one could change a
    // buffer's own fields as far as the compiler knows (the build does not
    // let it assume strict aliasing), so it would reload them each time.
    Key *key_at = keys.data();
    Span *y_at = y.data();
    Py_ssize_t count = 0;
    for (Py_ssize_t p = 0; p < total; p++) {
        Span xs;
        bool ok = p < count_a
                      ? spans(boxes[p].self, within ? &boxes[p].other : nullptr, xs, y_at[count])
                      : spans(boxes[p].other, nullptr, xs, y_at[count]);
        if (ok) {
            key_at[count++] = {xs.start, xs.end, p, 0, 0};
        }
    }
    // About as many pairs as rectangles, in a scene of similar ones.
    if (!pairs.reserve(count)) {
        return false;
    }
    Bands bands;
    if (!choose_bands(y.data(), count, bands)) {
        return false;
    }

    // Short rectangles by band and set (a stable counting sort into bucket
    // band * sets + set), the tall apart. Two sets are swept against each
    // other only, never a set against itself.
    const Py_ssize_t sets = within ? 1 : 2;
    const Py_ssize_t buckets = bands.count * sets;
    Buffer<Py_ssize_t> starts, bucket_of, next;
    Buffer<Key> tall;
    if (!starts.resize(buckets + 1) || !bucket_of.resize(count) || !next.resize(buckets)) {
        return false;
    }
    Py_ssize_t *start_at = starts.data(), *bucket_at = bucket_of.data();
    std::fill(start_at, start_at + buckets + 1, Py_ssize_t(0));
    for (Py_ssize_t k = 0; k < count; k++) {
        Key &key = key_at[k];
        key.band = bands.of(y_at[k].start);
        key.band_end = bands.of(y_at[k].end);
        if (key.band_end > key.band + 1) {
            bucket_at[k] = -1;
            if (!tall.push(key)) {
                return false;
            }
        } else {
            Py_ssize_t b = key.band * sets + (!within && key.position >= count_a);
            bucket_at[k] = b;
            start_at[b + 1]++;
        }
    }
    for (Py_ssize_t b = 0; b < buckets; b++) {
        starts[b + 1] += starts[b];
        next[b] = starts[b];
    }
    Py_ssize_t count_short = starts[buckets];
    // What is no longer needed goes at once: a large call's memory is then
    // reused by its own later steps instead of being asked for anew.
    y.clear();

    // Keys and boxes side by side, in their buckets: written where they go
    // in one pass that reads them in order, then sorted within each bucket,
    // whose few entries lie together.
    Buffer<Key> short_keys;
    Buffer<Box> short_boxes;
    if (!short_keys.resize(count_short) || !short_boxes.resize(count_short)) {
        return false;
    }
    Key *short_key_at = short_keys.data();
    Box *short_box_at = short_boxes.data();
    Py_ssize_t *next_at = next.data();
    for (Py_ssize_t k = 0; k < count; k++) {
        if (bucket_at[k] >= 0) {
            Py_ssize_t to = next_at[bucket_at[k]]++;
            short_key_at[to] = key_at[k];
            short_box_at[to] = boxes[key_at[k].position];
        }
    }
    keys.clear();
    bucket_of.clear();
    Buffer<Order> order;
    Buffer<Key> moved_keys;
    Buffer<Box> moved_boxes;
    Py_ssize_t largest = 0;
    for (Py_ssize_t b = 0; b < buckets; b++) {
        largest = std::max(largest, starts[b + 1] - starts[b]);
    }
    if (!order.resize(largest) || !moved_keys.resize(largest) || !moved_boxes.resize(largest)) {
        return false;
    }
    Order *order_at = order.data();
    Key *moved_key_at = moved_keys.data();
    Box *moved_box_at = moved_boxes.data();
    for (Py_ssize_t b = 0; b < buckets; b++) {
        Py_ssize_t first = start_at[b], size = start_at[b + 1] - first;
        Key *bucket_keys = short_key_at + first;
        Box *bucket_boxes = short_box_at + first;
        // Positions rise within a bucket (the pass above kept their order),
        // so an entry's place in it breaks ties as its position does.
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
    Run all = {short_keys.data(), short_boxes.data(), count_short};
    auto bucket = [&](Py_ssize_t band, Py_ssize_t set) {
        Py_ssize_t b = band * sets + set;
        return all.from(starts[b], starts[b + 1]);
    };

    Finder finder(count_a, within, pairs);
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
        std::sort(short_keys.data(), short_keys.data() + count_short, by_set_x);
        for (Py_ssize_t k = 0; k < tall.size(); k++) {
            tall_boxes[k] = boxes[tall[k].position];
        }
        for (Py_ssize_t k = 0; k < count_short; k++) {
            short_boxes[k] = boxes[short_keys[k].position];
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
    return finder.ok() && sort_pairs(pairs);
}

}  // namespace korrin::collide
