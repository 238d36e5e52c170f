"""Rect against its pure-Python model, on values chosen to be hard: signed
zeros, NaN, infinities, 32- and 64-bit subnormals, the largest 32-bit float
and the values either side of the point where narrowing turns to infinity,
the neighbourhood of 2**24 where 32-bit sums lose their last unit, integers
either side of the one-digit limit below which ints take the fast paths,
integers that round twice on their way to 32 bits and integers no double
can hold, and integer enumeration members.

Every test runs an operation on a Rect and on a RectModel and requires the
same result or exception, and the same rectangle afterwards (unchanged when
the operation failed). The stateful test does the same along sequences of
operations over several rectangles."""

import collections
import enum
import fractions
import math
import struct
from decimal import Decimal

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from hypothesis.stateful import Bundle, RuleBasedStateMachine, consumes, invariant, rule

from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from oracle import zoo
from oracle.harness import (
    READS,
    UNARY,
    Hostile,
    Lit,
    Op,
    RectR,
    Seq,
    Vec,
    check,
    same_value,
    state,
)
from oracle.model import FLT_MAX, RectModel, f32

NAN, INF = math.nan, math.inf
F32_MIN_SUBNORMAL = 2.0**-149
MIDPOINT_TO_INF = 2.0**128 - 2.0**103  # ties to even: rounds to inf


def _both_signs(values):
    return sorted({v for x in values for v in (x, -x)}, key=repr)


HARD_FLOATS = _both_signs(
    [
        0.0,
        INF,
        5e-324,  # the smallest 64-bit subnormal: 0 in 32 bits
        2.2250738585072014e-308,
        F32_MIN_SUBNORMAL,
        F32_MIN_SUBNORMAL / 2,  # a tie: rounds to 0
        math.nextafter(F32_MIN_SUBNORMAL / 2, 1.0),  # rounds up to the subnormal
        F32_MIN_SUBNORMAL * 1.5,  # a tie: rounds to even, 2 units
        2.0**-126 - 2.0**-149,  # the largest 32-bit subnormal
        2.0**-126,
        FLT_MAX,
        math.nextafter(FLT_MAX, INF),  # still rounds to FLT_MAX
        math.nextafter(MIDPOINT_TO_INF, 0.0),  # the last value that does
        MIDPOINT_TO_INF,
        2.0**128,
        1e39,
        1.7976931348623157e308,
        2.0**24,
        2.0**24 + 1,  # a tie in 32 bits: to even, 2**24
        2.0**24 + 2,
        2.0**24 + 3,  # a tie: to 2**24 + 4
        2.0**24 - 1,
        2.0**24 - 0.5,
        2.0**23 + 0.5,
        0.1,
        0.5,
        1.0,
        1.5,
        1 / 3,
        10.0,
    ]
) + [NAN]

HARD_INTS = _both_signs(
    [
        0,
        1,
        2**24 - 1,
        2**24,
        2**24 + 1,
        2**30 - 1,  # the largest int of one digit, which takes the fast paths
        2**30,
        2**31 - 1,
        2**31,
        2**52 - 1,
        2**52,
        2**53 - 1,
        2**53,
        2**53 + 1,  # the first int no double holds
        2**62,
        2**63 - 1,
        2**60 + 2**36 + 1,  # exact would round up in 32 bits; via 64 bits it ties and rounds down
        2**63,
        2**64 + 1,
        2**128,
        2**128 - 2**103,
        int(1.7976931348623157e308),
        2**1024,  # too large for a double
        10**400,
    ]
) + [True, False]


class FloatSub(float):
    pass


class IntSub(int):
    pass


class Level(enum.IntEnum):
    LOW = 2
    TOP = 2**30 - 1
    BEYOND_DOUBLES = 2**53 + 1


OTHER_NUMBERS = [
    FloatSub(0.5),
    FloatSub(NAN),
    IntSub(7),
    IntSub(2**53 + 1),
    Level.LOW,
    Level.TOP,
    Level.BEYOND_DOUBLES,
    fractions.Fraction(1, 3),
    fractions.Fraction(2**200, 3),
    Decimal("0.1"),
    Decimal("-0"),
    Decimal("NaN"),
    Decimal("sNaN"),  # refuses to become a float
    Decimal("1e400"),
]
NOT_NUMBERS = ["1", "", None, b"1"]

