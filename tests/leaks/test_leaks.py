"""The reference leak hunt: every public operation of Rect and Texture,
their error paths above all, repeated until the interpreter's reference and
block counts settle, then measured (see hunt.py). Needs a debug interpreter:
`make leaks` builds the package against Debian's python3.11-dbg and runs
this directory.

Each row is one operation and the exception it must end in (None: it
returns). The rows of an error path carry the exact type, so a row that
drifted to another path would fail rather than measure the wrong thing.
"""

import copy
import ctypes
import importlib
import pickle
import sys
import warnings
import weakref

import pytest

import headless
import imagefiles
import korrin.enums
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture import texture as texture_module
from korrin.texture.texture import Texture
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

from leaks.hunt import CALLS, HAVE_REFCOUNT, MEASURED_ROUNDS, WARMUP_ROUNDS, assert_no_leak, growth, leaked

if not HAVE_REFCOUNT:
    pytest.skip("needs a debug interpreter (sys.gettotalrefcount): run make leaks", allow_module_level=True)


def rows(table):
    """pytest parameters (operation, error) from {id: (operation, error,
    marks...)}."""
    return [pytest.param(operation, error, marks=marks, id=name) for name, (operation, error, *marks) in table.items()]


# ---------------------------------------------------------------------------
# The hunt itself: it must see a leak of one reference or one block a call.

_kept = object()


def test_the_hunt_sees_a_reference_leak():
    incref = ctypes.pythonapi.Py_IncRef
    incref.argtypes = [ctypes.py_object]
    before = sys.getrefcount(_kept)
    deltas = growth(lambda: incref(_kept))
    leaked_references = sys.getrefcount(_kept) - before
    for _ in range(leaked_references):
        ctypes.pythonapi.Py_DecRef(ctypes.py_object(_kept))
    assert leaked(deltas) == ["references"], deltas


def test_the_hunt_sees_a_block_leak():
    allocate = ctypes.pythonapi.PyMem_Malloc
    allocate.restype = ctypes.c_void_p
    allocate.argtypes = [ctypes.c_size_t]
    blocks = []
    deltas = growth(lambda: blocks.append(allocate(16)) if len(blocks) < 10**6 else None)
    for block in blocks:
        ctypes.pythonapi.PyMem_Free(ctypes.c_void_p(block))
    # The list of addresses grows too: it holds references.
    assert "blocks" in leaked(deltas), deltas


class OneBlockACall:
    """An operation that loses exactly one memory block a call and makes no
    other trace (the addresses go into memory allocated beforehand), after
    running `then`."""

    def __init__(self, then=lambda: None):
        self.then = then
        self.allocate = ctypes.pythonapi.PyMem_Malloc
        self.allocate.restype = ctypes.c_void_p
        self.allocate.argtypes = [ctypes.c_size_t]
        self.blocks = (ctypes.c_void_p * 4000)()
        self.count = 0

    def __call__(self):
        self.then()
        if self.count < len(self.blocks):
            self.blocks[self.count] = self.allocate(1)
            self.count += 1

    def release(self):
        for index in range(self.count):
            ctypes.pythonapi.PyMem_Free(ctypes.c_void_p(self.blocks[index]))


def test_the_hunt_sees_one_block_a_call():
    operation = OneBlockACall()
    try:
        deltas = growth(operation)
    finally:
        operation.release()
    assert leaked(deltas) == ["blocks"], deltas


# The rows that import a module again are the noisiest the hunt measures: a
# block lost on each import must still fail them, through the second
# measurement too.
@pytest.mark.parametrize(
    "then",
    [
        pytest.param(lambda: None, id="alone"),
        pytest.param(lambda: reimported("korrin.rect.rect")(), id="rect-import-again"),
        pytest.param(lambda: reimported("korrin.texture.texture")(), id="texture-import-again"),
    ],
)
def test_a_row_losing_one_block_a_call_fails(then):
    operation = OneBlockACall(then)
    try:
        with pytest.raises(AssertionError, match=r"blocks in every round of 25 calls, measured twice"):
            assert_no_leak(operation)
    finally:
        operation.release()


def test_growth_that_stops_is_not_a_leak():
    # A block a call over exactly the first measurement's calls, as a cache
    # filling up would: the second measurement sees it settled.
    # (The first measurement fails it: see test_the_hunt_sees_one_block_a_call.)
    operation = OneBlockACall()
    operation.blocks = (ctypes.c_void_p * ((WARMUP_ROUNDS + MEASURED_ROUNDS) * CALLS))()
    try:
        assert_no_leak(operation)
    finally:
        operation.release()
    assert operation.count == len(operation.blocks)


def test_the_hunt_sees_a_reference_released_too_often():
    decref = ctypes.pythonapi.Py_DecRef
    decref.argtypes = [ctypes.py_object]
    victim = object()
    incref = ctypes.pythonapi.Py_IncRef
    incref.argtypes = [ctypes.py_object]
    # Enough references to give up, taken before the measurement starts.
    for _ in range(10_000):
        incref(victim)
    assert leaked(growth(lambda: decref(victim))) == ["references released"]


def test_the_hunt_is_quiet_over_nothing():
    assert leaked(growth(lambda: None)) == []


def test_the_modules_count_references_as_the_interpreter_does():
    # The method hands back a new reference to True that the interpreter
    # releases: built against the release headers, the module's own
    # increment would be missing from the total, which would then shrink.
    assert leaked(growth(lambda: SQUARE.collide_rect_rect(R))) == []


# ---------------------------------------------------------------------------
# Hostile and unusual arguments


class Failure(Exception):
    pass


class Number:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value

    def __int__(self):
        return self.value


class FloatFails:
    def __float__(self):
        raise Failure("from __float__")


class IntFails:
    def __int__(self):
        raise Failure("from __int__")


class IntSubclass(int):
    pass


class FloatSubclass(float):
    pass


class LengthFails(tuple):
    def __len__(self):
        raise Failure("no length")


class ListLengthFails(list):
    def __len__(self):
        raise Failure("no length")


class ItemFails(list):
    def __getitem__(self, index):
        raise Failure


class LongerThanItIs(tuple):
    """Claims four items, holds two: reading the third fails."""

    def __len__(self):
        return 4


