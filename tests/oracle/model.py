"""A pure-Python rectangle that behaves as korrin's Rect is meant to.

The model exposes Rect's Python surface (constructor, the thirteen
attributes, the sequence view, equality, the text form and every method) so
that one operation written against that surface runs on a real Rect and on
a RectModel alike, and the two outcomes can be compared.

It keeps its four fields as Python floats that are always 32-bit values,
and computes every derived value in the precision the type promises:
right and bottom edges are 32-bit sums, centres 64-bit; collide_point
compares 64-bit coordinates against 32-bit-summed edges; collide_rect sums
the other rectangle's edges in 64 bits; collide_rect_rect works entirely in
32 bits; the one-form methods use Python's own `+` and `<` / `<=` on the
objects they read. The edge setters subtract the offset in 64 bits (Python's
subtraction, in fact) and then narrow, so they round twice.

Exceptions the contract words are raised with its message and marked
`contract` (their message is compared too). Where the contract leaves the
outcome to the implementer the model raises `Open`, which any exception of
the real type satisfies.
"""

import ctypes
import math
import struct
import warnings

from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from texts import TEXTS

FLT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
RECT_TYPE_NAME = "korrin.rect.rect.Rect"
PICKLING_MESSAGE = (
    TEXTS["PICKLING_REFUSED"]
)


class Open(Exception):
    """An outcome the contract leaves to the implementation: any exception
    (of the listed kinds, when given) will do, and no state may change."""

    def __init__(self, why, kinds=(Exception,)):
        super().__init__(why)
        self.kinds = kinds


def contract(kind, message):
    error = kind(message)
    error.contract = True
    return error


# -- Numbers ------------------------------------------------------------------


def f32(value: float) -> float:
    """value rounded to the nearest 32-bit float, ties to even; beyond the
    range an infinity of the same sign (struct refuses only the values that
    round to infinity, which is exactly the overflow case)."""
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


def add32(a: float, b: float) -> float:
    # Two 32-bit values add exactly enough in 64 bits that rounding the
    # 64-bit sum to 32 bits gives the correctly rounded 32-bit sum (53 >= 2*24+2).
    return f32(a + b)


_as_double = ctypes.pythonapi.PyFloat_AsDouble
_as_double.restype = ctypes.c_double


def as_double(value) -> float:
    """The float argument conversion: CPython's PyFloat_AsDouble itself, the
    function the contract names (ctypes raises the exception it sets)."""
    if type(value) is float:
        return value
    # Wrapped by hand: ctypes' own argument conversion would look at the
    # object's __class__, which a hostile object controls.
    return _as_double(ctypes.py_object(value))


def _type_has(value, name):
    return any(name in vars(klass) for klass in type(value).__mro__)


def as_int32(value) -> int:
    """The int argument conversion: int subclasses by value, anything else
    through its type's __int__ (never __index__)."""
    if int in type(value).__mro__:
        number = int.__int__(value)
    else:
        if not _type_has(value, "__int__"):
            raise contract(TypeError, TEXTS["INTEGER_REQUIRED"])
        result = type(value).__int__(value)
        if type(result) is not int:
            if int not in type(result).__mro__:
                raise contract(TypeError, f"__int__ returned non-int (type {type(result).__name__})")
            warnings.warn(
                f"__int__ returned non-int (type {type(result).__name__}).  The ability to return an "
                "instance of a strict subclass of int is deprecated, and may be removed in a future "
                "version of Python.",
                DeprecationWarning,
                stacklevel=2,
            )
            result = int.__int__(result)
        number = result
    if not INT32_MIN <= number <= INT32_MAX:
        raise contract(OverflowError, TEXTS["INT_OVERFLOW"])
    return number


def is_a(value, klass) -> bool:
    """A real subclass relation through the type's MRO: no __class__ lie and
    no instance-check hook can pass it."""
    return klass in type(value).__mro__


def is_list_or_tuple(value) -> bool:
    mro = type(value).__mro__
    return list in mro or tuple in mro


