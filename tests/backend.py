"""The raylib korrin.texture.texture runs on, as the tests see it.

`current()` is this process's Backend: the library the texture module
loaded (the headless stand-in, or a real raylib 6.0 on its memory or
desktop platform) bound through ctypes, and raylib's own trace log, which
every backend writes (a line for each texture loaded, each release of a
nonzero id, the window opening and closing) and which
tests/native/raylib_log.cpp reads without running Python code inside
raylib. The stand-in also keeps its call journal (headless.py).
"""

import ctypes
import os
import pathlib
import sys

import headless
from korrin import _raylib

WINDOW_SIZE = (320, 240)

PROTOTYPES = {
    "LoadTexture": (headless.Texture, [ctypes.c_char_p]),
    "LoadTextureFromImage": (headless.Texture, [headless.Image]),
    "UnloadTexture": (None, [headless.Texture]),
    "IsTextureValid": (ctypes.c_bool, [headless.Texture]),
    "SetTextureFilter": (None, [headless.Texture, ctypes.c_int]),
    "SetTextureWrap": (None, [headless.Texture, ctypes.c_int]),
    "IsWindowReady": (ctypes.c_bool, []),
    "GetTime": (ctypes.c_double, []),
    "InitWindow": (None, [ctypes.c_int, ctypes.c_int, ctypes.c_char_p]),
    "CloseWindow": (None, []),
    "SetTraceLogLevel": (None, [ctypes.c_int]),
}
# Only real raylib has them.
REAL_PROTOTYPES = {
    "LoadImageFromTexture": (headless.Image, [headless.Texture]),
    "UnloadImage": (None, [headless.Image]),
}

# OpenGL's names for what SetTextureFilter and SetTextureWrap set.
GL_TEXTURE_2D = 0x0DE1
GL_TEXTURE_MAG_FILTER = 0x2800
GL_TEXTURE_MIN_FILTER = 0x2801
GL_TEXTURE_WRAP_S = 0x2802
GL_TEXTURE_WRAP_T = 0x2803
GL_NEAREST = 0x2600
GL_LINEAR = 0x2601
GL_REPEAT = 0x2901
GL_CLAMP_TO_EDGE = 0x812F
GL_MIRRORED_REPEAT = 0x8370
GL_MIRROR_CLAMP_EXT = 0x8742