# Zoo members that make sense as a number or element: they join the
# generated values so that they meet the rest in combinations the hostile
# table never builds.
NUMBERLIKE_ZOO = [
    "float-raises",
    "float-wrong-type",
    "float-gives-subclass",
    "index-raises",
    "index-huge",
    "int-raises",
    "int-gives-subclass",
    "compare-raises",
    "compare-truth-raises",
    "compare-gives-none",
    "arithmetic-raises",
    "arithmetic-gives-str",
]

hard_floats = st.sampled_from(HARD_FLOATS)
f32_values = st.one_of(hard_floats, st.floats(width=32), st.floats(width=32, min_value=-(2.0**-120), max_value=2.0**-120))
any_floats = st.one_of(hard_floats, st.floats(), st.floats(width=32))

numbers = st.one_of(
    hard_floats,
    st.floats(),
    st.floats(width=32),
    st.integers(-(2**70), 2**70),
    st.sampled_from(HARD_INTS),
    st.sampled_from(OTHER_NUMBERS),
)
value_recipes = st.one_of(
    numbers.map(Lit),
    numbers.map(Lit),
    numbers.map(Lit),
    st.sampled_from(NOT_NUMBERS).map(Lit),
    st.sampled_from(NUMBERLIKE_ZOO).map(Hostile),
)

Quad = collections.namedtuple("Quad", "x y w h")


class ListSub(list):
    pass


class TupleSub(tuple):
    pass


def sequences_of(length):
    lengths = st.sampled_from([length, length, length, 0, 1, length - 1, length + 1])
    kinds = st.sampled_from([tuple, tuple, list, list, TupleSub, ListSub])
    return st.tuples(kinds, lengths).flatmap(
        lambda kl: st.lists(value_recipes, min_size=kl[1], max_size=kl[1]).map(lambda items: Seq(kl[0], items))
    )


rect_values = st.tuples(f32_values, f32_values, f32_values, f32_values)
rect_recipes = rect_values.map(RectR)


class Vector2Sub(Vector2):
    pass


class Vector4Sub(Vector4):
    pass


vector2_recipes = st.builds(Vec, st.sampled_from([Vector2, Vector2Sub]), st.tuples(any_floats, any_floats))
vector4_recipes = st.builds(Vec, st.sampled_from([Vector4, Vector4Sub]), st.tuples(any_floats, any_floats, any_floats, any_floats))
zoo_recipes = st.sampled_from(sorted(zoo.ZOO)).map(Hostile)

point_recipes = st.one_of(sequences_of(2), sequences_of(2), vector2_recipes, rect_recipes, zoo_recipes, value_recipes)
other_recipes = st.one_of(sequences_of(4), sequences_of(4), vector4_recipes, rect_recipes, zoo_recipes, value_recipes)
center_recipes = st.one_of(sequences_of(2), vector2_recipes, rect_recipes, zoo_recipes, value_recipes)
anything = st.one_of(value_recipes, sequences_of(2), sequences_of(4), vector2_recipes, vector4_recipes, rect_recipes, zoo_recipes)

index_recipes = st.one_of(
    st.integers(-2, 5).map(Lit),
    st.sampled_from([2**31 - 1, 2**31, -(2**31), -(2**31) - 1, 2**64, True, False, 1.9, -0.5, NAN, INF, "1", None, slice(0, 2)]).map(Lit),
    st.sampled_from(["int-raises", "int-wrong-type", "int-gives-subclass", "int-huge", "index-raises"]).map(Hostile),
)


def _by_text(ops):
    return {op.text: op for op in ops}


UNARY_BY_TEXT = _by_text(UNARY)
SETTERS = [op for op in UNARY if op.text.startswith("r.") and " = {0}" in op.text and "[" not in op.text]
POINT_OPS = [op for op in UNARY if "collide_point" in op.text]
RECT_OPS = [op for op in UNARY if "collide_rect" in op.text]
EQUALITY_OPS = [UNARY_BY_TEXT[t] for t in ("r == {0}", "{0} == r", "r != {0}", "r < {0}", "{0} in r")]
INDEX_OPS = [UNARY_BY_TEXT[t] for t in ("r[{0}]", "r[{0}] = 1.5", "del r[{0}]")]
VALUE_ITEM_OPS = [UNARY_BY_TEXT[t] for t in ("r[0] = {0}", "r[9] = {0}", "r.__setstate__({0})")]
CONSTRUCT = Op("Rect(*{0})", lambda r, args: (Rect if isinstance(r, Rect) else RectModel)(*args), 1)
REINIT = Op("r.__init__(*{0})", lambda r, args: r.__init__(*args), 1)


def pair(values):
    return Rect(*values), RectModel.of(*values)