def item(seq, index, why):
    """seq[index] as the implementation reads it: an exact list or tuple from
    its storage (reading past its end is the implementer's choice), anything
    else through its own indexing, whose errors propagate."""
    if type(seq) in (list, tuple):
        if index >= len(seq):
            raise Open(why)
    return seq[index]


def truth(result) -> bool:
    return bool(result)


# -- The rectangle -----------------------------------------------------------


class RectModel:
    __slots__ = ("_x", "_y", "_w", "_h")
    __hash__ = None

    def __new__(cls, *args, **kwargs):
        self = object.__new__(cls)
        self._x = self._y = self._w = self._h = 0.0
        return self

    def __init__(self, *args, **kwargs):
        if kwargs:
            raise contract(TypeError, f"__init__() got an unexpected keyword argument '{next(iter(kwargs))}'")
        values = self._construct(args)
        self._x, self._y, self._w, self._h = (f32(v) for v in values)

    @classmethod
    def of(cls, x, y, w, h):
        """A model holding exactly these 32-bit values (bits of NaN aside)."""
        self = cls.__new__(cls)
        self._x, self._y, self._w, self._h = (f32(v) for v in (x, y, w, h))
        return self

    @staticmethod
    def _construct(args):
        n = len(args)
        if n == 0:
            return (0.0, 0.0, 0.0, 0.0)
        if n == 1:
            a = args[0]
            if is_a(a, Vector2):
                w = as_double(a.x)
                h = as_double(a.y)
                return (0.0, 0.0, w, h)
            if is_a(a, RectModel):
                return (a._x, a._y, a._w, a._h)
            if is_a(a, Vector4):
                return tuple(as_double(getattr(a, name)) for name in "xyzw")
            if is_list_or_tuple(a):
                if len(a) != 4:
                    raise contract(ValueError, TEXTS["RECT_INIT_LENGTH"])
                return tuple(as_double(item(a, i, "rect list shrank")) for i in range(4))
            raise contract(ValueError, TEXTS["RECT_INIT"])
        if n == 2:
            position = RectModel._pair(args[0], TEXTS["RECT_POSITION"])
            size = RectModel._pair(args[1], TEXTS["RECT_SIZE"])
            return position + size
        if n == 4:
            return tuple(as_double(v) for v in args)
        raise contract(TypeError, f"Rect expected 0, 1, 2, or 4 arguments, got {n}")

    @staticmethod
    def _pair(value, refusal):
        if is_a(value, Vector2):
            x = as_double(value.x)
            return (x, as_double(value.y))
        if is_list_or_tuple(value) and len(value) == 2:
            x = as_double(item(value, 0, "pair shrank"))
            return (x, as_double(item(value, 1, "pair shrank")))
        raise contract(ValueError, refusal)

    # -- attributes --

    def _plain(field):
        def get(self):
            return getattr(self, field)

        def set(self, value):
            setattr(self, field, f32(as_double(value)))

        def delete(self):
            raise contract(NotImplementedError, "__del__")

        return property(get, set, delete)

    x = left = _plain("_x")
    y = top = _plain("_y")
    w = width = _plain("_w")
    h = height = _plain("_h")

    def _edge(position, size, scale, centre):
        def get(self):
            p, s = getattr(self, position), getattr(self, size)
            return p + s * 0.5 if centre else add32(p, s)

        def set(self, value):
            offset = getattr(self, size) * scale
            setattr(self, position, f32(as_double(value - offset)))

        def delete(self):
            raise contract(NotImplementedError, "__del__")

        return property(get, set, delete)

    right = _edge("_x", "_w", 1.0, False)
    bottom = _edge("_y", "_h", 1.0, False)
    centerx = _edge("_x", "_w", 0.5, True)
    centery = _edge("_y", "_h", 0.5, True)
    del _plain, _edge

    @property
    def center(self):
        return Vector2(self.centerx, self.centery)

    @center.setter
    def center(self, value):
        if is_a(value, Vector2):
            cx = as_double(value.x)
            cy = as_double(value.y)
        else:
            cx = as_double(item(value, 0, TEXTS["CENTER_NEEDS_2"]))
            cy = as_double(item(value, 1, TEXTS["CENTER_NEEDS_2"]))
        x = f32(cx - self._w * 0.5)
        y = f32(cy - self._h * 0.5)
        self._x, self._y = x, y

    @center.deleter
    def center(self):
        raise contract(NotImplementedError, "__del__")

    # -- conversions --

    def get_width(self):
        return self._w

    def get_height(self):
        return self._h

    def get_tuple(self):
        return (self._x, self._y, self._w, self._h)

    def get_vector4(self):
        return Vector4(self._x, self._y, self._w, self._h)

    # -- sequence view, text form, equality, pickling --

    def __len__(self):
        return 4

    def __getitem__(self, key):
        index = as_int32(key)
        if not 0 <= index <= 3:
            raise contract(IndexError, TEXTS["RECT_INDEX"])
        return self.get_tuple()[index]

    def __setitem__(self, key, value):
        index = as_int32(key)
        number = as_double(value)
        if not 0 <= index <= 3:
            raise contract(IndexError, TEXTS["RECT_INDEX"])
        setattr(self, ("_x", "_y", "_w", "_h")[index], f32(number))

    def __delitem__(self, key):
        raise contract(NotImplementedError, f"Subscript deletion not supported by {RECT_TYPE_NAME}")

    def __repr__(self):
        return f"Rect(position=({self._x!r}, {self._y!r}), size=({self._w!r}, {self._h!r}))"

    def __eq__(self, other):
        if not is_a(other, RectModel):
            return False
        # Field by field: a tuple comparison would call a NaN equal to itself.
        return all(a == b for a, b in zip(self.get_tuple(), other.get_tuple()))

    def __ne__(self, other):
        return not self.__eq__(other)

    def __reduce__(self):
        raise contract(TypeError, PICKLING_MESSAGE)

    def __setstate__(self, state):
        raise contract(TypeError, PICKLING_MESSAGE)

    # -- point containment --

    def _contains(self, px, py):
        return (
            self._x <= px
            and px <= add32(self._x, self._w)
            and self._y <= py
            and py <= add32(self._y, self._h)
        )

    def collide_point(self, point):
        refusal = TEXTS["POINT"]
        if is_a(point, Vector2):
            px = as_double(point.x)
            py = as_double(point.y)
        elif is_list_or_tuple(point):
            if len(point) != 2:
                raise contract(ValueError, refusal)
            px = as_double(item(point, 0, "point shrank"))
            py = as_double(item(point, 1, "point shrank"))
        else:
            raise contract(ValueError, refusal)
        return self._contains(px, py)

    def _point_one_form(self, read):
        # Step by step as promised: the edge's float, then the coordinate,
        # and the far edge only once the near comparison has held. The order
        # shows when a read or a comparison changes this very rectangle.
        left = self._x
        px = read(0, "x")
        if not (truth(left <= px) and truth(px <= add32(self._x, self._w))):
            return False
        top = self._y
        py = read(1, "y")
        return truth(top <= py) and truth(py <= add32(self._y, self._h))

    def collide_point_vector2(self, point):
        _check_type("point", point, Vector2, "korrin.vector2.vector2.Vector2", exact=False)
        return self._point_one_form(lambda i, name: getattr(point, name))

    def collide_point_tuple(self, point):
        _check_type("point", point, tuple, "tuple")
        return self._point_one_form(_sequence_reader(point, TEXTS["POINT_NEEDS_2"]))

    def collide_point_list(self, point):
        _check_type("point", point, list, "list")
        return self._point_one_form(_sequence_reader(point, TEXTS["POINT_NEEDS_2"]))

    # -- rectangle overlap --

    def collide_rect(self, other):
        refusal = TEXTS["RECT_FOR_COLLISION"]
        if is_a(other, RectModel):
            o = other.get_tuple()
        elif is_a(other, Vector4):
            o = tuple(as_double(getattr(other, name)) for name in "xyzw")
        elif is_list_or_tuple(other):
            if len(other) != 4:
                raise contract(ValueError, refusal)
            o = tuple(as_double(item(other, i, "rect shrank")) for i in range(4))
        else:
            raise contract(ValueError, refusal)
        ox, oy, ow, oh = o
        return (
            ox + ow > self._x
            and add32(self._x, self._w) > ox
            and oy + oh > self._y
            and add32(self._y, self._h) > oy
        )

    def collide_rect_rect(self, other):
        if other is None:
            raise Open("None holds no rectangle", (TypeError,))
        _check_type("other", other, RectModel, RECT_TYPE_NAME, exact=False)
        return (
            self._x < add32(other._x, other._w)
            and other._x < add32(self._x, self._w)
            and self._y < add32(other._y, other._h)
            and other._y < add32(self._y, self._h)
        )

    def _rect_one_form(self, read):
        # Each inequality evaluated as the Python expression it is written
        # as, left operand first.
        x = self._x
        left = read(0, "x")
        if not truth(x < left + read(2, "z")):
            return False
        if not truth(read(0, "x") < add32(self._x, self._w)):
            return False
        y = self._y
        top = read(1, "y")
        if not truth(y < top + read(3, "w")):
            return False
        return truth(read(1, "y") < add32(self._y, self._h))

    def collide_rect_vector4(self, other):
        _check_type("other", other, Vector4, "korrin.vector4.vector4.Vector4", exact=False)
        return self._rect_one_form(lambda i, name: getattr(other, name))

    def collide_rect_tuple(self, other):
        _check_type("other", other, tuple, "tuple")
        return self._rect_one_form(_sequence_reader(other, TEXTS["RECT_NEEDS_4"]))

    def collide_rect_list(self, other):
        _check_type("other", other, list, "list")
        return self._rect_one_form(_sequence_reader(other, TEXTS["RECT_NEEDS_4"]))


