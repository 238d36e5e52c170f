"""The installed shared objects: what they export, what they need, and where
the texture module finds raylib."""

import importlib
import importlib.metadata
import os
import pathlib
import platform
import re
import shutil
import subprocess
import sys
import sysconfig

import pytest

import korrin
import korrin._libc
from conftest import MUSL, SOURCE_TREE

MODULES = {
    "korrin.rect.rect": "PyInit_rect",
    "korrin.collide.collide": "PyInit_collide",
    "korrin.texture.texture": "PyInit_texture",
    "korrin.vector2.vector2": "PyInit_vector2",
    "korrin.vector4.vector4": "PyInit_vector4",
    "korrin.image.image": "PyInit_image",
}
LIBS = pathlib.Path(korrin.__file__).parent.parent / "korrin.libs"
# A sanitizer build (tests/sanitizers/run sets this) also needs the shared
# sanitizer runtimes, and nothing else changes.
SANITIZER_RUNTIMES = ("libasan.so.", "libubsan.so.") if os.environ.get("KORRIN_SANITIZED") else ()
# The C library's sonames: glibc keeps the maths in libm.so.6 beside
# libc.so.6, musl has them all in its one libc.so.
C_LIBRARY = {"libc.so"} if MUSL else {"libc.so.6", "libm.so.6"}

pytestmark = pytest.mark.skipif(
    not (shutil.which("readelf") and shutil.which("nm")), reason="needs binutils (readelf, nm)"
)


def module_file(name):
    return pathlib.Path(importlib.import_module(name).__file__)


def dynamic_section(path):
    out = subprocess.run(["readelf", "-d", str(path)], check=True, capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", out)
    needed = [library for library in needed if not library.startswith(SANITIZER_RUNTIMES)]
    runpath = re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.+?)\]", out)
    return needed, runpath


def exported(path):
    out = subprocess.run(
        ["nm", "-D", "--defined-only", str(path)], check=True, capture_output=True, text=True
    ).stdout
    return sorted(line.split()[-1] for line in out.splitlines() if line.strip())


@pytest.mark.parametrize("name, entry", MODULES.items(), ids=MODULES.keys())
def test_each_module_exports_only_its_entry(name, entry):
    assert exported(module_file(name)) == [entry]


@pytest.mark.parametrize("name", MODULES, ids=MODULES.keys())
def test_no_interpreter_or_cxx_runtime_is_linked(name):
    needed, _ = dynamic_section(module_file(name))
    for library in needed:
        assert not library.startswith(("libpython", "libstdc++", "libgcc_s", "libc++", "libunwind")), library


@pytest.mark.parametrize("name", ["korrin.rect.rect", "korrin.collide.collide"])
def test_needs_only_the_c_library(name):
    needed, runpath = dynamic_section(module_file(name))
    assert set(needed) <= C_LIBRARY
    assert runpath == []


# The path a build's hot loops take (src/korrin/runtime/simd.h), as the
# module itself records it: SSE2 on x86-64 unless the build was made
# portable, which `make test PORTABLE=1` says by KORRIN_PORTABLE=1.
SIMD_PATH = "portable" if os.environ.get("KORRIN_PORTABLE") == "1" or platform.machine() != "x86_64" else "sse2"


@pytest.mark.parametrize("name", ["korrin.rect.rect", "korrin.collide.collide"])
def test_the_hot_loops_take_the_builds_path(name):
    marks = re.findall(rb"korrin simd path: (\w+)", module_file(name).read_bytes())
    assert {mark.decode() for mark in marks} == {SIMD_PATH}


def test_texture_finds_the_bundled_raylib():
    path = module_file("korrin.texture.texture")
    needed, runpath = dynamic_section(path)
    assert "libraylib.so.600" in needed
    assert set(needed) <= {"libraylib.so.600", *C_LIBRARY}
    assert runpath == ["$ORIGIN/../../korrin.libs"]
    assert (path.parent / "../../korrin.libs/libraylib.so.600").resolve() == (LIBS / "libraylib.so.600").resolve()
    assert (LIBS / "libraylib.so.600").is_file()
    assert not (LIBS / "libraylib.so.600").is_symlink()


def cmake():
    path = shutil.which("cmake")
    if path is None:
        pytest.skip("needs cmake")
    return path


def test_a_raylib_given_as_its_symbolic_link_is_bundled_as_the_file(tmp_path):
    # As a raylib build lays it out: the soname a link to the versioned file.
    # The headless library stands in for raylib; nothing is built, the
    # configuration alone decides what the bundle holds.
    real = tmp_path / "raylib" / "libraylib.so.6.0.0"
    real.parent.mkdir()
    shutil.copyfile(LIBS / "libraylib.so.600", real)
    link = real.with_name("libraylib.so.600")
    link.symlink_to(real.name)
    build = tmp_path / "build"
    subprocess.run(
        [
            cmake(),
            "-S",
            str(SOURCE_TREE),
            "-B",
            str(build),
            f"-DKORRIN_RAYLIB={link}",
            f"-DPython_EXECUTABLE={sys.executable}",
        ],
        check=True,
        capture_output=True,
    )
    prefix = tmp_path / "prefix"
    subprocess.run(
        [cmake(), "--install", str(build), "--component", "raylib", "--prefix", str(prefix)],
        check=True,
        capture_output=True,
    )
    assert sorted(path.name for path in prefix.rglob("*")) == ["korrin.libs", "libraylib.so.600"]
    bundled = prefix / "korrin.libs" / "libraylib.so.600"
    assert not bundled.is_symlink()
    assert bundled.read_bytes() == real.read_bytes()


def test_package_is_the_installed_one():
    assert "site-packages" in pathlib.Path(korrin.__file__).parts or "dist-packages" in pathlib.Path(
        korrin.__file__
    ).parts


def test_the_wheel_installed_is_for_this_c_library():
    # A local build is tagged linux_x86_64; auditwheel gives a wheel for
    # glibc a manylinux tag and one for musl a musllinux tag, and pip on
    # the other libc must refuse it.
    wheel = importlib.metadata.distribution("korrin").read_text("WHEEL")
    tags = [line.split(":", 1)[1].strip() for line in wheel.splitlines() if line.startswith("Tag:")]
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    # The ABI tag carries the build's flags (cp314t), as the modules' own does.
    abi = "cp" + sysconfig.get_config_var("SOABI").split("-")[1]
    family = "musllinux_" if MUSL else "manylinux"
    assert tags
    for tag in tags:
        assert tag.split("-")[:2] == [python, abi]
        platform_tag = tag.split("-")[2]
        assert platform_tag == "linux_x86_64" or (platform_tag.startswith(family) and platform_tag.endswith("_x86_64"))


def test_the_c_library_is_named():
    # The suite tells musl by the modules' ABI tag, the package asks glibc
    # first: the two must agree, with the version the library gives.
    name = korrin._libc.describe()
    if MUSL:
        assert re.fullmatch(r"musl \d+\.\d+\.\d+", name), name
    else:
        assert name == f"glibc {platform.libc_ver()[1]}"
