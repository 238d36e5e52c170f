"""Shared fixtures. The suite runs against the installed package only."""

import concurrent.futures
import gc
import importlib
import math
import os
import pathlib
import re
import struct
import subprocess
import sys
import sysconfig
import textwrap

import pytest

import backend
import korrin

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_TREE = HERE.parent

# The C library the interpreter's extension modules are built for, read
# from their ABI tag (cpython-312-x86_64-linux-musl): the test-only modules
# must be compiled for it too, and the installed ones link its sonames.
MUSL = sysconfig.get_config_var("SOABI").endswith("-linux-musl")
# The compilers of the test-only modules: CC and CXX when set (`make test
# LIBC=musl` sets zig's), else gcc for glibc and zig's clang for musl
# through the wrappers the musl build uses.
CC = os.environ.get("CC") or (str(SOURCE_TREE / "scripts" / "musl" / "cc") if MUSL else "gcc")
CXX = os.environ.get("CXX") or (str(SOURCE_TREE / "scripts" / "musl" / "c++") if MUSL else "g++")


# The object header's size in this build: 16 bytes, or 32 in a
# free-threaded one. Every instance size is written from it: the header,
# the native table pointer, then the payload.
OBJECT_HEADER = object.__basicsize__
VECTOR2_SIZE = OBJECT_HEADER + 8 + 8    # two 32-bit floats
VECTOR4_SIZE = OBJECT_HEADER + 8 + 32   # four 64-bit floats
IMAGE_SIZE = OBJECT_HEADER + 8 + 24     # raylib's Image record
RECT_SIZE = OBJECT_HEADER + 8 + 16      # raylib's Rectangle
# raylib's Texture, filter, wrap and the module's own two words (its
# window's epoch, the release check's decision): 36, padded to a word.
TEXTURE_SIZE = OBJECT_HEADER + 8 + 40


def slotted_size(slots):
    """The instance size of a Python class with `slots` entries in __slots__."""
    return OBJECT_HEADER + 8 * slots


FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))


@pytest.fixture(autouse=True)
def gil_stays_off():
    """On a free-threaded interpreter, fails the test after which the GIL is
    on: it imported a module (one of the package's, or one the test built
    from an example) that does not declare it can run without it."""
    yield
    if FREE_THREADED:
        assert not sys._is_gil_enabled(), "a module imported by this test turned the GIL back on"


