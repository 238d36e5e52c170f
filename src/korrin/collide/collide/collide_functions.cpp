// The four batch tests: their cores, the Python functions and the native
// table, each declared once over the cores.
//
// Every answer is the per-item method's: an item is read as the method
// reads it and tested with the method's own arithmetic (collide_ops.h and
// rect_ops.h). The rectangle or point a call tests against is read once,
// when the call begins.
#include <Python.h>

#include <algorithm>
#include <type_traits>

#include "broad_phase.h"
#include "buffer.h"
#include "collide_object.h"
#include "collide_ops.h"
#include "collide_read.h"
#include "korrin/rect/rect/rect_ops.h"
#include "korrin/runtime/args.h"
#include "korrin/runtime/cold.h"
#include "korrin/runtime/slot.h"
#include "korrin/runtime/traceback.h"

namespace korrin::collide {

namespace {

// Room for the hits of a call against a typical list, with no allocation.
using Hits = Buffer<Py_ssize_t, 32>;

PyObject *index_list(const Hits &hits) noexcept
{
    PyObject *list = PyList_New(hits.size());
    if (list == nullptr) {
        return nullptr;
    }
    for (Py_ssize_t k = 0; k < hits.size(); k++) {
        PyObject *index = PyLong_FromSsize_t(hits[k]);
        if (index == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, k, index);
    }
    return list;
}

// The pairs as a list of (i, j) tuples, in their (sorted) order. The pairs
// of one i follow one another and share its int object; each pair's j is a
// fresh int, made beside its tuple: sharing j's too would read a cache of
// them at random, a cache miss a pair over a large set, then and when the
// result is freed.
PyObject *pair_list(const Buffer<Pair> &pairs) noexcept
{
    PyObject *list = PyList_New(pairs.size());
    // Every tuple made counts towards the collector's next pass, which
    // would follow the list again each time, half filled (each pass over
    // the young objects, every 700 or so tuples): it joins the collector's
    // objects once it is complete.
    if (list != nullptr) {
        PyObject_GC_UnTrack(list);
    }
    PyObject *first_int = nullptr;  // the int of the current pairs' i
    Py_ssize_t first_index = -1;
    for (Py_ssize_t k = 0; list != nullptr && k < pairs.size(); k++) {
        if (pairs[k].i != first_index) {
            Py_XDECREF(first_int);
            first_index = pairs[k].i;
            first_int = PyLong_FromSsize_t(first_index);
            if (first_int == nullptr) {
                Py_CLEAR(list);
                break;
            }
        }
        PyObject *tuple = PyTuple_New(2);
        PyObject *second = tuple != nullptr ? PyLong_FromSsize_t(pairs[k].j) : nullptr;
        if (second == nullptr) {
            Py_XDECREF(tuple);
            Py_CLEAR(list);
            break;
        }
        PyTuple_SET_ITEM(tuple, 0, Py_NewRef(first_int));
        PyTuple_SET_ITEM(tuple, 1, second);
        // Two ints can hold no reference cycle: the collector need not
        // follow the tuple, as it would itself conclude at its next pass.
        PyObject_GC_UnTrack(tuple);
        PyList_SET_ITEM(list, k, tuple);
    }
    Py_XDECREF(first_int);
    if (list != nullptr) {
        PyObject_GC_Track(list);
    }
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kernels: runs of Rects read in place (collide_read.h), with what they
// count kept in locals, so that nothing but the items is loaded or stored.

namespace {

// Whether items[0, N) are all Rects.
template <int N>
inline bool all_rects(PyObject *const *items, PyTypeObject *rect) noexcept
{
    bool all = true;
    for (int k = 0; k < N; k++) {
        all = all && Py_IS_TYPE(items[k], rect);
    }
    return all;
}

// The candidates() of four Rects from items[0].
inline unsigned four_candidates(const Quick &self, PyObject *const *items) noexcept
{
    return candidates(self, record(items[0]), record(items[1]), record(items[2]), record(items[3]));
}

// How many of items[0, count) are Rects, read four at a time,
// and which of them `self` may overlap: calls `candidate(k)` for each Rect
// k that candidates() keeps (every one of a short tail), in order, until
// one answers false. The number of items read (a first item that is no
// Rect, or the one that answered false, ends the run); `more` says
// whether every candidate answered true.
template <class Candidate>
[[gnu::always_inline]] inline Py_ssize_t scan(const Quick &self, PyObject *const *items,
                                              Py_ssize_t count, bool &more,
                                              Candidate candidate) noexcept
{
    PyTypeObject *const rect = rect_type;
    Py_ssize_t k = 0;
    // Each kept bit's Rect, in order.
    auto each = [&](unsigned kept) {
        for (; kept != 0; kept &= kept - 1) {
            Py_ssize_t at = k + __builtin_ctz(kept);
            if (!candidate(at)) {
                return at + 1;
            }
        }
        return Py_ssize_t(0);
    };
    for (; k + 4 <= count && all_rects<4>(items + k, rect); k += 4) {
        if (unsigned kept = four_candidates(self, items + k)) [[unlikely]] {
            if (Py_ssize_t end = each(kept)) {
                more = false;
                return end;
            }
        }
    }
    for (; k < count && Py_IS_TYPE(items[k], rect); k++) {
        if (!candidate(k)) {
            more = false;
            return k + 1;
        }
    }
    more = true;
    return k;
}

// Appends to `hits` the index of each Rect that `rect` overlaps; the
// number read, and next = fail with MemoryError.
[[gnu::always_inline]] inline Py_ssize_t overlap_hits(const Quick &fast, const Edges &self,
                                                      PyObject *const *items, Py_ssize_t count,
                                                      Py_ssize_t index, Hits &hits,
                                                      Next &next) noexcept
{
    bool failed = false;
    bool more;
    Py_ssize_t read = scan(fast, items, count, more, [&](Py_ssize_t k) {
        if (!overlaps(self, other_edges(record(items[k])))) {
            return true;
        }
        failed = !hits.push(index + k);
        return !failed;
    });
    if (failed) {
        next = Next::fail;
    }
    return read;
}

// Appends to `hits` the index of each Rect that contains the point; the
// number read, and next = fail with MemoryError.
inline Py_ssize_t point_hits(double px, double py, PyObject *const *items, Py_ssize_t count,
                             Py_ssize_t index, Hits &hits, Next &next) noexcept
{
    PyTypeObject *const rect = rect_type;
    Py_ssize_t k = 0;
    for (; k < count && Py_IS_TYPE(items[k], rect); k++) {
        if (!hits.push_if(index + k, rect::contains(record(items[k]), px, py))) {
            next = Next::fail;
            break;
        }
    }
    return k;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cores

Py_ssize_t collide_list(RectObject *rect, PyObject *rects) noexcept
{
    const Rectangle snapshot = rect->_raw;
    const Edges self = self_edges(snapshot);
    Py_ssize_t found = -1;
    Next next = walk(
        rects, "rects",
        [fast = quick(snapshot), self, &found](PyObject *const *items, Py_ssize_t count,
                                               Py_ssize_t index, Next &next) {
            bool more;
            Py_ssize_t read = scan(fast, items, count, more, [&](Py_ssize_t k) {
                if (!overlaps(self, other_edges(record(items[k])))) {
                    return true;
                }
                found = index + k;
                return false;
            });
            if (!more) {
                next = Next::stop;
            }
            return read;
        },
        [self, &found](Py_ssize_t i, PyObject *item) {
            double o[4];
            if (!read_other(item, o)) {
                return fail_at("rects", i);
            }
            if (overlaps(self, other_edges(o))) {
                found = i;
                return Next::stop;
            }
            return Next::more;
        });
    return next == Next::fail ? -2 : found;
}

PyObject *collide_list_all(RectObject *rect, PyObject *rects) noexcept
{
    const Rectangle snapshot = rect->_raw;
    const Edges self = self_edges(snapshot);
    const Quick fast = quick(snapshot);
    Hits hits;
    Next next = walk(
        rects, "rects",
        [&fast, &self, &hits](PyObject *const *items, Py_ssize_t count, Py_ssize_t index,
                              Next &next) {
            return overlap_hits(fast, self, items, count, index, hits, next);
        },
        [&self, &hits](Py_ssize_t i, PyObject *item) {
            double o[4];
            if (!read_other(item, o)) {
                return fail_at("rects", i);
            }
            return hits.push_if(i, overlaps(self, other_edges(o))) ? Next::more : Next::fail;
        });
    return next == Next::fail ? nullptr : index_list(hits);
}

PyObject *collide_point_all(PyObject *point, PyObject *rects) noexcept
{
    double p[2];
    if (!read_point(point, p)) {
        return nullptr;
    }
    const double px = p[0], py = p[1];
    Hits hits;
    Next next = walk(
        rects, "rects",
        [px, py, &hits](PyObject *const *items, Py_ssize_t count, Py_ssize_t index, Next &next) {
            return point_hits(px, py, items, count, index, hits, next);
        },
        [](Py_ssize_t i, PyObject *item) { return not_a_rect("rects", i, item); });
    return next == Next::fail ? nullptr : index_list(hits);
}

// Reads every item of `a`, then every item of `b`, before testing any
// pair: each item is read once.
PyObject *collide_pairs(PyObject *a, PyObject *b) noexcept
{
    bool within = b == nullptr || b == Py_None;
    Buffer<Box> boxes;
    if (!boxes.reserve(known_length(a) + (within ? 0 : known_length(b)))) {
        return nullptr;
    }
    // The boxes of a run of Rects, in the roles `make` gives them.
    auto boxes_of = [&boxes](auto make) {
        return [&boxes, make](PyObject *const *items, Py_ssize_t count, Py_ssize_t, Next &next) {
            PyTypeObject *const type = rect_type;
            Py_ssize_t k = 0;
            for (; k < count && Py_IS_TYPE(items[k], type); k++) {
                if (!boxes.push(make(record(items[k])))) {
                    next = Next::fail;
                    break;
                }
            }
            return k;
        };
    };
    Next next = walk(
        a, "a", boxes_of([](const Rectangle &r) { return Box{self_edges(r), other_edges(r)}; }),
        [](Py_ssize_t i, PyObject *item) { return not_a_rect("a", i, item); });
    if (next == Next::fail) {
        return nullptr;
    }
    Py_ssize_t count_a = boxes.size();
    if (!within) {
        next = walk(b, "b", boxes_of([](const Rectangle &r) { return Box{{}, other_edges(r)}; }),
                    [&boxes](Py_ssize_t i, PyObject *item) {
                        double o[4];
                        if (!read_other(item, o)) {
                            return fail_at("b", i);
                        }
                        return boxes.push({{}, other_edges(o)}) ? Next::more : Next::fail;
                    });
        if (next == Next::fail) {
            return nullptr;
        }
    }
    Buffer<Pair> pairs;
    if (!find_pairs(boxes.data(), count_a, boxes.size() - count_a, within, pairs)) {
        return nullptr;
    }
    return pair_list(pairs);
}

// ---------------------------------------------------------------------------
// The Python functions: positional arguments go straight to the core; a
// call with keywords, or of another count, takes the interpreter's own
// argument parser, whose errors are worded as every built-in function's.

namespace {

struct Signature {
    const char *format;  // PyArg_ParseTupleAndKeywords's, with the function's name
    const char *const *keywords;
    Py_ssize_t required;
};

constexpr const char *rect_rects[] = {"rect", "rects", nullptr};
constexpr const char *point_rects[] = {"point", "rects", nullptr};
constexpr const char *a_b[] = {"a", "b", nullptr};

constexpr Signature list_signature = {"OO:collide_list", rect_rects, 2};
constexpr Signature list_all_signature = {"OO:collide_list_all", rect_rects, 2};
constexpr Signature point_all_signature = {"OO:collide_point_all", point_rects, 2};
constexpr Signature pairs_signature = {"O|O:collide_pairs", a_b, 1};

[[gnu::noinline]] bool parse_with_keywords(const Signature &sig, PyObject *const *args,
                                           Py_ssize_t nargs, PyObject *kwnames,
                                           PyObject *out[2]) noexcept
{
    PyObject *positional = PyTuple_New(nargs);
    if (positional == nullptr) {
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; i++) {
        PyTuple_SET_ITEM(positional, i, Py_NewRef(args[i]));
    }
    PyObject *keywords = nullptr;
    Py_ssize_t count = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    if (count != 0) {
        keywords = PyDict_New();
        for (Py_ssize_t i = 0; keywords != nullptr && i < count; i++) {
            if (PyDict_SetItem(keywords, PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) < 0) {
                Py_CLEAR(keywords);
            }
        }
        if (keywords == nullptr) {
            Py_DECREF(positional);
            return false;
        }
    }
    // The objects parsed are the caller's arguments, which outlive the
    // tuple and the dict.
    int parsed = PyArg_ParseTupleAndKeywords(positional, keywords, sig.format,
                                             const_cast<char **>(sig.keywords), &out[0], &out[1]);
    Py_DECREF(positional);
    Py_XDECREF(keywords);
    return parsed != 0;
}

inline bool parse(const Signature &sig, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                  PyObject *out[2]) noexcept
{
    out[0] = nullptr;
    out[1] = nullptr;
    if (kwnames == nullptr && nargs >= sig.required && nargs <= 2) [[likely]] {
        for (Py_ssize_t i = 0; i < nargs; i++) {
            out[i] = args[i];
        }
        return true;
    }
    return parse_with_keywords(sig, args, nargs, kwnames, out);
}

inline bool rect_argument(PyObject *rect) noexcept
{
    if (is_rect(rect)) [[likely]] {
        return true;
    }
    rt::raise_arg_type("rect", rect_type->tp_name, rect);
    return false;
}

template <rt::Name name>
KORRIN_COLD PyObject *failed() noexcept
{
    rt::traceback<module_name + "." + name>();
    return nullptr;
}

template <class Core>
struct First;
template <class R, class A, class B>
struct First<R (*)(A, B) noexcept> {
    using type = A;
};

// A Python function over a core: the arguments parsed as `signature` says,
// a `rect` checked before a core that takes a Rect is reached, the result
// or the failure with the function's traceback entry.
template <auto core, const Signature &signature, rt::Name name>
PyObject *function(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) noexcept
{
    using Taken = typename First<decltype(core)>::type;
    PyObject *a[2];
    if (!parse(signature, args, nargs, kwnames, a)) {
        return failed<name>();
    }
    if constexpr (std::is_same_v<Taken, RectObject *>) {
        if (!rect_argument(a[0])) {
            return failed<name>();
        }
    }
    auto result = core(reinterpret_cast<Taken>(a[0]), a[1]);
    if constexpr (std::is_same_v<decltype(result), Py_ssize_t>) {
        return result == -2 ? failed<name>() : PyLong_FromSsize_t(result);
    } else {
        return result != nullptr ? result : failed<name>();
    }
}

template <auto function>
constexpr PyCFunction fastcall() noexcept
{
    // The interpreter calls a METH_FASTCALL | METH_KEYWORDS function with
    // this signature; the table stores every kind as a PyCFunction.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

constexpr int flags = METH_FASTCALL | METH_KEYWORDS;

PyMethodDef functions[] = {
    {"collide_list", fastcall<function<collide_list, list_signature, "collide_list">>(), flags,
     nullptr},
    {"collide_list_all",
     fastcall<function<collide_list_all, list_all_signature, "collide_list_all">>(), flags,
     nullptr},
    {"collide_point_all",
     fastcall<function<collide_point_all, point_all_signature, "collide_point_all">>(), flags,
     nullptr},
    {"collide_pairs", fastcall<function<collide_pairs, pairs_signature, "collide_pairs">>(), flags,
     nullptr},
    {}  // sentinel
};

// ---------------------------------------------------------------------------
// The native table

template <auto core, rt::Name name>
constexpr auto entry = rt::slot<core, module_name + "." + name>;

Py_ssize_t table_collide_list(RectObject *rect, PyObject *rects) noexcept
{
    Py_ssize_t found = collide_list(rect, rects);
    if (found == -2) [[unlikely]] {
        rt::traceback<module_name + ".collide_list">();
        return -1;
    }
    return found;
}

}  // namespace

// Slot order is the binary interface; new entries only ever go at the end.
// The compiler holds this slot map to the header's entries: an entry out of
// order, or one left out (which would be a null slot), fails the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wmissing-field-initializers"
constinit CollideTable collide_table = {
    .collide_list = table_collide_list,
    .collide_list_all = entry<collide_list_all, "collide_list_all">,
    .collide_point_all = entry<collide_point_all, "collide_point_all">,
    .collide_pairs = entry<collide_pairs, "collide_pairs">,
};
#pragma GCC diagnostic pop

int add_functions(PyObject *module) noexcept { return PyModule_AddFunctions(module, functions); }

}  // namespace korrin::collide