def by_text(ops):
    return pytest.mark.parametrize("op", ops, ids=[op.text.replace("{0}", "_") for op in ops])


# -- Arguments placed where the precision of a test decides its answer -------


def near_edges(position, size):
    """Coordinates on and one unit either side of a span's edges, in both
    precisions: where 32-bit and 64-bit edges, or strict and inclusive
    comparisons, give different answers."""
    position, size = f32(position), f32(size)
    centre = position + size * 0.5
    exact = (position, f32(position + size), position + size, centre, f32(centre))
    return [n for v in exact for n in (v, math.nextafter(v, INF), math.nextafter(v, -INF))]


# Where a generated number lies relative to a span: ("edge", i) is the i-th
# of near_edges, ("gap", i) a size that takes a start there (the other
# rectangle's far edge onto the span's start), ("off", i, d) a double d units
# in the last place away from an edge (its low bits decide 32-bit rounding),
# ("free", v) the number v. Drawn as plain data and resolved against the
# rectangle in the test: strategies built per example would cost more than
# the test itself.
spots = st.tuples(
    st.sampled_from(["edge", "edge", "off", "free"]),
    st.integers(0, 14),
    st.integers(-(2**30), 2**30),
    any_floats,
)
gaps = st.tuples(st.sampled_from(["gap", "gap", "edge", "off", "free"]), st.integers(0, 14), st.integers(-(2**30), 2**30), any_floats)
# How a number is given: as a float, a float subclass, an exact fraction or,
# when integral, an int.
number_forms = st.sampled_from(["float", "float", "float-subclass", "fraction", "int"])
point_kinds = st.sampled_from([tuple, list, TupleSub, ListSub, Vector2, Vector2Sub])
rect_kinds = st.sampled_from([tuple, list, TupleSub, ListSub, Vector4, Vector4Sub, Rect])


def resolve(spot, position, size, start=None):
    kind, index, units, free = spot
    if kind == "free":
        return free
    if kind == "gap":
        gap = f32(position) - start
        return (gap, f32(gap), math.nextafter(gap, INF), math.nextafter(gap, -INF))[index % 4]
    value = near_edges(position, size)[index]
    if kind == "off" and math.isfinite(value):
        value = value + units * math.ulp(value)
    return value


def as_element(value, form):
    if math.isfinite(value):
        if form == "fraction":
            return Lit(fractions.Fraction(value))
        if form == "int" and value == int(value):
            return Lit(int(value))
    return Lit(FloatSub(value) if form == "float-subclass" else value)


def arranged(kind, numbers, forms):
    if kind in (Vector2, Vector2Sub, Vector4, Vector4Sub):
        return Vec(kind, numbers)
    if kind is Rect:
        return RectR(numbers)
    return Seq(kind, [as_element(n, f) for n, f in zip(numbers, forms)])


near_points = st.tuples(st.just("near-point"), point_kinds, spots, spots, st.tuples(number_forms, number_forms))


def _accepted(op, general, by_suffix):
    """The argument kinds an operation reads (the one-form methods refuse
    the rest at once, which the general strategies cover)."""
    for suffix, kinds in by_suffix.items():
        if f"_{suffix}(" in op.text:
            return st.sampled_from(kinds)
    return general


def near_points_for(op):
    kinds = _accepted(op, point_kinds, {"vector2": [Vector2, Vector2Sub], "tuple": [tuple], "list": [list]})
    return st.tuples(st.just("near-point"), kinds, spots, spots, st.tuples(number_forms, number_forms))


def near_others_for(op):
    kinds = _accepted(op, rect_kinds, {"vector4": [Vector4, Vector4Sub], "rect": [Rect], "tuple": [tuple], "list": [list]})
    return st.tuples(st.just("near-rect"), kinds, axes, axes, st.tuples(*[number_forms] * 4))
# Along each axis the other rectangle either hugs an edge ("tight": a start
# and a size placed by spots and gaps) or spans this one with room to spare
# ("cover"), so that one tight axis alone decides the answer.
axes = st.tuples(st.sampled_from(["tight", "tight", "cover"]), spots, gaps)
near_others = st.tuples(st.just("near-rect"), rect_kinds, axes, axes, st.tuples(*[number_forms] * 4))


def near(spec, values):
    """The recipe a near_points or near_others draw stands for."""
    x, y, w, h = values
    if spec[0] == "near-point":
        _, kind, sx, sy, forms = spec
        return arranged(kind, (resolve(sx, x, w), resolve(sy, y, h)), forms)
    _, kind, along_x, along_y, forms = spec
    ox, ow = span(along_x, x, w)
    oy, oh = span(along_y, y, h)
    return arranged(kind, (ox, oy, ow, oh), forms)


