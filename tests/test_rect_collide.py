"""Point containment and rectangle overlap, in every argument form: the
edges' precision, the general methods' dispatch and conversion, and the
one-form methods' lazy reads and Python comparisons."""

import collections
import math
import sys

import pytest

from conftest import traceback_names
from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from texts import TEXTS

NAN = math.nan

POINT_FORMS = {
    "general-tuple": lambda r, p: r.collide_point(tuple(p)),
    "general-list": lambda r, p: r.collide_point(list(p)),
    "general-keyword": lambda r, p: r.collide_point(point=tuple(p)),
    "tuple": lambda r, p: r.collide_point_tuple(tuple(p)),
    "list": lambda r, p: r.collide_point_list(point=list(p)),
}
# Vector2 holds 32-bit floats, so it only joins where that loses nothing.
POINT_FORMS_WITH_VECTOR2 = {
    **POINT_FORMS,
    "general-vector2": lambda r, p: r.collide_point(Vector2(*p)),
    "vector2": lambda r, p: r.collide_point_vector2(Vector2(*p)),
}

RECT_FORMS = {
    "general-rect": lambda r, o: r.collide_rect(Rect(*o)),
    "general-tuple": lambda r, o: r.collide_rect(tuple(o)),
    "general-list": lambda r, o: r.collide_rect(other=list(o)),
    "general-vector4": lambda r, o: r.collide_rect(Vector4(*o)),
    "rect": lambda r, o: r.collide_rect_rect(Rect(*o)),
    "vector4": lambda r, o: r.collide_rect_vector4(Vector4(*o)),
    "tuple": lambda r, o: r.collide_rect_tuple(tuple(o)),
    "list": lambda r, o: r.collide_rect_list(other=list(o)),
}

Pair = collections.namedtuple("Pair", "x y")


class Quad(tuple):
    pass


def forms(table):
    return pytest.mark.parametrize("collide", table.values(), ids=table.keys())


@pytest.fixture
def square():
    return Rect(0, 0, 10, 10)


# ---------------------------------------------------------------------------
# Points: the containment rule


@forms(POINT_FORMS_WITH_VECTOR2)
@pytest.mark.parametrize(
    "point, inside",
    [
        pytest.param((0, 0), True, id="top-left-corner"),
        pytest.param((10, 10), True, id="bottom-right-corner"),
        pytest.param((10, 0), True, id="top-right-corner"),
        pytest.param((5, 10), True, id="bottom-edge"),
        pytest.param((5, 5), True, id="middle"),
        pytest.param((10.000001, 5), False, id="just-right"),
        pytest.param((-0.0001, 5), False, id="just-left"),
        pytest.param((5, -0.0001), False, id="just-above"),
        pytest.param((5, 10.000001), False, id="just-below"),
        pytest.param((NAN, 5), False, id="nan-x"),
        pytest.param((5, NAN), False, id="nan-y"),
        pytest.param((math.inf, 5), False, id="infinite-x"),
    ],
)
def test_point_containment(square, collide, point, inside):
    assert collide(square, point) is inside


@forms(POINT_FORMS_WITH_VECTOR2)
@pytest.mark.parametrize(
    "rect, point, inside",
    [
        pytest.param(Rect(10, 0, -5, 10), (7, 5), False, id="negative-width-between"),
        pytest.param(Rect(10, 0, -5, 10), (10, 5), False, id="negative-width-at-x"),
        pytest.param(Rect(0, 10, 10, -5), (5, 7), False, id="negative-height"),
        pytest.param(Rect(10, 0, 0, 10), (10, 5), True, id="zero-width-at-x"),
        pytest.param(Rect(10, 0, 0, 10), (10.000001, 5), False, id="zero-width-beside-x"),
        pytest.param(Rect(NAN, 0, 10, 10), (5, 5), False, id="nan-rect"),
        pytest.param(Rect(2**24, 0, 1, 10), (2**24, 5), True, id="2**24-left-edge"),
    ],
)
def test_point_containment_odd_rects(rect, collide, point, inside):
    assert collide(rect, point) is inside


