"""python -m korrin, which tells what korrin runs on, and the choice of the
headless backend: the raylib library read from its ELF file, and
KORRIN_BACKEND."""

import os
import pathlib
import platform
import shutil
import subprocess
import sys

import pytest

import backend
import korrin
from korrin import _raylib

LIBS = pathlib.Path(korrin.__file__).resolve().parent.parent / "korrin.libs"
CARRIED = LIBS / "headless" / "libraylib.so.600"

DESCRIPTIONS = {
    "headless": "the headless stand-in: textures in memory, no GPU, nothing drawn",
    "desktop": "raylib's desktop platform: GLFW on X11, OpenGL 3.3",
    "memory": "raylib's memory platform: the software renderer, no display",
}


def run_main(**env):
    """python -m korrin, with this process's environment (and its choice of
    backend) unless `env` says otherwise."""
    environment = {**os.environ, **env}
    return subprocess.run(
        [sys.executable, "-m", "korrin"], capture_output=True, text=True, env=environment, cwd="/"
    )


def test_names_korrin_the_interpreter_the_platform_and_raylib():
    result = run_main()

    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    raylib = backend.current()
    assert lines[0] == f"korrin {korrin.__version__} at {pathlib.Path(korrin.__file__).resolve().parent}"
    assert lines[1].startswith(f"Python {platform.python_version()} ({platform.python_implementation()}")
    assert lines[1].endswith(f" at {os.path.abspath(sys.executable)}")
    assert lines[2] == f"platform {platform.platform()}"
    assert lines[3] == f"raylib {raylib.path}"
    assert lines[4] == "  soname libraylib.so.600 (raylib 6.0)"
    assert lines[5] == "  " + DESCRIPTIONS[raylib.platform]


def test_names_the_raylib_the_suite_was_asked_to_run_on():
    # make test says which one it built the package with.
    expected = os.environ.get("KORRIN_EXPECTED_RAYLIB")
    if not expected:
        pytest.skip("KORRIN_EXPECTED_RAYLIB is not set: make test sets it")
    assert "  " + DESCRIPTIONS[expected] in run_main().stdout.splitlines()


@pytest.mark.parametrize(
    "choice, expected",
    [
        pytest.param("", None, id="unset"),
        pytest.param("bundled", None, id="bundled"),
        pytest.param("headless", "headless", id="headless"),
        pytest.param("gpu", "KORRIN_BACKEND='gpu': the choices are 'headless' and 'bundled'", id="unknown"),
    ],
)
def test_korrin_backend_chooses(choice, expected):
    result = run_main(KORRIN_BACKEND=choice)
    bundled = _raylib.inspect(LIBS / "libraylib.so.600")
    out = result.stdout.splitlines()

    if expected is None:
        assert (result.returncode, out[5]) == (0, "  " + DESCRIPTIONS[bundled.backend])
    elif expected == "headless" and (CARRIED.is_file() or bundled.headless):
        assert (result.returncode, out[5]) == (0, "  " + DESCRIPTIONS["headless"]), result.stdout
        assert out[6] == "  chosen by KORRIN_BACKEND=headless"
        if CARRIED.is_file():
            assert out[3] == f"raylib {CARRIED.resolve()}"
    elif expected == "headless":
        # A build linked against a real raylib carries no stand-in.
        assert result.returncode == 1
        assert out[3] == (
            "raylib: korrin.texture.texture does not import: KORRIN_BACKEND=headless asks for the headless "
            f"raylib, but this installation carries none (no {CARRIED})"
        )
    else:
        assert (result.returncode, out[3]) == (1, f"raylib: korrin.texture.texture does not import: {expected}")


def test_a_wheel_says_it_carries_the_stand_in():
    if not CARRIED.is_file():
        pytest.skip("this installation carries no headless stand-in beside its raylib: a wheel does")
    said = run_main(KORRIN_BACKEND="").stdout
    assert "  the headless stand-in is carried too: KORRIN_BACKEND=headless chooses it" in said


class TestTheElfFile:
    def test_dynamic_section_of_the_loaded_raylib(self):
        dynamic = _raylib.read_dynamic(backend.current().path)

        assert dynamic.soname == "libraylib.so.600"
        assert "libc.so.6" in dynamic.needed or any(name.startswith("libc.") for name in dynamic.needed)
        # Names may share their tails in the table: rlUnloadTexture holds UnloadTexture.
        assert b"UnloadTexture\0" in dynamic.strings and b"IsWindowReady\0" in dynamic.strings

    def test_an_interpreters_own_library(self):
        # Any shared object will do: the one that holds ctypes.
        import _ctypes

        dynamic = _raylib.read_dynamic(_ctypes.__file__)
        assert dynamic.soname is None or dynamic.soname != "libraylib.so.600"
        assert _raylib.inspect(_ctypes.__file__).backend is None

    @pytest.mark.parametrize(
        "content, message",
        [
            pytest.param(b"", "is not an ELF file", id="empty"),
            pytest.param(b"#!/bin/sh\n" + b"\0" * 64, "is not an ELF file", id="script"),
            pytest.param(b"\x7fELF\x03\x01" + b"\0" * 64, "unknown ELF class", id="unknown-class"),
        ],
    )
    def test_what_is_not_a_shared_object_is_refused(self, tmp_path, content, message):
        path = tmp_path / "libraylib.so.600"
        path.write_bytes(content)
        with pytest.raises(ValueError, match=message):
            _raylib.read_dynamic(path)

    def test_a_program_without_a_dynamic_section_is_refused(self, tmp_path):
        compiler = shutil.which("gcc")
        if compiler is None:
            pytest.skip("needs gcc")
        source = tmp_path / "main.c"
        source.write_text("int main(void) { return 0; }\n")
        program = tmp_path / "static"
        subprocess.run([compiler, "-static", str(source), "-o", str(program)], check=True)
        with pytest.raises(ValueError, match="has no dynamic section"):
            _raylib.read_dynamic(program)

    @pytest.mark.parametrize(
        "soname, version",
        [
            pytest.param("libraylib.so.600", "6.0", id="6.0"),
            pytest.param("libraylib.so.550", "5.5", id="5.5"),
            pytest.param("libraylib.so.6", None, id="short"),
            pytest.param("libraylib.so", None, id="none"),
            pytest.param(None, None, id="no-soname"),
        ],
    )
    def test_version_from_the_soname(self, soname, version):
        assert _raylib.Raylib(pathlib.Path("/x"), soname, None).version == version
