"""Integer and mixed arguments. Game code passes ints (pixel and tile
positions, event coordinates) at least as often as floats, and they take
paths of their own; every one must give exactly what Python's own
conversion, arithmetic and comparison give for the same value: ints beside
the boundaries where an int stops fitting a machine word or a double, huge
ints, bool, int subclasses, and floats that are -0.0, NaN or infinite."""

import enum
import math

import pytest

from conftest import f32
from korrin.rect.rect import Rect


class Level(enum.IntEnum):
    LOW = 3
    BEYOND_DOUBLES = 2**53 + 1


class Count(int):
    pass


class Skewed(int):
    """An int whose own conversion, comparisons and arithmetic disagree with
    its value, as a subclass may make them. Python's float(), <= and + ask
    them, so wherever a number enters they must decide; only an exact int
    may be read for its value."""

    def __float__(self):
        return int(self) + 0.25

    def __le__(self, other):
        return int(self) + 0.5 <= other

    def __lt__(self, other):
        return int(self) + 0.5 < other

    def __add__(self, other):
        return int(self) + other + 0.5

    __radd__ = __add__

    def __sub__(self, other):
        return int(self) - other + 0.5


NUMBERS = [
    0, 1, -1, 7, 640,
    2**24 - 1, 2**24 + 1,       # 32-bit storage rounds these
    2**30 - 1, 2**30, -(2**30),  # where an int stops being a single digit
    2**31, 2**52 - 1, 2**52, 2**52 + 1,
    2**53 - 1, 2**53 + 1,        # the first int no double holds
    2**62, 2**63 - 1, -(2**63), 2**63, 2**64 + 1,
    10**308, 2**1024, -(2**1024),  # beyond the double range
    True, False, Level.LOW, Level.BEYOND_DOUBLES, Count(5), Count(2**60),
    Skewed(0), Skewed(10), Skewed(-1),
    0.5, -0.0, math.nan, math.inf, -math.inf,
]


def ids(values):
    return [f"{type(v).__name__}({v!r})" for v in values]


numbers = pytest.mark.parametrize("value", NUMBERS, ids=ids(NUMBERS))


def outcome(call):
    """The result of `call`, or the type and text of what it raised."""
    try:
        return ("value", call())
    except Exception as error:  # compared, never swallowed
        return (type(error), str(error))


def stored(value):
    """What a field holds after being given `value`: Python's float() of it,
    narrowed to 32 bits."""
    return outcome(lambda: f32(float(value)))


def same(a, b):
    if a[0] == "value" and b[0] == "value":
        return a[1] == b[1] or (a[1] != a[1] and b[1] != b[1])  # NaN is NaN
    return a == b


# Every way a number enters a field: the four-number, sequence and two-pair
# constructions, the plain setters, the item write and the centre setter of
# a rectangle of size 0.
ENTRIES = {
    "four-numbers": lambda v: Rect(v, 0, 0, 0).x,
    "tuple": lambda v: Rect((0, v, 0, 0)).y,
    "list": lambda v: Rect([0, 0, v, 0]).width,
    "two-pairs": lambda v: Rect((0, 0), [0, v]).height,
    "set-x": lambda v: _set(Rect(), "x", v).x,
    "set-height": lambda v: _set(Rect(), "height", v).height,
    "item": lambda v: _item(Rect(), 2, v).width,
    "center": lambda v: _set(Rect(), "center", (v, 0)).x,
}


def _set(r, name, value):
    setattr(r, name, value)
    return r


def _item(r, index, value):
    r[index] = value
    return r


@numbers
@pytest.mark.parametrize("entry", ENTRIES.values(), ids=ENTRIES.keys())
def test_a_number_is_stored_as_pythons_float_of_it(entry, value):
    assert same(outcome(lambda: entry(value)), stored(value))


# The edge and centre setters subtract the offset with Python's own
# subtraction: an int minus a float converts the int first, and fails where
# the conversion does.
EDGES = {"right": ("x", "width", 1.0), "bottom": ("y", "height", 1.0), "centerx": ("x", "width", 0.5), "centery": ("y", "height", 0.5)}


