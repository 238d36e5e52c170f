"""korrin's public headers as native modules outside the package use them:
compiled against the installed copy alone (korrin.get_include(), never the
source tree), in C and in C++, and the example consumer calling Rect and
Texture through their tables."""

import ctypes
import os
import pathlib
import subprocess
import sys
import sysconfig
import types
import warnings

import pytest

import korrin
from capsules import capsule_pointer
from conftest import CC, CXX
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture

HERE = pathlib.Path(__file__).resolve().parent
CONSUMER = HERE.parent / "examples" / "consumer" / "consumer.cpp"
WARNINGS = ["-Wall", "-Wextra", "-Werror"]
LANGUAGES = {".c": [CC, "-std=c11"], ".cpp": [CXX, "-std=c++20", "-fno-exceptions", "-fno-rtti"]}


def includes():
    return ["-I" + sysconfig.get_paths()["include"], "-I" + korrin.get_include()]


def build_module(source: pathlib.Path, name: str, out_dir: pathlib.Path):
    """Compiles and imports an extension module that sees only the installed
    headers."""
    target = out_dir / (name + sysconfig.get_config_var("EXT_SUFFIX"))
    compiler, *standard = LANGUAGES[source.suffix]
    # A sanitizer run instruments these modules too, as conftest.build_native does.
    extra = os.environ.get("KORRIN_NATIVE_FLAGS", "").split()
    command = [compiler, *extra, *standard, "-shared", "-fPIC", "-O1", *WARNINGS, *includes(), str(source)]
    subprocess.run([*command, "-o", str(target)], check=True)
    sys.path.insert(0, str(out_dir))
    try:
        return __import__(name)
    finally:
        sys.path.remove(str(out_dir))


@pytest.fixture(scope="session")
def consumer(tmp_path_factory):
    return build_module(CONSUMER, "consumer", tmp_path_factory.mktemp("consumer"))


@pytest.fixture(scope="session")
def probe(tmp_path_factory):
    return build_module(HERE / "native" / "import_probe.c", "import_probe", tmp_path_factory.mktemp("probe"))


def test_headers_are_installed_beside_the_package():
    include = pathlib.Path(korrin.get_include())
    assert include.parent == pathlib.Path(korrin.__file__).parent
    assert {p.name for p in (include / "korrin").glob("*.h")} >= {"rect.h", "texture.h", "records.h", "collide.h"}


# raylib.h included first defines the records itself and its include guard.
RAYLIB_FIRST = """
#define RAYLIB_H
typedef struct Vector2 { float x, y; } Vector2;
typedef struct Rectangle { float x, y, width, height; } Rectangle;
typedef struct Image { void *data; int width, height, mipmaps, format; } Image;
typedef struct Texture { unsigned int id; int width, height, mipmaps, format; } Texture;
typedef Texture Texture2D;
"""


@pytest.mark.parametrize(
    "compiler, preamble",
    [
        pytest.param([CC, "-x", "c", "-std=c99"], "", id="c99"),
        pytest.param([CC, "-x", "c", "-std=c11", "-Wpedantic"], "", id="c11"),
        pytest.param([CXX, "-x", "c++", "-std=c++11"], "", id="c++11"),
        pytest.param([CXX, "-x", "c++", "-std=c++20"], "", id="c++20"),
        pytest.param([CXX, "-x", "c++", "-std=c++20"], RAYLIB_FIRST, id="after-raylib"),
    ],
)
def test_headers_compile_on_their_own(compiler, preamble):
    source = preamble + "#include <korrin/texture.h>\n#include <korrin/rect.h>\n#include <korrin/texture.h>\n"
    source += "#include <korrin/collide.h>\n#include <korrin/collide.h>\n"
    subprocess.run([*compiler, "-fsyntax-only", *WARNINGS, *includes(), "-"], input=source, text=True, check=True)


def test_helpers_find_the_published_tables(probe):
    rect_type, rect_table, texture_type, texture_table = probe.tables()
    assert rect_type is Rect and texture_type is Texture
    assert rect_table == capsule_pointer(vars(Rect)["__pyx_vtable__"])
    assert texture_table == capsule_pointer(vars(Texture)["__pyx_vtable__"])


# -- korrin_import_native on types that do not fit --------------------------

_capsule_new = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p)(
    ("PyCapsule_New", ctypes.pythonapi)
)
TABLE = ctypes.c_void_p(1234)


def published(cls, name=None):
    cls.__pyx_vtable__ = _capsule_new(ctypes.addressof(TABLE), name, None)
    return cls


@published
class Plain:
    __slots__ = ()


