from typing import ClassVar, SupportsIndex

from typing_extensions import Buffer, CapsuleType, disjoint_base

@disjoint_base
class Image:
    """An R8G8B8A8 image owning its pixels, laid out as raylib's Image."""

    __pyx_vtable__: ClassVar[CapsuleType]
    def __init__(self, width: SupportsIndex = 0, height: SupportsIndex = 0, pixels: Buffer | None = None) -> None: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def mipmaps(self) -> int: ...
    @property
    def format(self) -> int: ...