@forms(POINT_FORMS)
def test_right_edge_is_rounded_to_32_bits(collide):
    r = Rect(2**24, 0, 1, 10)
    assert r.right == 2.0**24
    assert collide(r, (2**24 + 1, 5)) is False
    assert collide(r, (2.0**24 + 1, 5)) is False


@forms(POINT_FORMS)
def test_point_compared_at_64_bits(collide):
    r = Rect(0, 0, 1, 10)
    r.x = 0.1
    assert collide(r, (0.1, 5.0)) is False
    assert collide(r, (r.x, 5.0)) is True


def test_one_form_compares_integers_exactly():
    r = Rect(0, 0, 2**53, 10)
    point = (2**53 + 1, 0)
    # Converted, 2**53 + 1 becomes 2**53, on the edge; compared as an int it is beyond.
    assert r.collide_point(point) is True
    assert r.collide_point_tuple(point) is False
    assert r.collide_point_list(list(point)) is False


# ---------------------------------------------------------------------------
# Points: collide_point's dispatch and conversion


class ListWithOwnProtocol(list):
    def __len__(self):
        return 2

    def __getitem__(self, i):
        return [5, 5][i]


class LengthFails(tuple):
    def __len__(self):
        raise ArithmeticError("no length")


class Vector2OwnX(Vector2):
    @property
    def x(self):
        return 50.0


@pytest.mark.parametrize(
    "point, inside",
    [
        pytest.param(Pair(5, 5), True, id="namedtuple"),
        pytest.param(Quad((5, 5)), True, id="tuple-subclass"),
        pytest.param(ListWithOwnProtocol([99, 99, 99]), True, id="list-subclass-protocol"),
        pytest.param(Vector2OwnX(5, 5), False, id="vector2-subclass-attribute"),
        pytest.param((True, 5), True, id="bool"),
        pytest.param([5, 5], True, id="ints"),
    ],
)
def test_collide_point_accepts(square, point, inside):
    assert square.collide_point(point) is inside


class Raises:
    def __float__(self):
        raise ZeroDivisionError("from __float__")


class Vector2YFails(Vector2):
    @property
    def y(self):
        raise LookupError("no y")


REFUSAL = TEXTS["POINT"]


@pytest.mark.parametrize(
    "point, error, message",
    [
        pytest.param((1, 2, 3), ValueError, REFUSAL, id="three-items"),
        pytest.param([1], ValueError, REFUSAL, id="one-item"),
        pytest.param((), ValueError, REFUSAL, id="empty"),
        pytest.param(None, ValueError, REFUSAL, id="none"),
        pytest.param(5, ValueError, REFUSAL, id="number"),
        pytest.param("ab", ValueError, REFUSAL, id="string"),
        pytest.param({0: 5, 1: 5}, ValueError, REFUSAL, id="dict"),
        pytest.param(Vector4(5, 5, 0, 0), ValueError, REFUSAL, id="vector4"),
        pytest.param(Rect(5, 5, 0, 0), ValueError, REFUSAL, id="rect"),
        pytest.param(LengthFails((5, 5)), ArithmeticError, "no length", id="length-raises"),
        pytest.param([5, "a"], TypeError, "must be real number, not str", id="string-coordinate"),
        pytest.param([500, "a"], TypeError, "must be real number, not str", id="converted-though-x-outside"),
        pytest.param((500, Raises()), ZeroDivisionError, "from __float__", id="float-raises"),
        pytest.param(Vector2YFails(500, 5), LookupError, "no y", id="vector2-y-raises"),
        pytest.param((2**1024, 0), OverflowError, "int too large to convert to float", id="huge-int"),
    ],
)
def test_collide_point_errors(square, point, error, message):
    with pytest.raises(error) as excinfo:
        square.collide_point(point)
    assert str(excinfo.value) == message
    assert traceback_names(excinfo).count("korrin.rect.rect.Rect.collide_point") == 1
    assert square.get_tuple() == (0.0, 0.0, 10.0, 10.0)


class Read:
    """A coordinate that records how it is used and compares as its value."""

    def __init__(self, log, name, value):
        self.log, self.name, self.value = log, name, value

    def __float__(self):
        self.log.append(("float", self.name))
        return float(self.value)

    def __ge__(self, other):
        self.log.append(("ge", self.name, other))
        return self.value >= other

    def __le__(self, other):
        self.log.append(("le", self.name, other))
        return self.value <= other


