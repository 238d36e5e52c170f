"""Every operation of Rect and Texture that takes an argument, fed every
object of the hostile zoo (tests/oracle/zoo.py): hooks that raise or return
the wrong type, sequences that lie about their length or change while they
are read, vector subclasses whose attributes raise, objects that lie about
their class, huge numbers, a str subclass as a file name.

For each pair: the outcome is the one the rectangle's model gives (the
documented error, with its message where the contract words one, the
object's own error unchanged, or a clean result); the rectangle or texture
is unchanged unless the operation succeeded; nothing keeps a reference it
should not, to the argument, the rectangle, or a wrong-typed value a hook
returned; and no texture is released twice or left behind."""

import contextlib
import gc
import sys
import warnings

import pytest

import backend
from conftest import FREE_THREADED
import korrin.collide.collide as collide
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture
from oracle import zoo
from oracle.harness import UNARY, Op, Recipe, check, mismatch, run
from oracle.model import PICKLING_MESSAGE, Open, RectModel, as_int32, contract, expect_load, expect_load_from_image

ZOO_NAMES = sorted(zoo.ZOO)
VALUES = (1.5, 2.5, 10.0, 20.0)

RECT_OPS = UNARY + [
    Op("Rect.get_width({0})", lambda r, a: type(r).get_width(a), 1),
    Op("Rect.collide_point({0}, (1, 2))", lambda r, a: type(r).collide_point(a, (1, 2)), 1),
]


class Given(Recipe):
    """Objects made beforehand, one for each side, so that the test can
    hold them and count their references."""

    def __init__(self, name, real, model):
        self.name, self.real, self.model = name, real, model

    def build(self, side):
        return self.real if side == "real" else self.model

    def __repr__(self):
        return f"zoo[{self.name!r}]"


def _shared(o):
    # None and the empty tuple are used by everything (and immortal only
    # from Python 3.12 on): their counts say nothing about this test.
    return o is None or (type(o) is tuple and len(o) == 0)


def references(*objects):
    return [sys.getrefcount(o) for o in objects if not _shared(o)]


@contextlib.contextmanager
def young_garbage_only():
    """Keeps the collector from running on its own, so that what a test
    makes stays in the youngest generation, where collecting it touches
    nothing older. A caught exception's traceback is a cycle through the
    frames that hold the arguments, which only the collector breaks.

    Yields settle(measure, agree): the counts measure() gives once the
    case's garbage is collected. A free-threaded interpreter has no
    generations, so each collection walks every object of the session,
    tens of milliseconds: there the counts are first taken as they stand,
    and the collector runs only when agree() finds them wrong. (A cycle
    the case left can only add references, so counts that already agree
    are the ones a collection would leave, unless a leak on one side
    matches a cycle on the other; the builds with the GIL check every case
    after a collection.)"""

    def settle(measure, agree):
        if FREE_THREADED:
            counts = measure()
            if agree(counts):
                return counts
        gc.collect(0)
        return measure()

    gc.disable()
    try:
        if not FREE_THREADED:
            gc.collect(0)
        yield settle
    finally:
        gc.enable()


def by_text(ops):
    return pytest.mark.parametrize("op", ops, ids=[op.text.replace("{0}", "_") for op in ops])


KNOWN_FAULTS: dict = {}


def rect_cases():
    for op in RECT_OPS:
        for name in ZOO_NAMES:
            reason = KNOWN_FAULTS.get((op.text, name))
            marks = [pytest.mark.xfail(strict=True, reason=reason)] if reason else []
            yield pytest.param(op, name, marks=marks, id=f"{op.text.replace('{0}', '_')}-{name}")


@pytest.mark.parametrize("op, name", list(rect_cases()))
def test_rect(op, name):
    rect, model = Rect(*VALUES), RectModel.of(*VALUES)
    if op.text.startswith("Rect."):
        # Called through the class with a first argument that is no Rect:
        # refused before anything reads it.
        model = _UnboundModel.of(*VALUES)
    hostile, model_hostile = zoo.ZOO[name](), zoo.ZOO[name]()
    with young_garbage_only() as settle:
        real_before = references(hostile, rect)
        model_before = references(model_hostile, model)
        tracked_before = references(*zoo.TRACKED)
        check(op.bind(Given(name, hostile, model_hostile)), rect, model)

        # An argument that changes itself (a list dropping the element that
        # held it) may end with another count, but the same on both sides.
        def changes(counts):
            real_after, model_after, tracked_after = counts
            real_change = [a - b for a, b in zip(real_after, real_before)]
            model_change = [a - b for a, b in zip(model_after, model_before)]
            return real_change, model_change, tracked_after

        def agree(counts):
            real_change, model_change, tracked_after = changes(counts)
            return real_change == model_change and tracked_after == tracked_before

        counts = settle(
            lambda: (references(hostile, rect), references(model_hostile, model), references(*zoo.TRACKED)), agree
        )
    real_change, model_change, tracked_after = changes(counts)
    assert real_change == model_change, "the argument or the rect gained or lost a reference"
    assert tracked_after == tracked_before, "a value a hook returned was kept or freed"


