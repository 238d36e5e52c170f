"""Rect as a sequence of four floats (x, y, width, height), its text form,
equality, unhashability and its refusal to be pickled or copied."""

import copy
import ctypes
import enum
import math
import pickle
import warnings

import pytest

from conftest import f32, traceback_names
from korrin.rect.rect import Rect
from korrin.vector4.vector4 import Vector4
from texts import TEXTS

PICKLING = TEXTS["PICKLING_REFUSED"]
DEPRECATED_BOOL = (
    "__int__ returned non-int (type bool).  The ability to return an instance of a strict "
    "subclass of int is deprecated, and may be removed in a future version of Python."
)
VALUES = (10.0, 20.0, 30.0, 40.0)



@pytest.fixture
def rect():
    return Rect(*VALUES)


# ---------------------------------------------------------------------------
# Length and indexing


@pytest.mark.parametrize("r", [Rect(), Rect(1, 2, 3, 4), Rect(math.nan, 0, -1, 0)], ids=["zero", "plain", "odd"])
def test_length_is_four_and_every_rect_is_true(r):
    assert len(r) == 4
    assert bool(r) is True


class IntBy:
    """An index by __int__ alone."""

    def __init__(self, result):
        self.result = result

    def __int__(self):
        if isinstance(self.result, BaseException):
            raise self.result
        return self.result


class IndexOnly:
    def __index__(self):
        return 1


class IntWithOwnInt(int):
    def __int__(self):
        return 3


class Colour(enum.IntEnum):
    GREEN = 2


# Index, then the field it reaches or the error and its message.
INDEXES = [
    pytest.param(0, 0, None, id="0"),
    pytest.param(3, 3, None, id="3"),
    pytest.param(True, 1, None, id="true"),
    pytest.param(False, 0, None, id="false"),
    pytest.param(1.9, 1, None, id="float-truncated"),
    pytest.param(-0.9, 0, None, id="negative-float-truncated-toward-zero"),
    pytest.param(Colour.GREEN, 2, None, id="int-enum"),
    pytest.param(IntWithOwnInt(1), 1, None, id="int-subclass-by-value"),
    pytest.param(IntBy(2), 2, None, id="by-__int__"),
    pytest.param(4, IndexError, TEXTS["RECT_INDEX"], id="4"),
    pytest.param(-1, IndexError, TEXTS["RECT_INDEX"], id="negative-not-from-end"),
    pytest.param(2**31 - 1, IndexError, TEXTS["RECT_INDEX"], id="int32-max"),
    pytest.param(-(2**31), IndexError, TEXTS["RECT_INDEX"], id="int32-min"),
    pytest.param(2**31, OverflowError, TEXTS["INT_OVERFLOW"], id="2**31"),
    pytest.param(-(2**31) - 1, OverflowError, TEXTS["INT_OVERFLOW"], id="below-int32"),
    pytest.param(2**70, OverflowError, TEXTS["INT_OVERFLOW"], id="2**70"),
    pytest.param(IntBy(2**40), OverflowError, TEXTS["INT_OVERFLOW"], id="__int__-too-large"),
    pytest.param(math.inf, OverflowError, "cannot convert float infinity to integer", id="infinity"),
    pytest.param(math.nan, ValueError, "cannot convert float NaN to integer", id="nan"),
    pytest.param("1", TypeError, TEXTS["INTEGER_REQUIRED"], id="string"),
    pytest.param(slice(0, 2), TypeError, TEXTS["INTEGER_REQUIRED"], id="slice"),
    pytest.param(None, TypeError, TEXTS["INTEGER_REQUIRED"], id="none"),
    pytest.param(IndexOnly(), TypeError, TEXTS["INTEGER_REQUIRED"], id="__index__-not-consulted"),
    pytest.param(IntBy("2"), TypeError, "__int__ returned non-int (type str)", id="__int__-returns-str"),
    pytest.param(IntBy(2.0), TypeError, "__int__ returned non-int (type float)", id="__int__-returns-float"),
    pytest.param(IntBy(ZeroDivisionError("from __int__")), ZeroDivisionError, "from __int__",
                 id="__int__-raises"),
]


@pytest.mark.parametrize("index, outcome, message", INDEXES)
def test_read_by_index(rect, index, outcome, message):
    if message is None:
        value = rect[index]
        assert type(value) is float and value == VALUES[outcome]
        return
    with pytest.raises(outcome) as excinfo:
        rect[index]
    assert str(excinfo.value) == message
    assert traceback_names(excinfo).count("korrin.rect.rect.Rect.__getitem__") == 1


