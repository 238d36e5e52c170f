"""Making rectangles: the constructor's argument forms and errors, allocation
without initialisation, and 32-bit storage."""

import collections
import math

import pytest

from conftest import f32, traceback_names
from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from texts import TEXTS

Point = collections.namedtuple("Point", "x y w h")



class ListWithOwnProtocol(list):
    """A list subclass whose own length and items are the ones Rect must use."""

    def __len__(self):
        return 4

    def __getitem__(self, i):
        return [10, 20, 30, 40][i]


class TupleOfTwo(tuple):
    def __len__(self):
        return 2


class Vector2WithOwnX(Vector2):
    @property
    def x(self):
        return 7.0


def _initialise(*args, **kwargs):
    r = Rect.__new__(Rect)
    Rect.__init__(r, *args, **kwargs)
    return r


# Calling the class goes through the type's own vectorcall; Rect.__init__ on
# an allocated rectangle goes through its initialiser. Both must take the
# same forms and refuse the same calls.
WAYS_IN = {"class-call": Rect, "init": _initialise}


@pytest.fixture(params=WAYS_IN.values(), ids=WAYS_IN.keys())
def make(request):
    return request.param


@pytest.mark.parametrize(
    "args, expected",
    [
        pytest.param((), (0, 0, 0, 0), id="none"),
        pytest.param((Vector2(3, 4),), (0, 0, 3, 4), id="vector2-is-a-size"),
        pytest.param((Vector4(1, 2, 3, 4),), (1, 2, 3, 4), id="vector4"),
        pytest.param((Rect(1, 2, 3, 4),), (1, 2, 3, 4), id="rect"),
        pytest.param(([1, 2, 3, 4],), (1, 2, 3, 4), id="list"),
        pytest.param(((1, 2, 3, 4),), (1, 2, 3, 4), id="tuple"),
        pytest.param((Point(1, 2, 3, 4),), (1, 2, 3, 4), id="namedtuple"),
        pytest.param((ListWithOwnProtocol([0]),), (10, 20, 30, 40), id="list-subclass-protocol"),
        pytest.param(((1, 2), (3, 4)), (1, 2, 3, 4), id="two-tuples"),
        pytest.param((Vector2(1, 2), [3, 4]), (1, 2, 3, 4), id="vector2-and-list"),
        pytest.param(([1, 2], Vector2(3, 4)), (1, 2, 3, 4), id="list-and-vector2"),
        pytest.param((TupleOfTwo((5, 6, 99)), (3, 4)), (5, 6, 3, 4), id="tuple-subclass-length"),
        pytest.param((Vector2WithOwnX(1, 2), (3, 4)), (7, 2, 3, 4), id="vector2-subclass-attribute"),
        pytest.param((1, 2, 3, 4), (1, 2, 3, 4), id="four-numbers"),
        pytest.param((True, 2.5, -0.0, 4), (1, 2.5, -0.0, 4), id="bool-and-negative-zero"),
        pytest.param((0.1, 1e39, -1e39, 2**24 + 1), (f32(0.1), math.inf, -math.inf, 2**24), id="narrowed"),
    ],
)
def test_forms(make, args, expected):
    r = make(*args)
    assert r.get_tuple() == tuple(float(v) for v in expected)
    assert [math.copysign(1, v) for v in r.get_tuple()] == [math.copysign(1, v) for v in expected]


def test_nan_is_kept():
    r = Rect(math.nan, 0, 0, 0)
    assert math.isnan(r.x)


def test_copy_is_independent():
    source = Rect(1, 2, 3, 4)
    copy = Rect(source)
    copy.x = 9
    assert source.x == 1.0


def test_new_alone_gives_zeros_and_ignores_arguments():
    assert Rect.__new__(Rect).get_tuple() == (0.0, 0.0, 0.0, 0.0)
    assert Rect.__new__(Rect, 1, 2, 3, 4, x=5).get_tuple() == (0.0, 0.0, 0.0, 0.0)


class Number:
    """A number by __float__, recording that it was converted."""

    def __init__(self, value, log):
        self.value, self.log = value, log

    def __float__(self):
        self.log.append(self.value)
        return self.value


def test_values_converted_in_order():
    log = []
    Rect(*(Number(v, log) for v in (1.0, 2.0, 3.0, 4.0)))
    Rect([Number(v, log) for v in (5.0, 6.0, 7.0, 8.0)])
    assert log == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0]


def test_genuine_minus_one_is_a_value():
    assert Rect(Number(-1.0, []), -1, -1.0, 0).get_tuple() == (-1.0, -1.0, -1.0, 0.0)


class Raises:
    def __float__(self):
        raise ZeroDivisionError("from __float__")


class VectorFails(Vector2):
    @property
    def y(self):
        raise LookupError("no y")


class LengthFails(tuple):
    def __len__(self):
        raise ArithmeticError("no length")


class ItemFails(list):
    def __getitem__(self, i):
        raise KeyError(i)


