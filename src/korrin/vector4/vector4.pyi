"""Vector4, four 64-bit floats (a stand-in for the companion module)."""

from typing import ClassVar

from typing_extensions import CapsuleType, disjoint_base

from korrin.typing import Number

@disjoint_base
class Vector4:
    """Four doubles, kept exactly as given."""

    __pyx_vtable__: ClassVar[CapsuleType]
    """Vector4's native method table, an unnamed capsule, for native modules."""
    def __init__(self, x: Number = 0.0, y: Number = 0.0, z: Number = 0.0, w: Number = 0.0) -> None:
        """x, y, z and w, kept as 64-bit floats.

        As a rectangle, z is the width and w the height."""
    @property
    def x(self) -> float:
        """The first value (a rectangle's left edge)."""
    @x.setter
    def x(self, value: Number, /) -> None: ...
    @property
    def y(self) -> float:
        """The second value (a rectangle's top edge)."""
    @y.setter
    def y(self, value: Number, /) -> None: ...
    @property
    def z(self) -> float:
        """The third value (a rectangle's width)."""
    @z.setter
    def z(self, value: Number, /) -> None: ...
    @property
    def w(self) -> float:
        """The fourth value (a rectangle's height)."""
    @w.setter
    def w(self, value: Number, /) -> None: ...
    def __eq__(self, other: object, /) -> bool:
        """True for another Vector4 with the same four values; never for a tuple."""
    def __ne__(self, other: object, /) -> bool:
        """The negation of ==."""
    __hash__: ClassVar[None]  # type: ignore[assignment]
    """None: a Vector4 is mutable and unhashable."""