class OwnPair(list):
    def __len__(self):
        return 2

    def __getitem__(self, index):
        return [5, 5][index]


class ClaimsTwo(tuple):
    def __len__(self):
        return 2


class OwnItems(list):
    def __len__(self):
        return 4

    def __getitem__(self, index):
        return [1.0, 2.0, 3.0, 4.0][index]


class Vector2Fails(Vector2):
    @property
    def y(self):
        raise Failure("no y")


class Vector2Own(Vector2):
    @property
    def x(self):
        return FloatSubclass(7.0)


class Vector4Fails(Vector4):
    @property
    def w(self):
        raise Failure("no w")


def raises(value):
    """An exception class stands for raising a fresh instance of it (raising
    one instance again and again would grow its traceback every time)."""
    return isinstance(value, type) and issubclass(value, BaseException)


class Answer:
    """A comparison result whose truth is asked for."""

    def __init__(self, truth):
        self.truth = truth

    def __bool__(self):
        if raises(self.truth):
            raise self.truth("from __bool__")
        return self.truth


class ComparesAs:
    """Compares and adds as `result` says: a value, or an exception to raise."""

    def __init__(self, result):
        self.result = result

    def _result(self, other):
        if raises(self.result):
            raise self.result("from a comparison")
        return self.result

    __lt__ = __le__ = __gt__ = __ge__ = _result

    def __add__(self, other):
        return self

    __radd__ = __add__


class AddFails(ComparesAs):
    def __add__(self, other):
        raise Failure("no sum")

    __radd__ = __add__


class Clears:
    """Empties the list it belongs to when compared."""

    def __init__(self):
        self.owner = []

    def __le__(self, other):
        self.owner.clear()
        return True

    __lt__ = __ge__ = __gt__ = __le__

    def __float__(self):
        self.owner.clear()
        return 5.0

    def __add__(self, other):
        return self

    __radd__ = __add__


def shrinking(count, position=0):
    """A fresh list of `count` items whose item `position` empties it."""
    clears = Clears()
    clears.owner.extend([5.0] * count)
    clears.owner[position] = clears
    return clears.owner


class Subtracts:
    def __init__(self, result):
        self.result = result

    def __sub__(self, other):
        if raises(self.result):
            raise self.result("from __sub__")
        return self.result


class Subscripted:
    def __init__(self, *items):
        self.items = items

    def __getitem__(self, index):
        item = self.items[index]
        if raises(item):
            raise item("from __getitem__")
        return item


def with_warnings_as_errors(operation):
    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("error", DeprecationWarning)
            operation()

    return run


def with_warnings_ignored(operation):
    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            operation()

    return run


HUGE = 2**1024
R = Rect(1, 2, 3, 4)
SQUARE = Rect(0, 0, 10, 10)

# ---------------------------------------------------------------------------
# Rect: construction

CONSTRUCTION = {
    "no-arguments": (lambda: Rect(), None),
    "four-floats": (lambda: Rect(1.0, 2.0, 3.0, 4.0), None),
    "four-ints": (lambda: Rect(1, 2, 3, 4), None),
    "four-by-float": (lambda: Rect(Number(1.0), FloatSubclass(2), True, 4), None),
    "vector2": (lambda: Rect(Vector2(3, 4)), None),
    "vector2-subclass": (lambda: Rect(Vector2Own(3, 4)), None),
    "rect": (lambda: Rect(R), None),
    "vector4": (lambda: Rect(Vector4(1, 2, 3, 4)), None),
    "list": (lambda: Rect([1, 2, 3, 4]), None),
    "tuple": (lambda: Rect((1.0, 2.0, 3.0, 4.0)), None),
    "list-own-protocol": (lambda: Rect(OwnItems()), None),
    "two-tuples": (lambda: Rect((1, 2), (3, 4)), None),
    "two-lists": (lambda: Rect([1.0, 2.0], [3, 4]), None),
    "two-vectors": (lambda: Rect(Vector2(1, 2), Vector2Own(3, 4)), None),
    "new-alone": (lambda: Rect.__new__(Rect), None),
    "new-ignores-arguments": (lambda: Rect.__new__(Rect, 1, 2, x=3), None),
    "init-again": (lambda: R.__init__(1, 2, 3, 4), None),
    "init-copy-of-itself": (lambda: R.__init__(R), None),
    # Errors
    "three-arguments": (lambda: Rect(1, 2, 3), TypeError),
    "five-arguments": (lambda: Rect(1, 2, 3, 4, 5), TypeError),
    "keyword": (lambda: Rect(x=1), TypeError),
    "keyword-after-positionals": (lambda: Rect(1, 2, 3, 4, w=1), TypeError),
    "init-keyword": (lambda: Rect.__init__(R, 1, 2, x=3), TypeError),
    "init-keyword-not-a-string": (lambda: Rect.__init__(R, **{1: 2}), TypeError),
    "none": (lambda: Rect(None), ValueError),
    "string": (lambda: Rect("abcd"), ValueError),
    "number": (lambda: Rect(5), ValueError),
    "short-list": (lambda: Rect([1, 2, 3]), ValueError),
    "long-tuple": (lambda: Rect((1, 2, 3, 4, 5)), ValueError),
    "string-value": (lambda: Rect(1, 2, "3", 4), TypeError),
    "huge-value": (lambda: Rect(1, 2, 3, HUGE), OverflowError),
    "float-raises": (lambda: Rect(1, 2, 3, FloatFails()), Failure),
    "list-element-raises": (lambda: Rect([1, 2, 3, FloatFails()]), Failure),
    "tuple-element-string": (lambda: Rect((1, 2, "3", 4)), TypeError),
    "length-raises": (lambda: Rect(LengthFails((1, 2, 3, 4))), Failure),
    "list-length-raises": (lambda: Rect(ListLengthFails([1, 2, 3, 4])), Failure),
    "item-raises": (lambda: Rect(ItemFails([1, 2, 3, 4])), Failure),
    "shorter-than-claimed": (lambda: Rect(LongerThanItIs((1, 2))), IndexError),
    "list-emptied-while-read": (lambda: Rect(shrinking(4, 1)), IndexError),
    "vector2-raises": (lambda: Rect(Vector2Fails(1, 2)), Failure),
    "vector4-raises": (lambda: Rect(Vector4Fails(1, 2, 3, 4)), Failure),
    "first-of-two-refused": (lambda: Rect(None, (1, 2)), ValueError),
    "second-of-two-refused": (lambda: Rect((1, 2), 5), ValueError),
    "second-of-two-long": (lambda: Rect((1, 2), (3, 4, 5)), ValueError),
    "second-of-two-raises": (lambda: Rect((1, 2), (3, FloatFails())), Failure),
    "second-of-two-length-raises": (lambda: Rect((1, 2), LengthFails((3, 4))), Failure),
    "vector2-of-two-raises": (lambda: Rect(Vector2Fails(1, 2), (3, 4)), Failure),
    "init-again-refused": (lambda: R.__init__(1, 2, "x", 4), TypeError),
}


