"""korrin.collide: the four batch tests against the per-item methods whose
answers they give, their arguments and errors, what a call sees of a list
that changes under it, and the module itself. The long differential runs
are in test_collide_differential.py, the native table in
test_collide_native.py."""

import ast
import collections
import math
import pathlib
import random
import re
import sys
import threading

import pytest

import korrin.collide
import korrin.collide.collide as collide_module
from capsules import capsule_name
from conftest import import_in_second_interpreter, run_python, traceback_names
from korrin.collide import collide_list, collide_list_all, collide_pairs, collide_point_all
from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from oracle.model import tp_name
from texts import TEXTS

NAN, INF = math.nan, math.inf
FUNCTIONS = {
    "collide_list": collide_list,
    "collide_list_all": collide_list_all,
    "collide_point_all": collide_point_all,
    "collide_pairs": collide_pairs,
}


# The comprehensions whose answers the functions give.
def expected_list_all(rect, rects):
    return [i for i, r in enumerate(rects) if rect.collide_rect(r)]


def expected_list(rect, rects):
    return next((i for i, r in enumerate(rects) if rect.collide_rect(r)), -1)


def expected_point_all(point, rects):
    return [i for i, r in enumerate(rects) if r.collide_point(point)]


def expected_pairs(a, b=None):
    if b is None:
        return [(i, j) for i, r in enumerate(a) for j, s in enumerate(a) if i < j and r.collide_rect(s)]
    return [(i, j) for i, r in enumerate(a) for j, s in enumerate(b) if r.collide_rect(s)]


Quad = collections.namedtuple("Quad", "x y w h")


class TupleSub(tuple):
    pass


class ListOwnItems(list):
    """A list subclass whose own iteration gives other items than its storage."""

    def __iter__(self):
        return iter([(0, 0, 10, 10)] * 3)


class Items:
    """A sequence by __len__ and __getitem__ alone."""

    def __init__(self, *items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]

    def __repr__(self):
        return f"Items{self.items!r}"


# ---------------------------------------------------------------------------
# The module


def test_the_package_re_exports_the_functions():
    assert korrin.collide.__all__ == ["collide_list", "collide_list_all", "collide_pairs", "collide_point_all"]
    for name in korrin.collide.__all__:
        assert getattr(korrin.collide, name) is getattr(collide_module, name)


@pytest.mark.parametrize("name, function", FUNCTIONS.items(), ids=FUNCTIONS.keys())
def test_functions_are_named_and_carry_no_docstring(name, function):
    assert (function.__name__, function.__qualname__, function.__module__) == (name, name, "korrin.collide.collide")
    assert function.__doc__ is None


def test_module_attributes():
    assert collide_module.__name__ == "korrin.collide.collide"
    assert collide_module.__test__ == {}
    assert capsule_name(collide_module._C_API) == b"korrin.collide.collide._C_API"
    public = {name for name in vars(collide_module) if not name.startswith("_")}
    assert public == set(FUNCTIONS)


def test_the_stub_declares_the_functions_as_they_are():
    stub = pathlib.Path(collide_module.__file__).with_name("collide.pyi")
    declared = {node.name: node for node in ast.parse(stub.read_text()).body if isinstance(node, ast.FunctionDef)}
    assert sorted(declared) == sorted(FUNCTIONS)
    samples = {"rect": SQUARE, "rects": [SQUARE], "point": (1, 1), "a": [SQUARE, SQUARE], "b": [SQUARE]}
    kinds = {"int": int, "list[int]": list, "list[tuple[int, int]]": list}
    for name, node in declared.items():
        # Every parameter the stub names is accepted by keyword.
        result = FUNCTIONS[name](**{arg.arg: samples[arg.arg] for arg in node.args.args})
        assert type(result) is kinds[ast.unparse(node.returns)]
        assert result in (0, [0], [(0, 0), (1, 0)], [(0, 1)])