class _UnboundModel(RectModel):
    __slots__ = ()

    @classmethod
    def get_width(cls, self):
        raise Open("not a Rect", (TypeError,))

    @classmethod
    def collide_point(cls, self, point):
        raise Open("not a Rect", (TypeError,))


# -- Texture -----------------------------------------------------------------


def _set_mode(name):
    def expect(argument, modes):
        modes[name] = as_int32(argument)

    return expect


def _refuse_pickling(argument):
    raise contract(TypeError, PICKLING_MESSAGE)


def _not_a_texture(argument):
    raise Open("not a Texture", (TypeError,))


# (text, what it does to a texture t, what the contract says it does:
# raises, or returns "texture" for a new handle, or changes `modes`)
TEXTURE_OPS = [
    ("Texture.load(_)", lambda t, a: Texture.load(a), lambda a, m: expect_load(a)),
    ("Texture.load(file_name=_)", lambda t, a: Texture.load(file_name=a), lambda a, m: expect_load(a)),
    ("Texture.load_from_image(_)", lambda t, a: Texture.load_from_image(a), lambda a, m: expect_load_from_image(a)),
    ("t.load_from_image(image=_)", lambda t, a: t.load_from_image(image=a), lambda a, m: expect_load_from_image(a)),
    ("t.filter = _", lambda t, a: setattr(t, "filter", a), _set_mode("filter")),
    ("t.wrap = _", lambda t, a: setattr(t, "wrap", a), _set_mode("wrap")),
    ("Texture(_)", lambda t, a: Texture(a), lambda a, m: "texture"),
    ("Texture(_, x=_)", lambda t, a: Texture(a, x=a), lambda a, m: "texture"),
    ("Texture.unload(_)", lambda t, a: Texture.unload(a), lambda a, m: _not_a_texture(a)),
    ("t.__setstate__(_)", lambda t, a: t.__setstate__(a), lambda a, m: _refuse_pickling(a)),
]

ATTRIBUTES = ("valid", "id", "width", "height", "mipmaps", "format", "filter", "wrap")


def attributes(texture):
    return {name: getattr(texture, name) for name in ATTRIBUTES}


class _Outcome:
    def __init__(self, value=None, error=None):
        self.value, self.error = value, error


def _expected(contract_says, argument, modes):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        try:
            return _Outcome(value=contract_says(argument, modes))
        except Exception as error:  # the outcome under test
            error.__traceback__ = None  # no cycle through this frame
            return _Outcome(error=error)


class _Call(Recipe):
    def __init__(self, argument):
        self.argument = argument

    def build(self, side):
        return self.argument


@pytest.mark.parametrize("name", ZOO_NAMES)
@pytest.mark.parametrize("text, operation, contract_says", TEXTURE_OPS, ids=[row[0] for row in TEXTURE_OPS])
def test_texture(text, operation, contract_says, name):
    raylib = backend.current()
    stale, live = raylib.stale_releases, raylib.live
    _texture_case(text, operation, contract_says, name)
    # Handles are not tracked by the collector: once the case's own
    # references are gone, so is every texture it made.
    assert raylib.stale_releases == stale, "a texture reached UnloadTexture after its release"
    assert raylib.live == live, "a texture was left behind"


def _texture_case(text, operation, contract_says, name):
    texture = Texture.load_from_image(Image(2, 3))
    before = attributes(texture)
    modes = {"filter": before["filter"], "wrap": before["wrap"]}
    expected = _expected(contract_says, zoo.ZOO[name](), modes)

    hostile = zoo.ZOO[name]()
    counted = (hostile, texture, *zoo.TRACKED)
    with young_garbage_only() as settle:
        counts = references(*counted)
        outcome = run(Op(text, operation, 1).bind(_Call(hostile)), texture, "real")
        if expected.error is None and expected.value == "texture":
            assert outcome.error is None and type(outcome.value) is Texture, f"{text} with {name}: {outcome!r}"
        else:
            why = mismatch(outcome, expected)
            assert why is None, f"{text} with {name}: {why}: {outcome!r}, expected {expected.error!r}"
        del outcome
        after = settle(lambda: references(*counted), lambda now: now == counts)
        assert after == counts, "a reference was gained or lost"

    after = attributes(texture)
    assert after == {**before, **modes}, f"{text} with {name} changed the texture: {before} -> {after}"