@pytest.mark.parametrize("index, outcome, message", INDEXES)
def test_write_by_index(rect, index, outcome, message):
    if message is None:
        rect[index] = 0.1
        expected = list(VALUES)
        expected[outcome] = f32(0.1)
        assert rect.get_tuple() == tuple(expected)
        return
    with pytest.raises(outcome) as excinfo:
        rect[index] = 0.1
    assert str(excinfo.value) == message
    assert rect.get_tuple() == VALUES
    assert traceback_names(excinfo).count("korrin.rect.rect.Rect.__setitem__") == 1


def test_int_subclass_from_int_warns_then_indexes(rect):
    with pytest.warns(DeprecationWarning) as record:
        assert rect[IntBy(True)] == 20.0
    assert [str(w.message) for w in record] == [DEPRECATED_BOOL]
    with pytest.warns(DeprecationWarning):
        rect[IntBy(True)] = 5
    assert rect.y == 5.0


def test_int_subclass_warning_as_error_refuses_the_index(rect):
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        with pytest.raises(DeprecationWarning, match=r"^__int__ returned non-int \(type bool\)\.  The"):
            rect[IntBy(True)]
        with pytest.raises(DeprecationWarning):
            rect[IntBy(True)] = 5
    assert rect.get_tuple() == VALUES


class Recorded:
    """Logs its conversion to int or float."""

    def __init__(self, log, name, value):
        self.log, self.name, self.value = log, name, value

    def __int__(self):
        self.log.append(self.name)
        return self.value

    def __float__(self):
        self.log.append(self.name)
        return self.value


@pytest.mark.parametrize(
    "index, value, error, message",
    [
        pytest.param(9, "abc", TypeError, "must be real number, not str", id="value-before-range"),
        pytest.param(9, 1, IndexError, TEXTS["RECT_INDEX"], id="range"),
        pytest.param("a", "b", TypeError, TEXTS["INTEGER_REQUIRED"], id="index-before-value"),
        pytest.param(2**31, "b", OverflowError, TEXTS["INT_OVERFLOW"], id="overflow-before-value"),
        pytest.param(0, 2**1024, OverflowError, "int too large to convert to float", id="huge-value"),
        pytest.param(0, IntBy(1), TypeError, "must be real number, not IntBy", id="value-by-__int__-refused"),
    ],
)
def test_write_checks_index_then_value_then_range(rect, index, value, error, message):
    with pytest.raises(error) as excinfo:
        rect[index] = value
    assert str(excinfo.value) == message
    assert rect.get_tuple() == VALUES


def test_write_converts_index_before_value(rect):
    log = []
    with pytest.raises(IndexError):
        rect[Recorded(log, "index", 7)] = Recorded(log, "value", 1.0)
    assert log == ["index", "value"]
    assert rect.get_tuple() == VALUES


@pytest.mark.parametrize("value, stored", [(1e39, math.inf), (2**24 + 1, 2.0**24), (True, 1.0)])
def test_write_narrows_to_32_bits(rect, value, stored):
    rect[3] = value
    assert rect.height == stored


@pytest.mark.parametrize("index", [0, 9, "a", None, slice(None)], ids=["0", "9", "string", "none", "slice"])
def test_deletion_refused_before_the_index_is_looked_at(rect, index):
    with pytest.raises(NotImplementedError) as excinfo:
        del rect[index]
    assert str(excinfo.value) == "Subscript deletion not supported by korrin.rect.rect.Rect"
    assert rect.get_tuple() == VALUES


def test_iteration_and_unpacking(rect):
    assert list(rect) == list(VALUES)
    assert all(type(v) is float for v in rect)
    x, y, w, h = rect
    assert (x, y, w, h) == VALUES
    assert list(reversed(rect)) == [40.0, 30.0, 20.0, 10.0]
    assert 30.0 in rect and 30 in rect and 31 not in rect
    with pytest.raises(ValueError, match=r"^too many values to unpack \(expected 3\)$"):
        x, y, w = rect
    with pytest.raises(ValueError, match=r"^not enough values to unpack \(expected 5, got 4\)$"):
        x, y, w, h, z = rect


_sequence_get_item = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.c_ssize_t)(
    ("PySequence_GetItem", ctypes.pythonapi))