@pytest.mark.parametrize("operation, error", rows(CONSTRUCTION))
def test_construction(operation, error):
    assert_no_leak(operation, error)


# ---------------------------------------------------------------------------
# Rect: attributes

PLAIN = ["x", "y", "w", "h", "width", "height", "left", "top"]
EDGES = ["right", "bottom", "centerx", "centery"]
ATTRIBUTES = PLAIN + EDGES + ["center"]


def set_attribute(name, value):
    return lambda: setattr(R, name, value)


ATTRIBUTE_ROWS = {}
for _name in ATTRIBUTES:
    ATTRIBUTE_ROWS[f"{_name}-get"] = ((lambda n=_name: getattr(R, n)), None)
    ATTRIBUTE_ROWS[f"{_name}-delete"] = ((lambda n=_name: delattr(R, n)), NotImplementedError)
for _name in PLAIN + EDGES:
    ATTRIBUTE_ROWS.update({
        f"{_name}-set-float": (set_attribute(_name, 2.5), None),
        f"{_name}-set-int": (set_attribute(_name, 2), None),
        f"{_name}-set-huge-int": (set_attribute(_name, HUGE), OverflowError),
        f"{_name}-set-string": (set_attribute(_name, "2"), TypeError),
        f"{_name}-set-none": (set_attribute(_name, None), TypeError),
    })
for _name in PLAIN:
    ATTRIBUTE_ROWS.update({
        f"{_name}-set-by-float": (set_attribute(_name, Number(2.0)), None),
        f"{_name}-set-float-raises": (set_attribute(_name, FloatFails()), Failure),
    })
for _name in EDGES:
    ATTRIBUTE_ROWS.update({
        f"{_name}-set-own-subtraction": (set_attribute(_name, Subtracts(1.5)), None),
        f"{_name}-set-subtraction-raises": (set_attribute(_name, Subtracts(Failure)), Failure),
        f"{_name}-set-difference-not-a-number": (set_attribute(_name, Subtracts("x")), TypeError),
        f"{_name}-set-float-subclass": (set_attribute(_name, FloatSubclass(2.5)), None),
    })
ATTRIBUTE_ROWS.update({
    "center-set-tuple": (set_attribute("center", (1.0, 2.0)), None),
    "center-set-list": (set_attribute("center", [1, 2]), None),
    "center-set-vector2": (set_attribute("center", Vector2(1, 2)), None),
    "center-set-vector2-subclass": (set_attribute("center", Vector2Own(1, 2)), None),
    "center-set-subscripted": (set_attribute("center", Subscripted(1.0, Number(2.0))), None),
    "center-set-longer-tuple": (set_attribute("center", (1, 2, 3)), None),
    "center-set-short-tuple": (set_attribute("center", (1,)), IndexError),
    "center-set-short-list": (set_attribute("center", [1]), IndexError),
    "center-set-list-emptied": ((lambda: setattr(R, "center", shrinking(2, 0))), IndexError),
    "center-set-string-item": (set_attribute("center", (1, "2")), TypeError),
    "center-set-item-raises": (set_attribute("center", Subscripted(1.0, Failure)), Failure),
    "center-set-not-subscriptable": (set_attribute("center", 5), TypeError),
    "center-set-none": (set_attribute("center", None), TypeError),
    "center-set-vector2-raises": (set_attribute("center", Vector2Fails(1, 2)), Failure),
    "center-set-float-raises": (set_attribute("center", (FloatFails(), 1)), Failure),
    "center-set-mapping-missing-key": (set_attribute("center", {0: 1.0}), KeyError),
    "set-unknown-attribute": (set_attribute("depth", 1), AttributeError),
    "get-unknown-attribute": ((lambda: R.depth), AttributeError),
})


@pytest.mark.parametrize("operation, error", rows(ATTRIBUTE_ROWS))
def test_attributes(operation, error):
    assert_no_leak(operation, error)


# ---------------------------------------------------------------------------
# Rect: sequence view, text form, equality, pickling


def set_item(index, value):
    def run():
        R[index] = value

    return run


def delete_item(index):
    def run():
        del R[index]

    return run


def sequence_item(index):
    """The sequence slot itself, as CPython's generic sequence code calls it."""
    get_item = ctypes.pythonapi.PySequence_GetItem
    get_item.restype = ctypes.py_object
    get_item.argtypes = [ctypes.py_object, ctypes.c_ssize_t]
    return lambda: get_item(R, index)