# ---------------------------------------------------------------------------
# The batch calls, each hostile object an item of the list (or the point)
# among plain ones: the answer, or the error, is the per-item method's on a
# fresh object of the same kind, the error led by the item's place.

FAR = (1e6, 1e6, 1.0, 1.0)
NEAR = (2.0, 3.0, 1.0, 1.0)


def _items(hostile):
    return [FAR, hostile, NEAR]


def _each_item(rect, items):
    return [i for i, item in enumerate(items) if rect.collide_rect(item)]


COLLIDE_OPS = {
    "collide_list_all": ("rects", lambda r, h: collide.collide_list_all(r, _items(h)), _each_item),
    "collide_list": (
        "rects",
        lambda r, h: collide.collide_list(r, _items(h)),
        lambda rect, items: next(iter(_each_item(rect, items)), -1),
    ),
    "collide_pairs": (
        "b",
        lambda r, h: collide.collide_pairs([r], _items(h)),
        lambda rect, items: [(0, j) for j in _each_item(rect, items)],
    ),
}


def _outcome(call):
    try:
        return call(), None
    except Exception as error:  # noqa: BLE001 - the outcome is compared whole
        return None, error


@pytest.mark.parametrize("name", ZOO_NAMES)
@pytest.mark.parametrize("op", sorted(COLLIDE_OPS))
def test_collide_item(op, name):
    param, batch, expect = COLLIDE_OPS[op]
    rect, target = Rect(*VALUES), Rect(*VALUES)
    hostile, fresh = zoo.ZOO[name](), zoo.ZOO[name]()
    with young_garbage_only() as settle:
        before = references(hostile, rect), references(fresh, target), references(*zoo.TRACKED)
        # The batch calls read their rectangle once, as they begin: an item
        # that moves it moves it for later reads only. So the methods answer
        # for a copy, while the item moves the original.
        zoo.TARGET[0] = target
        try:
            expected, expected_error = _outcome(lambda: expect(Rect(*VALUES), _items(fresh)))
            zoo.TARGET[0] = rect
            got, error = _outcome(lambda: batch(rect, hostile))
        finally:
            zoo.TARGET[0] = None
        if expected_error is None:
            assert error is None and got == expected
        else:
            assert type(error) is type(expected_error)
            prefix = f"{param}[1]"
            assert str(error) == f"{prefix}: {expected_error}" or getattr(error, "__notes__", None) == [prefix]
        assert rect.get_tuple() == target.get_tuple(), "the rectangle did not move as the method moves it"
        del error, expected_error

        def changes(counts):
            return [[a - b for a, b in zip(after, first)] for after, first in zip(counts, before)]

        def agree(counts):
            real, model, tracked = changes(counts)
            return real == model and tracked == [0] * len(tracked)

        counts = settle(
            lambda: (references(hostile, rect), references(fresh, target), references(*zoo.TRACKED)), agree
        )
    real, model, tracked = changes(counts)
    assert real == model, "the item or the rect gained or lost a reference"
    assert tracked == [0] * len(tracked), "a value a hook returned was kept or freed"


@pytest.mark.parametrize("name", ZOO_NAMES)
def test_collide_point(name):
    # Nothing here moves a rectangle: the point is read once, before any
    # rectangle of the list, which the method reads first.
    rect = Rect(*VALUES)
    hostile, fresh = zoo.ZOO[name](), zoo.ZOO[name]()
    with young_garbage_only() as settle:
        before = references(hostile), references(fresh), references(*zoo.TRACKED)
        expected, expected_error = _outcome(lambda: [0] if rect.collide_point(fresh) else [])
        got, error = _outcome(lambda: collide.collide_point_all(hostile, [rect]))
        if expected_error is None:
            assert error is None and got == expected
        else:
            assert type(error) is type(expected_error) and str(error) == str(expected_error)
        del error, expected_error

        def measure():
            return references(hostile), references(fresh), references(*zoo.TRACKED)

        counts = settle(measure, lambda counts: counts == before)
    assert [a - b for a, b in zip(counts[0], before[0])] == [a - b for a, b in zip(counts[1], before[1])]
    assert counts[2] == before[2], "a value a hook returned was kept or freed"