def span(axis, position, size):
    if axis[0] == "cover":
        margin = abs(f32(size)) + 1.0
        return f32(position) - margin, 2 * margin + abs(f32(size))
    start = resolve(axis[1], position, size)
    return start, resolve(axis[2], position, size, start=start)


def recipe_for(drawn, values):
    return near(drawn, values) if isinstance(drawn, tuple) else drawn


def number_near(spot, values):
    x, y, w, h = values
    return Lit(resolve(spot, *((x, w) if spot[2] % 2 == 0 else (y, h))))


def near_or(data, near, general, label):
    """Three times in four an argument placed near the edges, else any."""
    return data.draw(near if data.draw(st.integers(0, 3), label="placed") else general, label=label)


setter_arguments = st.one_of(value_recipes, zoo_recipes)


constructor_args = st.lists(
    st.one_of(value_recipes, sequences_of(2), sequences_of(4), vector2_recipes, vector4_recipes, rect_recipes),
    max_size=5,
).map(lambda items: Seq(tuple, items))


def test_the_model_narrows_like_ieee():
    # The model's own footing, on the values the strategies lean on.
    assert f32(math.nextafter(MIDPOINT_TO_INF, 0.0)) == FLT_MAX
    assert f32(MIDPOINT_TO_INF) == INF and f32(-MIDPOINT_TO_INF) == -INF
    assert f32(F32_MIN_SUBNORMAL / 2) == 0.0
    assert f32(math.nextafter(F32_MIN_SUBNORMAL / 2, 1.0)) == F32_MIN_SUBNORMAL
    assert f32(2.0**24 + 1) == 2.0**24 and f32(2.0**24 + 3) == 2.0**24 + 4
    assert f32(float(2**60 + 2**36 + 1)) == 2.0**60
    assert math.isnan(f32(NAN))
    assert struct.pack("<f", f32(-0.0)) == struct.pack("<f", -0.0)


@given(rect_values)
def test_reads(values):
    # Every read on each rectangle: they are cheap, and a derived value such
    # as an edge is wrong only for some rectangles.
    rect, model = pair(values)
    for op in READS:
        check(op.bind(), rect, model)


def setter_recipe(drawn, values):
    return number_near(drawn, values) if isinstance(drawn, tuple) else drawn


@by_text([op for op in SETTERS if "center =" not in op.text])
@given(values=rect_values, data=st.data())
def test_attribute_writes(op, values, data):
    drawn = near_or(data, spots, setter_arguments, "value")
    check(op.bind(setter_recipe(drawn, values)), *pair(values))


@given(values=rect_values, data=st.data())
def test_center_write(values, data):
    drawn = near_or(data, near_points, center_recipes, "center")
    check(UNARY_BY_TEXT["r.center = {0}"].bind(recipe_for(drawn, values)), *pair(values))


@by_text(INDEX_OPS)
@given(values=rect_values, index=index_recipes)
def test_indexing(op, values, index):
    check(op.bind(index), *pair(values))


@by_text(VALUE_ITEM_OPS)
@given(values=rect_values, value=value_recipes)
def test_item_values(op, values, value):
    check(op.bind(value), *pair(values))


@by_text(POINT_OPS)
@given(values=rect_values, data=st.data())
def test_point_containment(op, values, data):
    drawn = near_or(data, near_points_for(op), point_recipes, "point")
    check(op.bind(recipe_for(drawn, values)), *pair(values))


@by_text(RECT_OPS)
@given(values=rect_values, data=st.data())
def test_rectangle_overlap(op, values, data):
    drawn = near_or(data, near_others_for(op), other_recipes, "other")
    check(op.bind(recipe_for(drawn, values)), *pair(values))


@by_text([CONSTRUCT, REINIT])
@given(values=rect_values, args=constructor_args)
def test_construction(op, values, args):
    check(op.bind(args), *pair(values))


@by_text(EQUALITY_OPS)
@given(data=st.data(), values=rect_values)
def test_equality(op, values, data):
    twin = st.just(RectR(values))
    recipe = data.draw(st.one_of(twin, rect_recipes, anything), label="other")
    check(op.bind(recipe), *pair(values))


@given(rect_values)
def test_equal_to_a_copy_of_itself_exactly_without_nan(values):
    rect, model = pair(values)
    twin = Rect(rect)
    assert (rect == twin) == (model == RectModel(model)) == (not any(map(math.isnan, state(rect))))


