"""Which raylib the texture module runs on, and the choice of the headless one.

korrin.texture.texture links against raylib's shared library by its soname,
libraylib.so.600, which the package bundles in korrin.libs/. A wheel bundles
raylib 6.0 for the desktop (GLFW on X11, OpenGL 3.3) and also carries the
headless stand-in in korrin.libs/headless/; setting KORRIN_BACKEND=headless
before korrin.texture is imported loads the stand-in first, into the
process's global scope, so that the texture module's calls reach it. (glibc
also hands the module that library for its soname. musl matches a needed
name only against libraries it found by searching, so it maps the bundled
raylib too; but a library in the global scope comes first in the lookup of
every symbol, on both.)

Everything here reads files and the process's own list of loaded
libraries; nothing calls into raylib.
"""

from __future__ import annotations

import ctypes
import dataclasses
import os
import pathlib
import struct

SONAME = "libraylib.so.600"
BACKEND_ENV = "KORRIN_BACKEND"
HEADLESS = "headless"
BUNDLED = "bundled"

# The stand-in's own functions, named in its dynamic string table.
HEADLESS_MARK = b"korrin_headless_reset"
# What raylib writes when its window opens, compiled in with its platform.
PLATFORM_MARKS = {
    b"Platform backend: DESKTOP (GLFW)": "desktop",
    b"Platform backend: MEMORY (No OS)": "memory",
}

_kept: list[ctypes.CDLL] = []


def libs_folder() -> pathlib.Path:
    """korrin.libs/, beside the korrin package, where the texture module's
    run-path looks."""
    return pathlib.Path(__file__).resolve().parent.parent / "korrin.libs"


# -- The ELF dynamic section -------------------------------------------------

_DT_NULL, _DT_NEEDED, _DT_STRTAB, _DT_STRSZ, _DT_SONAME = 0, 1, 5, 10, 14
_PT_LOAD, _PT_DYNAMIC = 1, 2


@dataclasses.dataclass(frozen=True)
class Dynamic:
    """What a shared object's dynamic section says about it."""

    soname: str | None
    needed: tuple[str, ...]
    strings: bytes  # the dynamic string table: names of symbols and libraries


def read_dynamic(path: str | os.PathLike[str]) -> Dynamic:
    """The dynamic section of the ELF shared object at `path`. ValueError if
    it is not one."""
    data = pathlib.Path(path).read_bytes()
    if data[:4] != b"\x7fELF" or len(data) < 64:
        raise ValueError(f"{path} is not an ELF file")
    wide = {1: False, 2: True}.get(data[4])
    order = {1: "<", 2: ">"}.get(data[5])
    if wide is None or order is None:
        raise ValueError(f"{path} has an unknown ELF class or byte order")
    if wide:
        phoff, phentsize, phnum = struct.unpack_from(order + "Q14xHH", data, 0x20)
        segment, entry = order + "II5Q", order + "qQ"
    else:
        phoff, phentsize, phnum = struct.unpack_from(order + "I10xHH", data, 0x1C)
        segment, entry = order + "8I", order + "iI"

    loads, dynamic = [], None
    for index in range(phnum):
        fields = struct.unpack_from(segment, data, phoff + index * phentsize)
        if wide:
            kind, _, offset, vaddr, _, filesz = fields[:6]
        else:
            kind, offset, vaddr, _, filesz = fields[:5]
        if kind == _PT_LOAD:
            loads.append((vaddr, offset, filesz))
        elif kind == _PT_DYNAMIC:
            dynamic = (offset, filesz)
    if dynamic is None:
        raise ValueError(f"{path} has no dynamic section")

    tags: dict[int, list[int]] = {}
    size = struct.calcsize(entry)
    for at in range(dynamic[0], dynamic[0] + dynamic[1] - size + 1, size):
        tag, value = struct.unpack_from(entry, data, at)
        if tag == _DT_NULL:
            break
        tags.setdefault(tag, []).append(value)

    def file_offset(address: int) -> int:
        for vaddr, offset, filesz in loads:
            if vaddr <= address < vaddr + filesz:
                return address - vaddr + offset
        raise ValueError(f"{path}: address {address:#x} is in no loaded segment")

    start = file_offset(tags[_DT_STRTAB][0])
    strings = data[start : start + tags[_DT_STRSZ][0]]

    def string(at: int) -> str:
        return strings[at : strings.index(b"\0", at)].decode("utf-8", "replace")

    soname = string(tags[_DT_SONAME][0]) if _DT_SONAME in tags else None
    return Dynamic(soname, tuple(string(at) for at in tags.get(_DT_NEEDED, [])), strings)


# -- The library and what it is ----------------------------------------------