@pytest.mark.parametrize(
    "index, outcome, message",
    [
        pytest.param(1, 20.0, None, id="1"),
        pytest.param(-1, 40.0, None, id="minus-1-counted-by-cpython"),
        pytest.param(4, IndexError, TEXTS["RECT_INDEX"], id="4"),
        pytest.param(-5, IndexError, TEXTS["RECT_INDEX"], id="minus-5"),
        pytest.param(2**31, OverflowError, TEXTS["INT_OVERFLOW"], id="2**31"),
        pytest.param(-(2**31) - 5, OverflowError, TEXTS["INT_OVERFLOW"], id="below-int32"),
    ],
)
def test_sequence_item_slot_indexes_like_subscription(rect, index, outcome, message):
    # The generic sequence functions reach the rectangle through its
    # sequence item slot with a native index.
    if message is None:
        assert _sequence_get_item(rect, index) == outcome
        return
    with pytest.raises(outcome) as excinfo:
        _sequence_get_item(rect, index)
    assert str(excinfo.value) == message


def test_nan_rect_is_found_by_identity_only():
    r = Rect(math.nan, 0, 0, 0)
    assert not (r == r)
    assert r in [r]
    assert Rect(math.nan, 0, 0, 0) not in [r]


# ---------------------------------------------------------------------------
# Text form


@pytest.mark.parametrize(
    "values, text",
    [
        pytest.param((10, 20, 30, 40), "Rect(position=(10.0, 20.0), size=(30.0, 40.0))", id="plain"),
        pytest.param((0.1, -0.5, 2.5, 1 / 3),
                     "Rect(position=(0.10000000149011612, -0.5), size=(2.5, 0.3333333432674408))", id="narrowed"),
        pytest.param((), "Rect(position=(0.0, 0.0), size=(0.0, 0.0))", id="zero"),
        pytest.param((-0.0, -0.0, 1e39, -1e39), "Rect(position=(-0.0, -0.0), size=(inf, -inf))",
                     id="negative-zero-and-infinities"),
        pytest.param((math.nan, 7, -1e39, math.nan), "Rect(position=(nan, 7.0), size=(-inf, nan))", id="nan"),
        pytest.param((1e30, -1e-45, 1e-45, 3e38),
                     "Rect(position=(1.0000000150474662e+30, -1.401298464324817e-45), "
                     "size=(1.401298464324817e-45, 3.0000000054977558e+38))", id="exponents"),
        pytest.param((2**24, -(2**31), -3, 2**53),
                     "Rect(position=(16777216.0, -2147483648.0), size=(-3.0, 9007199254740992.0))", id="integral"),
        # Whole numbers from 1e16 on are written with an exponent, as Python does.
        pytest.param((1e16, -1e16, 1e17, 2.0**63),
                     "Rect(position=(1.0000000272564224e+16, -1.0000000272564224e+16), "
                     "size=(9.999999843067494e+16, 9.223372036854776e+18))", id="large-whole-numbers"),
    ],
)
def test_text_form(values, text):
    r = Rect(*values)
    assert repr(r) == text
    assert str(r) == text


@pytest.mark.parametrize("values", [(10, 20, 30, 40), (0.1, 2**24 + 1, -0.0, math.inf), (1e16, 3e-39, 123456789, -7.25)], ids=repr)
def test_text_form_writes_each_value_as_its_float_repr(values):
    r = Rect(*values)
    x, y, w, h = (repr(v) for v in r.get_tuple())
    assert repr(r) == f"Rect(position=({x}, {y}), size=({w}, {h}))"


def test_different_rectangles_read_differently(rect):
    before = repr(rect)
    rect.y = -7
    assert repr(rect) != before
    rect.y, rect.height = rect.y, 1e39
    assert repr(rect).endswith("inf))")


# ---------------------------------------------------------------------------
# Equality and hashing


@pytest.mark.parametrize(
    "a, b, equal",
    [
        pytest.param(Rect(1, 2, 3, 4), Rect(1, 2, 3, 4), True, id="same-values"),
        pytest.param(Rect(0.1, 2, 3, 4), Rect(f32(0.1), 2, 3, 4), True, id="same-after-narrowing"),
        pytest.param(Rect(0.0, 2, 3, 4), Rect(-0.0, 2, 3, 4), True, id="negative-zero"),
        pytest.param(Rect(1, 2, 3, 4), Rect(9, 2, 3, 4), False, id="x-differs"),
        pytest.param(Rect(1, 2, 3, 4), Rect(1, 9, 3, 4), False, id="y-differs"),
        pytest.param(Rect(1, 2, 3, 4), Rect(1, 2, 9, 4), False, id="width-differs"),
        pytest.param(Rect(1, 2, 3, 4), Rect(1, 2, 3, 9), False, id="height-differs"),
        pytest.param(Rect(1, 2, 3, math.nan), Rect(1, 2, 3, math.nan), False, id="nan"),
        pytest.param(Rect(1, 2, 3, 4), (1.0, 2.0, 3.0, 4.0), False, id="tuple"),
        pytest.param(Rect(1, 2, 3, 4), [1.0, 2.0, 3.0, 4.0], False, id="list"),
        pytest.param(Rect(1, 2, 3, 4), Vector4(1, 2, 3, 4), False, id="vector4"),
        pytest.param(Rect(), None, False, id="none"),
        pytest.param(Rect(), 0, False, id="number"),
    ],
)
def test_equality(a, b, equal):
    assert (a == b) is equal
    assert (b == a) is equal
    assert (a != b) is not equal
    assert (b != a) is not equal