class Vector2Logged(Vector2):
    """Records attribute reads."""

    def __init__(self, log, x, y):
        super().__init__(x, y)
        self.log = log

    def __getattribute__(self, name):
        if name in ("x", "y"):
            object.__getattribute__(self, "log").append(("read", name))
        return super().__getattribute__(name)


def test_collide_point_reads_and_converts_both_before_comparing(square):
    log = []
    assert square.collide_point((Read(log, "x", 500), Read(log, "y", 5))) is False
    assert log == [("float", "x"), ("float", "y")]
    log.clear()
    assert square.collide_point(Vector2Logged(log, 500, 5)) is False
    assert log == [("read", "x"), ("read", "y")]


# ---------------------------------------------------------------------------
# Points: the one-form methods


@pytest.mark.parametrize(
    "collide",
    [
        pytest.param(lambda r, x, y: r.collide_point_tuple((x, y)), id="tuple"),
        pytest.param(lambda r, x, y: r.collide_point_list([x, y]), id="list"),
    ],
)
def test_one_form_point_comparisons_in_order(collide):
    r = Rect(2**24, 0, 1, 10)
    log = []
    assert collide(r, Read(log, "x", 2**24), Read(log, "y", 5)) is True
    # left <= px is answered by px >= left; the right edge is the 32-bit sum.
    assert log == [("ge", "x", 16777216.0), ("le", "x", 16777216.0), ("ge", "y", 0.0), ("le", "y", 10.0)]
    assert all(type(entry[2]) is float for entry in log)


@pytest.mark.parametrize(
    "x, compared",
    [
        pytest.param(-1, [("ge", "x", 0.0)], id="left-of-rect"),
        pytest.param(11, [("ge", "x", 0.0), ("le", "x", 10.0)], id="right-of-rect"),
    ],
)
def test_one_form_point_stops_at_the_first_false_comparison(square, x, compared):
    log = []
    assert square.collide_point_list([Read(log, "x", x), Read(log, "y", 5)]) is False
    assert log == compared
    log.clear()
    assert square.collide_point_vector2(Vector2Logged(log, x, 5)) is False
    assert log == [("read", "x")]


def test_one_form_vector2_reads_each_attribute_once(square):
    log = []
    assert square.collide_point_vector2(Vector2Logged(log, 5, 5)) is True
    assert log == [("read", "x"), ("read", "y")]


def test_one_form_point_laziness_with_unreadable_second_coordinate(square):
    assert square.collide_point_list([100, "a"]) is False
    assert square.collide_point_tuple((100,)) is False
    assert square.collide_point_vector2(Vector2YFails(100, 0)) is False
    assert square.collide_point_tuple((5, 5, "ignored")) is True
    assert square.collide_point_tuple((1, 2, 3)) is True


class Answer:
    """A comparison result with its own truth."""

    def __init__(self, truth):
        self.truth = truth

    def __bool__(self):
        if isinstance(self.truth, BaseException):
            raise self.truth
        return self.truth


class ComparesAs:
    """A value every comparison and addition of which gives `result`."""

    def __init__(self, result):
        self.result = result

    def __add__(self, other):
        return self

    __radd__ = __add__

    def _compare(self, other):
        if isinstance(self.result, BaseException):
            raise self.result
        return self.result

    __lt__ = __le__ = __gt__ = __ge__ = _compare


class Sized:
    def __init__(self, length):
        self.length = length

    def __len__(self):
        return self.length


COMPARISON_RESULTS = [
    pytest.param(True, True, id="true"),
    pytest.param(False, False, id="false"),
    pytest.param(None, False, id="none-is-false"),
    pytest.param(0, False, id="zero"),
    pytest.param("yes", True, id="truthy-string"),
    pytest.param(Sized(0), False, id="empty-by-len"),
    pytest.param(Answer(True), True, id="own-bool-true"),
    pytest.param(Answer(False), False, id="own-bool-false"),
    pytest.param(Answer(ZeroDivisionError("from __bool__")), ZeroDivisionError, id="bool-raises"),
    pytest.param(ZeroDivisionError("from comparison"), ZeroDivisionError, id="comparison-raises"),
]