def _check_type(param, value, klass, expected, exact=True):
    if value is None:
        return
    if type(value) is klass if exact else is_a(value, klass):
        return
    raise contract(
        TypeError,
        f"Argument '{param}' has incorrect type (expected {expected}, got {tp_name(type(value))})",
    )


# A type object starts with a variable-size object header, then tp_name.
_TP_NAME_OFFSET = object.__basicsize__ + ctypes.sizeof(ctypes.c_ssize_t)


def tp_name(klass) -> str:
    """The name an error message of the C API shows for a type: its
    tp_name, which no Python attribute gives in every case."""
    if klass is RectModel:
        return RECT_TYPE_NAME
    return ctypes.c_char_p.from_address(id(klass) + _TP_NAME_OFFSET).value.decode()


def _sequence_reader(seq, why):
    if seq is None:

        def read(i, name):
            raise contract(TypeError, TEXTS["NONE_NOT_SUBSCRIPTABLE"])

        return read
    return lambda i, name: item(seq, i, why)


# -- Texture -----------------------------------------------------------------
# What the static loaders promise for an argument; "texture" stands for a
# new handle (which may hold no texture: a file raylib cannot read still
# gives one).


def expect_load(file_name):
    if type(file_name) is str:
        file_name.encode()  # a lone surrogate raises the encoding error
        if "\0" in file_name:
            raise contract(ValueError, TEXTS["EMBEDDED_NULL"])
        return "texture"
    if file_name is None:
        raise contract(AttributeError, "'NoneType' object has no attribute 'encode'")
    raise contract(TypeError, f"Argument 'file_name' has incorrect type (expected str, got {tp_name(type(file_name))})")


def expect_load_from_image(image):
    from korrin.image.image import Image

    if image is None:
        raise Open("None holds no image", (TypeError,))
    if is_a(image, Image):
        return "texture"
    raise contract(
        TypeError,
        f"Argument 'image' has incorrect type (expected korrin.image.image.Image, got {tp_name(type(image))})",
    )