@pytest.mark.parametrize(
    "args, error, message",
    [
        pytest.param((1, 2, 3), TypeError, "Rect expected 0, 1, 2, or 4 arguments, got 3", id="three"),
        pytest.param((1, 2, 3, 4, 5), TypeError, "Rect expected 0, 1, 2, or 4 arguments, got 5", id="five"),
        pytest.param((None,), ValueError, TEXTS["RECT_INIT"], id="none"),
        pytest.param(("abcd",), ValueError, TEXTS["RECT_INIT"], id="string"),
        pytest.param((5,), ValueError, TEXTS["RECT_INIT"], id="number"),
        pytest.param(([1, 2, 3],), ValueError, TEXTS["RECT_INIT_LENGTH"], id="short-list"),
        pytest.param(((1, 2, 3, 4, 5),), ValueError, TEXTS["RECT_INIT_LENGTH"], id="long-tuple"),
        pytest.param(((1, 2, 3), (1, 2)), ValueError, TEXTS["RECT_POSITION"], id="first-long"),
        pytest.param((None, (1, 2)), ValueError, TEXTS["RECT_POSITION"], id="first-none"),
        pytest.param(((1, 2), 5), ValueError, TEXTS["RECT_SIZE"], id="second-number"),
        pytest.param(((1, 2), Vector4()), ValueError, TEXTS["RECT_SIZE"], id="second-vector4"),
        pytest.param((1, 2, "3", 4), TypeError, "must be real number, not str", id="string-value"),
        pytest.param((2**1024, 0, 0, 0), OverflowError, "int too large to convert to float", id="huge-int"),
        pytest.param((1, 2, 3, Raises()), ZeroDivisionError, "from __float__", id="float-raises"),
        pytest.param(([1, 2, 3, Raises()],), ZeroDivisionError, "from __float__", id="element-raises"),
        pytest.param((VectorFails(1, 2),), LookupError, "no y", id="vector2-attribute-raises"),
        pytest.param((LengthFails((1, 2, 3, 4)),), ArithmeticError, "no length", id="length-raises"),
        pytest.param((ItemFails([1, 2, 3, 4]),), KeyError, "0", id="item-raises"),
        pytest.param(((1, 2), LengthFails((3, 4))), ArithmeticError, "no length", id="size-length-raises"),
    ],
)
def test_errors(make, args, error, message):
    with pytest.raises(error) as excinfo:
        make(*args)
    assert str(excinfo.value) == message or str(excinfo.value) == repr(message)
    assert "korrin.rect.rect.Rect.__init__" in traceback_names(excinfo)


KEYWORD_CALLS = {
    "class-call": lambda args, kwargs: Rect(*args, **kwargs),
    "init": lambda args, kwargs: Rect.__init__(Rect.__new__(Rect), *args, **kwargs),
}


@pytest.mark.parametrize("call", KEYWORD_CALLS.values(), ids=KEYWORD_CALLS.keys())
@pytest.mark.parametrize(
    "args",
    [
        pytest.param((), id="keyword-alone"),
        pytest.param((1, 2, 3, 4), id="beside-a-form"),
        # Three positionals would be refused too: the keyword comes first.
        pytest.param((1, 2, 3), id="before-the-count"),
    ],
)
def test_keywords_refused_before_positionals(call, args):
    with pytest.raises(TypeError) as excinfo:
        call(args, {"x": 5})
    assert str(excinfo.value) == "__init__() got an unexpected keyword argument 'x'"
    assert "korrin.rect.rect.Rect.__init__" not in traceback_names(excinfo)


def test_keywords_that_are_not_strings():
    # Only the initialiser gets them: a class call's keywords are checked by
    # the interpreter first.
    with pytest.raises(TypeError, match=r"^__init__\(\) keywords must be strings$"):
        Rect.__init__(Rect(), 1, 2, 3, **{1: 2})


def test_refused_keywords_leave_a_rectangle_unchanged():
    r = Rect(5, 6, 7, 8)
    with pytest.raises(TypeError):
        Rect.__init__(r, 1, 2, 3, 4, x=1)
    assert r.get_tuple() == (5.0, 6.0, 7.0, 8.0)


@pytest.mark.parametrize(
    "args",
    [
        pytest.param((1, 2, "three", 4), id="four-numbers"),
        pytest.param(([1, 2, 3, None],), id="list"),
        pytest.param(((1, 2), (3, "four")), id="two-argument-size"),
        pytest.param(((1, 2), None), id="two-argument-refused-size"),
        pytest.param((VectorFails(1, 2),), id="vector2"),
    ],
)
def test_failed_reinitialisation_keeps_the_old_value(args):
    r = Rect(5, 6, 7, 8)
    with pytest.raises((TypeError, ValueError, LookupError)):
        r.__init__(*args)
    assert r.get_tuple() == (5.0, 6.0, 7.0, 8.0)


class Shrinker:
    """Empties the list it belongs to when converted."""

    def __init__(self, owner):
        self.owner = owner

    def __float__(self):
        self.owner.clear()
        return 1.0


@pytest.mark.parametrize(
    "length, call, message",
    [
        pytest.param(4, lambda r, items: r.__init__(items), TEXTS["RECT_NEEDS_4"], id="one-list"),
        pytest.param(2, lambda r, items: r.__init__(items, (1, 2)), TEXTS["POSITION_NEEDS_2"], id="position"),
        pytest.param(2, lambda r, items: r.__init__((1, 2), items), TEXTS["SIZE_NEEDS_2"], id="size"),
    ],
)
def test_list_shrinking_during_conversion(length, call, message):
    items = []
    items.extend([Shrinker(items)] + [2.0] * (length - 1))
    r = Rect(5, 6, 7, 8)
    with pytest.raises(IndexError, match=message):
        call(r, items)
    assert r.get_tuple() == (5.0, 6.0, 7.0, 8.0)
