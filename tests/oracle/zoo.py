"""Hostile objects: whatever game code might hand Rect and Texture.

Each entry of ZOO makes a fresh object, so that one operation on the real
type and the same operation on the model each see the object in its first
state (a list that empties itself, for one, can only do it once). Hooks that
fail raise Boom, so a test can tell the object's own error, which must come
through unchanged, from one the extension made up; hooks that return the
wrong type return WRONG, whose reference count shows a leaked result.
"""

from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4


class Boom(Exception):
    """Raised by a hostile hook."""


class Wrong:
    """What a hook returns instead of the type it owes."""

    def __repr__(self):
        return "WRONG"


WRONG = Wrong()


def boom(*args, **kwargs):
    raise Boom("hostile hook")


def wrong(*args, **kwargs):
    return WRONG


class FloatSub(float):
    pass


class IntSub(int):
    pass


class RaisingBool:
    """A comparison result whose truth cannot be taken."""

    __bool__ = boom


class NonBoolBool:
    def __bool__(self):
        return 2


def hooks(name, **methods):
    klass = type(name, (), methods)
    klass.__repr__ = lambda self: f"<{name}>"
    return klass


COMPARISONS = ("__lt__", "__le__", "__gt__", "__ge__")
ARITHMETIC = ("__add__", "__radd__", "__sub__", "__rsub__")


def every(names, function):
    return {name: function for name in names}


FloatRaises = hooks("FloatRaises", __float__=boom)
FloatWrong = hooks("FloatWrong", __float__=wrong)
FloatGivesSub = hooks("FloatGivesSub", __float__=lambda self: FloatSub(2.5))
IndexRaises = hooks("IndexRaises", __index__=boom)
IndexWrong = hooks("IndexWrong", __index__=wrong)
IndexHuge = hooks("IndexHuge", __index__=lambda self: 2**2000)
IntRaises = hooks("IntRaises", __int__=boom)
IntWrong = hooks("IntWrong", __int__=wrong)
IntGivesSub = hooks("IntGivesSub", __int__=lambda self: IntSub(1))
IntHuge = hooks("IntHuge", __int__=lambda self: 2**40)
EqRaises = hooks("EqRaises", __eq__=boom, __ne__=boom, __hash__=None)
CompareRaises = hooks("CompareRaises", **every(COMPARISONS, boom))
CompareWrong = hooks("CompareWrong", **every(COMPARISONS, lambda self, other: RaisingBool()))
CompareNone = hooks("CompareNone", **every(COMPARISONS, lambda self, other: None))
CompareNonBool = hooks("CompareNonBool", **every(COMPARISONS, lambda self, other: NonBoolBool()))
ArithmeticRaises = hooks("ArithmeticRaises", __float__=lambda self: 1.0, **every(ARITHMETIC, boom))
ArithmeticWrong = hooks("ArithmeticWrong", __float__=lambda self: 1.0, **every(ARITHMETIC, wrong))
ArithmeticGivesStr = hooks("ArithmeticGivesStr", **every(ARITHMETIC, lambda self, other: "x"))
# Numbers in every protocol at once, each hook failing: whichever the
# operation uses, its error is the object's own.
Everything = hooks(
    "Everything",
    __float__=boom,
    __index__=boom,
    __int__=boom,
    __len__=boom,
    __getitem__=boom,
    __bool__=boom,
    __eq__=boom,
    __hash__=None,
    **every(COMPARISONS, boom),
    **every(ARITHMETIC, boom),
)


class ClassLiar:
    """Claims through __class__ to be what it is not; only a real subclass
    relation may count."""

    def __init__(self, claimed):
        self.claimed = claimed

    @property
    def __class__(self):
        return self.claimed

    def __repr__(self):
        return f"<ClassLiar {self.claimed.__name__}>"


def _sequence_subclass(base, name, **methods):
    klass = type(name, (base,), methods)
    klass.__repr__ = lambda self: f"{name}({base.__repr__(self)})"
    return klass


TupleLenRaises = _sequence_subclass(tuple, "TupleLenRaises", __len__=boom)
ListLenRaises = _sequence_subclass(list, "ListLenRaises", __len__=boom)
TupleLenHuge = _sequence_subclass(tuple, "TupleLenHuge", __len__=lambda self: 2**70)
ListLenNegative = _sequence_subclass(list, "ListLenNegative", __len__=lambda self: -1)
TupleSaysMore = _sequence_subclass(tuple, "TupleSaysMore", __len__=lambda self: tuple.__len__(self) + 2)
ListSaysMore = _sequence_subclass(list, "ListSaysMore", __len__=lambda self: list.__len__(self) + 2)
TupleSaysFewer = _sequence_subclass(tuple, "TupleSaysFewer", __len__=lambda self: tuple.__len__(self) - 2)
TupleItemRaises = _sequence_subclass(tuple, "TupleItemRaises", __getitem__=boom)
ListItemRaises = _sequence_subclass(list, "ListItemRaises", __getitem__=boom)
ListItemWrong = _sequence_subclass(list, "ListItemWrong", __getitem__=wrong)


