"""Running one operation on a Rect and on its model, and judging the two.

Arguments are described by recipes, which build a fresh object for each
side: a rectangle recipe builds a Rect for the real side and a RectModel for
the model, everything else builds the same kind of object for both. Both
sides therefore see equal but separate objects, as they must when an
argument changes itself while it is read.
"""

import copy
import math
import pickle
import struct
import warnings

from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

from . import zoo
from .model import Open, RectModel

REAL, MODEL = "real", "model"


# -- Recipes -----------------------------------------------------------------


class Recipe:
    def build(self, side):
        raise NotImplementedError


class Lit(Recipe):
    """An immutable value, the same object on both sides."""

    def __init__(self, value):
        self.value = value

    def build(self, side):
        return self.value

    def __repr__(self):
        return float_text(self.value) if type(self.value) is float else repr(self.value)


class Seq(Recipe):
    def __init__(self, kind, items):
        self.kind, self.items = kind, tuple(items)

    def build(self, side):
        return self.kind(item.build(side) for item in self.items)

    def __repr__(self):
        inner = ", ".join(map(repr, self.items))
        if self.kind is list:
            return f"[{inner}]"
        if self.kind is tuple:
            return f"({inner}{',' if len(self.items) == 1 else ''})"
        return f"{self.kind.__name__}([{inner}])"


class Vec(Recipe):
    """A companion vector (or a subclass of one) of plain floats."""

    def __init__(self, kind, values):
        self.kind, self.values = kind, tuple(values)

    def build(self, side):
        return self.kind(*self.values)

    def __repr__(self):
        return f"{self.kind.__name__}({', '.join(map(float_text, self.values))})"


class RectR(Recipe):
    def __init__(self, values):
        self.values = tuple(values)

    def build(self, side):
        return Rect(*self.values) if side == REAL else RectModel.of(*self.values)

    def __repr__(self):
        return f"Rect({', '.join(map(float_text, self.values))})"


class Hostile(Recipe):
    def __init__(self, name):
        self.name = name

    def build(self, side):
        return zoo.ZOO[self.name]()

    def __repr__(self):
        return f"zoo[{self.name!r}]"


def float_text(value):
    if math.isnan(value) or math.isinf(value):
        return f"float('{value}')"
    return repr(value)


# -- Operations --------------------------------------------------------------


class Op:
    """One operation on a target rectangle `r`, with recipe arguments. `text`
    is how it reads in Python, with {0}, {1} standing for the arguments."""

    def __init__(self, text, function, arity):
        self.text, self.function, self.arity = text, function, arity

    def __repr__(self):
        return self.text

    def bind(self, *recipes):
        return BoundOp(self, recipes)


class BoundOp:
    def __init__(self, op, recipes):
        self.op, self.recipes = op, recipes

    def run(self, target, side):
        args = [recipe.build(side) for recipe in self.recipes]
        return self.op.function(target, *args)

    def __repr__(self):
        return self.op.text.format(*map(repr, self.recipes))


def _set(name):
    return lambda r, v: setattr(r, name, v)


def _get(name):
    return lambda r: getattr(r, name)


def _delete(name):
    return lambda r: delattr(r, name)


def _construct(*args):
    def make(r, *values):
        return (Rect if isinstance(r, Rect) else RectModel)(*values)

    return make


def _init(r, *args):
    r.__init__(*args)


ATTRIBUTES = ("x", "y", "w", "h", "width", "height", "left", "top", "right", "bottom", "centerx", "centery", "center")
POINT_METHODS = ("collide_point", "collide_point_vector2", "collide_point_tuple", "collide_point_list")
RECT_METHODS = ("collide_rect", "collide_rect_vector4", "collide_rect_rect", "collide_rect_tuple", "collide_rect_list")
CONVERSIONS = ("get_width", "get_height", "get_tuple", "get_vector4")


def _method(name, keyword=None):
    if keyword is None:
        return lambda r, a: getattr(r, name)(a)
    return lambda r, a: getattr(r, name)(**{keyword: a})


READS = [Op(f"r.{name}", _get(name), 0) for name in ATTRIBUTES]
READS += [Op(f"r.{name}()", (lambda n: lambda r: getattr(r, n)())(name), 0) for name in CONVERSIONS]
READS += [
    Op("repr(r)", repr, 0),
    Op("str(r)", str, 0),
    Op("len(r)", len, 0),
    Op("list(r)", list, 0),
    Op("list(reversed(r))", lambda r: list(reversed(r)), 0),
    Op("bool(r)", bool, 0),
    Op("hash(r)", hash, 0),
    Op("r.__reduce__()", lambda r: r.__reduce__(), 0),
    Op("pickle.dumps(r)", pickle.dumps, 0),
    Op("copy.copy(r)", copy.copy, 0),
    Op("del r[0]", lambda r: r.__delitem__(0), 0),
]
READS += [Op(f"del r.{name}", _delete(name), 0) for name in ATTRIBUTES]