SEQUENCE = {
    "length": (lambda: len(R), None),
    "truth": (lambda: bool(R), None),
    "index": (lambda: R[2], None),
    "index-by-int": (lambda: R[Number(1)], None),
    "index-negative": (lambda: R[-1], IndexError),
    "index-past-the-end": (lambda: R[4], IndexError),
    "index-huge": (lambda: R[2**40], OverflowError),
    "index-huger": (lambda: R[2**70], OverflowError),
    "index-string": (lambda: R["0"], TypeError),
    "index-float": (lambda: R[1.5], None),
    "index-int-raises": (lambda: R[IntFails()], Failure),
    "index-int-not-an-int": (lambda: R[Number(1.5)], TypeError),
    "index-int-subclass": (with_warnings_ignored(lambda: R[Number(IntSubclass(1))]), None),
    "index-int-subclass-refused": (with_warnings_as_errors(lambda: R[Number(IntSubclass(1))]), DeprecationWarning),
    "slot-item": (sequence_item(1), None),
    "slot-item-past-the-end": (sequence_item(4), IndexError),
    "slot-item-negative": (sequence_item(-5), IndexError),
    "slot-item-beyond-32-bits": (sequence_item(2**40), OverflowError),
    "iterate": (lambda: list(R), None),
    "unpack": (lambda: tuple(R), None),
    "contains": (lambda: 3.0 in R, None),
    "contains-not": (lambda: 9.0 in R, None),
    "reversed": (lambda: list(reversed(R)), None),
    "set-item": (set_item(0, 1.5), None),
    "set-item-int": (set_item(3, 4), None),
    "set-item-past-the-end": (set_item(4, 1.0), IndexError),
    "set-item-huge-index": (set_item(2**40, 1.0), OverflowError),
    "set-item-string-index": (set_item("0", 1.0), TypeError),
    "set-item-string-value": (set_item(0, "1"), TypeError),
    "set-item-huge-value": (set_item(0, HUGE), OverflowError),
    "set-item-value-raises": (set_item(0, FloatFails()), Failure),
    "set-item-index-raises": (set_item(IntFails(), 1.0), Failure),
    "delete-item": (delete_item(0), NotImplementedError),
    "delete-item-bad-index": (delete_item("x"), NotImplementedError),
    "repr": (lambda: repr(R), None),
    "str": (lambda: str(R), None),
    "repr-odd-values": (lambda: repr(Rect(float("nan"), -0.0, float("inf"), 1e-45)), None),
    "equal": (lambda: R == Rect(R), None),
    "not-equal": (lambda: R != SQUARE, None),
    "equal-to-other-type": (lambda: R == (1, 2, 3, 4), None),
    "ordering": (lambda: R < SQUARE, TypeError),
    "hash": (lambda: hash(R), TypeError),
    "pickle": (lambda: pickle.dumps(R), TypeError),
    "pickle-protocol-0": (lambda: pickle.dumps(R, protocol=0), TypeError),
    "copy": (lambda: copy.copy(R), TypeError),
    "deepcopy": (lambda: copy.deepcopy(R), TypeError),
    "reduce": (lambda: R.__reduce__(), TypeError),
    "reduce-ex": (lambda: R.__reduce_ex__(2), TypeError),
    "setstate": (lambda: R.__setstate__((1, 2)), TypeError),
    "setstate-no-state": (lambda: R.__setstate__(), TypeError),
    "reduce-extra-argument": (lambda: R.__reduce__(1), TypeError),
    "reduce-wrong-self": (lambda: Rect.__reduce__(5), TypeError),
}


@pytest.mark.parametrize("operation, error", rows(SEQUENCE))
def test_sequence_text_and_equality(operation, error):
    assert_no_leak(operation, error)


# ---------------------------------------------------------------------------
# Rect: methods, and the calling conventions of the method objects

NO_ARGUMENTS = ["get_width", "get_height", "get_vector4", "get_tuple"]
ONE_ARGUMENT = {
    "collide_point": ("point", (5.0, 5.0)),
    "collide_point_vector2": ("point", Vector2(5, 5)),
    "collide_point_tuple": ("point", (5, 5)),
    "collide_point_list": ("point", [5, 5]),
    "collide_rect": ("other", Rect(5, 5, 1, 1)),
    "collide_rect_vector4": ("other", Vector4(5, 5, 1, 1)),
    "collide_rect_rect": ("other", Rect(5, 5, 1, 1)),
    "collide_rect_tuple": ("other", (5, 5, 1, 1)),
    "collide_rect_list": ("other", [5, 5, 1, 1]),
}

CALLING = {}
for _name in NO_ARGUMENTS:
    CALLING.update({
        f"{_name}": ((lambda n=_name: getattr(SQUARE, n)()), None),
        f"{_name}-through-the-class": ((lambda n=_name: getattr(Rect, n)(SQUARE)), None),
        f"{_name}-extra-argument": ((lambda n=_name: getattr(SQUARE, n)(1)), TypeError),
        f"{_name}-keyword": ((lambda n=_name: getattr(SQUARE, n)(x=1)), TypeError),
        f"{_name}-no-self": ((lambda n=_name: getattr(Rect, n)()), TypeError),
        f"{_name}-wrong-self": ((lambda n=_name: getattr(Rect, n)((1, 2, 3, 4))), TypeError),
    })
for _name, (_param, _argument) in ONE_ARGUMENT.items():
    CALLING.update({
        f"{_name}": ((lambda n=_name, a=_argument: getattr(SQUARE, n)(a)), None),
        f"{_name}-through-the-class": ((lambda n=_name, a=_argument: getattr(Rect, n)(SQUARE, a)), None),
        f"{_name}-by-keyword": ((lambda n=_name, p=_param, a=_argument: getattr(SQUARE, n)(**{p: a})), None),
        f"{_name}-no-argument": ((lambda n=_name: getattr(SQUARE, n)()), TypeError),
        f"{_name}-two-arguments": ((lambda n=_name, a=_argument: getattr(SQUARE, n)(a, a)), TypeError),
        f"{_name}-unknown-keyword": ((lambda n=_name, a=_argument: getattr(SQUARE, n)(nope=a)), TypeError),
        f"{_name}-twice": ((lambda n=_name, p=_param, a=_argument: getattr(SQUARE, n)(a, **{p: a})), TypeError),
        f"{_name}-no-self": ((lambda n=_name: getattr(Rect, n)()), TypeError),
        f"{_name}-wrong-self": ((lambda n=_name, a=_argument: getattr(Rect, n)(None, a)), TypeError),
        f"{_name}-bound": ((lambda n=_name: getattr(SQUARE, n)), None),
        f"{_name}-attributes": (
            (lambda n=_name: (getattr(Rect, n).__name__, getattr(Rect, n).__qualname__,
                              getattr(Rect, n).__annotations__, getattr(Rect, n).__doc__,
                              getattr(Rect, n).__defaults__, repr(getattr(Rect, n)),
                              getattr(Rect, n).__text_signature__)),
            None,
        ),
        f"{_name}-pickle": ((lambda n=_name: pickle.loads(pickle.dumps(getattr(Rect, n)))), None),
        f"{_name}-weak-reference": ((lambda n=_name: weakref.ref(getattr(Rect, n))()), None),
        f"{_name}-bound-pickle": ((lambda n=_name: pickle.dumps(getattr(SQUARE, n))), TypeError),
    })