ONE_FORM = {
    "point-tuple": ("collide_point_tuple", lambda v: (v, v)),
    "point-list": ("collide_point_list", lambda v: [v, v]),
    "rect-tuple": ("collide_rect_tuple", lambda v: (v, v, v, v)),
    "rect-list": ("collide_rect_list", lambda v: [v, v, v, v]),
}


@pytest.mark.parametrize("method, make", ONE_FORM.values(), ids=ONE_FORM.keys())
@pytest.mark.parametrize("result, expected", COMPARISON_RESULTS)
def test_one_form_tests_the_truth_of_comparison_results(square, method, make, result, expected):
    call = getattr(square, method)
    argument = make(ComparesAs(result))
    if isinstance(expected, type):
        with pytest.raises(expected) as excinfo:
            call(argument)
        assert traceback_names(excinfo).count(f"korrin.rect.rect.Rect.{method}") == 1
    else:
        assert call(argument) is expected


@pytest.mark.parametrize(
    "method, argument, error, message",
    [
        pytest.param("collide_point_tuple", ("a", 5), TypeError,
                     "'<=' not supported between instances of 'float' and 'str'", id="string-coordinate"),
        pytest.param("collide_point_tuple", None, TypeError,
                     TEXTS["NONE_NOT_SUBSCRIPTABLE"], id="tuple-none"),
        pytest.param("collide_point_list", None, TypeError,
                     TEXTS["NONE_NOT_SUBSCRIPTABLE"], id="list-none"),
        pytest.param("collide_point_vector2", None, AttributeError,
                     "'NoneType' object has no attribute 'x'", id="vector2-none"),
        pytest.param("collide_point_vector2", Vector2YFails(5, 5), LookupError, "no y",
                     id="vector2-y-raises"),
        pytest.param("collide_point_tuple", (), IndexError, TEXTS["POINT_NEEDS_2"], id="empty-tuple"),
        pytest.param("collide_point_tuple", (5,), IndexError, TEXTS["POINT_NEEDS_2"], id="short-tuple"),
        pytest.param("collide_point_list", [], IndexError, TEXTS["POINT_NEEDS_2"], id="empty-list"),
        pytest.param("collide_point_list", [5], IndexError, TEXTS["POINT_NEEDS_2"], id="short-list"),
    ],
)
def test_one_form_point_errors(square, method, argument, error, message):
    with pytest.raises(error) as excinfo:
        getattr(square, method)(argument)
    assert str(excinfo.value) == message
    assert traceback_names(excinfo).count(f"korrin.rect.rect.Rect.{method}") == 1


# ---------------------------------------------------------------------------
# Lists that shrink while they are read


class Clears:
    """Empties its list at one chosen operation; otherwise acts as 5.0 (and
    adding anything to it gives itself)."""

    def __init__(self, owner, operation):
        self.owner, self.operation = owner, operation

    def _at(self, operation):
        if operation == self.operation:
            self.owner.clear()

    def __float__(self):
        self._at("__float__")
        return 5.0

    def __add__(self, other):
        self._at("__add__")
        return self

    def __le__(self, other):
        self._at("__le__")
        return 5.0 <= other

    def __ge__(self, other):
        self._at("__ge__")
        return 5.0 >= other

    def __lt__(self, other):
        self._at("__lt__")
        return 5.0 < other

    def __gt__(self, other):
        self._at("__gt__")
        return 5.0 > other


