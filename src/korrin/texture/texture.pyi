"""The texture module: Texture, an owning handle on one GPU texture."""

from typing import ClassVar, NoReturn, SupportsInt

from typing_extensions import CapsuleType, disjoint_base

from korrin.enums import TextureFilter as TextureFilter, TextureWrap as TextureWrap
from korrin.image.image import Image

__test__: dict[str, str]
"""doctest's table of extra tests for this module: empty."""

@disjoint_base
class Texture:
    """An owning handle on one GPU texture, which it releases at most once.

    The release happens on `unload()` or when the handle is deallocated. Make
    one with `Texture.load` or `Texture.load_from_image` and check `valid`: a
    failed load raises nothing. `Texture()` is an empty handle. It can be
    subclassed, not pickled or copied. Nothing reaches raylib's GPU calls with
    no window open, nor in another window than the texture's."""

    __pyx_vtable__: ClassVar[CapsuleType]
    """Texture's native method table, an unnamed capsule, for native modules.

    Native modules read it through `korrin/texture.h`."""
    @property
    def id(self) -> int:
        """raylib's texture id; 0 for an empty handle and after `unload()`."""
    @property
    def width(self) -> int:
        """The width in pixels; 0 for an empty handle and after `unload()`."""
    @property
    def height(self) -> int:
        """The height in pixels; 0 for an empty handle and after `unload()`."""
    @property
    def mipmaps(self) -> int:
        """The number of mipmap levels: 1 for a texture loaded from one image."""
    @property
    def format(self) -> int:
        """raylib's pixel format code (7 is 8-bit RGBA); 0 for an empty handle."""
    @property
    def valid(self) -> bool:
        """Whether the handle holds a usable texture, as raylib's `IsTextureValid` says.

        False after a load that failed, for `Texture()` and after `unload()`."""
    # The modes read back as plain ints; a TextureFilter or TextureWrap
    # member, or any int, sets them.
    @property
    def filter(self) -> int:
        """The filter mode last set, a plain int (a TextureFilter code).

        Bilinear after loading, 0 for `Texture()`. Each assignment calls
        `SetTextureFilter` while the texture's window is open; values are not
        checked, and `int()` is applied, so 2.9 sets 2."""
    @filter.setter
    def filter(self, value: SupportsInt, /) -> None: ...
    @property
    def wrap(self) -> int:
        """The wrap mode last set, a plain int (a TextureWrap code).

        Repeat after loading, 0 for `Texture()`. Each assignment calls
        `SetTextureWrap` while the texture's window is open; values are not
        checked, and `int()` is applied, so 1.5 sets 1."""
    @wrap.setter
    def wrap(self, value: SupportsInt, /) -> None: ...
    def unload(self) -> None:
        """Releases the texture now; nothing releases it again.

        Once its window has closed, the texture is gone already, and only the
        record is cleared. Afterwards `valid` is False and id, width, height,
        mipmaps and format read 0; a second `unload()` and the handle's
        deallocation release nothing more."""
    def __del__(self) -> None:
        """The release check a dying handle runs, once its own finalization is over.

        That finalization is a subclass's own `__del__`, which need not call
        this. When `valid`, read then, is true, the texture is released as the
        handle is freed; a handle kept alive keeps it. Called directly, it
        releases nothing."""
    @staticmethod
    def load(file_name: str) -> Texture:
        """A new texture from an image file, through raylib's `LoadTexture`.

        The name is a str (a subclass or a `pathlib.Path` raises TypeError: pass
        `str(path)`; a NUL character raises ValueError). A file that cannot be
        loaded raises nothing, so check `valid`. With no window open, the
        handle is the invalid one of a failed load."""
    @staticmethod
    def load_from_image(image: Image) -> Texture:
        """A new texture holding a copy of the image's pixels, through raylib's `LoadTextureFromImage`.

        The Image is only read. A failure raises nothing, so check `valid`;
        with no window open, the handle is an invalid one."""
    def __reduce__(self) -> NoReturn:
        """Always raises TypeError: a texture cannot be pickled, nor copied with `copy`."""
    def __setstate__(self, state: object) -> NoReturn:
        """Always raises TypeError, as `__reduce__` does."""
