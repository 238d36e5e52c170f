"""Type aliases for annotating code that calls korrin.

They name the forms of argument that Rect and the vectors take, as the
stubs declare them, so that a game's own functions can take the same forms
and pass them on: `def hits(area: RectLike) -> bool`. They are ordinary
objects at run time too, for annotations.
"""

from typing import SupportsFloat, SupportsIndex, TypeAlias

# Whole modules, not names from them: their stubs import this module's
# names, and the API reference's reader follows a `from` import round that
# circle without end.
import korrin.rect.rect
import korrin.vector2.vector2
import korrin.vector4.vector4

Number: TypeAlias = SupportsFloat | SupportsIndex
"""A number: anything `float()` converts, or an integer type with `__index__`.

Rect and Vector2 store it rounded to a 32-bit float."""

NumberList: TypeAlias = list[float] | list[int]
"""A list of numbers: of floats or of ints.

Lists are invariant, so to a type checker a `list[int]` is no
`list[float]`; both are named."""

Point: TypeAlias = korrin.vector2.vector2.Vector2 | tuple[Number, ...] | NumberList
"""A point, as `Rect.collide_point` and each argument of `Rect(position, size)` take it.

A Vector2, or a tuple or list of numbers. The length is checked at run
time: anything but two numbers raises ValueError."""

RectLike: TypeAlias = korrin.rect.rect.Rect | korrin.vector4.vector4.Vector4 | tuple[Number, ...] | NumberList
"""A rectangle, as `Rect.collide_rect` and `Rect(rect)` take it.

A Rect, a Vector4 (x, y, z = width, w = height), or a tuple or list of
numbers (x, y, width, height). The length is checked at run time: anything
but four numbers raises ValueError."""