@pytest.mark.parametrize(
    "method, operation, position, length, message",
    [
        pytest.param("collide_point", "__float__", 0, 2, TEXTS["POINT_NEEDS_2"], id="point-converting"),
        pytest.param("collide_point_list", "__ge__", 0, 2, TEXTS["POINT_NEEDS_2"], id="point-left-edge"),
        pytest.param("collide_point_list", "__le__", 0, 2, TEXTS["POINT_NEEDS_2"], id="point-right-edge"),
        pytest.param("collide_rect", "__float__", 0, 4, TEXTS["RECT_NEEDS_4"], id="rect-converting-first"),
        pytest.param("collide_rect", "__float__", 2, 4, TEXTS["RECT_NEEDS_4"], id="rect-converting-third"),
        pytest.param("collide_rect_list", "__add__", 0, 4, TEXTS["RECT_NEEDS_4"], id="rect-adding"),
        pytest.param("collide_rect_list", "__gt__", 0, 4, TEXTS["RECT_NEEDS_4"], id="rect-far-edge"),
        pytest.param("collide_rect_list", "__lt__", 0, 4, TEXTS["RECT_NEEDS_4"], id="rect-near-edge"),
        pytest.param("collide_rect_list", "__add__", 1, 4, TEXTS["RECT_NEEDS_4"], id="rect-adding-top"),
    ],
)
def test_list_shrinking_while_read(square, method, operation, position, length, message):
    items = [0.0, 0.0, 5.0, 5.0][:length]
    items[position] = Clears(items, operation)
    with pytest.raises(IndexError) as excinfo:
        getattr(square, method)(items)
    assert str(excinfo.value) == message
    assert items == []
    assert square.get_tuple() == (0.0, 0.0, 10.0, 10.0)


# ---------------------------------------------------------------------------
# One-form argument types and the common argument errors


POINT_METHODS = ["collide_point", "collide_point_vector2", "collide_point_tuple", "collide_point_list"]
RECT_METHODS = ["collide_rect", "collide_rect_vector4", "collide_rect_rect", "collide_rect_tuple",
                "collide_rect_list"]


@pytest.mark.parametrize(
    "method, argument, expected, got",
    [
        pytest.param("collide_point_vector2", (1, 2), "korrin.vector2.vector2.Vector2", "tuple", id="vector2-tuple"),
        pytest.param("collide_point_vector2", Vector4(), "korrin.vector2.vector2.Vector2",
                     "korrin.vector4.vector4.Vector4", id="vector2-vector4"),
        pytest.param("collide_point_tuple", [1, 2], "tuple", "list", id="tuple-list"),
        pytest.param("collide_point_tuple", Pair(1, 2), "tuple", "Pair", id="tuple-subclass"),
        pytest.param("collide_point_list", (1, 2), "list", "tuple", id="list-tuple"),
        pytest.param("collide_point_list", ListWithOwnProtocol(), "list", "ListWithOwnProtocol",
                     id="list-subclass"),
        pytest.param("collide_rect_rect", (0, 0, 1, 1), "korrin.rect.rect.Rect", "tuple", id="rect-tuple"),
        pytest.param("collide_rect_rect", None, "korrin.rect.rect.Rect", "NoneType", id="rect-none"),
        pytest.param("collide_rect_vector4", Rect(), "korrin.vector4.vector4.Vector4", "korrin.rect.rect.Rect",
                     id="vector4-rect"),
        pytest.param("collide_rect_tuple", [0, 0, 1, 1], "tuple", "list", id="rect-tuple-list"),
        pytest.param("collide_rect_tuple", Quad((0, 0, 1, 1)), "tuple", "Quad", id="rect-tuple-subclass"),
        pytest.param("collide_rect_list", (0, 0, 1, 1), "list", "tuple", id="rect-list-tuple"),
    ],
)
def test_one_form_argument_type(square, method, argument, expected, got):
    param = "point" if method.startswith("collide_point") else "other"
    with pytest.raises(TypeError) as excinfo:
        getattr(square, method)(argument)
    assert str(excinfo.value) == f"Argument '{param}' has incorrect type (expected {expected}, got {got})"


@pytest.mark.parametrize("method", POINT_METHODS + RECT_METHODS)
@pytest.mark.parametrize(
    "call, message",
    [
        pytest.param(lambda m, p: m(), "{m}() takes exactly 1 positional argument (0 given)", id="none-given"),
        pytest.param(lambda m, p: m(1, 2), "{m}() takes exactly 1 positional argument (2 given)", id="two-given"),
        pytest.param(lambda m, p: m(1, 2, **{p: 3}), "{m}() takes exactly 1 positional argument (2 given)",
                     id="count-first"),
        pytest.param(lambda m, p: m(pt=1), "{m}() got an unexpected keyword argument 'pt'", id="unknown-keyword"),
        pytest.param(lambda m, p: m(1, **{p: 1}), "{m}() got multiple values for keyword argument '{p}'",
                     id="repeated"),
    ],
)
def test_argument_errors_come_before_the_type_test(square, method, call, message):
    param = "point" if method.startswith("collide_point") else "other"
    with pytest.raises(TypeError) as excinfo:
        call(getattr(square, method), param)
    assert str(excinfo.value) == message.format(m=method, p=param)