def _list_empties_when_read(self, index):
    value = list.__getitem__(self, index)
    del self[:]
    return value


ListEmptiesWhenRead = _sequence_subclass(list, "ListEmptiesWhenRead", __getitem__=_list_empties_when_read)


class Mutator:
    """An element of an exact list that changes that list whenever it is
    converted, compared or added: clears it, grows it (moving its storage)
    or replaces its items (freeing the old ones)."""

    def __init__(self, owner, how, value=1.0):
        self.owner, self.how, self.value = owner, how, value

    def _act(self):
        owner = self.owner
        if self.how == "clear":
            del owner[:]
        elif self.how == "grow":
            owner.extend([9.0] * 1000)
        elif self.how == "replace":
            for i in range(len(owner)):
                owner[i] = [object()]  # the old items die here
        elif self.how == "shrink-one":
            if owner:
                owner.pop()

    def __float__(self):
        self._act()
        return self.value

    def _compare(self, other):
        self._act()
        return True

    __lt__ = __le__ = __gt__ = __ge__ = _compare

    def _add(self, other):
        self._act()
        return self.value

    __add__ = __radd__ = __sub__ = __rsub__ = _add

    def __repr__(self):
        return f"<{self.how}s its list>"


def mutating_list(how, length, position=0):
    """An exact list of `length` numbers whose element at `position` is a
    Mutator of the list itself."""
    owner = [float(i) for i in range(length)]
    owner[position] = Mutator(owner, how)
    return owner


def _vector_subclass(base, name, **attributes):
    klass = type(name, (base,), {key: property(value) for key, value in attributes.items()})
    klass.__repr__ = lambda self: f"<{name}>"
    return klass


Vector2XRaises = _vector_subclass(Vector2, "Vector2XRaises", x=boom)
Vector2YRaises = _vector_subclass(Vector2, "Vector2YRaises", y=boom)
Vector2XWrong = _vector_subclass(Vector2, "Vector2XWrong", x=wrong)
Vector2XStr = _vector_subclass(Vector2, "Vector2XStr", x=lambda self: "1")
Vector2Everything = type("Vector2Everything", (Vector2,), {"__getattribute__": boom, "__repr__": lambda s: "<Vector2Everything>"})
Vector4XRaises = _vector_subclass(Vector4, "Vector4XRaises", x=boom)
Vector4ZRaises = _vector_subclass(Vector4, "Vector4ZRaises", z=boom)
Vector4WRaises = _vector_subclass(Vector4, "Vector4WRaises", w=boom)
Vector4XHostile = _vector_subclass(Vector4, "Vector4XHostile", x=lambda self: Everything())
Vector4Everything = type("Vector4Everything", (Vector4,), {"__getattribute__": boom, "__repr__": lambda s: "<Vector4Everything>"})


class ImageSub(Image):
    def __getattribute__(self, name):
        raise Boom(name)

    def __repr__(self):
        return "<ImageSub>"


class StrSub(str):
    pass


# The rectangle an operation is running on, set by the harness for each
# side, so that an argument can change the very rectangle that reads it.
TARGET = [None]


def _move_target():
    target = TARGET[0]
    if target is not None and hasattr(target, "get_tuple"):
        target.x, target.y = target.x - 100.0, target.y - 100.0


class MovesTarget:
    """The number 5.0, which moves the rectangle the operation is reading
    100 units left and up each time it is converted, compared or added."""

    value = 5.0

    def __float__(self):
        _move_target()
        return self.value

    def _operator(name):
        def apply(self, other):
            _move_target()
            return getattr(self.value, name)(other)

        return apply

    __lt__, __le__, __gt__, __ge__ = _operator("__lt__"), _operator("__le__"), _operator("__gt__"), _operator("__ge__")
    __add__, __radd__ = _operator("__add__"), _operator("__radd__")
    __sub__, __rsub__ = _operator("__sub__"), _operator("__rsub__")
    del _operator

    def __repr__(self):
        return "<MovesTarget>"


def _moving(value):
    def read(self):
        _move_target()
        return value

    return read


# Read once the rectangle has moved, these lie inside it; read against its
# first place (as the promised order of reading has it), they do not.
Vector2MovesTarget = _vector_subclass(Vector2, "Vector2MovesTarget", x=_moving(-93.0), y=_moving(-190.0))
Vector4MovesTarget = _vector_subclass(Vector4, "Vector4MovesTarget", x=_moving(-250.0), y=_moving(-490.0), z=_moving(300.0), w=_moving(300.0))


