"""Rect's named attributes and its conversions: which field each attribute
reads and writes, the precision of edges and centre, failed writes, and the
no-argument conversion methods."""

import decimal
import math
import struct
import types

import pytest

from conftest import f32, traceback_names
from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from texts import TEXTS

ATTRIBUTES = ["x", "y", "w", "h", "width", "height", "left", "top", "right", "bottom",
              "centerx", "centery", "center"]
PLAIN = {"x": 0, "left": 0, "y": 1, "top": 1, "w": 2, "width": 2, "h": 3, "height": 3}
EDGES = ["right", "bottom", "centerx", "centery"]



def python_error(operation):
    """The message of the TypeError Python itself raises for `operation`."""
    try:
        operation()
    except TypeError as error:
        return str(error)
    raise AssertionError("the operation raised nothing")


def same(a, b):
    """Equal as stored values, telling NaN and -0.0 apart."""
    return struct.pack("d", a) == struct.pack("d", b) or (math.isnan(a) and math.isnan(b))


@pytest.fixture
def rect():
    return Rect(10, 20, 30, 40)


def test_attribute_table_order():
    names = [n for n, v in vars(Rect).items() if isinstance(v, types.GetSetDescriptorType)]
    assert names == ATTRIBUTES


# ---------------------------------------------------------------------------
# Plain fields and their aliases


@pytest.mark.parametrize("name, index", PLAIN.items(), ids=PLAIN.keys())
def test_plain_attribute_writes_one_field_shared_by_its_aliases(rect, name, index):
    setattr(rect, name, 0.1)
    expected = [10.0, 20.0, 30.0, 40.0]
    expected[index] = f32(0.1)
    assert rect.get_tuple() == tuple(expected)
    for alias, i in PLAIN.items():
        assert getattr(rect, alias) == expected[i], alias
    assert (rect.get_width(), rect.get_height()) == (expected[2], expected[3])


class FloatWithOwnFloat(float):
    def __float__(self):
        return 99.0


class ByFloat:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class ByIndex:
    def __index__(self):
        return 7


@pytest.mark.parametrize(
    "value, stored",
    [
        pytest.param(0.1, 0.10000000149011612, id="0.1-narrowed"),
        pytest.param(1e39, math.inf, id="beyond-range"),
        pytest.param(-1e39, -math.inf, id="beyond-range-negative"),
        pytest.param(2**24 + 1, 2.0**24, id="tie-down-to-even"),
        pytest.param(2**24 + 3, 2.0**24 + 4, id="tie-up-to-even"),
        pytest.param(3.4028235e38, f32(3.4028235e38), id="largest-finite"),
        pytest.param(1e-46, 0.0, id="underflow"),
        pytest.param(-0.0, -0.0, id="negative-zero"),
        pytest.param(math.nan, math.nan, id="nan"),
        pytest.param(True, 1.0, id="bool"),
        pytest.param(-1, -1.0, id="int-minus-one"),
        pytest.param(ByFloat(-1.0), -1.0, id="genuine-minus-one"),
        pytest.param(FloatWithOwnFloat(2.5), 2.5, id="float-subclass-by-value"),
        pytest.param(ByIndex(), 7.0, id="index-only"),
    ],
)
def test_stored_values_are_32_bit(rect, value, stored):
    rect.x = value
    assert same(rect.x, stored)
    assert type(rect.x) is float


def test_every_getter_returns_a_float():
    r = Rect(1, 2, 3, 4)
    for name in ATTRIBUTES[:-1]:
        assert type(getattr(r, name)) is float, name
    assert r.x == 1.0
    assert r.get_tuple() == (1.0, 2.0, 3.0, 4.0)
    assert all(type(v) is float for v in r.get_tuple())
    assert type(r.get_width()) is float and type(r.get_height()) is float


# ---------------------------------------------------------------------------
# Edges and centre


@pytest.mark.parametrize(
    "position, size, edge, centre",
    [("x", "width", "right", "centerx"), ("y", "height", "bottom", "centery")],
    ids=["horizontal", "vertical"],
)
def test_edge_summed_in_32_bits_centre_in_64(position, size, edge, centre):
    r = Rect()
    setattr(r, position, 2**24)
    setattr(r, size, 1)
    assert getattr(r, edge) == 2.0**24
    assert getattr(r, centre) == 2.0**24 + 0.5


