"""Vector2, a pair of 32-bit floats (a stand-in for the companion module)."""

from typing import ClassVar

from typing_extensions import CapsuleType, disjoint_base

from korrin.typing import Number

@disjoint_base
class Vector2:
    """A pair of 32-bit floats, laid out as raylib's Vector2."""

    __pyx_vtable__: ClassVar[CapsuleType]
    """Vector2's native method table, an unnamed capsule, for native modules."""
    def __init__(self, x: Number = 0.0, y: Number = 0.0) -> None:
        """x and y, each rounded to a 32-bit float."""
    @property
    def x(self) -> float:
        """The first coordinate, a 32-bit float."""
    @x.setter
    def x(self, value: Number, /) -> None: ...
    @property
    def y(self) -> float:
        """The second coordinate, a 32-bit float."""
    @y.setter
    def y(self, value: Number, /) -> None: ...
    def __eq__(self, other: object, /) -> bool:
        """True for another Vector2 with the same x and y; never for a tuple."""
    def __ne__(self, other: object, /) -> bool:
        """The negation of ==."""
    __hash__: ClassVar[None]  # type: ignore[assignment]
    """None: a Vector2 is mutable and unhashable."""