def test_a_failed_import_can_be_retried():
    # Without the vector companions the reader dispatches on, the import
    # fails and leaves nothing usable; once they are back, it succeeds.
    lines = run_python(
        """
        import sys
        real = sys.modules.pop("korrin.vector4.vector4", None)
        sys.modules["korrin.vector4.vector4"] = None
        try:
            import korrin.collide.collide
        except ImportError as error:
            tb, names = error.__traceback__, []
            while tb is not None:
                names.append(tb.tb_frame.f_code.co_name)
                tb = tb.tb_next
            print("FAILED", "init korrin.collide.collide" in names, "korrin.collide.collide" in sys.modules)
        del sys.modules["korrin.vector4.vector4"]
        from korrin.collide.collide import collide_list_all
        from korrin.rect.rect import Rect
        print(collide_list_all(Rect(0, 0, 10, 10), [(1, 1, 1, 1), Rect(20, 0, 1, 1)]))
        """
    ).stdout.splitlines()
    assert lines == ["FAILED True False", "[0]"]


def test_a_second_interpreter_is_refused():
    assert import_in_second_interpreter("korrin.collide.collide") == [
        TEXTS["INTERPRETER_CHANGE"]
    ]


def test_importing_again_gives_the_same_module():
    import importlib

    del sys.modules["korrin.collide.collide"]
    try:
        again = importlib.import_module("korrin.collide.collide")
    finally:
        sys.modules["korrin.collide.collide"] = collide_module
    assert again is collide_module and again.collide_pairs is collide_pairs


# ---------------------------------------------------------------------------
# Answers: those of the methods, case by case

SQUARE = Rect(0, 0, 10, 10)
# (self, other, whether self.collide_rect(other)), each a case the rule
# decides on its own ground.
OVERLAPS = [
    pytest.param(SQUARE, (9.5, 0, 5, 5), True, id="overlap"),
    pytest.param(SQUARE, (10, 0, 5, 5), False, id="touching-edge"),
    pytest.param(SQUARE, (10, 10, 5, 5), False, id="touching-corner"),
    pytest.param(SQUARE, (5, 5, 0, 0), True, id="zero-size-inside"),
    pytest.param(Rect(5, 5, 0, 0), (5, 5, 0, 0), False, id="zero-size-itself"),
    pytest.param(Rect(5, 5, 0, 0), (5, 0, 5, 10), False, id="zero-size-on-edge"),
    pytest.param(SQUARE, (12, 5, -4, 1), False, id="negative-width-not-normalised"),
    pytest.param(Rect(12, 0, -4, 10), (5, 0, 20, 10), True, id="negative-width-overlaps"),
    pytest.param(Rect(5, 0, 20, 10), (12, 0, -4, 10), True, id="negative-width-as-other"),
    pytest.param(SQUARE, (NAN, 0, 5, 5), False, id="nan"),
    pytest.param(Rect(0, NAN, 10, 10), (5, 5, 1, 1), False, id="nan-in-self"),
    pytest.param(SQUARE, (-INF, 0, INF, 5), False, id="infinite-width-gives-nan"),
    pytest.param(SQUARE, (-INF, 0, 5, 5), False, id="infinitely-left"),
    pytest.param(Rect(-INF, -INF, 1e39, 1e39), (5, 5, 1, 1), False, id="infinite-self"),
    pytest.param(SQUARE, (5, 5, 1e300, 1e300), True, id="huge-other"),
    # The other's right edge is 2**24 + 1 in 64 bits, where collide_rect_rect
    # would round it to 2**24 and find no overlap.
    pytest.param(Rect(2**24, 0, 10, 10), Rect(2**24 - 2, 0, 3, 10), True, id="other-summed-in-64-bits"),
    # Self's right edge, 2**24 - 2 + 3, rounds to 2**24 in 32 bits.
    pytest.param(Rect(2**24 - 2, 0, 3, 10), Rect(2**24, 0, 10, 10), False, id="self-summed-in-32-bits"),
    pytest.param(Rect(2**24 - 2, 0, 3, 10), (2**24 + 0.5, 0, 10, 10), False, id="self-32-bits-float-other"),
]