class Backend:
    def __init__(self, path):
        self.path = pathlib.Path(path)
        self.info = _raylib.inspect(self.path)
        self.platform = self.info.backend
        self.lib = ctypes.CDLL(str(self.path))
        for name, (restype, argtypes) in {**PROTOTYPES, **({} if self.info.headless else REAL_PROTOTYPES)}.items():
            function = getattr(self.lib, name)
            function.restype, function.argtypes = restype, argtypes
        self.journal = headless.shared_journal() if self.info.headless else None
        self.log = None
        self._gl = None

    @property
    def real(self):
        return not self.info.headless

    def describe(self):
        return f"{self.path} ({self.platform or 'unknown'} platform)"

    def listen(self, log):
        """Reads raylib's trace log from now on, through the raylib_log module."""
        self.log = log
        log.listen(ctypes.cast(self.lib.SetTraceLogCallback, ctypes.c_void_p).value)

    def open_window(self):
        """A window, and so a graphics context, as a raylib program opens one
        before it loads a texture."""
        if not self.lib.IsWindowReady():
            self.lib.InitWindow(*WINDOW_SIZE, b"korrin tests")
        if not self.lib.IsWindowReady():
            hint = " (it draws on a display: run under scripts/xvfb.sh)" if needs_display() else ""
            raise RuntimeError(f"{self.describe()} opened no window{hint}")

    # -- What the library holds: its own counts ------------------------------

    @property
    def live(self):
        """Textures the library holds now."""
        return self.journal.live if self.journal is not None else self.log.live()

    @property
    def stale_releases(self):
        """Releases of an id the library held no texture for."""
        return self.journal.stale_releases if self.journal is not None else self.log.stale()

    def is_live(self, id):
        if self.journal is not None:
            return self.journal.lib.korrin_headless_texture_filter(id) != -1
        return self.log.is_live(id)

    # -- What the log says since it was last cleared --------------------------

    def clear(self):
        """Forgets what the log (and the stand-in's journal) told so far."""
        self.log.clear()
        if self.journal is not None:
            self.journal.clear()

    def events(self):
        return self.log.events()

    def untouched(self):
        """Whether nothing reached raylib since the last clear(), as far as
        the library can tell: on the stand-in, its journal holds no call at
        all; on a real raylib, its log tells of no texture loaded or released
        and of no warning."""
        if self.journal is not None:
            return self.journal.calls() == []
        return self.events() == []

    def loads(self):
        """(id, width, height, format name, mipmaps) of each texture loaded."""
        return [event[1:] for event in self.events() if event[0] == "load"]

    def releases(self):
        """The id of each release of a nonzero id, live or not."""
        return [event[1] for event in self.events() if event[0] == "unload"]

    # -- Loading behind korrin's back, as a native caller may -------------------

    def load_texture(self, width=2, height=2):
        """A texture loaded by raylib itself, from RGBA pixels."""
        pixels = ctypes.create_string_buffer(b"\xff" * (width * height * 4))
        image = headless.Image(ctypes.cast(pixels, ctypes.c_void_p), width, height, 1, 7)
        record = self.lib.LoadTextureFromImage(image)
        assert record.id != 0, f"{self.describe()} loaded no texture"
        return record

    # -- What the GPU holds ---------------------------------------------------------

    def pixels(self, record):
        """The texture's base level as raylib reads it back, or None where the
        backend cannot: the memory platform's software renderer reads back
        nothing but zeros."""
        if self.journal is not None:
            lib = self.journal.lib
            address = lib.korrin_headless_texture_pixels(record.id)
            size = lib.korrin_headless_texture_pixel_bytes(record.id)
            return b"" if address is None else ctypes.string_at(address, size)
        if self.platform != "desktop":
            return None
        image = self.lib.LoadImageFromTexture(record)
        try:
            return ctypes.string_at(image.data, image.width * image.height * 4) if image.data else b""
        finally:
            self.lib.UnloadImage(image)

    def sampling(self, id):
        """The filter and wrap modes the GPU holds for the texture, as raylib's
        codes, or None where the backend cannot tell (the memory platform)."""
        if self.journal is not None:
            lib = self.journal.lib
            return (lib.korrin_headless_texture_filter(id), lib.korrin_headless_texture_wrap(id))
        if self.platform != "desktop":
            return None
        filters = {(GL_NEAREST, GL_NEAREST): 0, (GL_LINEAR, GL_LINEAR): 1}
        wraps = {GL_REPEAT: 0, GL_CLAMP_TO_EDGE: 1, GL_MIRRORED_REPEAT: 2, GL_MIRROR_CLAMP_EXT: 3}
        filter = (self.texture_parameter(id, GL_TEXTURE_MIN_FILTER), self.texture_parameter(id, GL_TEXTURE_MAG_FILTER))
        wrap = self.texture_parameter(id, GL_TEXTURE_WRAP_S)
        assert wrap == self.texture_parameter(id, GL_TEXTURE_WRAP_T), "raylib sets both wrap directions"
        return (filters.get(filter, filter), wraps.get(wrap, wrap))

    def texture_parameter(self, id, name):
        """glGetTexParameteriv of the texture, in this process's own context."""
        if self._gl is None:
            self._gl = ctypes.CDLL("libGL.so.1")
            self._gl.glBindTexture.argtypes = [ctypes.c_uint, ctypes.c_uint]
            self._gl.glGetTexParameteriv.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.POINTER(ctypes.c_int)]
        value = ctypes.c_int(-1)
        self._gl.glBindTexture(GL_TEXTURE_2D, id)
        self._gl.glGetTexParameteriv(GL_TEXTURE_2D, name, ctypes.byref(value))
        self._gl.glBindTexture(GL_TEXTURE_2D, 0)
        return value.value


_current = []


def loaded_path():
    """The libraylib.so.600 the texture module loaded, importing the module
    first unless an import (even a failed one) has loaded it already."""
    path = _raylib.loaded_path()
    if path is None:
        import korrin.texture.texture  # noqa: F401  (loads it)

        path = _raylib.loaded_path()
    assert path is not None, "korrin.texture.texture loaded no libraylib.so.600"
    return path


def current():
    """The Backend of this process."""
    if not _current:
        _current.append(Backend(loaded_path()))
    return _current[0]


# Where the session built the test-only native modules, for its subprocesses.
NATIVE_DIR_ENV = "KORRIN_TEST_NATIVE_DIR"


def start(window=True):
    """In a test's own subprocess: this process's Backend listening to
    raylib's log, with a window open as the session's is (unless `window`
    is false)."""
    raylib = current()
    if raylib.log is None:
        sys.path.insert(0, os.environ[NATIVE_DIR_ENV])
        try:
            import raylib_log
        finally:
            sys.path.remove(os.environ[NATIVE_DIR_ENV])
        raylib.listen(raylib_log)
    if window:
        raylib.open_window()
    return raylib


def skip_reason():
    """Why a test that needs the stand-in's journal cannot run here."""
    return f"needs the headless stand-in's call journal; korrin runs on {current().describe()}"


def own_lines(output):
    """A subprocess's lines of output, without those raylib's software
    renderer prints itself (with printf, past the trace log) when a window
    opens."""
    return [line for line in output.splitlines() if not line.startswith("INFO: RLSW: ")]


def needs_display():
    return current().platform == "desktop" and not os.environ.get("DISPLAY")