def test_equality_is_by_value_not_identity():
    r = Rect(1, 2, 3, 4)
    assert r == r and not (r != r)
    r2 = Rect(r)
    r2.height = 5
    assert r != r2


@pytest.mark.parametrize("op", ["<", "<=", ">", ">="])
@pytest.mark.parametrize("other", [Rect(1, 2, 3, 4), (1, 2, 3, 4)], ids=["rect", "tuple"])
def test_ordering_is_unsupported(op, other):
    with pytest.raises(TypeError, match=f"^'{op}' not supported between instances of"):
        eval(f"a {op} b", {"a": Rect(1, 2, 3, 4), "b": other})


def test_ordering_slots_answer_not_implemented():
    a, b = Rect(), Rect()
    assert a.__lt__(b) is NotImplemented
    assert a.__ge__(b) is NotImplemented


def test_unhashable(rect):
    assert Rect.__hash__ is None
    with pytest.raises(TypeError, match=r"^unhashable type: 'korrin\.rect\.rect\.Rect'$"):
        hash(rect)
    with pytest.raises(TypeError):
        {rect}
    with pytest.raises(TypeError):
        {rect: 1}


# ---------------------------------------------------------------------------
# Pickling and copying


def test_only_reduce_and_setstate_are_overridden():
    assert "__reduce__" in vars(Rect) and "__setstate__" in vars(Rect)
    assert Rect.__reduce_ex__ is object.__reduce_ex__
    # object has a __getstate__ from 3.11 on.
    assert getattr(Rect, "__getstate__", None) is getattr(object, "__getstate__", None)


@pytest.mark.parametrize(
    "refuse",
    [
        *[pytest.param(lambda r, p=p: pickle.dumps(r, protocol=p), id=f"pickle-protocol-{p}")
          for p in range(pickle.HIGHEST_PROTOCOL + 1)],
        *[pytest.param(lambda r, p=p: r.__reduce_ex__(p), id=f"reduce-ex-{p}")
          for p in range(pickle.HIGHEST_PROTOCOL + 1)],
        pytest.param(copy.copy, id="copy"),
        pytest.param(copy.deepcopy, id="deepcopy"),
        pytest.param(lambda r: r.__reduce__(), id="reduce"),
        pytest.param(lambda r: r.__setstate__((1, 2, 3, 4)), id="setstate"),
        pytest.param(lambda r: r.__setstate__(None), id="setstate-none"),
    ],
)
def test_pickling_and_copying_refused(rect, refuse):
    with pytest.raises(TypeError) as excinfo:
        refuse(rect)
    assert str(excinfo.value) == PICKLING
    assert rect.get_tuple() == VALUES


@pytest.mark.parametrize("hook, where", [
    (lambda r: r.__reduce__(), "korrin.rect.rect.Rect.__reduce__"),
    (lambda r: r.__setstate__(0), "korrin.rect.rect.Rect.__setstate__"),
], ids=["reduce", "setstate"])
def test_refusal_traceback(rect, hook, where):
    with pytest.raises(TypeError) as excinfo:
        hook(rect)
    assert traceback_names(excinfo).count(where) == 1


def test_setstate_does_not_examine_the_state(rect):
    class Hostile:
        def __getattribute__(self, name):
            raise AssertionError("state examined")

        def __len__(self):
            raise AssertionError("state examined")

    with pytest.raises(TypeError, match=r"^Pickling of struct members"):
        rect.__setstate__(Hostile())


@pytest.mark.parametrize(
    "call, message",
    [
        pytest.param(lambda r: r.__setstate__(), "__setstate__() takes exactly 1 positional argument (0 given)",
                     id="setstate-none-given"),
        pytest.param(lambda r: r.__setstate__(1, 2), "__setstate__() takes exactly 1 positional argument (2 given)",
                     id="setstate-two"),
        pytest.param(lambda r: r.__reduce__(1), "__reduce__() takes exactly 0 positional arguments (1 given)",
                     id="reduce-one"),
    ],
)
def test_refusal_hooks_check_their_arguments_first(rect, call, message):
    with pytest.raises(TypeError) as excinfo:
        call(rect)
    assert str(excinfo.value) == message
