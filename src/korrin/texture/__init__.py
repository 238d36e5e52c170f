"""The texture module: korrin.texture.texture.Texture."""

from korrin import _raylib

# Before the module below is imported: it takes whichever library with
# raylib's soname is loaded first.
_raylib.choose()