def test_negative_size_is_used_unchanged():
    r = Rect(10, 20, -4, -50)
    assert (r.right, r.bottom, r.centerx, r.centery) == (6.0, -30.0, 8.0, -5.0)
    assert (r.width, r.height) == (-4.0, -50.0)


@pytest.mark.parametrize("field", ["x", "width"])
def test_nan_field_spreads_to_edge_and_centre(field):
    r = Rect(1, 2, 3, 4)
    setattr(r, field, math.nan)
    assert math.isnan(r.right) and math.isnan(r.centerx) and math.isnan(r.center.x)
    assert (r.bottom, r.centery, r.center.y) == (6.0, 4.0, 4.0)


def test_center_reads_as_a_new_vector2(rect):
    first = rect.center
    assert type(first) is Vector2
    assert (first.x, first.y) == (25.0, 40.0)
    first.x = 0
    rect.x = 0
    assert rect.center.x == 15.0
    assert rect.center is not rect.center


@pytest.mark.parametrize(
    "name, value, expected",
    [
        pytest.param("right", 100, (70, 20, 30, 40), id="right"),
        pytest.param("bottom", 100, (10, 60, 30, 40), id="bottom"),
        pytest.param("centerx", 0, (-15, 20, 30, 40), id="centerx"),
        pytest.param("centery", 0, (10, -20, 30, 40), id="centery"),
        pytest.param("center", (0, 0), (-15, -20, 30, 40), id="center"),
        pytest.param("right", -math.inf, (-math.inf, 20, 30, 40), id="right-infinite"),
        pytest.param("centerx", 1e39, (math.inf, 20, 30, 40), id="centerx-beyond-range"),
    ],
)
def test_edge_setters_move_and_never_resize(rect, name, value, expected):
    setattr(rect, name, value)
    assert rect.get_tuple() == tuple(float(v) for v in expected)


@pytest.mark.parametrize(
    "name, size",
    [("right", 1.0), ("bottom", 1.0), ("centerx", 2.0), ("centery", 2.0), ("center", 2.0)],
)
def test_offset_is_subtracted_in_64_bits_before_narrowing(name, size):
    # In 32 bits 1 + 2**-30 is 1 and the position would become 0.
    r = Rect(0, 0, size, size)
    value = 1.0 + 2.0**-30
    setattr(r, name, (value, value) if name == "center" else value)
    position = r.y if name in ("bottom", "centery") else r.x
    assert position == 2.0**-30


def test_edge_setter_rounds_twice():
    r = Rect(0, 0, 3, 0)
    r.right = 0.1
    assert r.x == f32(0.1 - 3)
    assert r.right == f32(f32(0.1 - 3) + 3)
    assert r.right != 0.1


class Subtracts:
    """A value whose own subtraction decides what is stored."""

    def __init__(self, result):
        self.result = result
        self.offsets = []

    def __sub__(self, other):
        self.offsets.append(other)
        return self.result


@pytest.mark.parametrize(
    "name, offset, expected",
    [
        pytest.param("right", 30.0, (7.5, 20, 30, 40), id="right"),
        pytest.param("bottom", 40.0, (10, 7.5, 30, 40), id="bottom"),
        pytest.param("centerx", 15.0, (7.5, 20, 30, 40), id="centerx"),
        pytest.param("centery", 20.0, (10, 7.5, 30, 40), id="centery"),
    ],
)
def test_edge_setters_use_the_values_own_subtraction(rect, name, offset, expected):
    value = Subtracts(ByFloat(7.5))
    setattr(rect, name, value)
    assert value.offsets == [offset]
    assert type(value.offsets[0]) is float
    assert rect.get_tuple() == tuple(float(v) for v in expected)


class Vector2WithOwnAttributes(Vector2):
    @property
    def x(self):
        return 100.0

    @property
    def y(self):
        return 200.0


class ListWithOwnItems(list):
    def __getitem__(self, i):
        return [100, 200][i]


class Subscripted:
    """Answers subscription by the generic protocol, recording the keys."""

    def __init__(self):
        self.keys = []

    def __getitem__(self, key):
        self.keys.append(key)
        return [5, 6][key]


