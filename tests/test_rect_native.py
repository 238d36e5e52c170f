"""Rect through its published native table, as a peer native module calls
it: the slot order, bit-exact construction, and the truth-value protocol
(0 with an exception pending means failure)."""

import collections
import math
import struct

import pytest

from korrin.rect.rect import Rect
from oracle.model import tp_name
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from texts import TEXTS

TRUTH_SLOTS = {
    4: "collide_point",
    5: "collide_point_vector2",
    6: "collide_point_tuple",
    7: "collide_point_list",
    8: "collide_rect",
    9: "collide_rect_vector4",
    10: "collide_rect_rect",
    11: "collide_rect_tuple",
    12: "collide_rect_list",
}
OBJECT_SLOTS = {2: "get_width", 3: "get_height", 13: "get_vector4", 14: "get_tuple"}


def bits(value):
    return struct.unpack("I", struct.pack("f", value))[0]


def test_new_keeps_every_bit(rect_consumer):
    patterns = (bits(1.0), bits(2.0), bits(-0.0), 0x7FC00123)  # the NaN carries a payload
    r = rect_consumer.new_from_bits(*patterns)
    assert type(r) is Rect
    assert rect_consumer.raw_bits(r) == (patterns, True)
    assert r.x == 1.0 and r.y == 2.0
    assert math.copysign(1, r.width) == -1 and math.isnan(r.height)


@pytest.mark.parametrize(
    "make",
    [lambda: Rect(), lambda: Rect.__new__(Rect), lambda: Rect(1, 2, 3, 4)],
    ids=["call", "new-alone", "initialised"],
)
def test_every_rect_points_at_the_table(rect_consumer, make):
    assert rect_consumer.raw_bits(make())[1] is True


@pytest.mark.parametrize("slot, name", OBJECT_SLOTS.items(), ids=OBJECT_SLOTS.values())
def test_object_slots_match_methods(rect_consumer, slot, name):
    r = Rect(0.1, 2, 3.5, -4)
    assert rect_consumer.call_object(slot, r) == getattr(r, name)()


# Both name themselves: a test id made from the default text would hold the
# object's address, and parallel workers would collect different tests.
class BadFloat:
    def __float__(self):
        raise ArithmeticError("no float")

    def __repr__(self):
        return "BadFloat()"


class BadCompare:
    def __le__(self, other):
        raise LookupError("no comparison")

    __ge__ = __lt__ = __gt__ = __le__

    def __repr__(self):
        return "BadCompare()"


INSIDE_POINT = (5.0, 5.0)
CASES = [
    # (slot, argument)
    (4, INSIDE_POINT), (4, (50.0, 5.0)), (4, [5, 5]), (4, Vector2(1, 1)), (4, None), (4, (1, 2, 3)),
    (4, (BadFloat(), 1)),
    (5, Vector2(5, 5)), (5, Vector2(50, 5)), (5, None),
    (6, (5, 5)), (6, (11, 5)), (6, (BadCompare(), 1)), (6, None), (6, (1,)),
    (7, [5.0, 5.0]), (7, [5.0, 50.0]), (7, None), (7, []),
    (8, Rect(5, 5, 1, 1)), (8, (20, 20, 1, 1)), (8, [1, 2, 3, 4]), (8, Vector4(1, 1, 1, 1)), (8, None), (8, (1, 2)),
    (9, Vector4(1, 1, 1, 1)), (9, Vector4(10, 0, 1, 1)), (9, None),
    (10, Rect(1, 1, 1, 1)), (10, Rect(10, 0, 5, 5)),
    (11, (1, 1, 1, 1)), (11, (1, 1, 1)), (11, ("a", "b", "c", "d")), (11, None),
    (12, [9.5, 0, 5, 5]), (12, [10, 0, 5, 5]), (12, None),
]


