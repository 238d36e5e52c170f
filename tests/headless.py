"""ctypes bindings of the headless raylib backend and a reader of its journal.

The library is the one named by KORRIN_RAYLIB_LIB, or else the one
korrin.texture.texture loaded (through its run-path, or the headless one a
wheel carries when KORRIN_BACKEND chose it), so both see one journal and one
set of textures.

A real raylib (`make test RAYLIB=...`) has no journal; `shared_journal()` is
then None and `skip_reason()` says why, for the tests that need it.
"""

import collections
import ctypes
import importlib.util
import os
from pathlib import Path

LIBRARY_ENV = "KORRIN_RAYLIB_LIB"


class Texture(ctypes.Structure):
    _fields_ = [
        ("id", ctypes.c_uint),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("mipmaps", ctypes.c_int),
        ("format", ctypes.c_int),
    ]

    def fields(self):
        return (self.id, self.width, self.height, self.mipmaps, self.format)


class Image(ctypes.Structure):
    _fields_ = [
        ("data", ctypes.c_void_p),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("mipmaps", ctypes.c_int),
        ("format", ctypes.c_int),
    ]


class Call(ctypes.Structure):
    _fields_ = [
        ("function", ctypes.c_int),
        ("id", ctypes.c_uint),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("mipmaps", ctypes.c_int),
        ("format", ctypes.c_int),
        ("argument", ctypes.c_int),
        ("outcome", ctypes.c_int),
    ]


PROTOTYPES = {
    "LoadTexture": (Texture, [ctypes.c_char_p]),
    "LoadTextureFromImage": (Texture, [Image]),
    "UnloadTexture": (None, [Texture]),
    "IsTextureValid": (ctypes.c_bool, [Texture]),
    "SetTextureFilter": (None, [Texture, ctypes.c_int]),
    "SetTextureWrap": (None, [Texture, ctypes.c_int]),
    "korrin_headless_journal_capacity": (ctypes.c_int, []),
    "korrin_headless_call_count": (ctypes.c_int, []),
    "korrin_headless_call": (ctypes.c_int, [ctypes.c_int, ctypes.POINTER(Call)]),
    "korrin_headless_call_file_name": (ctypes.c_char_p, [ctypes.c_int]),
    "korrin_headless_last_file_name": (ctypes.c_char_p, []),
    "korrin_headless_function_name": (ctypes.c_char_p, [ctypes.c_int]),
    "korrin_headless_live_count": (ctypes.c_int, []),
    "korrin_headless_stale_releases": (ctypes.c_int, []),
    "korrin_headless_reset": (None, []),
    "korrin_headless_texture_filter": (ctypes.c_int, [ctypes.c_uint]),
    "korrin_headless_texture_wrap": (ctypes.c_int, [ctypes.c_uint]),
    "korrin_headless_texture_pixel_bytes": (ctypes.c_longlong, [ctypes.c_uint]),
    "korrin_headless_texture_pixels": (ctypes.c_void_p, [ctypes.c_uint]),
    "korrin_headless_windowless_calls": (ctypes.c_int, []),
    "korrin_headless_advance_clock": (None, [ctypes.c_double]),
    "IsWindowReady": (ctypes.c_bool, []),
    "GetTime": (ctypes.c_double, []),
    "InitWindow": (None, [ctypes.c_int, ctypes.c_int, ctypes.c_char_p]),
    "CloseWindow": (None, []),
}

# One journal entry: the function's name, the record it returned (the loads)
# or was given (the rest) as a 5-tuple, its argument and its outcome.
Entry = collections.namedtuple("Entry", "function record argument outcome")

ZERO_RECORD = (0, 0, 0, 0, 0)