# ---------------------------------------------------------------------------
# Rectangles: the overlap rule


@forms(RECT_FORMS)
@pytest.mark.parametrize(
    "other, overlap",
    [
        pytest.param((10, 0, 5, 5), False, id="touching-right"),
        pytest.param((-5, 0, 5, 5), False, id="touching-left"),
        pytest.param((0, 10, 5, 5), False, id="touching-below"),
        pytest.param((0, -5, 5, 5), False, id="touching-above"),
        pytest.param((10, 10, 5, 5), False, id="touching-corner"),
        pytest.param((9.5, 0, 5, 5), True, id="overlapping-right"),
        pytest.param((0, 9.5, 5, 5), True, id="overlapping-below"),
        pytest.param((2, 2, 1, 1), True, id="inside"),
        pytest.param((-1, -1, 12, 12), True, id="around"),
        pytest.param((0, 0, 10, 10), True, id="same"),
        pytest.param((5, 5, 0, 0), True, id="zero-size-inside"),
        pytest.param((12, 5, -4, 1), False, id="negative-width-not-normalised"),
        pytest.param((5, 12, 1, -4), False, id="negative-height-not-normalised"),
        pytest.param((NAN, 0, 5, 5), False, id="nan-x"),
        pytest.param((0, NAN, 5, 5), False, id="nan-y"),
        pytest.param((0, 0, NAN, 5), False, id="nan-width"),
        pytest.param((0, 0, 5, NAN), False, id="nan-height"),
    ],
)
def test_rect_overlap(square, collide, other, overlap):
    assert collide(square, other) is overlap


@forms(RECT_FORMS)
@pytest.mark.parametrize(
    "rect, other, overlap",
    [
        pytest.param(Rect(5, 5, 0, 0), (0, 0, 10, 10), True, id="zero-size-against-square"),
        pytest.param(Rect(5, 5, 0, 0), (5, 5, 0, 0), False, id="zero-size-against-itself"),
        pytest.param(Rect(5, 5, 0, 0), (5, 0, 5, 10), False, id="zero-size-on-left-edge"),
        pytest.param(Rect(NAN, 0, 10, 10), (0, 0, 10, 10), False, id="nan-self"),
        pytest.param(Rect(2**24, 0, 1, 10), (2**24 + 2, 0, 4, 10), False, id="self-right-edge-32-bit"),
    ],
)
def test_rect_overlap_odd_rects(rect, collide, other, overlap):
    assert collide(rect, other) is overlap


@pytest.mark.parametrize(
    "rect, overlaps_itself",
    [
        pytest.param(Rect(0, 0, 10, 10), True, id="plain"),
        pytest.param(Rect(2**24, 0, 1, 10), False, id="width-lost-in-32-bit-sum"),
        pytest.param(Rect(0, 2**24, 10, 1), False, id="height-lost-in-32-bit-sum"),
        pytest.param(Rect(0, 0, -1, 10), False, id="negative-width"),
    ],
)
def test_rect_overlaps_itself_only_with_size_in_32_bits(rect, overlaps_itself):
    assert rect.collide_rect_rect(rect) is overlaps_itself
    assert rect.collide_rect(rect) is overlaps_itself


def test_precision_differs_between_collide_rect_and_collide_rect_rect():
    self_ = Rect(2**24, 0, 10, 10)
    other = Rect(2**24 - 2, 0, 3, 10)
    assert other.right == 2.0**24
    assert self_.collide_rect_rect(other) is False
    assert self_.collide_rect(other) is True
    as_floats = tuple(float(v) for v in other)
    assert self_.collide_rect(as_floats) is True
    assert self_.collide_rect_tuple(as_floats) is True
    assert self_.collide_rect_list(list(as_floats)) is True
    assert self_.collide_rect_vector4(other.get_vector4()) is True


def test_one_form_rect_adds_integers_exactly():
    r = Rect(2**53, 0, 2**54, 10)
    other = (2**53, 0, 1, 10)
    # As floats 2**53 + 1 rounds back to 2**53, the rectangle's left edge.
    assert r.collide_rect(other) is False
    assert r.collide_rect_tuple(other) is True
    assert r.collide_rect_list(list(other)) is True