@published
class Wide:
    __slots__ = tuple("abcdefgh")


class Inherits(Plain):
    __slots__ = ()


@pytest.fixture
def fake_module(monkeypatch):
    module = types.ModuleType("fake_korrin")
    module.Plain, module.Wide, module.Inherits = Plain, Wide, Inherits
    module.Named = published(type("Named", (), {"__slots__": ()}), b"korrin.table")
    module.Bare = type("Bare", (), {"__slots__": (), "__pyx_vtable__": 42})
    module.not_a_type = Plain()
    monkeypatch.setitem(sys.modules, "fake_korrin", module)
    return module


SMALL = object.__basicsize__


# Each probe asks for the size of the type's instances; Plain's asks for more.
@pytest.mark.parametrize(
    "name, extra, error, message",
    [
        ("not_a_type", 0, TypeError, "fake_korrin.not_a_type is not a type"),
        ("Plain", 8, ValueError, f"Plain size changed.* Expected {SMALL + 8} .* got {SMALL}"),
        ("Inherits", 0, KeyError, "__pyx_vtable__"),
        ("Named", 0, TypeError, "not an unnamed capsule"),
        ("Bare", 0, TypeError, "not an unnamed capsule"),
        ("missing", 0, AttributeError, "missing"),
    ],
)
def test_import_refuses(probe, fake_module, name, extra, error, message):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(error, match=message):
            probe.probe("fake_korrin", name, SMALL + extra)


def test_import_failure_propagates(probe):
    with pytest.raises(ModuleNotFoundError):
        probe.probe("korrin.no_such_module", "Rect", 0)


def test_a_larger_instance_only_warns(probe, fake_module):
    with pytest.warns(RuntimeWarning, match=f"Wide size changed.* Expected {SMALL} "):
        assert probe.probe("fake_korrin", "Wide", SMALL) == (Wide, ctypes.addressof(TABLE))
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning):
            probe.probe("fake_korrin", "Wide", SMALL)


def test_an_exact_fit_is_silent(probe, fake_module):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert probe.probe("fake_korrin", "Plain", SMALL) == (Plain, ctypes.addressof(TABLE))


# -- The example consumer ----------------------------------------------------


def test_grid_builds_rects_through_the_table(consumer):
    cells = consumer.grid(3, 2, 1.5)
    assert all(type(cell) is Rect for cell in cells)
    assert cells == [Rect(column * 1.5, row * 1.5, 1.5, 1.5) for row in range(2) for column in range(3)]
    assert consumer.bounds(cells[4]) == cells[4].get_tuple() == (1.5, 1.5, 1.5, 1.5)


@pytest.mark.parametrize("probe_rect", [Rect(1, 1, 1, 1), Rect(0.5, 0.5, 2, 0.25), Rect(-1, -1, 1, 1), Rect(2, 0, 0, 0)])
def test_hits_agree_with_the_method(consumer, probe_rect):
    cells = consumer.grid(4, 4, 1.0)
    assert consumer.hits(cells, probe_rect) == [i for i, cell in enumerate(cells) if cell.collide_rect_rect(probe_rect)]


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda c: c.hits([Rect(), (0, 0, 1, 1)], Rect()), "item 1 is not a Rect but tuple"),
        (lambda c: c.hits([Rect()], (0, 0, 1, 1)), "must be korrin.rect.rect.Rect, not tuple"),
        (lambda c: c.bounds([0, 0, 1, 1]), "bounds.. needs a Rect, not list"),
        (lambda c: c.move(Image(1, 1)), "move.. needs a Texture, not korrin.image.image.Image"),
        (lambda c: c.unload_all([Texture(), None]), "item 1 is not a Texture but NoneType"),
    ],
)
def test_consumer_checks_types_before_the_tables(consumer, call, error):
    with pytest.raises(TypeError, match=error):
        call(consumer)


def test_textures_through_the_table(consumer, gpu):
    images = [Image(2, 3), Image(4, 1)]
    textures = consumer.load_all(images)
    assert [(type(t), t.valid, t.width, t.height) for t in textures] == [(Texture, True, 2, 3), (Texture, True, 4, 1)]

    moved = consumer.move(textures[0])
    assert type(moved) is Texture and moved.valid and moved.id != 0
    assert (textures[0].valid, textures[0].id) == (False, 0)

    loaded = [id for id, *_ in gpu.loads()]
    consumer.unload_all([moved, textures[1]])
    # Each released once, the moved one by its new handle.
    assert sorted(gpu.releases()) == sorted(loaded)
    assert not moved.valid and not textures[1].valid
