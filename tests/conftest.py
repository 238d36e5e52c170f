"""Shared fixtures. The suite runs against the installed package only."""

import gc
import os
import pathlib
import re
import subprocess
import sys
import sysconfig
import textwrap

import pytest

import headless
import korrin

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_TREE = HERE.parent


def pytest_configure(config):
    location = pathlib.Path(korrin.__file__).resolve()
    if SOURCE_TREE / "src" in location.parents:
        raise pytest.UsageError(
            f"korrin was imported from the source tree ({location}); install it and run the tests from there"
        )


ADDRESS_IN_ID = re.compile(r" at 0x[0-9a-f]+")


def pytest_collection_modifyitems(config, items):
    # Parallel workers each collect the suite and must find the same tests:
    # an id made from an object's default text holds its address, which
    # differs from process to process.
    unstable = [item.nodeid for item in items if ADDRESS_IN_ID.search(item.nodeid)]
    if unstable:
        listing = "\n  ".join(unstable[:10])
        raise pytest.UsageError(f"test ids that hold an object's address (give them ids=):\n  {listing}")


def build_native(source: pathlib.Path, name: str, out_dir: pathlib.Path, installed_headers=False) -> pathlib.Path:
    """Compiles a test-only extension module against the running interpreter
    (and, with `installed_headers`, the package's installed headers, as a
    native module built on korrin sees them)."""
    paths = sysconfig.get_paths()
    target = out_dir / (name + sysconfig.get_config_var("EXT_SUFFIX"))
    command = [
        os.environ.get("CXX", "g++"),
        "-std=c++20",
        "-shared",
        "-fPIC",
        "-O1",
        "-Wall",
        "-Wextra",
        "-Wno-missing-field-initializers",
        "-Werror",
        "-fno-exceptions",
        "-fno-rtti",
        "-I" + paths["include"],
        "-I" + str(SOURCE_TREE / "src"),
        *(["-I" + korrin.get_include()] if installed_headers else []),
        str(source),
        "-o",
        str(target),
    ]
    # A sanitizer run instruments the test-only modules too.
    command[1:1] = os.environ.get("KORRIN_NATIVE_FLAGS", "").split()
    subprocess.run(command, check=True)
    return target


@pytest.fixture(scope="session")
def native_build_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("native")


@pytest.fixture(scope="session")
def rect_consumer(native_build_dir):
    """A peer native module that calls Rect through its published table."""
    build_native(HERE / "native" / "rect_consumer.cpp", "rect_consumer", native_build_dir)
    sys.path.insert(0, str(native_build_dir))
    try:
        import rect_consumer
    finally:
        sys.path.remove(str(native_build_dir))
    return rect_consumer


@pytest.fixture(scope="session")
def collide_consumer(native_build_dir):
    """A peer native module that calls korrin.collide through its published
    table, found with the installed header."""
    build_native(HERE / "native" / "collide_consumer.cpp", "collide_consumer", native_build_dir, installed_headers=True)
    sys.path.insert(0, str(native_build_dir))
    try:
        import collide_consumer
    finally:
        sys.path.remove(str(native_build_dir))
    return collide_consumer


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


# -- Texture releases ---------------------------------------------------------
# A stale release (UnloadTexture of a record whose texture is gone) can
# destroy another handle's texture that took the same id, so the suite
# checks for one around every texture test and once more at the end.


@pytest.fixture(scope="session", autouse=True)
def no_stale_release_in_session():
    """Catches releases that no test's own check saw: handles that die
    between tests or when the session ends."""
    yield
    journal = headless.shared_journal()
    if journal is not None:
        gc.collect()
        assert journal.stale_releases == 0, "a texture reached UnloadTexture after its release"
        # Every handle the tests made is gone by now, and took its texture.
        assert journal.live == 0, f"{journal.live} texture(s) still live when the session ends"


@pytest.fixture
def release_guard():
    """Checks that the test released no texture twice and left none behind.
    Yields the shared journal, or None with a real raylib (then it checks
    nothing)."""
    journal = headless.shared_journal()
    if journal is None:
        yield None
        return
    stale, live = journal.stale_releases, journal.live
    yield journal
    gc.collect()
    assert journal.stale_releases == stale, "a texture reached UnloadTexture after its release"
    assert journal.live == live, "the test left textures behind"


@pytest.fixture
def calls(release_guard):
    """The shared journal, emptied for the test; skips with a real raylib."""
    if release_guard is None:
        pytest.skip(headless.skip_reason())
    release_guard.clear()
    return release_guard