# Operations taking one argument: what the hostile table and the fuzzer feed.
UNARY = [Op(f"r.{name} = {{0}}", _set(name), 1) for name in ATTRIBUTES]
UNARY += [Op(f"r.{name}({{0}})", _method(name), 1) for name in POINT_METHODS + RECT_METHODS]
UNARY += [
    Op("r.collide_point(point={0})", _method("collide_point", "point"), 1),
    Op("r.collide_rect(other={0})", _method("collide_rect", "other"), 1),
    Op("r[{0}]", lambda r, k: r[k], 1),
    Op("r[{0}] = 1.5", lambda r, k: r.__setitem__(k, 1.5), 1),
    Op("r[0] = {0}", lambda r, v: r.__setitem__(0, v), 1),
    Op("r[9] = {0}", lambda r, v: r.__setitem__(9, v), 1),
    Op("del r[{0}]", lambda r, k: r.__delitem__(k), 1),
    Op("r == {0}", lambda r, o: r == o, 1),
    Op("{0} == r", lambda r, o: o == r, 1),
    Op("r != {0}", lambda r, o: r != o, 1),
    Op("r < {0}", lambda r, o: r < o, 1),
    Op("{0} in r", lambda r, v: v in r, 1),
    Op("r.__setstate__({0})", lambda r, s: r.__setstate__(s), 1),
    Op("Rect({0})", _construct(), 1),
    Op("Rect({0}, (1, 2))", lambda r, a: _construct()(r, a, (1, 2)), 1),
    Op("Rect([1, 2], {0})", lambda r, a: _construct()(r, [1, 2], a), 1),
    Op("Rect({0}, 1, 2, 3)", lambda r, a: _construct()(r, a, 1, 2, 3), 1),
    Op("Rect(1, 2, 3, {0})", lambda r, a: _construct()(r, 1, 2, 3, a), 1),
    Op("r.__init__({0})", _init, 1),
    Op("r.__init__({0}, {0})", lambda r, a: _init(r, a, a), 1),
    Op("r.__init__(1, 2, {0}, 4)", lambda r, a: _init(r, 1, 2, a, 4), 1),
]


# -- Outcomes ----------------------------------------------------------------


class Outcome:
    def __init__(self, value=None, error=None):
        self.value, self.error = value, error

    def __repr__(self):
        if self.error is not None:
            return f"raised {type(self.error).__name__}({str(self.error)!r})"
        return f"returned {self.value!r}"


def run(bound, target, side):
    """The operation's outcome, with every warning an error (so a
    deprecation the conversion issues is part of the outcome)."""
    zoo.TARGET[0] = target
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        try:
            return Outcome(value=bound.run(target, side))
        except Exception as error:  # the outcome under test
            # The traceback holds this frame, which holds the error: a cycle
            # that would keep the arguments alive until the collector ran.
            error.__traceback__ = None
            return Outcome(error=error)
        finally:
            zoo.TARGET[0] = None


def same_float(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return struct.pack("<d", a) == struct.pack("<d", b)


def same_value(a, b):
    if isinstance(a, Rect) or isinstance(a, RectModel):
        return type(b) in (Rect, RectModel) and same_value(a.get_tuple(), b.get_tuple())
    if type(a) is not type(b):
        return False
    if type(a) is float:
        return same_float(a, b)
    if type(a) in (tuple, list):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    if type(a) is Vector2:
        return same_value((a.x, a.y), (b.x, b.y))
    if type(a) is Vector4:
        return same_value((a.x, a.y, a.z, a.w), (b.x, b.y, b.z, b.w))
    if type(a) in (bool, int, str, bytes, type(None)):
        return a == b
    # Anything else is an object an argument's own hook returned (through a
    # reflected comparison, say): each side has its own, of the same type.
    return True


def mismatch(real, model):
    """Why the real outcome does not satisfy the model's, or None."""
    if isinstance(model.error, Open):
        if real.error is None:
            return "returned where the model refuses"
        if isinstance(real.error, SystemError) or not isinstance(real.error, model.error.kinds):
            return f"raised {type(real.error).__name__}, not one of {model.error.kinds}"
        return None
    if (real.error is None) != (model.error is None):
        return "one side raised, the other did not"
    if model.error is not None:
        if type(real.error) is not type(model.error):
            return "different exception types"
        if getattr(model.error, "contract", False) and str(real.error) != str(model.error):
            return "different messages"
        return None
    if not same_value(real.value, model.value):
        return "different results"
    return None


def state(rect):
    return rect.get_tuple()


def check(bound, rect, model):
    """Runs `bound` on both, asserts that the outcomes agree and that the
    rectangles hold the same value afterwards (and, when the model refused,
    the value they held before)."""
    before, model_before = state(rect), state(model)
    real_outcome = run(bound, rect, REAL)
    model_outcome = run(bound, model, MODEL)
    why = mismatch(real_outcome, model_outcome)
    assert why is None, f"{bound!r}: {why}\n  real:  {real_outcome!r}\n  model: {model_outcome!r}"
    after, expected = state(rect), state(model)
    assert same_value(after, expected), f"{bound!r}: real rect {after}, model {expected}"
    # (An argument's own hook may change the rectangle; the model saw the
    # same change, so agreeing with it is the whole test.)
    if model_outcome.error is not None and same_value(expected, model_before):
        assert same_value(after, before), f"{bound!r} failed but changed the rect: {before} -> {after}"
    return real_outcome
