"""korrin.collide through its published native table, as a peer native
module calls it with the installed header: the capsule's name and pointer,
each slot's answers against the Python function's, and the failure
protocol (-1 or null with the exception pending)."""

import ctypes

import pytest

import korrin.collide.collide as collide_module
from conftest import traceback_names
from korrin.collide import collide_list, collide_list_all, collide_pairs, collide_point_all
from korrin.rect.rect import Rect
from korrin.vector4.vector4 import Vector4

CAPSULE = b"korrin.collide.collide._C_API"
_get_pointer = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.py_object, ctypes.c_char_p)(
    ("PyCapsule_GetPointer", ctypes.pythonapi)
)

SQUARE = Rect(0, 0, 10, 10)
RECTS = [Rect(20, 0, 5, 5), Rect(5, 5, 1, 1), Rect(10, 0, 5, 5), Rect(-1, -1, 2, 2)]
OTHERS = [(20, 0, 5, 5), [5, 5, 1, 1], Vector4(9.5, 0, 5, 5), Rect(1, 1, 1, 1)]


def test_the_header_finds_the_published_capsule(collide_consumer):
    assert collide_consumer.table_address() == _get_pointer(collide_module._C_API, CAPSULE)


@pytest.mark.parametrize(
    "rects",
    [pytest.param(RECTS, id="rects"), pytest.param(OTHERS, id="other-forms"), pytest.param((), id="empty")],
)
def test_slots_answer_as_the_functions(collide_consumer, rects):
    assert collide_consumer.collide_list(SQUARE, rects) == (collide_list(SQUARE, rects), None)
    assert collide_consumer.collide_list_all(SQUARE, rects) == (collide_list_all(SQUARE, rects), None)
    assert collide_consumer.collide_pairs(RECTS, rects) == (collide_pairs(RECTS, rects), None)


def test_point_and_pairs_within_one_set(collide_consumer):
    assert collide_consumer.collide_point_all((5, 5), RECTS) == (collide_point_all((5, 5), RECTS), None)
    within = collide_pairs(RECTS + [SQUARE])
    assert within != []
    assert collide_consumer.collide_pairs(RECTS + [SQUARE], None) == (within, None)
    assert collide_consumer.collide_pairs(RECTS + [SQUARE], "ignored", True) == (within, None)


@pytest.mark.parametrize(
    "call, failed, error, message",
    [
        pytest.param(lambda c: c.collide_list(SQUARE, [None]), -1, ValueError, "rects[0]: rect for collision",
                     id="list-item"),
        pytest.param(lambda c: c.collide_list(SQUARE, 5), -1, TypeError, "Argument 'rects' has incorrect type",
                     id="list-not-a-sequence"),
        pytest.param(lambda c: c.collide_list_all(SQUARE, [(0, "a", 1, 1)]), None, TypeError,
                     "rects[0]: must be real number", id="list_all-item"),
        pytest.param(lambda c: c.collide_point_all((1, 2, 3), RECTS), None, ValueError, "Point must be",
                     id="point_all-point"),
        pytest.param(lambda c: c.collide_pairs([(0, 0, 1, 1)], None), None, TypeError,
                     "a[0]: expected korrin.rect.rect.Rect, got tuple", id="pairs-a"),
        pytest.param(lambda c: c.collide_pairs(RECTS, [1]), None, ValueError, "b[0]: rect for collision",
                     id="pairs-b"),
    ],
)
def test_a_failure_leaves_the_exception_pending(collide_consumer, call, failed, error, message):
    result, pending = call(collide_consumer)
    assert result == failed
    assert type(pending) is error and str(pending).startswith(message)
    name = f"korrin.collide.collide.{call.__code__.co_names[0]}"
    assert traceback_names(pending).count(name) == 1


def test_a_hit_is_no_failure(collide_consumer):
    # -1 means a failure only with an exception pending.
    assert collide_consumer.collide_list(SQUARE, [Rect(50, 50, 1, 1)]) == (-1, None)
    assert collide_consumer.collide_list(SQUARE, [Rect(50, 50, 1, 1), Rect(1, 1, 1, 1)]) == (1, None)