def forms(values):
    """The other rectangle in each form collide_rect accepts."""
    if isinstance(values, Rect):
        return [values]
    return [Rect(*values), tuple(values), list(values), Vector4(*values), Quad(*values), TupleSub(values)]


@pytest.mark.parametrize("rect, other, overlap", OVERLAPS)
def test_one_rect_against_each_form(rect, other, overlap):
    items = forms(other)
    assert [rect.collide_rect(item) for item in items] == [overlap] * len(items)
    expected = list(range(len(items))) if overlap else []
    assert collide_list_all(rect, items) == expected
    assert collide_list(rect, items) == (0 if overlap else -1)
    assert collide_list(rect, tuple([(1e9, 0, 1, 1)] + items)) == (1 if overlap else -1)


# A run of Rects is read four at a time through a pass that may only keep
# too many: the case in every place of two groups and of the tail after them.
@pytest.mark.parametrize("rect, other, overlap", OVERLAPS)
def test_one_rect_in_each_place_of_a_run(rect, other, overlap):
    other = other if isinstance(other, Rect) else Rect(*other)
    hit = rect.collide_rect(other)
    for place in range(9):
        items = [Rect(1e9, 1e9, 1, 1)] * 9
        items[place] = other
        assert collide_list_all(rect, items) == ([place] if hit else [])
        assert collide_list(rect, items) == (place if hit else -1)


@pytest.mark.parametrize("rect, other, overlap", [p for p in OVERLAPS if isinstance(p.values[1], Rect)])
def test_pairs_keep_the_direction(rect, other, overlap):
    assert collide_pairs([rect], [other]) == ([(0, 0)] if overlap else [])
    assert collide_pairs([rect, other]) == ([(0, 1)] if overlap else [])
    reverse = other.collide_rect(rect)
    assert collide_pairs([other], [rect]) == ([(0, 0)] if reverse else [])
    assert collide_pairs([other, rect]) == ([(0, 1)] if reverse else [])


POINTS = [
    pytest.param((0, 0), id="corner"),
    pytest.param((10, 10), id="far-corner"),
    pytest.param((10.000001, 5), id="just-right"),
    pytest.param([5, 5], id="list"),
    pytest.param(Vector2(5, 10), id="vector2"),
    pytest.param(TupleSub((5, 5)), id="tuple-subclass"),
    pytest.param((NAN, 5), id="nan"),
    pytest.param((0.1, 5.0), id="compared-in-64-bits"),
    pytest.param((2**24 + 1, 5), id="right-edge-in-32-bits"),
]
POINT_RECTS = [
    SQUARE,
    Rect(0.1, 0, 1, 10),
    Rect(10, 0, -5, 10),
    Rect(10, 0, 0, 10),
    Rect(5, 5, 0, 0),
    Rect(NAN, 0, 10, 10),
    Rect(2**24, 0, 1, 10),
    Rect(-INF, -INF, INF, INF),
]


@pytest.mark.parametrize("point", POINTS)
def test_point_all_answers_as_collide_point(point):
    assert collide_point_all(point, POINT_RECTS) == expected_point_all(point, POINT_RECTS)
    assert collide_point_all(point, tuple(POINT_RECTS)) == expected_point_all(point, POINT_RECTS)


@pytest.mark.parametrize(
    "rects",
    [
        pytest.param((), id="empty-tuple"),
        pytest.param([], id="empty-list"),
        pytest.param(Items(Rect(0, 0, 1, 1), (5, 5, 1, 1), [9, 9, 2, 2]), id="sequence-protocol"),
        pytest.param(ListOwnItems([Rect(50, 50, 1, 1)]), id="list-subclass-own-iteration"),
        pytest.param("abc"[:0], id="empty-string"),
    ],
)
def test_any_sequence_is_walked_as_a_for_loop_would(rects):
    rect = Rect(0, 0, 10, 10)
    assert collide_list_all(rect, rects) == expected_list_all(rect, rects)
    assert collide_list(rect, rects) == expected_list(rect, rects)
    assert collide_pairs([rect], rects) == expected_pairs([rect], list(rects))