def f32(value):
    """value narrowed to a 32-bit float, as a rectangle stores it: to
    nearest, ties to even, and beyond the range an infinity of the same
    sign. struct packs every finite result itself; what rounds to an
    infinity it refuses with OverflowError from Python 3.14 on (earlier
    versions gave the infinity), so that case is the model's own."""
    try:
        return struct.unpack("f", struct.pack("f", value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


def pytest_configure(config):
    location = pathlib.Path(korrin.__file__).resolve()
    if SOURCE_TREE / "src" in location.parents:
        raise pytest.UsageError(
            f"korrin was imported from the source tree ({location}); install it and run the tests from there"
        )
    config.addinivalue_line(
        "markers", "journal: reads the headless stand-in's call journal, so it skips on a real raylib"
    )
    config.addinivalue_line(
        "markers",
        "gpu_state: reads the texture state the GPU holds (the stand-in's, or OpenGL's on raylib's desktop"
        " platform), which raylib's memory platform does not show",
    )


# Fixtures that read the journal mark the tests that use them.
JOURNAL_FIXTURES = {"calls"}


def pytest_runtest_setup(item):
    if item.get_closest_marker("journal") and backend.current().journal is None:
        pytest.skip(backend.skip_reason())
    if item.get_closest_marker("gpu_state") and backend.current().platform == "memory":
        pytest.skip(f"reads the texture state the GPU holds; korrin runs on {backend.current().describe()}")


ADDRESS_IN_ID = re.compile(r" at 0x[0-9a-f]+")


def pytest_collection_modifyitems(config, items):
    for item in items:
        if JOURNAL_FIXTURES & set(getattr(item, "fixturenames", ())):
            item.add_marker(pytest.mark.journal)
    # Parallel workers each collect the suite and must find the same tests:
    # an id made from an object's default text holds its address, which
    # differs from process to process.
    unstable = [item.nodeid for item in items if ADDRESS_IN_ID.search(item.nodeid)]
    if unstable:
        listing = "\n  ".join(unstable[:10])
        raise pytest.UsageError(f"test ids that hold an object's address (give them ids=):\n  {listing}")


def build_native(source: pathlib.Path, name: str, out_dir: pathlib.Path, sources=()) -> pathlib.Path:
    """Compiles a test-only extension module against the running interpreter,
    from `source` and any further `sources` (compiled side by side), with
    the source tree's headers."""
    paths = sysconfig.get_paths()
    target = out_dir / (name + sysconfig.get_config_var("EXT_SUFFIX"))
    compiler = [
        CXX,
        # A sanitizer run instruments the test-only modules too.
        *os.environ.get("KORRIN_NATIVE_FLAGS", "").split(),
        "-std=c++20",
        "-fPIC",
        "-O1",
        "-Wall",
        "-Wextra",
        "-Wno-missing-field-initializers",
        "-Werror",
        "-fno-exceptions",
        "-fno-rtti",
        # korrin's code casts between object layouts that share a header.
        "-fno-strict-aliasing",
        "-fvisibility=hidden",
        "-I" + paths["include"],
        "-I" + str(SOURCE_TREE / "src"),
        "-I" + korrin.get_include(),
    ]
    if not sources:
        subprocess.run([*compiler, "-shared", str(source), "-o", str(target)], check=True)
        return target
    objects = out_dir / (name + ".objects")
    objects.mkdir(exist_ok=True)
    units = [source, *sources]
    outputs = [objects / f"{i}-{unit.stem}.o" for i, unit in enumerate(units)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        runs = [pool.submit(subprocess.run, [*compiler, "-c", str(unit), "-o", str(out)], check=True)
                for unit, out in zip(units, outputs)]
        for run in runs:
            run.result()
    subprocess.run([*compiler, "-shared", *map(str, outputs), "-o", str(target)], check=True)
    return target


def import_native(name, build_dir):
    """Builds tests/native/<name>.cpp as the module `name` in build_dir and
    imports it."""
    build_native(HERE / "native" / f"{name}.cpp", name, build_dir)
    sys.path.insert(0, str(build_dir))
    try:
        return importlib.import_module(name)
    finally:
        sys.path.remove(str(build_dir))


@pytest.fixture(scope="session")
def native_build_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("native")


@pytest.fixture(scope="session")
def rect_consumer(native_build_dir):
    """A peer native module that calls Rect through its published table."""
    return import_native("rect_consumer", native_build_dir)


@pytest.fixture(scope="session")
def texture_revenant(native_build_dir):
    """A peer native module defining a static Texture subclass whose
    finalizer revives the handle (tests/native/texture_revenant.cpp)."""
    return import_native("texture_revenant", native_build_dir)


@pytest.fixture(scope="session")
def collide_consumer(native_build_dir):
    """A peer native module that calls korrin.collide through its published
    table, found with the installed header."""
    return import_native("collide_consumer", native_build_dir)


def run_python(code: str, *args: str, check: bool = True) -> subprocess.CompletedProcess:
    """Runs code in a fresh interpreter of the one running the tests."""
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code), *args],
        capture_output=True,
        text=True,
        cwd=HERE,
    )
    if check and result.returncode != 0:
        raise AssertionError(f"subprocess failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result


def import_in_second_interpreter(name: str) -> list[str]:
    """Imports module `name` in a fresh process, then again in a second
    interpreter of that process; the lines it reported ("imported", or
    the ImportError's message). Skips where the build has no such
    interpreters."""
    testcapi = pytest.importorskip("_testcapi")
    if not hasattr(testcapi, "run_in_subinterp"):
        pytest.skip("no legacy subinterpreters in this build")
    return run_python(
        f"""
        import os, _testcapi
        import {name}
        r, w = os.pipe()
        _testcapi.run_in_subinterp(f'''
        import os
        try:
            import {name}
            os.write({{w}}, b"imported")
        except ImportError as e:
            os.write({{w}}, str(e).encode())
        ''')
        print(os.read(r, 1000).decode())
        """
    ).stdout.splitlines()


def traceback_names(excinfo) -> list[str]:
    """The code names along an exception's traceback."""
    names = []
    tb = excinfo.tb if hasattr(excinfo, "tb") else excinfo.__traceback__
    while tb is not None:
        names.append(tb.tb_frame.f_code.co_name)
        tb = tb.tb_next
    return names


# -- raylib, its window and its textures ----------------------------------------
# A stale release (UnloadTexture of a record whose texture is gone) can
# destroy another handle's texture that took the same id, so the suite
# checks for one around every texture test and once more at the end, as the
# library itself counts them: the stand-in's own state, or a real raylib's
# trace log.


@pytest.fixture(scope="session")
def raylib_log(native_build_dir):
    """tests/native/raylib_log.cpp, which reads raylib's trace log."""
    build_native(HERE / "native" / "raylib_log.cpp", "raylib_log", native_build_dir)
    os.environ[backend.NATIVE_DIR_ENV] = str(native_build_dir)
    sys.path.insert(0, str(native_build_dir))
    try:
        import raylib_log
    finally:
        sys.path.remove(str(native_build_dir))
    return raylib_log


@pytest.fixture(scope="session", autouse=True)
def raylib_session(raylib_log):
    """The window a raylib program opens before it loads textures (the
    stand-in has one open from the start), and at the end the check that
    catches releases no test's own check saw: handles that die between tests
    or when the session ends."""
    raylib = backend.current()
    raylib.listen(raylib_log)
    raylib.open_window()
    live = raylib.live
    # What the session holds from here to its end (the collected tests and
    # their parameters, the imported modules) is moved out of the
    # collector's reach, so that the collection each guard runs after its
    # test walks only what the tests made since: in a whole suite's session
    # that is a tenth of a second or more a test, otherwise.
    gc.freeze()
    yield raylib
    gc.collect()
    assert raylib.stale_releases == 0, "a texture reached UnloadTexture after its release"
    if raylib.journal is not None:
        assert raylib.journal.windowless_calls == 0, "a texture call reached raylib with no window open"
    # Every handle the tests made is gone by now, and took its texture.
    assert raylib.live == live, f"{raylib.live - live} texture(s) still live when the session ends"
    if raylib.real:
        # As a program ends: what is left dies with the window, quietly.
        raylib.lib.SetTraceLogLevel(LOG_NONE)
        raylib.lib.CloseWindow()


# raylib's TraceLogLevel that writes nothing.
LOG_NONE = 7


@pytest.fixture
def release_guard(raylib_session):
    """Checks that the test released no texture twice and left none behind,
    as the library counts them. Yields the shared journal, or None on a real
    raylib."""
    raylib = raylib_session
    stale, live = raylib.stale_releases, raylib.live
    yield raylib.journal
    gc.collect()
    assert raylib.stale_releases == stale, "a texture reached UnloadTexture after its release"
    assert raylib.live == live, "the test left textures behind"


@pytest.fixture
def calls(release_guard):
    """The shared journal, emptied for the test. Tests that use it are
    marked `journal`, and skip on a real raylib."""
    assert release_guard is not None, backend.skip_reason()
    release_guard.clear()
    return release_guard


@pytest.fixture
def gpu(release_guard, raylib_session):
    """The raylib backend, with its trace log emptied for the test: what any
    backend tells of the textures the test loads and releases."""
    raylib_session.clear()
    return raylib_session
