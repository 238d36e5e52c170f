"""korrin.collide against the comprehensions over the per-item methods, on
generated values: hypothesis on small sets of hard and ordinary values
(ints and floats, seeded), and seeded layouts large enough for the broad
phase's bands and its tall rectangles, with the cases that break a broad
phase built on the wrong bounds: touching edges, zero and negative sizes,
NaN, infinities, duplicates, everything at one point, and 32-bit edges
that round."""

import math
import random

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from korrin.collide import collide_list, collide_list_all, collide_pairs, collide_point_all
from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

NAN, INF = math.nan, math.inf
FLT_MAX = 3.4028234663852886e38
HARD = [
    0.0,
    -0.0,
    INF,
    -INF,
    NAN,
    FLT_MAX,
    -FLT_MAX,
    1e39,  # beyond 32 bits: inf in a Rect, finite in a tuple
    2.0**-149,  # the smallest 32-bit subnormal
    5e-324,
    0.1,
    2.0**24,
    2.0**24 - 1,
    2.0**24 + 1,  # rounds in 32 bits
    2.0**24 + 2,
    -(2.0**24) - 1,
    2**53 + 1,  # an int that no double holds
]

SETTINGS = settings(max_examples=300, derandomize=True, database=None, deadline=None,
                    suppress_health_check=[HealthCheck.too_slow])

numbers = st.one_of(
    st.sampled_from(HARD),
    st.integers(-20, 20),
    st.floats(-40, 40, width=32),
    st.floats(allow_nan=True, allow_infinity=True),
)
quads = st.tuples(numbers, numbers, numbers, numbers)
rects = quads.map(lambda q: Rect(*q))
FORMS = {
    "rect": lambda q: Rect(*q),
    "tuple": tuple,
    "list": list,
    "vector4": lambda q: Vector4(*q),
}
others = st.tuples(st.sampled_from(sorted(FORMS)), quads).map(lambda fq: FORMS[fq[0]](fq[1]))
points = st.one_of(
    st.tuples(numbers, numbers),
    st.lists(numbers, min_size=2, max_size=2),
    st.tuples(st.floats(-40, 40, width=32), st.floats(-40, 40, width=32)).map(lambda p: Vector2(*p)),
)


def expected_pairs(a, b=None):
    if b is None:
        return [(i, j) for i, r in enumerate(a) for j, s in enumerate(a) if i < j and r.collide_rect(s)]
    return [(i, j) for i, r in enumerate(a) for j, s in enumerate(b) if r.collide_rect(s)]


def assert_list_calls(rect, items):
    hits = [i for i, r in enumerate(items) if rect.collide_rect(r)]
    assert collide_list_all(rect, items) == hits
    assert collide_list_all(rect, tuple(items)) == hits
    assert collide_list(rect, items) == (hits[0] if hits else -1)


@SETTINGS
@given(rect=rects, items=st.lists(others, max_size=30))
def test_list_and_list_all(rect, items):
    assert_list_calls(rect, items)


@SETTINGS
@given(point=points, items=st.lists(rects, max_size=30))
def test_point_all(point, items):
    assert collide_point_all(point, items) == [i for i, r in enumerate(items) if r.collide_point(point)]


@SETTINGS
@given(a=st.lists(rects, max_size=25), b=st.lists(others, max_size=25))
def test_pairs(a, b):
    assert collide_pairs(a, b) == expected_pairs(a, b)
    assert collide_pairs(a) == expected_pairs(a)


# Near-misses are where wrong bounds show: values a few units apart, so that
# edges touch, sizes cancel and 32-bit sums round as often as not.
near = st.one_of(st.integers(-6, 6), st.sampled_from([2.0**24 - 2, 2.0**24, 2.0**24 + 1, 0.5, -0.0, NAN, INF, -INF]))
near_rects = st.tuples(near, near, near, near).map(lambda q: Rect(*q))


