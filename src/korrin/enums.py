"""raylib settings as enumerations, valued with raylib's own codes."""

import enum


class TextureFilter(enum.IntEnum):
    """How a texture is sampled when drawn scaled."""

    Point = 0
    Bilinear = 1
    Trilinear = 2
    Anisotropic4x = 3
    Anisotropic8x = 4
    Anisotropic16x = 5


class TextureWrap(enum.IntEnum):
    """How texture coordinates outside 0..1 are resolved."""

    Repeat = 0
    Clamp = 1
    MirrorRepeat = 2
    MirrorClamp = 3