def test_pairs_within_one_set_are_i_below_j_and_sorted():
    a = [Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(0, 0, 10, 10), Rect(100, 100, 1, 1), Rect(9, 9, 2, 2)]
    a.append(a[0])  # the same object twice is two items
    assert collide_pairs(a) == expected_pairs(a)
    assert collide_pairs(a, None) == collide_pairs(a)
    assert (0, 5) in collide_pairs(a)
    assert collide_pairs(a, a) == expected_pairs(a, a)
    assert collide_pairs([]) == [] and collide_pairs([], a) == [] and collide_pairs(a, []) == []


def test_results_are_new_lists_of_ints_and_pairs():
    rect, rects = Rect(0, 0, 10, 10), [Rect(1, 1, 2, 2), Rect(2, 2, 1, 1)]
    first, second = collide_list_all(rect, rects), collide_list_all(rect, rects)
    assert first == second == [0, 1] and first is not second
    assert all(type(i) is int for i in first) and type(collide_list(rect, rects)) is int
    pairs = collide_pairs(rects)
    assert pairs == [(0, 1)] and type(pairs[0]) is tuple and all(type(i) is int for i in pairs[0])


def test_many_hits_and_pairs():
    # More hits than fit in the call's own room, and indexes past the
    # interpreter's cached small ints.
    cells = [Rect(i % 100, i // 100, 1.5, 1.5) for i in range(600)]
    everything = Rect(-1, -1, 200, 200)
    assert collide_list_all(everything, cells) == list(range(600))
    assert collide_point_all((50, 5), cells) == expected_point_all((50, 5), cells)
    assert collide_pairs(cells) == expected_pairs(cells)
    # Everything over everything: tens of thousands of pairs to sort.
    heap = [Rect(i % 7, i % 5, 10, 10) for i in range(160)]
    assert collide_pairs(heap) == expected_pairs(heap)
    assert collide_pairs(heap, heap[::-1]) == expected_pairs(heap, heap[::-1])


def scene_with_tall_ones(n, seed):
    """n squares with a few tall and wide rectangles among them, and one
    with a NaN: every step of the broad phase."""
    rng = random.Random(seed)
    side = math.sqrt(512 * n)
    a = [Rect(rng.uniform(0, side), rng.uniform(0, side), 16, 16) for _ in range(n)]
    a[3], a[7], a[11] = Rect(20, -5, 10, 3 * side), Rect(-5, 40, 3 * side, 6), Rect(NAN, 0, 5, 5)
    return a


FAILING_SCENES = {
    "within": (scene_with_tall_ones(90, 1), None),
    "two-sets": (scene_with_tall_ones(80, 2), [r.get_tuple() for r in scene_with_tall_ones(70, 3)]),
}


@pytest.mark.parametrize("a, b", FAILING_SCENES.values(), ids=FAILING_SCENES.keys())
def test_pairs_under_each_failing_allocation(a, b):
    # The n-th allocation fails, for each n until one call allocates no
    # more than that: each call raises MemoryError or gives every pair.
    testcapi = pytest.importorskip("_testcapi")
    expected = expected_pairs(a, b)
    failed = 0
    for start in range(10_000):
        testcapi.set_nomemory(start, start + 1)
        try:
            result = collide_pairs(a, b)
        except MemoryError:
            failed += 1
            continue
        finally:
            testcapi.remove_mem_hooks()
        assert result == expected
        break
    else:
        raise AssertionError("no call succeeded")
    assert failed > 0


# ---------------------------------------------------------------------------
# Arguments


def test_keywords_are_the_parameter_names():
    rect, rects = Rect(0, 0, 10, 10), [(1, 1, 1, 1)]
    assert collide_list(rect=rect, rects=rects) == 0
    assert collide_list_all(rect, rects=rects) == [0]
    assert collide_point_all(point=(1, 1), rects=[rect]) == [0]
    assert collide_pairs(a=[rect], b=rects) == [(0, 0)]
    assert collide_pairs([rect, rect], b=None) == [(0, 1)]


@pytest.mark.parametrize(
    "call, message",
    [
        pytest.param(lambda: collide_list(SQUARE), r"missing required argument 'rects' \(pos 2\)", id="too-few"),
        pytest.param(lambda: collide_list_all(SQUARE, [], []), "takes at most 2 arguments", id="too-many"),
        pytest.param(lambda: collide_pairs(), r"missing required argument 'a' \(pos 1\)", id="none"),
        pytest.param(lambda: collide_pairs([], [], []), "takes at most 2 arguments", id="pairs-too-many"),
        pytest.param(lambda: collide_list(SQUARE, [], rect=SQUARE), r"takes at most 2 arguments \(3 given\)", id="extra"),
        # Worded one way up to 3.12, the other from 3.13 on.
        pytest.param(lambda: collide_pairs([], c=[]),
                     r"'c' is an invalid keyword argument for collide_pairs\(\)|"
                     r"collide_pairs\(\) got an unexpected keyword argument 'c'", id="unknown"),
        pytest.param(lambda: collide_pairs([], a=[]), r"given by name \('a'\) and position \(1\)", id="twice"),
    ],
)
def test_argument_errors_are_the_interpreters(call, message):
    with pytest.raises(TypeError, match=message):
        call()


@pytest.mark.parametrize("function", [collide_list, collide_list_all], ids=["list", "list_all"])
@pytest.mark.parametrize(
    "rect",
    [pytest.param((0, 0, 1, 1), id="tuple"), pytest.param(None, id="none"), pytest.param(Vector4(0, 0, 1, 1), id="vector4")],
)
def test_rect_must_be_a_rect(function, rect):
    with pytest.raises(TypeError) as excinfo:
        function(rect, [])  # also with nothing to test against
    expected = f"expected korrin.rect.rect.Rect, got {tp_name(type(rect))}"
    assert str(excinfo.value) == f"Argument 'rect' has incorrect type ({expected})"
    assert traceback_names(excinfo).count(f"korrin.collide.collide.{function.__name__}") == 1


NOT_SEQUENCES = {
    "int": 5,
    "none": None,
    "set": {SQUARE.get_tuple()},
    "dict": {0: SQUARE},
    "iterator": iter([SQUARE]),
}
SEQUENCE_CALLS = {
    "list": lambda rects: collide_list(SQUARE, rects),
    "list_all": lambda rects: collide_list_all(SQUARE, rects),
    "point_all": lambda rects: collide_point_all((0, 0), rects),
    "pairs-a": lambda rects: collide_pairs(rects),
    "pairs-b": lambda rects: collide_pairs([SQUARE], rects),
}


@pytest.mark.parametrize(
    "call, rects",
    [
        pytest.param(call, rects, id=f"{name}-{kind}")
        for name, call in SEQUENCE_CALLS.items()
        for kind, rects in NOT_SEQUENCES.items()
        # collide_pairs(a, None) is a without b.
        if not (name == "pairs-b" and rects is None)
    ],
)
def test_rects_must_be_a_sequence(call, rects):
    with pytest.raises(TypeError) as excinfo:
        call(rects)
    assert str(excinfo.value).endswith(f"has incorrect type (expected a sequence, got {type(rects).__name__})")


def test_the_refusal_names_the_argument():
    with pytest.raises(TypeError, match=r"^Argument 'a' has incorrect type \(expected a sequence, got int\)$"):
        collide_pairs(5)
    with pytest.raises(TypeError, match=r"^Argument 'rects' has incorrect type"):
        collide_point_all((0, 0), 5)


# ---------------------------------------------------------------------------
# Errors of an item: the method's own type and text, after the item's place


class FloatFails:
    def __float__(self):
        raise ZeroDivisionError("from __float__")

    def __repr__(self):
        return "FloatFails()"


class Vector4Fails(Vector4):
    @property
    def z(self):
        raise LookupError("no z")

    def __repr__(self):
        return "Vector4Fails()"


class Shrinks(list):
    """Four numbers that lose their last two while the second converts."""

    def __init__(self):
        super().__init__([0, Hook(lambda: self.__delitem__(slice(2, None))), 0, 0])

    def __repr__(self):
        return "Shrinks()"


class Hook:
    def __init__(self, action):
        self.action = action

    def __float__(self):
        self.action()
        return 1.0

    def __repr__(self):
        return "Hook()"


class NeedsTwoArguments(Exception):
    def __init__(self, code, text):
        super().__init__(code, text)


class RaisesOdd:
    def __float__(self):
        raise NeedsTwoArguments(7, "odd")

    def __repr__(self):
        return "RaisesOdd()"


# Each made afresh for every call: one of them changes as it is read.
BAD_ITEMS = [
    pytest.param(lambda: (0, 0, 1), id="three-numbers"),
    pytest.param(lambda: [0, 0, 1, 1, 1], id="five-numbers"),
    pytest.param(lambda: None, id="none"),
    pytest.param(lambda: "abcd", id="string"),
    pytest.param(lambda: Vector2(0, 0), id="vector2"),
    pytest.param(lambda: (0, "a", 1, 1), id="not-a-number"),
    pytest.param(lambda: (0, 0, 2**1024, 1), id="int-too-large"),
    pytest.param(lambda: (0, FloatFails(), 1, 1), id="float-raises"),
    pytest.param(lambda: Vector4Fails(0, 0, 1, 1), id="vector4-attribute-raises"),
    pytest.param(Shrinks, id="list-shrinks-while-read"),
]


@pytest.mark.parametrize("make", BAD_ITEMS)
@pytest.mark.parametrize(
    "function, param, name",
    [
        pytest.param(lambda items: collide_list_all(SQUARE, items), "rects", "collide_list_all", id="list_all"),
        pytest.param(lambda items: collide_list(Rect(1e9, 0, 1, 1), items), "rects", "collide_list", id="list"),
        pytest.param(lambda items: collide_pairs([SQUARE], items), "b", "collide_pairs", id="pairs"),
        pytest.param(lambda items: collide_pairs([], items), "b", "collide_pairs", id="pairs-empty-a"),
    ],
)
def test_an_item_the_method_refuses(function, param, name, make):
    with pytest.raises(BaseException) as method:
        SQUARE.collide_rect(make())
    with pytest.raises(type(method.value)) as excinfo:
        function([Rect(), (1, 1, 1, 1), (2, 2, 2, 2), make()])
    assert type(excinfo.value) is type(method.value)
    assert str(excinfo.value) == f"{param}[3]: {method.value}"
    assert traceback_names(excinfo).count(f"korrin.collide.collide.{name}") == 1


def test_python_code_that_raised_is_the_cause():
    with pytest.raises(ZeroDivisionError, match=r"^rects\[1\]: from __float__$") as excinfo:
        collide_list_all(SQUARE, [(0, 0, 1, 1), (FloatFails(), 0, 1, 1)])
    cause = excinfo.value.__cause__
    assert type(cause) is ZeroDivisionError and str(cause) == "from __float__"
    assert "__float__" in traceback_names(cause)
    # Raised by the reader itself: nothing more to show.
    with pytest.raises(ValueError) as excinfo:
        collide_list_all(SQUARE, [None])
    assert excinfo.value.__cause__ is None


def test_an_exception_a_message_cannot_make_keeps_its_own_with_a_note():
    with pytest.raises(NeedsTwoArguments) as excinfo:
        collide_list_all(SQUARE, [Rect(), (RaisesOdd(), 0, 0, 0)])
    assert excinfo.value.args == (7, "odd")
    assert excinfo.value.__notes__ == ["rects[1]"]


@pytest.mark.parametrize(
    "call, error, message",
    [
        pytest.param(lambda: collide_point_all((1, 2, 3), [SQUARE]), ValueError,
                     TEXTS["POINT"], id="point-three-numbers"),
        pytest.param(lambda: collide_point_all(None, []), ValueError,
                     TEXTS["POINT"], id="point-none-nothing-to-test"),
        pytest.param(lambda: collide_point_all((0, "a"), [SQUARE]), TypeError, "must be real number, not str",
                     id="point-not-a-number"),
        pytest.param(lambda: collide_point_all((0, 0), [SQUARE, (0, 0, 1, 1)]), TypeError,
                     "rects[1]: expected korrin.rect.rect.Rect, got tuple", id="point-item-not-a-rect"),
        pytest.param(lambda: collide_pairs([SQUARE, SQUARE, [0, 0, 1, 1]]), TypeError,
                     "a[2]: expected korrin.rect.rect.Rect, got list", id="pairs-a-item-not-a-rect"),
        pytest.param(lambda: collide_pairs([SQUARE, Vector4(0, 0, 1, 1)], []), TypeError,
                     "a[1]: expected korrin.rect.rect.Rect, got korrin.vector4.vector4.Vector4", id="pairs-a-vector4"),
        pytest.param(lambda: collide_pairs(Items(SQUARE, SQUARE, None)), TypeError,
                     "a[2]: expected korrin.rect.rect.Rect, got NoneType", id="pairs-a-sequence-protocol"),
    ],
)
def test_other_errors(call, error, message):
    with pytest.raises(error) as excinfo:
        call()
    assert type(excinfo.value) is error and str(excinfo.value) == message


class Fails(Exception):
    pass


class ItemsFail(Items):
    def __getitem__(self, i):
        if i == 2:
            raise Fails("no item 2")
        return super().__getitem__(i)


def test_a_sequence_that_fails_to_give_an_item():
    with pytest.raises(Fails, match=r"^rects\[2\]: no item 2$") as excinfo:
        collide_list_all(SQUARE, ItemsFail(SQUARE, SQUARE, SQUARE))
    assert str(excinfo.value.__cause__) == "no item 2"


# ---------------------------------------------------------------------------
# What is read, and when


class Counted:
    """Four numbers that count how often they are read."""

    def __init__(self, log, name, values):
        self.log, self.name, self.values = log, name, values

    def __len__(self):
        self.log.append(self.name)
        return 4

    def __getitem__(self, i):
        return self.values[i]

    def __repr__(self):
        return f"Counted({self.name})"


class CountedTuple(tuple):
    def __new__(cls, log, name, values):
        self = super().__new__(cls, values)
        self.log, self.name = log, name
        return self

    def __len__(self):
        self.log.append(self.name)
        return super().__len__()


def test_collide_list_stops_reading_at_the_first_hit():
    log = []
    items = [CountedTuple(log, "far", (100, 0, 1, 1)), CountedTuple(log, "hit", (1, 1, 1, 1)), "never read"]
    assert collide_list(SQUARE, items) == 1
    assert log == ["far", "hit"]
    assert expected_list(SQUARE, items) == 1
    with pytest.raises(ValueError, match=r"^rects\[2\]: "):
        collide_list_all(SQUARE, items)


def test_each_item_is_read_once_in_order():
    log = []
    a = [Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)]
    b = [CountedTuple(log, name, (i, i, 1, 1)) for i, name in enumerate("pqrs")]
    assert collide_pairs(a, b) == expected_pairs(a, b)
    del log[:]
    collide_pairs(a, b)
    assert log == list("pqrs")


def test_the_rect_and_point_are_read_once_when_the_call_begins():
    rect = Rect(0, 0, 10, 10)
    moves = Hook(lambda: setattr(rect, "x", 1000))
    items = [(1, 1, 1, 1), (moves, 1, 1, 1), (2, 2, 1, 1)]
    assert collide_list_all(rect, items) == [0, 1, 2]
    assert rect.x == 1000
    # The comprehension reads the moved rectangle from item 1 on.
    rect.x = 0
    assert expected_list_all(rect, [(1, 1, 1, 1), (Hook(lambda: setattr(rect, "x", 1000)), 1, 1, 1), (2, 2, 1, 1)]) == [0]


# ---------------------------------------------------------------------------
# A list changed while a call reads it: the call sees what a for loop over
# the list would see, item by item


def mutating(action):
    """A list of rectangles whose item 1 runs `action(list)` when it is
    converted, and the same list for the comprehension."""

    def make():
        items = [Rect(1, 1, 1, 1)]
        items.append((Hook(lambda: action(items)), 2, 1, 1))
        items += [Rect(3, 3, 1, 1), (4, 4, 1, 1), Rect(50, 50, 1, 1), Rect(5, 5, 1, 1)]
        return items

    return make


MUTATIONS = [
    pytest.param(lambda items: items.clear(), id="cleared"),
    pytest.param(lambda items: items.__delitem__(slice(1, None)), id="cut-after-the-item"),
    pytest.param(lambda items: items.__delitem__(0), id="an-earlier-item-removed"),
    pytest.param(lambda items: items.extend([Rect(6, 6, 1, 1)] * 100), id="grown-and-moved"),
    pytest.param(lambda items: items.__setitem__(2, None), id="a-later-item-replaced"),
    pytest.param(lambda items: items.__setitem__(slice(None), [Rect(7, 7, 1, 1)] * 3), id="replaced-entirely"),
    pytest.param(lambda items: items.reverse(), id="reversed"),
]


@pytest.mark.parametrize("action", MUTATIONS)
def test_a_list_changed_during_the_call(action):
    make = mutating(action)
    rect = Rect(0, 0, 10, 10)

    def outcome(call):
        try:
            return call()
        except ValueError as error:  # an item replaced by None, named by its place
            return re.sub(r"^rects\[\d+\]: |^b\[\d+\]: ", "", str(error))

    assert outcome(lambda: collide_list_all(rect, make())) == outcome(lambda: expected_list_all(rect, make()))
    assert outcome(lambda: collide_list(rect, make())) == outcome(lambda: expected_list(rect, make()))
    # collide_pairs reads b once, as the loop over it would.
    assert outcome(lambda: collide_pairs([rect], make())) == outcome(
        lambda: [(0, j) for j in expected_list_all(rect, make())]
    )


def test_an_item_freed_while_it_is_read():
    # The list holds the only reference to its items; converting item 0
    # empties the list, and the call must still read the tuple it holds.
    items = []
    items.append((Hook(items.clear), 0, 5, 5))
    assert collide_list_all(SQUARE, items) == [0]
    assert items == []


def test_threads_changing_a_list_under_calls():
    rects = [Rect(i, i, 2, 2) for i in range(50)]
    shared = list(rects)
    stop = threading.Event()
    errors = []

    def writer():
        k = 0
        while not stop.is_set():
            k += 1
            if k % 3 == 0:
                shared[:] = rects
            elif shared:
                shared.pop()
            shared.append((k % 40, k % 40, Hook(lambda: None), 1))

    def reader():
        try:
            for _ in range(300):
                for i in collide_list_all(Rect(0, 0, 60, 60), shared):
                    assert 0 <= i < 200
                collide_pairs(rects, shared)
        except Exception as error:
            errors.append(error)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=writer)] + [threading.Thread(target=reader) for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads[1:]:
            thread.join()
        stop.set()
        threads[0].join()
    finally:
        sys.setswitchinterval(old)
    assert errors == []