# Runs of Rects alone take the pass that reads four at a time, which lists
# of mixed forms seldom reach.
@SETTINGS
@given(rect=st.one_of(rects, near_rects), items=st.lists(st.one_of(rects, near_rects), max_size=30))
def test_list_and_list_all_over_rects(rect, items):
    assert_list_calls(rect, items)


@SETTINGS
@given(a=st.lists(st.tuples(near, near, near, near).map(lambda q: Rect(*q)), max_size=40))
def test_pairs_of_near_misses(a):
    assert collide_pairs(a) == expected_pairs(a)
    b = [r.get_tuple() if i % 2 else r for i, r in enumerate(reversed(a))]
    assert collide_pairs(a, b) == expected_pairs(a, b)


# 1 - 2**-24 plus a shade over 2**-24: in 64 bits the far edge is 1 + 2**-47,
# past an edge at 1; in 32 bits it rounds onto it. A pass that sums in 32
# bits must keep such an item for the exact test.
SHADE = 2.0**-24 * (1 + 2.0**-23)
ROUNDS_ONTO = {"x": Rect(1 - 2.0**-24, 2, SHADE, 2), "y": Rect(2, 1 - 2.0**-24, 2, SHADE)}


@pytest.mark.parametrize("place", [0, 3, 4, 7, 8], ids=str)
@pytest.mark.parametrize("axis", sorted(ROUNDS_ONTO))
def test_a_far_edge_that_rounds_onto_the_edge(axis, place):
    rect = Rect(1, 1, 10, 10)
    items = [Rect(20 + 3 * i, 20, 2, 2) for i in range(9)]
    items[place] = ROUNDS_ONTO[axis]
    expected = [i for i, r in enumerate(items) if rect.collide_rect(r)]
    assert expected == [place]
    for rects in (items, tuple(items)):
        assert collide_list_all(rect, rects) == expected
        assert collide_list(rect, rects) == place
    assert collide_pairs([rect], items) == [(0, place)]


# Items read as 64-bit numbers whose edges lie a shade past an edge of
# Rect(1, 1, 10, 10), where the nearest 32-bit value lies on it.
PAST_BY_A_SHADE = {
    "x": (11 - 1e-9, 2, 5, 2),
    "y": (2, 11 - 1e-9, 2, 5),
    "right": (-4, 2, 5 + 1e-9, 2),
    "bottom": (2, -4, 2, 5 + 1e-9),
}


@pytest.mark.parametrize("edge", sorted(PAST_BY_A_SHADE))
def test_pairs_with_an_edge_past_by_a_shade(edge):
    a = [Rect(1, 1, 10, 10), Rect(30, 30, 2, 2)]
    b = [(40, 40, 1, 1)] * 5 + [PAST_BY_A_SHADE[edge]] + [(50, 50, 1, 1)] * 3
    assert collide_pairs(a, b) == expected_pairs(a, b) == [(0, 5)]


# -- Layouts large enough for bands, sweeps and the tall rectangles ----------


def uniform(rng, n, size=16.0):
    side = math.sqrt(512 * n)
    return [Rect(rng.uniform(0, side), rng.uniform(0, side), size, size) for _ in range(n)]