@pytest.mark.parametrize("operation, error", rows(CALLING))
def test_method_calls(operation, error):
    assert_no_leak(operation, error)


def collide(method, argument):
    return lambda: getattr(SQUARE, method)(argument)


COLLISIONS = {
    # collide_point and its general reading
    "point-float-tuple-outside": (collide("collide_point", (50.0, 5.0)), None),
    "point-int-tuple": (collide("collide_point", (5, 5)), None),
    "point-list": (collide("collide_point", [5, 5.0]), None),
    "point-vector2": (collide("collide_point", Vector2(1, 1)), None),
    "point-vector2-subclass": (collide("collide_point", Vector2Own(1, 1)), None),
    "point-list-own-protocol": (collide("collide_point", OwnPair()), None),
    "point-three-items": (collide("collide_point", (1, 2, 3)), ValueError),
    "point-one-item-list": (collide("collide_point", [1]), ValueError),
    "point-none": (collide("collide_point", None), ValueError),
    "point-number": (collide("collide_point", 5), ValueError),
    "point-rect": (collide("collide_point", R), ValueError),
    "point-length-raises": (collide("collide_point", LengthFails((5, 5))), Failure),
    "point-string-coordinate": (collide("collide_point", [5, "a"]), TypeError),
    "point-tuple-string-coordinate": (collide("collide_point", (5, "a")), TypeError),
    "point-float-raises": (collide("collide_point", (500, FloatFails())), Failure),
    "point-huge": (collide("collide_point", (HUGE, 0)), OverflowError),
    "point-vector2-raises": (collide("collide_point", Vector2Fails(5, 5)), Failure),
    "point-list-emptied": ((lambda: SQUARE.collide_point(shrinking(2, 0))), IndexError),
    "point-subclass-shorter-than-claimed": (collide("collide_point", ClaimsTwo((1,))), IndexError),
    # collide_rect and its general reading
    "rect-tuple": (collide("collide_rect", (1.0, 2.0, 3.0, 4.0)), None),
    "rect-int-tuple": (collide("collide_rect", (1, 2, 3, 4)), None),
    "rect-list": (collide("collide_rect", [1, 2, 3, 4]), None),
    "rect-vector4": (collide("collide_rect", Vector4(1, 2, 3, 4)), None),
    "rect-list-own-protocol": (collide("collide_rect", OwnItems()), None),
    "rect-short-tuple": (collide("collide_rect", (1, 2)), ValueError),
    "rect-short-list": (collide("collide_rect", [1, 2]), ValueError),
    "rect-none": (collide("collide_rect", None), ValueError),
    "rect-tuple-string": (collide("collide_rect", (1, 2, 3, "4")), TypeError),
    "rect-list-raises": (collide("collide_rect", [1, 2, 3, FloatFails()]), Failure),
    "rect-vector4-raises": (collide("collide_rect", Vector4Fails(1, 2, 3, 4)), Failure),
    "rect-length-raises": (collide("collide_rect", LengthFails((1, 2, 3, 4))), Failure),
    "rect-item-raises": (collide("collide_rect", ItemFails([1, 2, 3, 4])), Failure),
    "rect-shorter-than-claimed": (collide("collide_rect", LongerThanItIs((1, 2))), IndexError),
    "rect-list-emptied": ((lambda: SQUARE.collide_rect(shrinking(4, 2))), IndexError),
    # The one-form tests: each value compared as Python compares it
    "point-vector2-form": (collide("collide_point_vector2", Vector2(5, 5)), None),
    "point-vector2-form-own-attribute": (collide("collide_point_vector2", Vector2Own(5, 5)), None),
    "point-vector2-form-raises": (collide("collide_point_vector2", Vector2Fails(5, 5)), Failure),
    "point-vector2-form-none": (lambda: Rect.collide_point_vector2(SQUARE, None), AttributeError),
    "point-vector2-form-wrong-type": (collide("collide_point_vector2", (5, 5)), TypeError),
    "point-tuple-form-outside": (collide("collide_point_tuple", (50, 5)), None),
    "point-tuple-form-longer": (collide("collide_point_tuple", (5, 5, "ignored")), None),
    "point-tuple-form-short": (collide("collide_point_tuple", (5,)), IndexError),
    "point-tuple-form-empty": (collide("collide_point_tuple", ()), IndexError),
    "point-tuple-form-none": (collide("collide_point_tuple", None), TypeError),
    "point-tuple-form-wrong-type": (collide("collide_point_tuple", [5, 5]), TypeError),
    "point-tuple-form-not-comparable": (collide("collide_point_tuple", ("a", 5)), TypeError),
    "point-tuple-form-comparison-raises": (collide("collide_point_tuple", (ComparesAs(Failure), 5)), Failure),
    "point-tuple-form-truth-raises": (collide("collide_point_tuple", (ComparesAs(Answer(Failure)), 5)), Failure),
    "point-tuple-form-own-truth": (collide("collide_point_tuple", (ComparesAs(Answer(True)), ComparesAs(None))), None),
    "point-list-form": (collide("collide_point_list", [5.0, 5.0]), None),
    "point-list-form-short": (collide("collide_point_list", [5]), IndexError),
    "point-list-form-none": (collide("collide_point_list", None), TypeError),
    "point-list-form-wrong-type": (collide("collide_point_list", (5, 5)), TypeError),
    "point-list-form-emptied": ((lambda: SQUARE.collide_point_list(shrinking(2, 0))), IndexError),
    "point-list-form-truth-raises": (collide("collide_point_list", [5, ComparesAs(Answer(Failure))]), Failure),
    "rect-vector4-form": (collide("collide_rect_vector4", Vector4(5, 5, 1, 1)), None),
    "rect-vector4-form-raises": (collide("collide_rect_vector4", Vector4Fails(5, 5, 1, 1)), Failure),
    "rect-vector4-form-none": (lambda: Rect.collide_rect_vector4(SQUARE, None), AttributeError),
    "rect-vector4-form-wrong-type": (collide("collide_rect_vector4", (1, 2, 3, 4)), TypeError),
    "rect-rect-form": (collide("collide_rect_rect", Rect(20, 20, 1, 1)), None),
    "rect-rect-form-none": (collide("collide_rect_rect", None), TypeError),
    "rect-rect-form-wrong-type": (collide("collide_rect_rect", (1, 2, 3, 4)), TypeError),
    "rect-tuple-form": (collide("collide_rect_tuple", (1, 1, 1, 1)), None),
    "rect-tuple-form-short": (collide("collide_rect_tuple", (1, 1, 1)), IndexError),
    "rect-tuple-form-none": (collide("collide_rect_tuple", None), TypeError),
    "rect-tuple-form-wrong-type": (collide("collide_rect_tuple", [1, 1, 1, 1]), TypeError),
    "rect-tuple-form-not-comparable": (collide("collide_rect_tuple", ("a", "b", "c", "d")), TypeError),
    "rect-tuple-form-sum-not-comparable": (collide("collide_rect_tuple", (1, 1, "c", 1)), TypeError),
    "rect-tuple-form-sum-raises": (collide("collide_rect_tuple", (AddFails(True), 1, 1, 1)), Failure),
    "rect-tuple-form-comparison-raises": (collide("collide_rect_tuple", (ComparesAs(Failure), 1, 1, 1)), Failure),
    "rect-tuple-form-truth-raises": (collide("collide_rect_tuple", (ComparesAs(Answer(Failure)), 1, 1, 1)), Failure),
    "rect-list-form": (collide("collide_rect_list", [9.5, 0, 5, 5]), None),
    "rect-list-form-short": (collide("collide_rect_list", [1, 1]), IndexError),
    "rect-list-form-none": (collide("collide_rect_list", None), TypeError),
    "rect-list-form-emptied": ((lambda: SQUARE.collide_rect_list(shrinking(4, 0))), IndexError),
    "rect-list-form-truth-raises": (collide("collide_rect_list", [1, 1, ComparesAs(Answer(Failure)), 1]), Failure),
}