@pytest.mark.parametrize(
    "value, expected_x, expected_y",
    [
        pytest.param(Vector2(1, 2), -14.0, -18.0, id="vector2"),
        pytest.param(Vector2WithOwnAttributes(1, 2), 85.0, 180.0, id="vector2-subclass"),
        pytest.param((1, 2), -14.0, -18.0, id="tuple"),
        pytest.param([1, 2, 3], -14.0, -18.0, id="longer-list"),
        pytest.param({0: 1, 1: 2}, -14.0, -18.0, id="dict"),
        pytest.param(ListWithOwnItems([1, 2]), 85.0, 180.0, id="list-subclass-own-items"),
        pytest.param(Rect(1, 2, 99, 99), -14.0, -18.0, id="rect-items"),
    ],
)
def test_center_setter_forms(rect, value, expected_x, expected_y):
    rect.center = value
    assert rect.get_tuple() == (expected_x, expected_y, 30.0, 40.0)


def test_center_setter_reads_item_0_then_item_1_by_int(rect):
    value = Subscripted()
    rect.center = value
    assert value.keys == [0, 1]
    assert all(type(k) is int for k in value.keys)
    assert (rect.x, rect.y) == (-10.0, -14.0)


# ---------------------------------------------------------------------------
# Failed writes


class Raises:
    def __float__(self):
        raise ZeroDivisionError("from __float__")

    def __sub__(self, other):
        raise ZeroDivisionError("from __sub__")


@pytest.mark.parametrize(
    "name, value, error, message",
    [
        *[pytest.param(n, "a", TypeError, "must be real number, not str", id=f"{n}-string")
          for n in PLAIN],
        *[pytest.param(n, "a", TypeError, "unsupported operand type(s) for -: 'str' and 'float'",
                       id=f"{n}-string") for n in EDGES],
        *[pytest.param(n, Raises(), ZeroDivisionError, "from __float__", id=f"{n}-float-raises")
          for n in PLAIN],
        *[pytest.param(n, Raises(), ZeroDivisionError, "from __sub__", id=f"{n}-sub-raises")
          for n in EDGES],
        *[pytest.param(n, Subtracts("a"), TypeError, "must be real number, not str",
                       id=f"{n}-difference-not-a-number") for n in EDGES],
        pytest.param("x", None, TypeError, "must be real number, not NoneType", id="x-none"),
        pytest.param("x", 2**1024, OverflowError, "int too large to convert to float", id="x-huge-int"),
        pytest.param("right", 2**1024, OverflowError, "int too large to convert to float",
                     id="right-huge-int"),
        # Python's own words for the subtraction, which name the type as
        # the decimal module in use defines it ('decimal.Decimal' in C,
        # 'Decimal' in the pure-Python one that some builds fall back on).
        pytest.param("right", decimal.Decimal(1), TypeError, python_error(lambda: decimal.Decimal(1) - 1.0),
                     id="right-decimal"),
        pytest.param("center", "ab", TypeError, "must be real number, not str", id="center-string"),
        pytest.param("center", 5, TypeError, "'int' object is not subscriptable", id="center-number"),
        pytest.param("center", None, TypeError, TEXTS["NONE_NOT_SUBSCRIPTABLE"], id="center-none"),
        pytest.param("center", Vector4(1, 2, 3, 4), TypeError,
                     "'korrin.vector4.vector4.Vector4' object is not subscriptable", id="center-vector4"),
        pytest.param("center", [1], IndexError, TEXTS["CENTER_NEEDS_2"], id="center-short-list"),
        pytest.param("center", (), IndexError, TEXTS["CENTER_NEEDS_2"], id="center-empty-tuple"),
        pytest.param("center", {0: 1}, KeyError, "1", id="center-dict-without-1"),
        pytest.param("center", [1, "a"], TypeError, "must be real number, not str", id="center-second-item"),
        pytest.param("center", (Raises(), 1), ZeroDivisionError, "from __float__", id="center-float-raises"),
        pytest.param("center", (1, Raises()), ZeroDivisionError, "from __float__",
                     id="center-second-float-raises"),
    ],
)
def test_failed_write_leaves_the_rectangle_unchanged(rect, name, value, error, message):
    with pytest.raises(error) as excinfo:
        setattr(rect, name, value)
    assert str(excinfo.value) in (message, repr(message))
    assert rect.get_tuple() == (10.0, 20.0, 30.0, 40.0)
    assert traceback_names(excinfo).count(f"korrin.rect.rect.Rect.{name}.__set__") == 1