@pytest.mark.parametrize("slot, argument", CASES, ids=[f"{TRUTH_SLOTS[s]}-{a!r}" for s, a in CASES])
def test_truth_slots_match_methods(rect_consumer, slot, argument):
    r = Rect(0, 0, 10, 10)
    truth, pending = rect_consumer.call_truth(slot, r, argument)
    try:
        expected = getattr(r, TRUTH_SLOTS[slot])(argument)
    except Exception as error:
        assert truth == 0
        assert type(pending) is type(error) and str(pending) == str(error)
    else:
        assert pending is None
        assert truth == int(expected)


@pytest.mark.parametrize("pass_null", [False, True], ids=["none", "null"])
def test_rect_rect_slot_never_fails(rect_consumer, pass_null):
    assert rect_consumer.call_truth(10, Rect(0, 0, 10, 10), None, pass_null) == (0, None)


def test_precision_differs_between_64_and_32_bit_tests(rect_consumer):
    me = Rect(2**24, 0, 10, 10)
    other = Rect(2**24 - 2, 0, 3, 10)
    assert rect_consumer.call_truth(8, me, other) == (1, None)
    assert rect_consumer.call_truth(10, me, other) == (0, None)


# -- The sequence forms' entries, given what a native caller may pass --------
# A tuple subclass is a tuple in C, so a caller that checks PyTuple_Check
# passes a namedtuple; the entries read any tuple or list, whichever slot,
# and refuse anything else with the methods' own TypeError.

SEQUENCE_SLOTS = {6: ("point", "tuple"), 7: ("point", "list"), 11: ("other", "tuple"), 12: ("other", "list")}
PointTuple = collections.namedtuple("PointTuple", "x y")
QuadTuple = collections.namedtuple("QuadTuple", "x y w h")


class ListSub(list):
    pass


def _inside_and_outside(slot):
    if SEQUENCE_SLOTS[slot][0] == "point":
        return (5, 5.0), (50.0, 5)
    return (5.0, 5, 1, 1), (50, 5.0, 1, 1)


@pytest.mark.parametrize("slot", SEQUENCE_SLOTS, ids=[TRUTH_SLOTS[s] for s in SEQUENCE_SLOTS])
@pytest.mark.parametrize(
    "kind",
    [tuple, list, ListSub, lambda items: (PointTuple if len(items) == 2 else QuadTuple)(*items)],
    ids=["tuple", "list", "list-subclass", "namedtuple"],
)
def test_sequence_entries_read_any_tuple_or_list(rect_consumer, slot, kind):
    inside, outside = _inside_and_outside(slot)
    r = Rect(0, 0, 10, 10)
    assert rect_consumer.call_truth(slot, r, kind(inside)) == (1, None)
    assert rect_consumer.call_truth(slot, r, kind(outside)) == (0, None)


@pytest.mark.parametrize("slot", SEQUENCE_SLOTS, ids=[TRUTH_SLOTS[s] for s in SEQUENCE_SLOTS])
@pytest.mark.parametrize("argument", [5, "ab", {0: 1, 1: 2}, Vector2(1, 1), Rect(1, 1, 1, 1)], ids=repr)
def test_sequence_entries_refuse_other_objects(rect_consumer, slot, argument):
    param, expected = SEQUENCE_SLOTS[slot]
    truth, pending = rect_consumer.call_truth(slot, Rect(0, 0, 10, 10), argument)
    assert truth == 0
    assert type(pending) is TypeError
    assert str(pending) == (
        f"Argument '{param}' has incorrect type (expected {expected}, got {tp_name(type(argument))})"
    )


@pytest.mark.parametrize("slot", SEQUENCE_SLOTS, ids=[TRUTH_SLOTS[s] for s in SEQUENCE_SLOTS])
def test_sequence_entries_keep_nones_refusal(rect_consumer, slot):
    truth, pending = rect_consumer.call_truth(slot, Rect(0, 0, 10, 10), None)
    assert (truth, type(pending), str(pending)) == (0, TypeError, TEXTS["NONE_NOT_SUBSCRIPTABLE"])
