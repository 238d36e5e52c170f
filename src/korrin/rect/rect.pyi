"""The rectangle module: Rect, an axis-aligned rectangle of four 32-bit floats."""

from collections.abc import Iterator
from typing import ClassVar, NoReturn, Protocol, SupportsInt, TypeAlias, final, overload

from typing_extensions import CapsuleType

from korrin.typing import Number, NumberList, Point, RectLike
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

class _SubtractsFloat(Protocol):
    def __sub__(self, other: float, /) -> Number: ...

# An edge or centre coordinate is set from `value - offset`, with Python's
# subtraction.
_Edge: TypeAlias = int | float | _SubtractsFloat

class _Subscriptable(Protocol):
    # `center` reads items 0 and 1 of anything subscriptable.
    def __getitem__(self, index: int, /) -> Number: ...

__test__: dict[str, str]
"""doctest's table of extra tests for this module: empty."""

@final
class Rect:
    """An axis-aligned rectangle of four 32-bit floats: x, y, width, height.

    Made by `Rect()`, `Rect(x, y, width, height)`, `Rect(position, size)`,
    `Rect(rect)` (the copy), `Rect(vector4)` or `Rect([x, y, width, height])`;
    a lone Vector2 gives the size. It is the sequence (x, y, width, height).
    Points on its edges are inside it; rectangles that only touch do not
    overlap. It cannot be subclassed, hashed, pickled, or copied with `copy`."""

    __pyx_vtable__: ClassVar[CapsuleType]
    """Rect's native method table, an unnamed capsule, for native modules.

    Native modules read it through `korrin/rect.h`."""
    @overload
    def __init__(self) -> None:
        """A rectangle at (0, 0) of size 0 x 0."""
    @overload
    def __init__(self, rect: RectLike | Vector2, /) -> None:
        """From one value: a Rect (a copy), a Vector4, or four numbers in a list or tuple.

        A Vector4 gives x, y, z, w as x, y, width, height. A lone Vector2 gives
        the size, at (0, 0). Anything else raises ValueError."""
    @overload
    def __init__(self, position: Point, size: Point, /) -> None:
        """From a position and a size, each a Vector2 or two numbers in a list or tuple.

        Anything else raises ValueError."""
    @overload
    def __init__(self, x: Number, y: Number, width: Number, height: Number, /) -> None:
        """From four numbers, each rounded to a 32-bit float.

        A number too large for 32 bits becomes inf. Keywords, and 3 or 5
        arguments, raise TypeError."""
    @property
    def x(self) -> float:
        """Left edge: the stored x field, a 32-bit float. Same as `left`.

        It holds what it is given rounded to 32 bits, so 0.1 reads back as
        0.10000000149011612."""
    @x.setter
    def x(self, value: Number, /) -> None: ...
    @property
    def y(self) -> float:
        """Top edge: the stored y field, a 32-bit float. Same as `top`.

        y grows downwards, as on screen."""
    @y.setter
    def y(self, value: Number, /) -> None: ...
    @property
    def w(self) -> float:
        """The width, a 32-bit float. Same as `width`.

        A negative or zero width is kept and used as it is."""
    @w.setter
    def w(self, value: Number, /) -> None: ...
    @property
    def h(self) -> float:
        """The height, a 32-bit float. Same as `height`.

        A negative or zero height is kept and used as it is."""
    @h.setter
    def h(self, value: Number, /) -> None: ...
    @property
    def width(self) -> float:
        """The stored width field, a 32-bit float. Same as `w`.

        Nothing keeps it positive: a negative or zero width is kept and used
        as it is."""
    @width.setter
    def width(self, value: Number, /) -> None: ...
    @property
    def height(self) -> float:
        """The stored height field, a 32-bit float. Same as `h`.

        Nothing keeps it positive."""
    @height.setter
    def height(self, value: Number, /) -> None: ...
    @property
    def left(self) -> float:
        """Left edge, the same field as `x`.

        Assigning moves the rectangle; the size stays."""
    @left.setter
    def left(self, value: Number, /) -> None: ...
    @property
    def top(self) -> float:
        """Top edge, the same field as `y`.

        Assigning moves the rectangle; the size stays."""
    @top.setter
    def top(self, value: Number, /) -> None: ...
    @property
    def right(self) -> float:
        """Right edge: x + width, summed in 32-bit floats.

        Assigning moves the rectangle so that its right edge is there
        (x = value - width); the width stays."""
    @right.setter
    def right(self, value: _Edge, /) -> None: ...
    @property
    def bottom(self) -> float:
        """Bottom edge: y + height, summed in 32-bit floats.

        Assigning moves the rectangle so that its bottom edge is there
        (y = value - height); the height stays."""
    @bottom.setter
    def bottom(self, value: _Edge, /) -> None: ...
    @property
    def centerx(self) -> float:
        """x + width / 2, in 64-bit floats (not rounded to 32 bits).

        Assigning moves the rectangle sideways; the size stays."""
    @centerx.setter
    def centerx(self, value: _Edge, /) -> None: ...
    @property
    def centery(self) -> float:
        """y + height / 2, in 64-bit floats.

        Assigning moves the rectangle up or down; the size stays."""
    @centery.setter
    def centery(self, value: _Edge, /) -> None: ...
    @property
    def center(self) -> Vector2:
        """A new Vector2 (centerx, centery); changing it does not move the rectangle.

        Assigning a Vector2 or any pair (its items 0 and 1) moves the rectangle
        there; the size stays."""
    @center.setter
    def center(self, value: Vector2 | _Subscriptable, /) -> None: ...
    def get_width(self) -> float:
        """The width, as `width` reads it."""
    def get_height(self) -> float:
        """The height, as `height` reads it."""
    def get_vector4(self) -> Vector4:
        """A new Vector4 (x, y, width, height)."""
    def get_tuple(self) -> tuple[float, float, float, float]:
        """A new tuple of four floats (x, y, width, height)."""
    def collide_point(self, point: Point) -> bool:
        """Whether the point lies inside, edges and corners included.

        x <= px <= right and y <= py <= bottom, compared in 64 bits. The point
        is a Vector2 or a tuple or list of two numbers, else ValueError."""
    def collide_point_vector2(self, point: Vector2) -> bool:
        """`collide_point` for a Vector2 (or a subclass) only, else TypeError.

        The coordinates are compared with Python's `<=` as they are,
        unconverted."""
    def collide_point_tuple(self, point: tuple[float, ...]) -> bool:
        """`collide_point` for an exact tuple only (a subclass raises TypeError).

        Items 0 and 1 are compared with Python's `<=`; later items are
        ignored."""
    def collide_point_list(self, point: NumberList) -> bool:
        """`collide_point` for an exact list only (a subclass raises TypeError).

        Items 0 and 1 are compared with Python's `<=`; later items are
        ignored."""
    def collide_rect(self, other: RectLike) -> bool:
        """Whether the rectangles overlap; rectangles that only touch do not.

        On each axis each one starts strictly before the other ends. `other` is
        a Rect, a Vector4 or a tuple or list of four numbers, else
        ValueError."""
    def collide_rect_vector4(self, other: Vector4) -> bool:
        """`collide_rect` for a Vector4 (x, y, z = width, w = height) only, else TypeError.

        Its values are added and compared with Python's `+` and `<`."""
    def collide_rect_rect(self, other: Rect) -> bool:
        """`collide_rect` for a Rect only, else TypeError, computed in 32-bit floats.

        Where an edge sum rounds in 32 bits it can differ from `collide_rect`,
        which works in 64 bits."""
    def collide_rect_tuple(self, other: tuple[float, ...]) -> bool:
        """`collide_rect` for an exact tuple only (a subclass raises TypeError).

        Python's `+` and `<` work on items 0 to 3; later items are ignored."""
    def collide_rect_list(self, other: NumberList) -> bool:
        """`collide_rect` for an exact list only (a subclass raises TypeError).

        Python's `+` and `<` work on items 0 to 3; later items are ignored."""
    def __len__(self) -> int:
        """Always 4: a Rect is the sequence (x, y, width, height)."""
    def __getitem__(self, index: SupportsInt, /) -> float:
        """Item 0 to 3: x, y, width or height.

        Negative indexes are not counted from the end and raise IndexError, as
        4 does; the index goes through `int()`, so 1.9 reads y, and a slice
        raises TypeError."""
    def __setitem__(self, index: SupportsInt, value: Number, /) -> None:
        """Sets item 0 to 3 (x, y, width or height), rounded to a 32-bit float.

        Other indexes raise IndexError. Deleting an item raises
        NotImplementedError."""
    # Iteration runs through __getitem__ until IndexError; type checkers
    # recognise an iterable only by __iter__.
    def __iter__(self) -> Iterator[float]:
        """x, y, width and height in turn, so that `x, y, w, h = rect` works."""
    def __eq__(self, other: object, /) -> bool:
        """True for another Rect holding the same four 32-bit values.

        Never for a tuple, list or Vector4. A NaN field equals nothing, so that
        Rect not even itself."""
    def __ne__(self, other: object, /) -> bool:
        """The negation of ==."""
    __hash__: ClassVar[None]  # type: ignore[assignment]
    """None: a Rect is mutable and unhashable.

    It cannot be a set member or a dict key; `get_tuple()` can."""
    def __reduce__(self) -> NoReturn:
        """Always raises TypeError: a Rect cannot be pickled, nor copied with `copy`.

        `Rect(r)` is the copy."""
    def __setstate__(self, state: object) -> NoReturn:
        """Always raises TypeError, as `__reduce__` does."""