# ---------------------------------------------------------------------------
# Rectangles: collide_rect's dispatch and conversion


class SequenceWithOwnProtocol(tuple):
    def __len__(self):
        return 4

    def __getitem__(self, i):
        return (2, 2, 1, 1)[i]


@pytest.mark.parametrize(
    "other, overlap",
    [
        pytest.param(Quad((2, 2, 1, 1)), True, id="tuple-subclass"),
        pytest.param(SequenceWithOwnProtocol((99,)), True, id="tuple-subclass-protocol"),
        pytest.param([True, True, 1, 1], True, id="bools"),
    ],
)
def test_collide_rect_accepts(square, other, overlap):
    assert square.collide_rect(other) is overlap


RECT_REFUSAL = TEXTS["RECT_FOR_COLLISION"]


@pytest.mark.parametrize(
    "other, error, message",
    [
        pytest.param((0, 0, 1), ValueError, RECT_REFUSAL, id="three-items"),
        pytest.param((0, 0, 1, 1, 99), ValueError, RECT_REFUSAL, id="five-items"),
        pytest.param([], ValueError, RECT_REFUSAL, id="empty-list"),
        pytest.param(None, ValueError, RECT_REFUSAL, id="none"),
        pytest.param(5, ValueError, RECT_REFUSAL, id="number"),
        pytest.param("abcd", ValueError, RECT_REFUSAL, id="string"),
        pytest.param(Vector2(1, 1), ValueError, RECT_REFUSAL, id="vector2"),
        pytest.param({0: 0, 1: 0, 2: 1, 3: 1}, ValueError, RECT_REFUSAL, id="dict"),
        pytest.param(LengthFails((0, 0, 1, 1)), ArithmeticError, "no length", id="length-raises"),
        pytest.param((100, 0, 1, "a"), TypeError, "must be real number, not str", id="converted-though-ruled-out"),
        pytest.param([100, 0, 1, Raises()], ZeroDivisionError, "from __float__", id="float-raises"),
        pytest.param((2**1024, 0, 1, 1), OverflowError, "int too large to convert to float", id="huge-int"),
    ],
)
def test_collide_rect_errors(square, other, error, message):
    with pytest.raises(error) as excinfo:
        square.collide_rect(other)
    assert str(excinfo.value) == message
    assert traceback_names(excinfo).count("korrin.rect.rect.Rect.collide_rect") == 1
    assert square.get_tuple() == (0.0, 0.0, 10.0, 10.0)


class Vector4Logged(Vector4):
    def __init__(self, log, *values):
        super().__init__(*values)
        self.log = log

    def __getattribute__(self, name):
        if name in ("x", "y", "z", "w"):
            object.__getattribute__(self, "log").append(name)
        return super().__getattribute__(name)


class Vector4WFails(Vector4):
    @property
    def w(self):
        raise LookupError("no w")


def test_collide_rect_reads_every_attribute_before_comparing(square):
    log = []
    assert square.collide_rect(Vector4Logged(log, 100, 100, 1, 1)) is False
    assert log == ["x", "y", "z", "w"]
    with pytest.raises(LookupError):
        square.collide_rect(Vector4WFails(100, 100, 1, 1))


# ---------------------------------------------------------------------------
# Rectangles: the one-form methods


@pytest.mark.parametrize(
    "values, overlap, reads",
    [
        pytest.param((2, 2, 1, 1), True, ["x", "z", "x", "y", "w", "y"], id="all-hold"),
        pytest.param((-5, 2, 1, 1), False, ["x", "z"], id="first-fails"),
        pytest.param((20, 2, 1, 1), False, ["x", "z", "x"], id="second-fails"),
        pytest.param((2, -5, 1, 1), False, ["x", "z", "x", "y", "w"], id="third-fails"),
        pytest.param((2, 20, 1, 1), False, ["x", "z", "x", "y", "w", "y"], id="fourth-fails"),
    ],
)
def test_collide_rect_vector4_reads_lazily(square, values, overlap, reads):
    log = []
    assert square.collide_rect_vector4(Vector4Logged(log, *values)) is overlap
    assert log == reads