@pytest.mark.parametrize("operation, error", rows(COLLISIONS))
def test_collisions(operation, error):
    assert_no_leak(operation, error)


# ---------------------------------------------------------------------------
# Rect through its native table, as a peer native module calls it

ONE = 0x3F800000  # 1.0f

NATIVE = {
    "new": (lambda c: c.new_from_bits(ONE, ONE, ONE, ONE), None),
    "new-nan": (lambda c: c.new_from_bits(0x7FC00123, 0, 0, ONE), None),
    "read-record": (lambda c: c.raw_bits(R), None),
}
for _slot in (2, 3, 13, 14):
    NATIVE[f"object-slot-{_slot}"] = ((lambda c, s=_slot: c.call_object(s, R)), None)
TRUTH_ARGUMENTS = {
    4: [(5.0, 5.0), (5, 5), [5, 5], Vector2(1, 1), None, (1, 2, 3), (FloatFails(), 1)],
    5: [Vector2(5, 5), Vector2Fails(5, 5), None],
    6: [(5, 5), (ComparesAs(Failure), 1), None, (1,)],
    7: [[5.0, 5.0], None, [], [5, ComparesAs(Answer(Failure))]],
    8: [Rect(5, 5, 1, 1), (20, 20, 1, 1), [1, 2, 3, 4], Vector4(1, 1, 1, 1), None, (1, 2)],
    9: [Vector4(1, 1, 1, 1), Vector4Fails(1, 1, 1, 1), None],
    10: [Rect(1, 1, 1, 1), None],
    11: [(1, 1, 1, 1), (1, 1, 1), ("a", "b", "c", "d"), None, (AddFails(True), 1, 1, 1)],
    12: [[9.5, 0, 5, 5], None, [1]],
}
for _slot, _arguments in TRUTH_ARGUMENTS.items():
    for _index, _argument in enumerate(_arguments):
        NATIVE[f"truth-slot-{_slot}-{_index}-{type(_argument).__name__}"] = (
            (lambda c, s=_slot, a=_argument: c.call_truth(s, SQUARE, a)),
            None,
        )
NATIVE["truth-slot-10-null"] = ((lambda c: c.call_truth(10, SQUARE, None, True)), None)


@pytest.mark.parametrize("operation, error", rows(NATIVE))
def test_native_table(rect_consumer, operation, error):
    assert_no_leak(lambda: operation(rect_consumer), error)


# ---------------------------------------------------------------------------
# Texture: making, loading, attributes, release and deallocation

# The image files and the loaded handle the rows work on, made and released
# by the `files_and_handles` fixture: made here, at import, they would stay
# whenever no test of this module ran.
FILES = {}
HELD = {}


def png():
    return FILES["png"]


def missing():
    return FILES["missing"]


def loaded_handle():
    return HELD["texture"]


@pytest.fixture(scope="module", autouse=True)
def files_and_handles(tmp_path_factory):
    folder = tmp_path_factory.mktemp("leaks")
    FILES["png"] = str(folder / "sprite.png")
    FILES["missing"] = str(folder / "missing.png")
    imagefiles.write_png(FILES["png"], 3, 2, 4)
    HELD["texture"] = Texture.load_from_image(Image(2, 2))
    yield
    HELD.pop("texture").unload()
    FILES.clear()


class Sprite(Texture):
    pass


class SpriteWithInit(Texture):
    def __init__(self, name):
        self.name = name


class ValidRaises(Texture):
    @property
    def valid(self):
        raise Failure("no validity")


class ValidTruthRaises(Texture):
    @property
    def valid(self):
        return Answer(Failure)


class ValidTrue(Texture):
    @property
    def valid(self):
        return True


class ValidWrites(Texture):
    @property
    def valid(self):
        self.seen = [1, 2, 3]
        return False


class OwnDel(Texture):
    def __del__(self):
        self.said = "bye"


class OwnDelRaises(Texture):
    def __del__(self):
        raise Failure("no goodbye")


class OwnDelAndValid(Texture):
    def __del__(self):
        self.owns = False

    @property
    def valid(self):
        return self.owns


class Elsewhere(Texture):
    pass


class OwnDelMoves(Texture):
    def __del__(self):
        self.__class__ = Elsewhere


POOL = []