@numbers
@pytest.mark.parametrize("edge", EDGES, ids=EDGES)
def test_edge_setters_subtract_as_python_does(edge, value):
    position, size, scale = EDGES[edge]
    r = Rect(1.5, 2.5, 30, 41)
    offset = float(getattr(r, size)) * scale
    expected = outcome(lambda: f32(float(value - offset)))
    assert same(outcome(lambda: getattr(_set(r, edge, value), position)), expected)


# Rectangles whose edges sit where an int and its double part ways, or where
# a small int's exact value matters.
RECTS = {
    "origin": Rect(0, 0, 10, 10),
    "at-2**53": Rect(2.0**53, -(2.0**53), 0, 0),
    "at-2**30": Rect(2.0**30, 2.0**30, 1, 1),
    "negative-zero": Rect(-0.0, -0.0, 0, 0),
    "huge": Rect(3e38, -3e38, 3e38, 3e38),
}


def python_contains(r, px, py):
    """The one-form containment test, written as the Python it promises."""
    return r.x <= px <= r.right and r.y <= py <= r.bottom


def python_overlaps(r, ox, oy, ow, oh):
    return r.x < ox + ow and ox < r.right and r.y < oy + oh and oy < r.bottom


@numbers
@pytest.mark.parametrize("r", RECTS.values(), ids=RECTS.keys())
def test_one_form_point_tests_compare_as_python(r, value):
    for point in [(value, r.y), (r.x, value), (value, value)]:
        expected = outcome(lambda: python_contains(r, *point))
        assert same(outcome(lambda: r.collide_point_tuple(point)), expected), point
        assert same(outcome(lambda: r.collide_point_list(list(point))), expected), point


@numbers
@pytest.mark.parametrize("r", RECTS.values(), ids=RECTS.keys())
def test_one_form_overlap_tests_add_and_compare_as_python(r, value):
    quads = [
        (value, r.y, 1, 1),
        (r.x - 1.0, r.y, value, 1),  # a float start plus an int extent
        (value, value, value, value),
        (-1, -1, value, 2),  # int plus int stays exact
    ]
    for quad in quads:
        expected = outcome(lambda: python_overlaps(r, *quad))
        assert same(outcome(lambda: r.collide_rect_tuple(quad)), expected), quad
        assert same(outcome(lambda: r.collide_rect_list(list(quad))), expected), quad


@numbers
@pytest.mark.parametrize("r", RECTS.values(), ids=RECTS.keys())
def test_general_tests_convert_each_number_as_float_does(r, value):
    def general_contains(px, py):
        px, py = float(px), float(py)
        return r.x <= px <= r.right and r.y <= py <= r.bottom

    def general_overlaps(ox, oy, ow, oh):
        ox, oy, ow, oh = map(float, (ox, oy, ow, oh))
        return ox + ow > r.x and r.right > ox and oy + oh > r.y and r.bottom > oy

    for point in [(value, r.y), (r.x, value)]:
        expected = outcome(lambda: general_contains(*point))
        assert same(outcome(lambda: r.collide_point(point)), expected), point
        assert same(outcome(lambda: r.collide_point(list(point))), expected), point
    for quad in [(value, r.y, 1, 1), (r.x - 1, r.y, value, 1)]:
        expected = outcome(lambda: general_overlaps(*quad))
        assert same(outcome(lambda: r.collide_rect(quad)), expected), quad
        assert same(outcome(lambda: r.collide_rect(list(quad))), expected), quad


@pytest.mark.parametrize(
    "point, inside",
    [
        pytest.param((2**53, 0), True, id="on-the-edge"),
        pytest.param((2**53 + 1, 0), False, id="one-past-as-an-int"),
        pytest.param((float(2**53 + 1), 0), True, id="the-same-as-a-float-rounds-back"),
    ],
)
def test_an_int_beyond_doubles_is_compared_exactly(point, inside):
    r = Rect(2.0**53, 0, 0, 0)
    assert r.collide_point_tuple(point) is inside
    assert (2**53 + 1 <= 9007199254740992.0) is False


def test_float_plus_huge_int_raises_as_python_does():
    r = Rect(0, 0, 10, 10)
    with pytest.raises(OverflowError, match="int too large to convert to float"):
        r.collide_rect_tuple((0.5, 0, 2**1024, 1))
    with pytest.raises(OverflowError, match="int too large to convert to float"):
        r.right = 2**1024