class Traced:
    """An element that records its additions and comparisons."""

    def __init__(self, log, name, value):
        self.log, self.name, self.value = log, name, value

    def __add__(self, other):
        self.log.append(("add", self.name, other.name))
        return Traced(self.log, f"{self.name}+{other.name}", self.value + other.value)

    def __lt__(self, other):
        self.log.append(("lt", self.name, other))
        return self.value < other

    def __gt__(self, other):
        self.log.append(("gt", self.name, other))
        return self.value > other


@pytest.mark.parametrize("container", [tuple, list])
def test_one_form_rect_operations_in_order(container):
    r = Rect(2**24, 0, 1, 10)
    log = []
    items = container(Traced(log, n, v) for n, v in zip("ltwh", (2**24 - 2, 2, 3, 3)))
    method = r.collide_rect_tuple if container is tuple else r.collide_rect_list
    assert method(items) is True
    assert log == [
        ("add", "l", "w"), ("gt", "l+w", 16777216.0),  # x < left + width
        ("lt", "l", 16777216.0),                         # left < x + width, summed in 32 bits
        ("add", "t", "h"), ("gt", "t+h", 0.0),           # y < top + height
        ("lt", "t", 10.0),                               # top < y + height
    ]
    assert all(type(entry[2]) is float for entry in log if entry[0] != "add")


def test_one_form_rect_laziness(square):
    assert square.collide_rect_tuple((100, 0, 1, "never read")) is False
    assert square.collide_rect_tuple((100, 0, 1)) is False
    assert square.collide_rect_tuple((0, 0, 1, 1, 99)) is True


@pytest.mark.parametrize(
    "method, argument, error, message",
    [
        pytest.param("collide_rect_tuple", ("a", "b", "c", "d"), TypeError,
                     "'<' not supported between instances of 'float' and 'str'", id="strings-joined-then-compared"),
        pytest.param("collide_rect_tuple", (0, "b", 1, 1), TypeError,
                     'can only concatenate str (not "int") to str', id="unaddable"),
        pytest.param("collide_rect_tuple", None, TypeError,
                     TEXTS["NONE_NOT_SUBSCRIPTABLE"], id="tuple-none"),
        pytest.param("collide_rect_list", None, TypeError,
                     TEXTS["NONE_NOT_SUBSCRIPTABLE"], id="list-none"),
        pytest.param("collide_rect_vector4", None, AttributeError,
                     "'NoneType' object has no attribute 'x'", id="vector4-none"),
        pytest.param("collide_rect_vector4", Vector4WFails(2, 2, 1, 1), LookupError, "no w",
                     id="vector4-w-raises"),
        pytest.param("collide_rect_tuple", (), IndexError, TEXTS["RECT_NEEDS_4"], id="empty-tuple"),
        pytest.param("collide_rect_tuple", (100, 0), IndexError, TEXTS["RECT_NEEDS_4"],
                     id="width-missing"),
        pytest.param("collide_rect_tuple", (0, 0, 1), IndexError, TEXTS["RECT_NEEDS_4"],
                     id="height-missing"),
        pytest.param("collide_rect_list", [0, 0, 1], IndexError, TEXTS["RECT_NEEDS_4"],
                     id="list-height-missing"),
    ],
)
def test_one_form_rect_errors(square, method, argument, error, message):
    with pytest.raises(error) as excinfo:
        getattr(square, method)(argument)
    assert str(excinfo.value) == message
    assert traceback_names(excinfo).count(f"korrin.rect.rect.Rect.{method}") == 1
    assert square.get_tuple() == (0.0, 0.0, 10.0, 10.0)


def test_returned_bools_take_no_reference():
    # The tests hand back True and False without touching their reference
    # counts, which is sound only while the interpreter keeps both immortal
    # (3.12 on): each discarded result would otherwise cost them a count.
    r, o = Rect(0, 0, 10, 10), Rect(5, 5, 1, 1)
    before = sys.getrefcount(True), sys.getrefcount(False)
    for _ in range(100_000):
        r.collide_rect(o)
        r.collide_point((50, 50))
    assert (sys.getrefcount(True), sys.getrefcount(False)) == before