class Pooled(Texture):
    def __del__(self):
        POOL.append(self)


def pooled_and_freed():
    Pooled()
    POOL.clear()


class Text(str):
    pass


def loaded():
    return Texture.load(png())


def unloaded_twice():
    t = loaded()
    t.unload()
    t.unload()


def sorted_dying(handles):
    """Handles that die while list.sort's key error is pending."""

    def key(handle):
        raise Failure("no key")

    sorted(handles(), key=key)


EMPTY = Texture()


def set_mode(name, value):
    return lambda: setattr(loaded_handle(), name, value)

TEXTURES = {
    "empty-handle": (lambda: Texture(), None),
    "empty-handle-arguments": (lambda: Texture(1, "two", file_name=None), None),
    "empty-subclass": (lambda: Sprite(), None),
    "empty-subclass-with-init": (lambda: SpriteWithInit("tree"), None),
    "new-alone": (lambda: Texture.__new__(Texture), None),
    "load-and-drop": (loaded, None),
    "load-subclass-and-drop": (lambda: Sprite.load(png()), None),
    "load-by-keyword": (lambda: Texture.load(file_name=png()), None),
    "load-unload": (lambda: loaded().unload(), None),
    "load-unload-twice": (unloaded_twice, None),
    "load-missing-file": (lambda: Texture.load(missing()), None),
    "load-empty-name": (lambda: Texture.load(""), None),
    "load-bytes": (lambda: Texture.load(png().encode()), TypeError),
    "load-str-subclass": (lambda: Texture.load(Text(png())), TypeError),
    "load-none": (lambda: Texture.load(None), AttributeError),
    "load-unencodable": (lambda: Texture.load("\udc80.png"), UnicodeEncodeError),
    "load-no-argument": (lambda: Texture.load(), TypeError),
    "load-two-arguments": (lambda: Texture.load(png(), png()), TypeError),
    "load-unknown-keyword": (lambda: Texture.load(name=png()), TypeError),
    "load-twice-by-keyword": (lambda: Texture.load(png(), file_name=png()), TypeError),
    "load-from-image": (lambda: Texture.load_from_image(Image(4, 4)), None),
    "load-from-image-pixels": (lambda: Texture.load_from_image(Image(1, 1, b"\x01\x02\x03\x04")), None),
    "load-from-empty-image": (lambda: Texture.load_from_image(Image()), None),
    "load-from-image-by-keyword": (lambda: Texture.load_from_image(image=Image(1, 1)), None),
    "load-from-image-unload": (lambda: Texture.load_from_image(Image(1, 1)).unload(), None),
    "load-from-image-none": (lambda: Texture.load_from_image(None), TypeError),
    "load-from-image-wrong-type": (lambda: Texture.load_from_image(5), TypeError),
    "load-from-image-no-argument": (lambda: Texture.load_from_image(), TypeError),
    "load-from-image-unknown-keyword": (lambda: Texture.load_from_image(picture=Image()), TypeError),
    "dealloc-with-error-pending": (lambda: sorted_dying(lambda: [loaded(), loaded()]), Failure),
    "dealloc-subclass-valid-true": (lambda: ValidTrue(), None),
    "dealloc-subclass-valid-writes-attribute": (lambda: ValidWrites(), None),
    "dealloc-subclass-valid-raises": (lambda: ValidRaises(), None),
    "dealloc-subclass-valid-truth-raises": (lambda: ValidTruthRaises(), None),
    "dealloc-subclass-valid-raises-error-pending": (lambda: sorted_dying(lambda: [ValidRaises(), ValidRaises()]), Failure),
    "dealloc-subclass-own-del": (lambda: OwnDel(), None),
    "dealloc-subclass-own-del-raises": (lambda: OwnDelRaises(), None),
    "dealloc-subclass-own-del-and-valid": (lambda: OwnDelAndValid(), None),
    "dealloc-subclass-own-del-moves-class": (lambda: OwnDelMoves(), None),
    "dealloc-subclass-kept-by-own-del": (pooled_and_freed, None),
    "unload-empty": (lambda: EMPTY.unload(), None),
    "unload-through-the-class": (lambda: Texture.unload(EMPTY), None),
    "unload-extra-argument": (lambda: EMPTY.unload(1), TypeError),
    "unload-no-self": (lambda: Texture.unload(), TypeError),
    "unload-wrong-self": (lambda: Texture.unload(R), TypeError),
    "pickle": (lambda: pickle.dumps(loaded_handle()), TypeError),
    "copy": (lambda: copy.copy(loaded_handle()), TypeError),
    "reduce": (lambda: loaded_handle().__reduce__(), TypeError),
    "setstate": (lambda: loaded_handle().__setstate__(None), TypeError),
    "function-attributes": (
        lambda: (Texture.load.__name__, Texture.load.__qualname__, Texture.load.__annotations__,
                 Texture.load_from_image.__annotations__, repr(Texture.unload),
                 Texture.load.__text_signature__, Texture.unload.__text_signature__),
        None,
    ),
    "function-pickle": (lambda: pickle.loads(pickle.dumps(Texture.load)), None),
    "function-reduce": (lambda: Texture.unload.__reduce__(), None),
    # A shallow copy: a deep one leaves the interpreter's own cycles (as it
    # does for list.append), which only an older generation's collection frees.
    "function-copy": (lambda: copy.copy(Texture.load_from_image), None),
    "function-weak-reference": (lambda: weakref.ref(Texture.unload)(), None),
    "bound-method-pickle": (lambda: pickle.dumps(EMPTY.unload), TypeError),
}
for _name in ["valid", "filter", "wrap", "id", "width", "height", "mipmaps", "format"]:
    TEXTURES[f"{_name}-get"] = ((lambda n=_name: getattr(loaded_handle(), n)), None)
    TEXTURES[f"{_name}-get-empty"] = ((lambda n=_name: getattr(EMPTY, n)), None)
for _name in ["valid", "id", "width", "height", "mipmaps", "format"]:
    TEXTURES[f"{_name}-set"] = (set_mode(_name, 1), AttributeError)