# -- Sequences of operations ---------------------------------------------------

def bound_ops(ops, recipes):
    return st.builds(lambda op, recipe: op.bind(recipe), st.sampled_from(ops), recipes)


every_call = st.one_of(
    st.sampled_from(READS).map(lambda op: op.bind()),
    bound_ops([op for op in SETTERS if "center =" not in op.text], st.one_of(value_recipes, zoo_recipes)),
    bound_ops([UNARY_BY_TEXT["r.center = {0}"]], center_recipes),
    bound_ops(INDEX_OPS, index_recipes),
    bound_ops(VALUE_ITEM_OPS, value_recipes),
    bound_ops(POINT_OPS, point_recipes),
    bound_ops(RECT_OPS, other_recipes),
    bound_ops([CONSTRUCT, REINIT], constructor_args),
    bound_ops(EQUALITY_OPS, st.one_of(rect_recipes, anything)),
)
BETWEEN = [
    ("a == b", lambda a, b: a == b),
    ("a != b", lambda a, b: a != b),
    ("a.collide_rect(b)", lambda a, b: a.collide_rect(b)),
    ("a.collide_rect(other=b)", lambda a, b: a.collide_rect(other=b)),
    ("a.collide_rect_rect(b)", lambda a, b: a.collide_rect_rect(b)),
    ("a.collide_rect_tuple(b.get_tuple())", lambda a, b: a.collide_rect_tuple(b.get_tuple())),
    ("a.collide_rect_vector4(b.get_vector4())", lambda a, b: a.collide_rect_vector4(b.get_vector4())),
    ("a.collide_point(b.center)", lambda a, b: a.collide_point(b.center)),
    ("a.collide_point_vector2(b.center)", lambda a, b: a.collide_point_vector2(b.center)),
    ("a.center = b", lambda a, b: setattr(a, "center", b)),
    ("a.__init__(b)", lambda a, b: a.__init__(b)),
    ("a[0] = b.right", lambda a, b: a.__setitem__(0, b.right)),
    ("a.right = b.centerx", lambda a, b: setattr(a, "right", b.centerx)),
    ("a.centery = b.bottom", lambda a, b: setattr(a, "centery", b.bottom)),
]


class _Between(Op):
    """An operation between two rectangles of the machine: each side gets
    its own rectangle as the argument."""

    def __init__(self, text, function, other):
        super().__init__(text, function, 0)
        self.other = other

    def run(self, target, side):
        return self.function(target, self.other[0 if side == "real" else 1])

    def __repr__(self):
        return self.text


class RectMachine(RuleBasedStateMachine):
    """Several rectangles and their models, worked on in any order; after
    every step each rectangle equals its model."""

    rects = Bundle("rects")

    def __init__(self):
        super().__init__()
        self.pairs = []

    @rule(target=rects, values=rect_values)
    def make(self, values):
        self.pairs.append(pair(values))
        return self.pairs[-1]

    @rule(target=rects, source=rects)
    def copy_of(self, source):
        self.pairs.append((Rect(source[0]), RectModel(source[1])))
        return self.pairs[-1]

    @rule(subject=rects, call=every_call)
    def operate(self, subject, call):
        check(call, *subject)

    @rule(a=rects, b=rects, between=st.sampled_from(BETWEEN))
    def between(self, a, b, between):
        text, function = between
        check(_Between(text, function, b), *a)

    @rule(subject=rects, op=st.sampled_from(POINT_OPS), drawn=near_points)
    def collide_point_near_edges(self, subject, op, drawn):
        check(op.bind(near(drawn, state(subject[0]))), *subject)

    @rule(subject=rects, op=st.sampled_from(RECT_OPS), drawn=near_others)
    def collide_rect_near_edges(self, subject, op, drawn):
        check(op.bind(near(drawn, state(subject[0]))), *subject)

    @rule(subject=rects, op=st.sampled_from(SETTERS[:12]), spot=spots)
    def move_near_edges(self, subject, op, spot):
        check(op.bind(number_near(spot, state(subject[0]))), *subject)

    @rule(subject=consumes(rects))
    def drop(self, subject):
        # By identity: list.remove would take the first pair equal to it.
        self.pairs = [p for p in self.pairs if p is not subject]

    @invariant()
    def every_rect_equals_its_model(self):
        for rect, model in self.pairs:
            assert same_value(state(rect), state(model))


TestRectMachine = RectMachine.TestCase
TestRectMachine.settings = settings(
    max_examples=max(settings.default.max_examples // 4, 20),
    stateful_step_count=40,
)
