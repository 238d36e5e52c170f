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
//    between the y spans' 1st and 99th percentiles; beyond those, the first
//    and last bands go on for ever. A rectangle's band is the band of its y
//    start, and it is short when its y end lies in that band or the next,
//    tall otherwise. band_of() never decreases as y grows (each of its steps
//    is monotonic, rounding included), so a rectangle whose band is two or
//    more past a short one's starts below the short one's y end: the two
//    cannot overlap. That holds however the band arithmetic rounds, and the
//    choice of bands decides only how fast a call is.
// 3. Sweeps. The short rectangles are sorted by band, then by (x start,
//    position in the call's input), a total order. Each band is swept with
//    itself and with the next one: a rectangle is a candidate with every
//    later one whose x span starts before its own ends. The tall rectangles
//    are swept among themselves, and against every short one in x order,
//    skipping short ones whose band cannot reach theirs. Every candidate
//    pair is met exactly once.
// 4. Each candidate takes collide_rect's own test (collide_ops.h), and the
//    pairs that pass are sorted by (i, j).
#include "broad_phase.h"

#include <algorithm>
#include <cmath>

namespace korrin::collide {

namespace {

struct Key {
    double x_start, x_end;
    Py_ssize_t position;  // in the call's boxes
    Py_ssize_t band, band_end;
};

bool by_x(const Key &a, const Key &b) noexcept
{
    return a.x_start < b.x_start || (a.x_start == b.x_start && a.position < b.position);
}

struct Span {
    double start = INFINITY, end = -INFINITY;
};

// Widens the x and y spans to hold `e`'s values; false for a NaN.
bool add(const Edges &e, Span &x, Span &y) noexcept
{
    if (std::isnan(e.x) || std::isnan(e.y) || std::isnan(e.right) || std::isnan(e.bottom)) {
        return false;
    }
    x.start = std::min({x.start, e.x, e.right});
    x.end = std::max({x.end, e.x, e.right});
    y.start = std::min({y.start, e.y, e.bottom});
    y.end = std::max({y.end, e.y, e.bottom});
    return true;
}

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

// The k-th smallest of values[0, count) (reordering them).
double kth(Buffer<double> &values, Py_ssize_t k) noexcept
{
    double *first = values.data();
    std::nth_element(first, first + k, first + values.size());
    return first[k];
}

// Bands about twice as high as the median rectangle, no more of them than
// rectangles, over where nearly all of them lie.
bool choose_bands(const Span *y, Py_ssize_t count, Bands &bands) noexcept
{
    Buffer<double> values;
    if (!values.reserve(count)) {
        return false;
    }
    for (Py_ssize_t k = 0; k < count; k++) {
        if (std::isfinite(y[k].end - y[k].start)) {
            values.push(y[k].end - y[k].start);
        }
    }
    Py_ssize_t finite = values.size();
    if (finite == 0) {
        return true;
    }
    double extent = kth(values, finite / 2);
    Py_ssize_t trim = finite / 64;
    values.resize(0);
    for (Py_ssize_t k = 0; k < count; k++) {
        if (std::isfinite(y[k].end - y[k].start)) {
            values.push(y[k].start);
        }
    }
    double low = kth(values, trim);
    values.resize(0);
    for (Py_ssize_t k = 0; k < count; k++) {
        if (std::isfinite(y[k].end - y[k].start)) {
            values.push(y[k].end);
        }
    }
    double high = kth(values, finite - 1 - trim);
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

    // Every pair within one run whose x spans meet.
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

// Pairs sorted by (i, j): by i in one counting pass, then each i's run by j.
bool sort_pairs(Buffer<Pair> &pairs, Py_ssize_t count_a) noexcept
{
    Buffer<Py_ssize_t> next;
    Buffer<Pair> sorted;
    if (!next.resize(count_a + 1) || !sorted.resize(pairs.size())) {
        return false;
    }
    for (Py_ssize_t i = 0; i <= count_a; i++) {
        next[i] = 0;
    }
    for (Py_ssize_t k = 0; k < pairs.size(); k++) {
        next[pairs[k].i + 1]++;
    }
    for (Py_ssize_t i = 0; i < count_a; i++) {
        next[i + 1] += next[i];
    }
    for (Py_ssize_t k = 0; k < pairs.size(); k++) {
        sorted[next[pairs[k].i]++] = pairs[k];
    }
    Py_ssize_t start = 0;
    for (Py_ssize_t i = 0; i < count_a; i++) {
        Pair *first = sorted.data() + start;
        Pair *last = sorted.data() + next[i];
        if (last - first > 1) {
            std::sort(first, last, [](const Pair &x, const Pair &y) { return x.j < y.j; });
        }
        start = next[i];
    }
    for (Py_ssize_t k = 0; k < pairs.size(); k++) {
        pairs[k] = sorted[k];
    }
    return true;
}

}  // namespace

bool find_pairs(const Box *boxes, Py_ssize_t count_a, Py_ssize_t count_b, bool within,
                Buffer<Pair> &pairs) noexcept
{
    Py_ssize_t total = count_a + count_b;
    Buffer<Key> keys;
    Buffer<Span> y;
    if (!keys.reserve(total) || !y.reserve(total)) {
        return false;
    }
    for (Py_ssize_t p = 0; p < total; p++) {
        Span xs, ys;
        bool as_self = p < count_a, as_other = within || p >= count_a;
        if ((!as_self || add(boxes[p].self, xs, ys)) && (!as_other || add(boxes[p].other, xs, ys))) {
            keys.push({xs.start, xs.end, p, 0, 0});
            y.push(ys);
        }
    }
    Py_ssize_t count = keys.size();
    Bands bands;
    if (!choose_bands(y.data(), count, bands)) {
        return false;
    }

    // Short rectangles by band (a stable counting sort), the tall apart.
    Buffer<Py_ssize_t> starts;
    Buffer<Key> tall;
    if (!starts.resize(bands.count + 1)) {
        return false;
    }
    for (Py_ssize_t b = 0; b <= bands.count; b++) {
        starts[b] = 0;
    }
    for (Py_ssize_t k = 0; k < count; k++) {
        Key &key = keys[k];
        key.band = bands.of(y[k].start);
        key.band_end = bands.of(y[k].end);
        if (key.band_end > key.band + 1) {
            if (!tall.push(key)) {
                return false;
            }
        } else {
            starts[key.band + 1]++;
        }
    }
    for (Py_ssize_t b = 0; b < bands.count; b++) {
        starts[b + 1] += starts[b];
    }
    Py_ssize_t count_short = starts[bands.count];
    Buffer<Key> short_keys;
    Buffer<Py_ssize_t> next;
    if (!short_keys.resize(count_short) || !next.resize(bands.count)) {
        return false;
    }
    for (Py_ssize_t b = 0; b < bands.count; b++) {
        next[b] = starts[b];
    }
    for (Py_ssize_t k = 0; k < count; k++) {
        const Key &key = keys[k];
        if (key.band_end <= key.band + 1) {
            short_keys[next[key.band]++] = key;
        }
    }
    for (Py_ssize_t b = 0; b < bands.count; b++) {
        std::sort(short_keys.data() + starts[b], short_keys.data() + starts[b + 1], by_x);
    }

    // Each box beside its key, so that a sweep reads both in order.
    Buffer<Box> short_boxes;
    if (!short_boxes.resize(count_short)) {
        return false;
    }
    for (Py_ssize_t k = 0; k < count_short; k++) {
        short_boxes[k] = boxes[short_keys[k].position];
    }
    Run all = {short_keys.data(), short_boxes.data(), count_short};

    Finder finder(count_a, within, pairs);
    auto any = [](const Key &, const Key &) { return true; };
    for (Py_ssize_t b = 0; b < bands.count && finder.ok(); b++) {
        Run band = all.from(starts[b], starts[b + 1]);
        finder.sweep(band);
        if (b + 1 < bands.count) {
            finder.sweep(band, all.from(starts[b + 1], starts[b + 2]), any);
        }
    }

    if (tall.size() != 0 && finder.ok()) {
        Buffer<Box> tall_boxes;
        if (!tall_boxes.resize(tall.size())) {
            return false;
        }
        std::sort(tall.data(), tall.data() + tall.size(), by_x);
        for (Py_ssize_t k = 0; k < tall.size(); k++) {
            tall_boxes[k] = boxes[tall[k].position];
        }
        Run tall_run = {tall.data(), tall_boxes.data(), tall.size()};
        finder.sweep(tall_run);
        // A short rectangle of band b ends in band b + 1 at most: it can
        // reach a tall one from the band before the tall one's first on.
        auto near = [](const Key &t, const Key &s) {
            return s.band + 1 >= t.band && s.band <= t.band_end;
        };
        // Now in x order alone, with their boxes.
        std::sort(short_keys.data(), short_keys.data() + count_short, by_x);
        for (Py_ssize_t k = 0; k < count_short; k++) {
            short_boxes[k] = boxes[short_keys[k].position];
        }
        finder.sweep(tall_run, all, near);
    }
    return finder.ok() && sort_pairs(pairs, count_a);
}

}  // namespace korrin::collide