for _name in ["filter", "wrap"]:
    TEXTURES.update({
        f"{_name}-set": (set_mode(_name, 1), None),
        f"{_name}-set-enum": (set_mode(_name, korrin.enums.TextureFilter.Trilinear), None),
        f"{_name}-set-unknown-mode": (set_mode(_name, 99), None),
        f"{_name}-set-on-empty": ((lambda n=_name: setattr(EMPTY, n, 1)), None),
        f"{_name}-set-by-int": (set_mode(_name, Number(2)), None),
        f"{_name}-set-float": (set_mode(_name, 1.5), None),
        f"{_name}-set-float-too-big": (set_mode(_name, 3e9), OverflowError),
        f"{_name}-set-none": (set_mode(_name, None), TypeError),
        f"{_name}-set-string": (set_mode(_name, "1"), TypeError),
        f"{_name}-set-beyond-32-bits": (set_mode(_name, 2**31), OverflowError),
        f"{_name}-set-beyond-64-bits": (set_mode(_name, 2**70), OverflowError),
        f"{_name}-set-int-raises": (set_mode(_name, IntFails()), Failure),
        f"{_name}-set-int-not-an-int": (set_mode(_name, Number("1")), TypeError),
        f"{_name}-set-int-too-big": (set_mode(_name, Number(2**40)), OverflowError),
        f"{_name}-set-int-subclass": (with_warnings_ignored(set_mode(_name, Number(IntSubclass(1)))), None),
        f"{_name}-set-int-subclass-refused": (with_warnings_as_errors(set_mode(_name, Number(IntSubclass(1)))), DeprecationWarning),
        f"{_name}-delete": ((lambda n=_name: delattr(loaded_handle(), n)), NotImplementedError),
    })


@pytest.fixture
def quiet_unraisable(monkeypatch):
    """Errors that deallocation cannot raise go to sys.unraisablehook: kept
    from the test output, and not kept alive."""
    monkeypatch.setattr(sys, "unraisablehook", lambda unraisable: None)


@pytest.mark.usefixtures("release_guard", "quiet_unraisable")
@pytest.mark.parametrize("operation, error", rows(TEXTURES))
def test_textures(operation, error, capfd):
    assert_no_leak(operation, error)
    # What deallocation displays of an error it cannot raise.
    capfd.readouterr()


class MissingMember:
    """An enumeration stand-in without the member the defaults read."""


class TextMember:
    Bilinear = "bilinear"
    Repeat = "repeat"


@pytest.mark.usefixtures("release_guard")
@pytest.mark.parametrize(
    "name, replacement, error",
    [
        pytest.param("TextureFilter", None, NameError, id="filter-enumeration-gone"),
        pytest.param("TextureWrap", None, NameError, id="wrap-enumeration-gone"),
        pytest.param("TextureFilter", MissingMember, AttributeError, id="filter-member-missing"),
        pytest.param("TextureWrap", TextMember, TypeError, id="wrap-member-not-a-number"),
    ],
)
@pytest.mark.parametrize("load", [loaded, lambda: Texture.load_from_image(Image(1, 1))], ids=["file", "image"])
def test_failed_defaults_release_the_new_texture(monkeypatch, name, replacement, error, load):
    if replacement is None:
        monkeypatch.delattr(texture_module, name)
    else:
        monkeypatch.setattr(texture_module, name, replacement)
    assert_no_leak(load, error)


# The texture table, called as a peer native module would: ctypes calls a
# PYFUNCTYPE with the GIL held, passes objects as borrowed references and
# takes ownership of an object result.


def _texture_table():
    capsule = Texture.__dict__["__pyx_vtable__"]
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    slots = (ctypes.c_void_p * 4).from_address(get_pointer(capsule, None))
    new = ctypes.PYFUNCTYPE(ctypes.py_object, headless.Texture)(slots[0])
    load = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object)(slots[1])
    load_from_image = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object)(slots[2])
    unload = ctypes.PYFUNCTYPE(None, ctypes.py_object)(slots[3])
    return new, load, load_from_image, unload


NEW, C_LOAD, C_LOAD_FROM_IMAGE, C_UNLOAD = _texture_table()


def adopted():
    """A handle made by the table around a texture loaded behind its back."""
    journal = headless.shared_journal()
    return NEW(journal.lib.LoadTextureFromImage(headless.Image(None, 2, 2, 1, 7)))


def unloaded_by_table():
    t = C_LOAD(png())
    C_UNLOAD(t)
    C_UNLOAD(t)


TABLE = {
    "new-empty": (lambda: NEW(headless.Texture()), None),
    "new-adopting": (adopted, None),
    "load": (lambda: C_LOAD(png()), None),
    "load-str-subclass": (lambda: C_LOAD(Text(png())), None),
    "load-missing": (lambda: C_LOAD(missing()), None),
    "load-none": (lambda: C_LOAD(None), AttributeError),
    "load-not-text": (lambda: C_LOAD(5), TypeError),
    "load-unencodable": (lambda: C_LOAD("\udc80"), UnicodeEncodeError),
    "load-from-image": (lambda: C_LOAD_FROM_IMAGE(Image(2, 2)), None),
    "load-from-image-none": (lambda: C_LOAD_FROM_IMAGE(None), TypeError),
    "unload-twice": (unloaded_by_table, None),
    "unload-empty": (lambda: C_UNLOAD(EMPTY), None),
}


@pytest.mark.usefixtures("release_guard")
@pytest.mark.parametrize("operation, error", rows(TABLE))
def test_texture_table(operation, error):
    if headless.shared_journal() is None and operation is adopted:
        pytest.skip(headless.skip_reason())
    assert_no_leak(operation, error)


# ---------------------------------------------------------------------------
# Importing again: the same module object comes back each time


def reimported(name):
    def run():
        module = sys.modules.pop(name)
        try:
            importlib.import_module(name)
        finally:
            sys.modules[name] = module

    return run


REIMPORTS = {
    "rect-import-again": (reimported("korrin.rect.rect"), None),
    "texture-import-again": (reimported("korrin.texture.texture"), None),
    "rect-reload": ((lambda: importlib.reload(sys.modules["korrin.rect.rect"])), None),
    "texture-reload": ((lambda: importlib.reload(sys.modules["korrin.texture.texture"])), None),
}


@pytest.mark.parametrize("operation, error", rows(REIMPORTS))
def test_importing_again(operation, error):
    assert_no_leak(operation, error)
