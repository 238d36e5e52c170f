"""Image, pixels in memory (a stand-in for the companion module)."""

from typing import ClassVar, SupportsIndex

from typing_extensions import Buffer, CapsuleType, disjoint_base

@disjoint_base
class Image:
    """An R8G8B8A8 image owning its pixels, laid out as raylib's Image."""

    __pyx_vtable__: ClassVar[CapsuleType]
    """Image's native method table, an unnamed capsule, for native modules."""
    def __init__(self, width: SupportsIndex = 0, height: SupportsIndex = 0, pixels: Buffer | None = None) -> None:
        """A width x height image, from its pixels or transparent black.

        `pixels` holds exactly width * height * 4 bytes, R, G, B, A for each
        pixel, rows top first; None gives zeros (transparent black). A negative
        size raises ValueError."""
    @property
    def width(self) -> int:
        """The width in pixels."""
    @property
    def height(self) -> int:
        """The height in pixels."""
    @property
    def mipmaps(self) -> int:
        """The number of mipmap levels: always 1."""
    @property
    def format(self) -> int:
        """raylib's pixel format code: always 7, 8-bit RGBA."""