class Vector2MissingY(Vector2):
    def __init__(self, log):
        super().__init__(1, 2)
        self.log = log

    @property
    def x(self):
        self.log.append("x")
        return 1.0

    @property
    def y(self):
        self.log.append("y")
        raise LookupError("no y")


class ItemsFail:
    def __init__(self, log):
        self.log = log

    def __getitem__(self, key):
        self.log.append(key)
        raise LookupError(f"no item {key}")


@pytest.mark.parametrize(
    "make, reads",
    [
        pytest.param(Vector2MissingY, ["x", "y"], id="vector2-y-fails"),
        pytest.param(ItemsFail, [0], id="item-0-fails"),
    ],
)
def test_center_reading_stops_at_the_first_failure(rect, make, reads):
    log = []
    with pytest.raises(LookupError):
        rect.center = make(log)
    assert log == reads
    assert rect.get_tuple() == (10.0, 20.0, 30.0, 40.0)


class ClearsList:
    def __init__(self, owner):
        self.owner = owner

    def __float__(self):
        self.owner.clear()
        return 1.0


def test_center_list_shrinking_while_converted(rect):
    items = []
    items.extend([ClearsList(items), 2.0])
    with pytest.raises(IndexError, match="^center needs 2 items$"):
        rect.center = items
    assert rect.get_tuple() == (10.0, 20.0, 30.0, 40.0)


@pytest.mark.parametrize("name", ATTRIBUTES)
def test_deletion_refused(rect, name):
    with pytest.raises(NotImplementedError) as excinfo:
        delattr(rect, name)
    assert str(excinfo.value) == "__del__"
    assert rect.get_tuple() == (10.0, 20.0, 30.0, 40.0)
    assert traceback_names(excinfo).count(f"korrin.rect.rect.Rect.{name}.__set__") == 1


# ---------------------------------------------------------------------------
# Conversion methods


def test_conversions_follow_the_fields():
    r = Rect(0.1, -0.0, 1e39, math.nan)
    t = r.get_tuple()
    v = r.get_vector4()
    assert type(t) is tuple and type(v) is Vector4
    for got in (t, (v.x, v.y, v.z, v.w)):
        assert all(same(a, b) for a, b in zip(got, (f32(0.1), -0.0, math.inf, math.nan)))
    assert r.get_width() == math.inf and math.isnan(r.get_height())
    r.width = 2
    assert r.get_tuple()[2] == 2.0 and r.get_vector4().z == 2.0
    assert r.get_tuple() is not r.get_tuple()


@pytest.mark.parametrize("name", ["get_width", "get_height", "get_tuple", "get_vector4"])
@pytest.mark.parametrize(
    "call, message",
    [
        pytest.param(lambda m: m(1), "{}() takes exactly 0 positional arguments (1 given)", id="positional"),
        pytest.param(lambda m: m(1, 2), "{}() takes exactly 0 positional arguments (2 given)", id="two-positional"),
        pytest.param(lambda m: m(x=1), "{}() got an unexpected keyword argument 'x'", id="keyword"),
        pytest.param(lambda m: m(1, x=1), "{}() takes exactly 0 positional arguments (1 given)",
                     id="count-before-keyword"),
    ],
)
def test_no_argument_methods_refuse_arguments(name, call, message):
    r = Rect(1, 2, 3, 4)
    with pytest.raises(TypeError) as excinfo:
        call(getattr(r, name))
    assert str(excinfo.value) == message.format(name)


@pytest.mark.parametrize("name", ["get_width", "get_height", "get_tuple", "get_vector4"])
def test_no_argument_methods_through_the_class(name):
    method = getattr(Rect, name)
    with pytest.raises(TypeError, match=rf"^{name}\(\) needs an argument$"):
        method()
    with pytest.raises(TypeError):
        method(Vector4(1, 2, 3, 4))
    assert method(Rect(1, 2, 3, 4)) == getattr(Rect(1, 2, 3, 4), name)()