def tiles(rng, n):
    # Edges that touch exactly: nothing overlaps but the odd tile moved in.
    columns = int(math.sqrt(n))
    cells = [Rect(16 * (i % columns), 16 * (i // columns), 16, 16) for i in range(n)]
    for _ in range(n // 20):
        cells[rng.randrange(n)].x += rng.choice([0.5, -0.5, 16])
    return cells


def with_outliers(rng, n):
    a = uniform(rng, n)
    side = math.sqrt(512 * n)
    for _ in range(n // 25):
        a[rng.randrange(n)] = Rect(rng.uniform(0, side), rng.uniform(-side, side), rng.uniform(-4, 30),
                                   rng.uniform(-side, 2 * side))  # tall, some upside down
    for _ in range(n // 50):
        a[rng.randrange(n)] = Rect(rng.uniform(-side, side), rng.uniform(0, side), rng.uniform(0, 2 * side), 3)
    a.append(Rect(-1e30, -1e30, 1, 1))  # far from everything
    a.append(Rect(1e30, 1e30, -1e31, -1e31))
    return a


def non_finite(rng, n):
    a = uniform(rng, n)
    values = [INF, -INF, NAN, 1e39, -1e39, 0.0]
    for _ in range(n // 10):
        r = a[rng.randrange(n)]
        setattr(r, rng.choice(["x", "y", "w", "h"]), rng.choice(values))
    return a


def at_one_point(rng, n):
    return [Rect(5, 5, rng.choice([0, 0, 1, -1, 2]), rng.choice([0, 1, -1])) for _ in range(n)]


def duplicates(rng, n):
    base = uniform(rng, n // 4)
    return [base[rng.randrange(len(base))] for _ in range(n)]


def rounding(rng, n):
    # Where a 32-bit sum loses the last unit, the two directions differ.
    return [Rect(2.0**24 + rng.randrange(-40, 40), rng.randrange(-40, 40), rng.randrange(-3, 6),
                 rng.choice([1, 2, 3])) for _ in range(n)]


def mixed_sizes(rng, n):
    a = uniform(rng, n)
    for i in range(0, n, 3):
        a[i].w, a[i].h = rng.uniform(0, 0.01), rng.uniform(0, 0.01)
    for i in range(1, n, 7):
        a[i].w, a[i].h = rng.uniform(50, 200), rng.uniform(50, 200)
    return a


LAYOUTS = {
    "uniform": uniform,
    "tiles": tiles,
    "outliers": with_outliers,
    "non-finite": non_finite,
    "at-one-point": at_one_point,
    "duplicates": duplicates,
    "rounding": rounding,
    "mixed-sizes": mixed_sizes,
}


def as_others(rng, rects):
    """The same rectangles in every form collide_rect accepts."""
    forms = [lambda r: r, Rect.get_tuple, lambda r: list(r.get_tuple()), Rect.get_vector4]
    return [rng.choice(forms)(r) for r in rects]


@pytest.mark.parametrize("n", [60, 400], ids=["60", "400"])
@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_layouts(layout, n):
    rng = random.Random(f"{layout.__name__}-{n}")
    a = layout(rng, n)
    assert collide_pairs(a) == expected_pairs(a)
    b = as_others(rng, layout(rng, n // 2))
    assert collide_pairs(a, b) == expected_pairs(a, b)
    assert collide_pairs(a, a) == expected_pairs(a, a)
    for probe in rng.sample(a, 5):
        assert collide_list_all(probe, b) == [i for i, r in enumerate(b) if probe.collide_rect(r)]
        point = (probe.x + rng.choice([0, 0.5, 1]), probe.y + rng.choice([0, 0.5, 1]))
        assert collide_point_all(point, a) == [i for i, r in enumerate(a) if r.collide_point(point)]


def test_a_larger_scene():
    # Tens of bands, thousands of pairs: the counts the benchmark's scenes
    # reach, checked against every pair.
    rng = random.Random(2000)
    a = with_outliers(rng, 1500)
    assert collide_pairs(a) == expected_pairs(a)


def test_scenes_past_twenty_thousand():
    # Hundreds of bands and columns, against collide_list_all, which the
    # tests above hold to the method: every pair of one set, and of a few
    # against many.
    rng = random.Random(20_000)
    a = with_outliers(rng, 20_000)
    assert collide_pairs(a) == [(i, j) for i, r in enumerate(a) for j in collide_list_all(r, a) if i < j]
    few = rng.sample(a, 100)
    assert collide_pairs(few, a) == [(i, j) for i, r in enumerate(few) for j in collide_list_all(r, a)]