# name -> factory. Every factory returns a new object.
ZOO = {
    "float-raises": FloatRaises,
    "float-wrong-type": FloatWrong,
    "float-gives-subclass": FloatGivesSub,
    "index-raises": IndexRaises,
    "index-wrong-type": IndexWrong,
    "index-huge": IndexHuge,
    "int-raises": IntRaises,
    "int-wrong-type": IntWrong,
    "int-gives-subclass": IntGivesSub,
    "int-huge": IntHuge,
    "eq-raises": EqRaises,
    "compare-raises": CompareRaises,
    "compare-truth-raises": CompareWrong,
    "compare-gives-none": CompareNone,
    "compare-bool-not-bool": CompareNonBool,
    "arithmetic-raises": ArithmeticRaises,
    "arithmetic-wrong-type": ArithmeticWrong,
    "arithmetic-gives-str": ArithmeticGivesStr,
    "everything-raises": Everything,
    "claims-vector2": lambda: ClassLiar(Vector2),
    "claims-vector4": lambda: ClassLiar(Vector4),
    "claims-rect": lambda: ClassLiar(Rect),
    "claims-tuple": lambda: ClassLiar(tuple),
    "claims-image": lambda: ClassLiar(Image),
    "tuple-len-raises": lambda: TupleLenRaises((1.0, 2.0)),
    "list-len-raises": lambda: ListLenRaises([1.0, 2.0, 3.0, 4.0]),
    "tuple-len-huge": lambda: TupleLenHuge((1.0, 2.0)),
    "list-len-negative": lambda: ListLenNegative([1.0, 2.0]),
    "tuple2-says-4": lambda: TupleSaysMore((1.0, 2.0)),
    "list2-says-4": lambda: ListSaysMore([1.0, 2.0]),
    "tuple0-says-2": lambda: TupleSaysMore(()),
    "tuple4-says-2": lambda: TupleSaysFewer((1.0, 2.0, 3.0, 4.0)),
    "tuple-item-raises": lambda: TupleItemRaises((1.0, 2.0)),
    "list-item-raises": lambda: ListItemRaises([1.0, 2.0, 3.0, 4.0]),
    "list-item-wrong-type": lambda: ListItemWrong([1.0, 2.0]),
    "list-empties-when-read": lambda: ListEmptiesWhenRead([1.0, 2.0, 3.0, 4.0]),
    "list2-clears": lambda: mutating_list("clear", 2),
    "list4-clears": lambda: mutating_list("clear", 4),
    "list4-clears-at-2": lambda: mutating_list("clear", 4, 2),
    "list2-grows": lambda: mutating_list("grow", 2),
    "list4-grows": lambda: mutating_list("grow", 4),
    "list2-replaces": lambda: mutating_list("replace", 2),
    "list4-replaces": lambda: mutating_list("replace", 4),
    "list4-shrinks-by-one": lambda: mutating_list("shrink-one", 4),
    "list-contains-itself": lambda: (lambda items: (items.append(items), items)[1])([]),
    "empty-tuple": tuple,
    "empty-list": list,
    "vector2-x-raises": Vector2XRaises,
    "vector2-y-raises": Vector2YRaises,
    "vector2-x-wrong-type": Vector2XWrong,
    "vector2-x-str": Vector2XStr,
    "vector2-getattribute-raises": Vector2Everything,
    "vector4-x-raises": Vector4XRaises,
    "vector4-z-raises": Vector4ZRaises,
    "vector4-w-raises": Vector4WRaises,
    "vector4-x-hostile": Vector4XHostile,
    "vector4-getattribute-raises": Vector4Everything,
    "image-getattribute-raises": ImageSub,
    "str-subclass": lambda: StrSub("a.png"),
    "str-digits": lambda: "12",
    "str-lone-surrogate": lambda: "\ud800.png",
    "bytes": lambda: b"ab",
    "dict-0-1": lambda: {0: 1.0, 1: 2.0},
    "int-2**31": lambda: 2**31,
    "int-2**63": lambda: 2**63,
    "int-2**1024": lambda: 2**1024,
    "int--10**400": lambda: -(10**400),
    "float-nan": lambda: float("nan"),
    "float-inf": lambda: float("inf"),
    "moves-target": MovesTarget,
    "list2-moves-target": lambda: [MovesTarget(), MovesTarget()],
    "tuple2-moves-target": lambda: (MovesTarget(), MovesTarget()),
    "tuple4-moves-target": lambda: (MovesTarget(), 2.0, MovesTarget(), 4.0),
    "vector2-moves-target": Vector2MovesTarget,
    "vector4-moves-target": Vector4MovesTarget,
    "none": lambda: None,
    "object": object,
}

TRACKED = (WRONG,)