@dataclasses.dataclass(frozen=True)
class Raylib:
    """A raylib shared library: its file, soname and version, and which
    backend it is ("headless", "desktop", "memory", or None where the file
    does not tell)."""

    path: pathlib.Path
    soname: str | None
    backend: str | None

    @property
    def headless(self) -> bool:
        return self.backend == HEADLESS

    @property
    def version(self) -> str | None:
        """raylib's version, from the soname: libraylib.so.600 is 6.0."""
        number = (self.soname or "").rpartition(".so.")[2]
        if not number.isdigit() or len(number) < 3:
            return None
        value = int(number)
        return f"{value // 100}.{value % 100 // 10}"

    def describe(self) -> str:
        kinds = {
            HEADLESS: "the headless stand-in: textures in memory, no GPU, nothing drawn",
            "desktop": "raylib's desktop platform: GLFW on X11, OpenGL 3.3",
            "memory": "raylib's memory platform: the software renderer, no display",
            None: "a raylib whose platform the file does not name",
        }
        version = f"raylib {self.version}" if self.version else "an unknown version"
        return f"{self.path}\n  soname {self.soname} ({version})\n  {kinds[self.backend]}"


def inspect(path: str | os.PathLike[str]) -> Raylib:
    """What the raylib library at `path` is."""
    resolved = pathlib.Path(path).resolve()
    dynamic = read_dynamic(resolved)
    if HEADLESS_MARK + b"\0" in dynamic.strings:
        backend: str | None = HEADLESS
    else:
        data = resolved.read_bytes()
        backend = next((name for mark, name in PLATFORM_MARKS.items() if mark in data), None)
    return Raylib(resolved, dynamic.soname, backend)


_RTLD_DI_LINKMAP = 2


def loaded_path() -> pathlib.Path | None:
    """The file of the raylib the process's modules call, or None."""
    # A raylib in the global scope serves every later module's calls, even
    # where the loader mapped another one for the soname (musl, above).
    served = _global_path()
    if served is not None:
        return served
    try:
        handle = ctypes.CDLL(SONAME, mode=os.RTLD_NOLOAD | os.RTLD_LAZY)
    except OSError:
        return None
    # dlinfo names the file the dynamic linker mapped for that handle.
    try:
        dlinfo = ctypes.CDLL(None).dlinfo
    except AttributeError:
        dlinfo = None
    if dlinfo is not None:
        dlinfo.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
        link_map = ctypes.c_void_p()
        if dlinfo(handle._handle, _RTLD_DI_LINKMAP, ctypes.byref(link_map)) == 0 and link_map.value:
            # struct link_map begins with l_addr, then l_name.
            name = ctypes.c_char_p.from_address(link_map.value + ctypes.sizeof(ctypes.c_void_p)).value
            if name:
                return pathlib.Path(os.fsdecode(name)).resolve()
    # Else the mapped file whose soname it is.
    try:
        maps = pathlib.Path("/proc/self/maps").read_text().splitlines()
    except OSError:
        return None
    mapped = (line.split(maxsplit=5) for line in maps)
    for path in dict.fromkeys(fields[5] for fields in mapped if len(fields) == 6):
        if "libraylib.so" in path:
            try:
                if read_dynamic(path).soname == SONAME:
                    return pathlib.Path(path)
            except (OSError, ValueError):
                continue
    return None


def _global_path() -> pathlib.Path | None:
    """The file that defines raylib's IsWindowReady in the global scope."""
    program = ctypes.CDLL(None)
    try:
        symbol = program.IsWindowReady
        dladdr = program.dladdr
    except AttributeError:
        return None
    # Dl_info is four pointers, the file's name first.
    info = (ctypes.c_void_p * 4)()
    dladdr.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    if dladdr(ctypes.cast(symbol, ctypes.c_void_p), info) == 0 or not info[0]:
        return None
    return pathlib.Path(os.fsdecode(ctypes.string_at(info[0]))).resolve()


def active() -> Raylib | None:
    """The raylib the texture module runs on, once it is imported."""
    path = loaded_path()
    return None if path is None else inspect(path)


# -- The choice ----------------------------------------------------------------


def choose() -> None:
    """Loads the headless stand-in first when KORRIN_BACKEND says so; runs
    when korrin.texture is imported, before its module is. ImportError for a
    choice that cannot be met."""
    choice = os.environ.get(BACKEND_ENV, "")
    if choice in ("", BUNDLED):
        return
    if choice != HEADLESS:
        raise ImportError(f"{BACKEND_ENV}={choice!r}: the choices are {HEADLESS!r} and {BUNDLED!r}")
    carried = libs_folder() / HEADLESS / SONAME
    if carried.is_file():
        _kept.append(ctypes.CDLL(str(carried), mode=os.RTLD_GLOBAL))
        return
    bundled = libs_folder() / SONAME
    if bundled.is_file() and inspect(bundled).headless:
        return  # a build for tests: the stand-in is the bundled raylib
    raise ImportError(
        f"{BACKEND_ENV}={HEADLESS} asks for the headless raylib, but this installation carries none "
        f"(no {carried})"
    )
