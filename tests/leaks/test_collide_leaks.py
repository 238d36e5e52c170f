"""The reference leak hunt (hunt.py) over korrin.collide: every function on
its paths (exact lists and tuples of Rects, other forms, any sequence,
lists changed while read), every error an item or an argument can raise,
and every slot of the native table. Needs a debug interpreter: `make
leaks`."""

import pytest

from korrin.collide import collide_list, collide_list_all, collide_pairs, collide_point_all
from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from leaks.hunt import HAVE_REFCOUNT, assert_no_leak
from test_collide import Items

if not HAVE_REFCOUNT:
    pytest.skip("needs a debug interpreter (sys.gettotalrefcount): run make leaks", allow_module_level=True)


class Failure(Exception):
    pass


class FloatFails:
    def __float__(self):
        raise Failure("from __float__")


class NeedsTwo(Exception):
    def __init__(self, code, text):
        super().__init__(code, text)


class FloatFailsOddly:
    def __float__(self):
        raise NeedsTwo(1, "odd")


class Vector4Fails(Vector4):
    @property
    def w(self):
        raise Failure("no w")


class ItemFails(Items):
    def __getitem__(self, i):
        if i == 1:
            raise Failure("no item 1")
        return super().__getitem__(i)


class Clears:
    """A number whose conversion empties the list that holds it."""

    def __init__(self, owner):
        self.owner = owner

    def __float__(self):
        self.owner.clear()
        return 1.0


def clearing():
    """A fresh list whose item 1, read, empties it: the call then holds the
    only reference to that item."""
    items = [Rect(1, 1, 1, 1)]
    items.append((Clears(items), 0, 5, 5))
    items.append(Rect(2, 2, 1, 1))
    return items


SQUARE = Rect(0, 0, 10, 10)
RECTS = [Rect(i, i, 3, 3) for i in range(40)]
FORMS = [(1, 1, 1, 1), [2.0, 2.0, 1.0, 1.0], Vector4(3, 3, 1, 1), Rect(50, 50, 1, 1), (2**40, 0, 1, 1)]

CALLS = {
    "list-rects": (lambda: collide_list(SQUARE, RECTS), None),
    "list-none-hit": (lambda: collide_list(Rect(500, 500, 1, 1), RECTS), None),
    "list-forms": (lambda: collide_list(Rect(500, 500, 1, 1), FORMS), None),
    "list-keywords": (lambda: collide_list(rect=SQUARE, rects=FORMS), None),
    "list_all-rects": (lambda: collide_list_all(SQUARE, RECTS), None),
    "list_all-many-hits": (lambda: collide_list_all(Rect(-1, -1, 100, 100), RECTS * 3), None),
    "list_all-tuple": (lambda: collide_list_all(SQUARE, tuple(FORMS)), None),
    "list_all-sequence": (lambda: collide_list_all(SQUARE, Items(*FORMS)), None),
    "list_all-cleared-while-read": (lambda: collide_list_all(SQUARE, clearing()), None),
    "point_all": (lambda: collide_point_all((5, 5), RECTS), None),
    "point_all-vector2": (lambda: collide_point_all(Vector2(5, 5), tuple(RECTS)), None),
    "pairs-within": (lambda: collide_pairs(RECTS), None),
    "pairs-two-sets": (lambda: collide_pairs(RECTS, FORMS * 4), None),
    "pairs-keywords": (lambda: collide_pairs(a=RECTS, b=None), None),
    "pairs-cleared-while-read": (lambda: collide_pairs(RECTS, clearing()), None),
    # Arguments
    "list-not-a-rect": (lambda: collide_list((0, 0, 1, 1), RECTS), TypeError),
    "list_all-not-a-sequence": (lambda: collide_list_all(SQUARE, 5), TypeError),
    "list-missing-argument": (lambda: collide_list(SQUARE), TypeError),
    "pairs-unknown-keyword": (lambda: collide_pairs(RECTS, c=1), TypeError),
    "point_all-bad-point": (lambda: collide_point_all((1, 2, 3), RECTS), ValueError),
    # An item's errors, renamed with its place
    "list_all-wrong-length": (lambda: collide_list_all(SQUARE, [Rect(), (1, 2, 3)]), ValueError),
    "list_all-not-a-number": (lambda: collide_list_all(SQUARE, [(0, "a", 1, 1)]), TypeError),
    "list_all-float-raises": (lambda: collide_list_all(SQUARE, [(FloatFails(), 0, 1, 1)]), Failure),
    "list_all-raises-oddly": (lambda: collide_list_all(SQUARE, [(FloatFailsOddly(), 0, 1, 1)]), NeedsTwo),
    "list_all-vector4-raises": (lambda: collide_list_all(SQUARE, [Vector4Fails(0, 0, 1, 1)]), Failure),
    "list_all-item-fails": (lambda: collide_list_all(SQUARE, ItemFails(SQUARE, SQUARE)), Failure),
    "list-overflow": (lambda: collide_list(Rect(500, 0, 1, 1), [(2**1024, 0, 1, 1)]), OverflowError),
    "point_all-not-a-rect": (lambda: collide_point_all((5, 5), [SQUARE, (0, 0, 1, 1)]), TypeError),
    "pairs-a-not-a-rect": (lambda: collide_pairs([SQUARE, None]), TypeError),
    "pairs-b-raises": (lambda: collide_pairs(RECTS, [SQUARE, (FloatFails(), 0, 1, 1)]), Failure),
}


@pytest.mark.parametrize(
    "operation, error", [pytest.param(o, e, id=name) for name, (o, e) in CALLS.items()]
)
def test_functions(operation, error):
    assert_no_leak(operation, error)


# The native table, as a peer module calls it: each slot, answering and
# failing.
NATIVE = {
    "slot-1": lambda c: c.collide_list(SQUARE, FORMS),
    "slot-1-fails": lambda c: c.collide_list(Rect(500, 0, 1, 1), [None]),
    "slot-2": lambda c: c.collide_list_all(SQUARE, RECTS),
    "slot-2-fails": lambda c: c.collide_list_all(SQUARE, [(FloatFails(), 0, 1, 1)]),
    "slot-3": lambda c: c.collide_point_all((5, 5), RECTS),
    "slot-3-fails": lambda c: c.collide_point_all(None, RECTS),
    "slot-4": lambda c: c.collide_pairs(RECTS, FORMS),
    "slot-4-null": lambda c: c.collide_pairs(RECTS, None, True),
    "slot-4-fails": lambda c: c.collide_pairs([None], None),
}


@pytest.mark.parametrize("operation", [pytest.param(o, id=name) for name, o in NATIVE.items()])
def test_native_table(collide_consumer, operation):
    assert_no_leak(lambda: operation(collide_consumer))