def library_path():
    """The backend's path, or None when korrin is not installed: the library
    korrin.texture.texture loaded, else the one bundled in korrin.libs."""
    configured = os.environ.get(LIBRARY_ENV)
    if configured:
        return Path(configured)
    try:
        import korrin.texture.texture  # noqa: F401  (loads it)
        from korrin import _raylib
    except ImportError:
        pass
    else:
        loaded = _raylib.loaded_path()
        if loaded is not None:
            return loaded
    spec = importlib.util.find_spec("korrin")
    if spec is None or not spec.submodule_search_locations:
        return None
    package = Path(list(spec.submodule_search_locations)[0])
    return package.parent / "korrin.libs" / "libraylib.so.600"


_opened = {}


def open_backend(path):
    """The library at path with every prototype set, or None if it is a real
    raylib without a journal. Opened once per path."""
    key = str(path)
    if key not in _opened:
        library = ctypes.CDLL(key)
        if hasattr(library, "korrin_headless_reset"):
            for name, (restype, argtypes) in PROTOTYPES.items():
                function = getattr(library, name)
                function.restype = restype
                function.argtypes = argtypes
        else:
            library = None
        _opened[key] = library
    return _opened[key]


def journal(lib):
    """The calls kept, oldest first, as Entry tuples."""
    entries = []
    for index in range(lib.korrin_headless_call_count()):
        call = Call()
        assert lib.korrin_headless_call(index, ctypes.byref(call)) == 1
        name = lib.korrin_headless_function_name(call.function).decode()
        fields = (call.id, call.width, call.height, call.mipmaps, call.format)
        entries.append(Entry(name, fields, call.argument, call.outcome))
    return entries


class Journal:
    """The backend's log as the tests share it. Clearing goes through here so
    that the stale releases and windowless calls counted before a clear are
    not lost: the totals cover the whole session, less what `discard_stale`
    dropped on purpose."""

    def __init__(self, lib):
        self.lib = lib
        self._stale_before_clear = 0
        self._windowless_before_clear = 0

    def clear(self):
        """Empties the log; the stale releases and windowless calls counted
        so far are kept."""
        self._stale_before_clear += self.lib.korrin_headless_stale_releases()
        self._windowless_before_clear += self.lib.korrin_headless_windowless_calls()
        self.lib.korrin_headless_reset()

    def discard_stale(self):
        """Empties the log and forgets its stale releases and windowless
        calls: for tests of the backend that make them on purpose."""
        self.lib.korrin_headless_reset()

    @property
    def stale_releases(self):
        return self._stale_before_clear + self.lib.korrin_headless_stale_releases()

    @property
    def windowless_calls(self):
        """Calls that would reach the GPU made with no window open, where
        raylib's desktop platform crashes."""
        return self._windowless_before_clear + self.lib.korrin_headless_windowless_calls()

    @property
    def live(self):
        return self.lib.korrin_headless_live_count()

    def calls(self):
        return journal(self.lib)

    def functions(self):
        return [entry.function for entry in self.calls()]

    def file_name(self, index):
        return self.lib.korrin_headless_call_file_name(index)


_shared = []


def shared_journal():
    """The one Journal of this process, or None without the headless backend."""
    if not _shared:
        path = library_path()
        lib = open_backend(path) if path is not None and path.exists() else None
        _shared.append(None if lib is None else Journal(lib))
    return _shared[0]


def skip_reason():
    path = library_path()
    if path is None or not path.exists():
        return f"needs the headless raylib backend; none found at {path}"
    return f"needs the headless raylib backend's journal; {path} is a real raylib"


# korrin's Texture layout, as peer native modules rely on it: the object
# header, the native table pointer, then `_raw`, `_filter` and `_wrap`.
TABLE_OFFSET = object.__basicsize__
RECORD_OFFSET = TABLE_OFFSET + ctypes.sizeof(ctypes.c_void_p)
FILTER_OFFSET = RECORD_OFFSET + ctypes.sizeof(Texture)
WRAP_OFFSET = FILTER_OFFSET + ctypes.sizeof(ctypes.c_int)


def record_of(handle):
    """A live, writable view of a korrin Texture's `_raw` record."""
    return Texture.from_address(id(handle) + RECORD_OFFSET)
