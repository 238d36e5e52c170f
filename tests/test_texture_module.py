"""Loading korrin.texture.texture: its companions and the order of the import
steps, the module's attributes, the class's shape, its function objects and
their argument handling, and the native method table."""

import ctypes
import gc
import importlib
import os
import pathlib
import sys
import textwrap
import types
import weakref

import pytest

import backend
import headless
import imagefiles
import korrin.enums
from korrin import _libc, _raylib
from capsules import capsule_name, capsule_pointer
from conftest import (IMAGE_SIZE, TEXTURE_SIZE, import_in_second_interpreter, run_python, slotted_size,
                      traceback_names)
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture import texture as texture_module
from korrin.texture.texture import Texture
from texts import TEXTS

pytestmark = pytest.mark.usefixtures("release_guard")

# Subprocess prelude: fake companion modules go into sys.modules before the
# texture module is imported for the first time.
FAKES = """
import enum, importlib, sys, types, warnings

def fake_image(slots=4, table=True, value=None, capsule=None):
    real = importlib.import_module("korrin.image.image")
    fake = types.ModuleType("korrin.image.image")
    if value is None:
        value = type("Image", (), {"__slots__": tuple(f"s{i}" for i in range(slots))})
        if table:
            value.__pyx_vtable__ = capsule or real.Image.__dict__["__pyx_vtable__"]
    fake.Image = value
    sys.modules["korrin.image.image"] = fake
    return real

def fake_enums(**names):
    real = importlib.import_module("korrin.enums")
    fake = types.ModuleType("korrin.enums")
    vars(fake).update(names)
    sys.modules["korrin.enums"] = fake
    return real

def restore(real):
    sys.modules[real.__name__] = real

def import_texture():
    try:
        import korrin.texture.texture as m
    except BaseException as e:
        names = []
        tb = e.__traceback__
        while tb is not None:
            names.append(tb.tb_frame.f_code.co_name)
            tb = tb.tb_next
        print("FAILED", type(e).__name__, str(e), names)
        return None
    print("IMPORTED")
    return m
"""

INIT = "init korrin.texture.texture"


def run_with_fakes(code):
    return backend.own_lines(run_python(FAKES + textwrap.dedent(code)).stdout.strip())


def image_size_message(found):
    return (
        "korrin.image.image.Image size changed, may indicate binary incompatibility. "
        f"Expected {IMAGE_SIZE} from C header, got {found} from PyObject"
    )


class TestImageBinding:
    def test_smaller_image_fails_the_import(self):
        lines = run_with_fakes("fake_image(slots=3)\nimport_texture()")
        assert lines == [f"FAILED ValueError {image_size_message(slotted_size(3))} ['import_texture', '{INIT}']"]

    def test_larger_image_warns_and_imports(self):
        lines = run_with_fakes(
            """
            fake_image(slots=5)
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                m = import_texture()
            print([(w.category.__name__, str(w.message)) for w in caught])
            print(m.Texture().id, m.__test__)
            """
        )
        assert lines == [
            "IMPORTED",
            str([("RuntimeWarning", image_size_message(slotted_size(5)))]),
            "0 {}",
        ]

    def test_size_warning_as_an_error_fails_the_import(self):
        lines = run_with_fakes(
            """
            fake_image(slots=5)
            warnings.simplefilter("error", RuntimeWarning)
            import_texture()
            """
        )
        assert lines == [f"FAILED RuntimeWarning {image_size_message(slotted_size(5))} ['import_texture', '{INIT}']"]

    @pytest.mark.parametrize(
        "fake, expected",
        [
            pytest.param("table=False", "KeyError '__pyx_vtable__'", id="no-table"),
            pytest.param("value=42", "TypeError korrin.image.image.Image is not a type object", id="not-a-type"),
            pytest.param(
                "capsule=__import__('datetime').datetime_CAPI",
                "ValueError PyCapsule_GetPointer called with incorrect name",
                id="named-capsule",
            ),
            pytest.param(
                "capsule=object()",
                "ValueError PyCapsule_GetPointer called with invalid PyCapsule object",
                id="not-a-capsule",
            ),
        ],
    )
    def test_image_refused(self, fake, expected):
        lines = run_with_fakes(f"fake_image({fake})\nimport_texture()")
        assert lines == [f"FAILED {expected} ['import_texture', '{INIT}']"]

    @pytest.mark.parametrize(
        "setup, expected",
        [
            pytest.param(
                'sys.modules["korrin.image.image"] = None',
                "ModuleNotFoundError import of korrin.image.image halted; None in sys.modules",
                id="image-module-missing",
            ),
            pytest.param(
                'sys.modules["korrin.image.image"] = types.ModuleType("korrin.image.image")',
                "AttributeError module 'korrin.image.image' has no attribute 'Image'",
                id="image-class-missing",
            ),
            pytest.param(
                'sys.modules["korrin.enums"] = None',
                "ModuleNotFoundError import of korrin.enums halted; None in sys.modules",
                id="enums-module-missing",
            ),
        ],
    )
    def test_companion_import_errors_propagate(self, setup, expected):
        lines = run_with_fakes(f"{setup}\nimport_texture()")
        assert lines[0].startswith(f"FAILED {expected} ")
        assert lines[0].endswith(f"'{INIT}']")


class TestEnumerationImport:
    def test_missing_name_fails_after_the_class_and_image_are_set_up(self):
        # The fake module sees how far the import got when TextureWrap is
        # asked for, after TextureFilter was taken.
        lines = run_with_fakes(
            """
            seen = []
            def missing(name):
                if name == "TextureWrap":
                    m = sys.modules["korrin.texture.texture"]
                    seen.append((vars(m).get("Texture"), "TextureFilter" in vars(m),
                                 "korrin.image.image" in sys.modules))
                raise AttributeError(name)
            real = fake_enums(TextureFilter=enum.IntEnum("TextureFilter", "Point Bilinear"),
                              __getattr__=missing)
            import_texture()
            texture, filter_taken, image_bound = seen[-1]
            print(texture, filter_taken, image_bound, "korrin.texture.texture" in sys.modules)
            restore(real)
            m = import_texture()
            # A retried import starts with a fresh module but the one class.
            print(m.Texture is texture, m.TextureWrap is real.TextureWrap, m.Texture().wrap)
            """
        )
        assert lines == [
            f"FAILED ImportError cannot import name TextureWrap ['import_texture', '{INIT}']",
            "<class 'korrin.texture.texture.Texture'> True True False",
            "IMPORTED",
            "True True 0",
        ]

    def test_registered_submodule_stands_in_for_a_missing_name(self):
        lines = run_with_fakes(
            """
            fake_enums(TextureFilter="filters")
            sys.modules["korrin.enums.TextureWrap"] = wraps = types.ModuleType("wraps")
            m = import_texture()
            print(m.TextureFilter, m.TextureWrap is wraps)
            """
        )
        assert lines == ["IMPORTED", "filters True"]

    def test_members_are_not_checked_at_import(self):
        # They are read when a texture is made, so the import succeeds and
        # only the making fails.
        lines = run_with_fakes(
            """
            fake_enums(TextureFilter=object(), TextureWrap=object())
            m = import_texture()
            t = m.Texture()
            print(t.filter, t.wrap)
            """
        )
        assert lines == ["IMPORTED", "0 0"]

    def test_error_other_than_attribute_error_propagates(self):
        lines = run_with_fakes(
            """
            def broken(name):
                if name == "TextureWrap":
                    raise LookupError("no " + name)
                raise AttributeError(name)
            fake_enums(TextureFilter=1, __getattr__=broken)
            import_texture()
            """
        )
        assert lines == [f"FAILED LookupError no TextureWrap ['import_texture', '{INIT}', 'broken']"]


# Subprocess prelude for a module caught half-way through its import: the
# class is reachable once it is ready (through object.__subclasses__(), or
# from a companion module the import itself imports), and so is its native
# table, before the module has bound what the table's entries need.
PARTIAL = """
import ctypes, importlib.abc, importlib.util
import backend, headless
from capsules import capsule_pointer

PARTIAL = ("Texture of partially initialized module 'korrin.texture.texture' cannot be used yet "
           "(most likely due to a circular import)")

def reachable_class():
    return next(c for c in object.__subclasses__() if c.__module__ == "korrin.texture.texture")

def try_table(texture, image=None):
    # Each entry called as a native caller would; then what raylib's log
    # tells of textures loaded and released, and how many that left live,
    # beside the one given to new.
    slots = ctypes.cast(capsule_pointer(vars(texture)["__pyx_vtable__"]), ctypes.POINTER(ctypes.c_void_p))
    one = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object)
    new = ctypes.PYFUNCTYPE(ctypes.py_object, headless.Texture)(slots[0])
    raylib = backend.start()
    record = raylib.load_texture()
    live = raylib.live
    raylib.clear()
    calls = [("new", lambda: new(record)), ("c_load", lambda: one(slots[1])("a.png")),
             ("c_load_from_image(None)", lambda: one(slots[2])(None))]
    if image is not None:
        calls.append(("c_load_from_image", lambda: one(slots[2])(image)))
    for name, call in calls:
        try:
            print(name, "returned", call())
        except Exception as e:
            print(name, type(e).__name__, "PARTIAL" if str(e) == PARTIAL else str(e))
    print("raylib", raylib.loads(), raylib.releases() == [record.id], raylib.live - live)
    handle = texture()
    print("empty handle", handle.valid, handle.id)

def import_during_next_import(name, companion):
    # The next import of `name` runs the companion's code first, then gives
    # the real module's attributes: a companion module with texture helpers
    # would import korrin.texture.texture the same way.
    real = importlib.import_module(name)
    del sys.modules[name]

    class Companion(importlib.abc.MetaPathFinder, importlib.abc.Loader):
        def find_spec(self, fullname, path, target=None):
            return importlib.util.spec_from_loader(fullname, self) if fullname == name else None

        def create_module(self, spec):
            return None

        def exec_module(self, module):
            sys.meta_path.remove(self)
            companion()
            vars(module).update({k: v for k, v in vars(real).items() if not k.startswith("__")})

    sys.meta_path.insert(0, Companion())
"""

# An image, from the real image module once the import has bound it.
AN_IMAGE = "sys.modules['korrin.image.image'].Image(2, 2)"
IMAGE_TYPE_ERROR = "c_load_from_image(None) TypeError Argument 'image' has incorrect type (expected korrin.image.image.Image, got NoneType)"


class TestPartiallyInitialized:
    """Every entry that needs a companion refuses with the interpreter's own
    ImportError until the module has bound it, and loads nothing: the
    texture `new` was given is released as on any later failure of new."""

    @pytest.mark.parametrize(
        "setup, failure, image, refusals",
        [
            pytest.param(
                'sys.modules["korrin.image.image"] = None',
                "ModuleNotFoundError import of korrin.image.image halted; None in sys.modules",
                None,
                ["c_load_from_image(None) ImportError PARTIAL"],
                id="image-missing",
            ),
            pytest.param(
                'fake_enums(TextureFilter=enum.IntEnum("TextureFilter", "Point Bilinear"))',
                "ImportError cannot import name TextureWrap",
                AN_IMAGE,
                [IMAGE_TYPE_ERROR, "c_load_from_image ImportError PARTIAL"],
                id="enums-incomplete",
            ),
        ],
    )
    def test_after_a_failed_import(self, setup, failure, image, refusals):
        lines = run_with_fakes(
            PARTIAL
            + f"""
{setup}
import_texture()
try_table(reachable_class(), {image})
"""
        )
        assert lines[0].startswith(f"FAILED {failure} ")
        assert lines[1:] == [
            "new ImportError PARTIAL",
            "c_load ImportError PARTIAL",
            *refusals,
            "raylib [] True -1",
            "empty handle False 0",
        ]

    @pytest.mark.parametrize(
        "companion, image, refusals",
        [
            pytest.param("korrin.image.image", None, ["c_load_from_image(None) ImportError PARTIAL"], id="image"),
            pytest.param(
                "korrin.enums",
                AN_IMAGE,
                [IMAGE_TYPE_ERROR, "c_load_from_image ImportError PARTIAL"],
                id="enums",
            ),
        ],
    )
    def test_during_a_circular_import(self, companion, image, refusals):
        lines = run_with_fakes(
            PARTIAL
            + f"""
def companion():
    from korrin.texture.texture import Texture
    print("methods", hasattr(Texture, "load"), hasattr(Texture, "load_from_image"))
    try_table(Texture, {image})

import_during_next_import({companion!r}, companion)
m = import_texture()
from korrin.image.image import Image
print("afterwards", m.Texture.load_from_image(Image(1, 1)).valid)
"""
        )
        assert lines == [
            "methods False False",
            "new ImportError PARTIAL",
            "c_load ImportError PARTIAL",
            *refusals,
            "raylib [] True -1",
            "empty handle False 0",
            "IMPORTED",
            "afterwards True",
        ]


class TestModule:
    def test_attributes(self):
        assert texture_module.Texture is Texture
        assert texture_module.TextureFilter is korrin.enums.TextureFilter
        assert texture_module.TextureWrap is korrin.enums.TextureWrap
        assert texture_module.__test__ == {}
        assert texture_module.__name__ == "korrin.texture.texture"
        assert texture_module.__package__ == "korrin.texture"
        assert texture_module.__doc__ is None
        assert texture_module.__builtins__ is sys.modules["builtins"]
        assert not hasattr(texture_module, "__path__")
        assert pathlib.Path(texture_module.__file__).parent.name == "texture"

    def test_no_module_level_functions(self):
        callables = sorted(name for name, value in vars(texture_module).items() if callable(value))
        assert callables == ["Texture", "TextureFilter", "TextureWrap"]

    def test_reimport_gives_the_same_module(self):
        del sys.modules["korrin.texture.texture"]
        try:
            again = importlib.import_module("korrin.texture.texture")
        finally:
            sys.modules["korrin.texture.texture"] = texture_module
        assert again is texture_module
        assert importlib.reload(texture_module) is texture_module
        assert texture_module.Texture is Texture

    @pytest.mark.skipif(not pathlib.Path("/proc/self/maps").exists(), reason="needs /proc/self/maps")
    def test_raylib_comes_from_korrin_libs(self):
        # Through the module's run-path, two levels above the module file;
        # the headless one a wheel carries when it is asked for.
        module_dir = pathlib.Path(texture_module.__file__).resolve().parent
        bundled = expected = module_dir.parent.parent / "korrin.libs" / "libraylib.so.600"
        chosen = os.environ.get("KORRIN_BACKEND") == "headless" and (bundled.parent / "headless").is_dir()
        if chosen:
            expected = bundled.parent / "headless" / "libraylib.so.600"
        maps = pathlib.Path("/proc/self/maps").read_text().splitlines()
        loaded = {line.split()[-1] for line in maps if line.endswith("libraylib.so.600")}
        # musl's loader maps the bundled one too, for the module's needed
        # name, although the module's calls reach the stand-in chosen.
        also = {str(bundled)} if chosen and _libc.describe().startswith("musl") else set()
        assert loaded - also == {str(expected)}
        assert _raylib.loaded_path() == expected

    def test_second_interpreter_is_refused(self):
        lines = import_in_second_interpreter("korrin.texture.texture")
        assert lines == [
            TEXTS["INTERPRETER_CHANGE"]
        ]


ATTRIBUTES = ["valid", "filter", "wrap", "id", "width", "height", "mipmaps", "format"]


class TestClass:
    def test_names(self):
        assert Texture.__name__ == Texture.__qualname__ == "Texture"
        assert Texture.__module__ == "korrin.texture.texture"
        assert Texture.__doc__ is None
        assert Texture.__bases__ == (object,)

    def test_no_behaviour_of_its_own(self):
        for slot in ("__init__", "__repr__", "__hash__", "__eq__", "__lt__", "__reduce_ex__", "__getstate__"):
            # object has a __getstate__ from 3.11 on.
            assert getattr(Texture, slot, None) is getattr(object, slot, None), slot
        t = Texture()
        assert t == t and t != Texture()
        assert repr(t).startswith("<korrin.texture.texture.Texture object at 0x")

    def test_class_is_immutable(self):
        with pytest.raises(TypeError, match="immutable type"):
            Texture.extra = 1
        with pytest.raises(TypeError, match="immutable type"):
            del Texture.load

    def test_attribute_table(self):
        descriptors = {k: v for k, v in vars(Texture).items() if isinstance(v, types.GetSetDescriptorType)}
        assert list(descriptors) == ATTRIBUTES
        assert all(d.__doc__ is None for d in descriptors.values())

    def test_class_dictionary(self):
        namespace = vars(Texture)
        function_type = type(namespace["unload"])
        assert isinstance(namespace["load"], staticmethod)
        assert isinstance(namespace["load_from_image"], staticmethod)
        assert type(namespace["load"].__func__) is function_type
        assert type(namespace["__reduce__"]) is function_type
        assert type(namespace["__setstate__"]) is function_type
        # Nothing else refers to the refusal hooks.
        hooks = (namespace["__reduce__"], namespace["__setstate__"])
        assert [k for k, v in namespace.items() if v in hooks] == ["__reduce__", "__setstate__"]

    def test_capsule(self):
        capsule = vars(Texture)["__pyx_vtable__"]
        assert type(capsule).__name__ == "PyCapsule"
        assert capsule_name(capsule) is None
        assert capsule_pointer(capsule) != 0

    def test_instances_are_plain_records(self):
        t = Texture()
        assert Texture.__basicsize__ == TEXTURE_SIZE and Texture.__itemsize__ == 0
        assert not gc.is_tracked(t)
        assert not hasattr(t, "__dict__")
        with pytest.raises(AttributeError):
            t.extra = 1
        with pytest.raises(TypeError):
            weakref.ref(t)

    def test_private_fields_are_not_attributes(self):
        for name in ("_raw", "_filter", "_wrap", "vtab"):
            assert not hasattr(Texture(), name)

    def test_python_subclass_gets_a_dictionary(self):
        class Sprite(Texture):
            pass

        s = Sprite(1, kind="sprite")
        s.name = "hero"
        assert vars(s) == {"name": "hero"}
        assert (s.id, s.filter, s.wrap) == (0, 0, 0)
        assert isinstance(s, Texture)

    def test_every_instance_points_at_the_table(self):
        class Sprite(Texture):
            pass

        table = capsule_pointer(vars(Texture)["__pyx_vtable__"])
        for handle in (Texture(), Sprite(), Sprite.__new__(Sprite)):
            assert ctypes.c_void_p.from_address(id(handle) + headless.TABLE_OFFSET).value == table


STATIC = ["load", "load_from_image"]


class TestFunctions:
    @pytest.mark.parametrize("name", ["unload", *STATIC])
    def test_function_attributes(self, name):
        function = getattr(Texture, name)
        assert function.__name__ == name
        assert function.__qualname__ == "Texture." + name
        assert function.__module__ == "korrin.texture.texture"
        assert function.__doc__ is None
        assert function.__defaults__ is None

    def test_annotations(self):
        load = Texture.load.__annotations__
        from_image = Texture.load_from_image.__annotations__
        assert load == from_image == {"return": "Texture"}
        assert load is not from_image
        assert Texture.unload.__annotations__ == {}

    @pytest.mark.parametrize("name", STATIC)
    def test_static_methods_bind_to_nothing(self, name):
        wrapped = vars(Texture)[name].__func__
        assert getattr(Texture, name) is wrapped
        assert getattr(Texture(), name) is wrapped

    def test_unload_binds_to_the_instance(self):
        t = Texture()
        bound = t.unload
        assert isinstance(bound, types.MethodType)
        assert bound.__self__ is t and bound.__func__ is vars(Texture)["unload"]

    @pytest.mark.parametrize(
        "call, message",
        [
            pytest.param(lambda t: t.unload(1), "unload() takes exactly 0 positional arguments (1 given)", id="unload-positional"),
            pytest.param(lambda t: t.unload(self=t), "unload() got an unexpected keyword argument 'self'", id="unload-keyword"),
            pytest.param(lambda t: Texture.unload(), "unload() needs an argument", id="unload-no-self"),
            pytest.param(lambda t: t.load(), "load() takes exactly 1 positional argument (0 given)", id="load-missing"),
            pytest.param(lambda t: t.load("a.png", "b.png"), "load() takes exactly 1 positional argument (2 given)", id="load-too-many"),
            pytest.param(lambda t: Texture.load(name="a.png"), "load() got an unexpected keyword argument 'name'", id="load-wrong-keyword"),
            pytest.param(lambda t: Texture.load("a.png", file_name="a.png"), "load() got multiple values for keyword argument 'file_name'", id="load-repeated"),
            pytest.param(lambda t: Texture.load(b"a.png"), "Argument 'file_name' has incorrect type (expected str, got bytes)", id="load-bytes"),
            pytest.param(lambda t: Texture.load(pathlib.Path("a.png")), "Argument 'file_name' has incorrect type (expected str, got PosixPath)", id="load-path"),
            pytest.param(lambda t: Texture.load(file_name=type("Name", (str,), {})("a.png")), "Argument 'file_name' has incorrect type (expected str, got Name)", id="load-str-subclass"),
            pytest.param(lambda t: Texture.load_from_image(), "load_from_image() takes exactly 1 positional argument (0 given)", id="image-missing"),
            pytest.param(lambda t: Texture.load_from_image(img=Image()), "load_from_image() got an unexpected keyword argument 'img'", id="image-wrong-keyword"),
            pytest.param(lambda t: Texture.load_from_image(7), "Argument 'image' has incorrect type (expected korrin.image.image.Image, got int)", id="image-int"),
            pytest.param(lambda t: Texture.load_from_image(t), "Argument 'image' has incorrect type (expected korrin.image.image.Image, got korrin.texture.texture.Texture)", id="image-texture"),
        ],
    )
    def test_argument_errors_come_before_any_raylib_call(self, gpu, call, message):
        t = Texture.load_from_image(Image(2, 2))
        gpu.clear()
        with pytest.raises(TypeError) as excinfo:
            call(t)
        assert str(excinfo.value) == message
        assert gpu.untouched()

    @pytest.mark.parametrize(
        "name, expected",
        [("load", "korrin.texture.texture.Texture.load"),
         ("load_from_image", "korrin.texture.texture.Texture.load_from_image")],
    )
    def test_type_errors_have_a_traceback_entry(self, name, expected):
        with pytest.raises(TypeError) as excinfo:
            getattr(Texture, name)(1.5)
        assert traceback_names(excinfo)[-1] == expected

    @pytest.mark.parametrize(
        "other, type_name",
        [
            pytest.param(None, "NoneType", id="none"),
            pytest.param(5, "int", id="int"),
            pytest.param(Rect(0, 0, 1, 1), "korrin.rect.rect.Rect", id="rect"),
            pytest.param(Image(1, 1), "korrin.image.image.Image", id="image"),
            pytest.param(headless.Texture(1, 1, 1, 1, 7), "Texture", id="raylib-record"),
        ],
    )
    def test_unload_refuses_what_is_not_a_texture(self, gpu, other, type_name):
        with pytest.raises(TypeError) as excinfo:
            vars(Texture)["unload"](other)
        assert str(excinfo.value) == (
            "descriptor 'unload' for 'korrin.texture.texture.Texture' objects doesn't apply to a "
            f"'{type_name}' object"
        )
        assert gpu.untouched()


# -- The native method table --------------------------------------------------
# Called the way a peer native module does: through the capsule's pointer,
# with the GIL held and the pending exception checked after each call.

NATIVE_PROTOTYPES = {
    "new": ctypes.PYFUNCTYPE(ctypes.py_object, headless.Texture),
    "c_load": ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object),
    "c_load_from_image": ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object),
    "c_unload": ctypes.PYFUNCTYPE(None, ctypes.py_object),
}


@pytest.fixture(scope="module")
def native():
    table = capsule_pointer(vars(Texture)["__pyx_vtable__"])
    slots = ctypes.cast(table, ctypes.POINTER(ctypes.c_void_p))
    return types.SimpleNamespace(
        **{name: prototype(slots[index]) for index, (name, prototype) in enumerate(NATIVE_PROTOTYPES.items())}
    )


class TestNativeTable:
    def test_new_takes_over_the_record(self, gpu, native):
        record = gpu.load_texture(4, 2)
        gpu.clear()

        t = native.new(record)

        assert type(t) is Texture
        assert (t.id, t.width, t.height, t.mipmaps, t.format) == record.fields()
        assert (t.filter, t.wrap) == (korrin.enums.TextureFilter.Bilinear, korrin.enums.TextureWrap.Repeat)
        assert headless.record_of(t).fields() == record.fields()
        assert ctypes.c_int.from_address(id(t) + headless.FILTER_OFFSET).value == t.filter
        assert ctypes.c_int.from_address(id(t) + headless.WRAP_OFFSET).value == t.wrap
        # Storing the record asks nothing of raylib; dropping the handle
        # releases the texture it was given.
        assert gpu.untouched()
        del t
        assert gpu.releases() == [record.id]
        if gpu.journal is not None:
            assert gpu.journal.calls() == [
                ("IsTextureValid", record.fields(), 0, 1),
                ("UnloadTexture", record.fields(), 0, 1),
            ]

    def test_new_failure_releases_the_record(self, gpu, native, monkeypatch):
        monkeypatch.setattr(texture_module, "TextureWrap", object())
        record = gpu.load_texture()
        live = gpu.live
        gpu.clear()

        with pytest.raises(AttributeError, match="has no attribute 'Repeat'") as excinfo:
            native.new(record)

        assert gpu.live == live - 1
        assert gpu.releases() == [record.id]
        if gpu.journal is not None:
            assert gpu.journal.calls()[-1] == ("UnloadTexture", record.fields(), 0, 1)
        assert "korrin.texture.texture.Texture.new" in traceback_names(excinfo)

    @pytest.mark.parametrize(
        "argument, error, message",
        [
            pytest.param(None, AttributeError, "'NoneType' object has no attribute 'encode'", id="none"),
            pytest.param(7, TypeError, "bad argument type for built-in operation", id="not-text"),
            pytest.param("\udc80.png", UnicodeEncodeError, None, id="lone-surrogate"),
            pytest.param("a.png\0.txt", ValueError, TEXTS["EMBEDDED_NULL"], id="nul"),
            pytest.param(type("Name", (str,), {})("a.png\0"), ValueError, TEXTS["EMBEDDED_NULL"],
                         id="nul-in-str-subclass"),
        ],
    )
    def test_c_load_refuses(self, gpu, native, argument, error, message):
        with pytest.raises(error) as excinfo:
            native.c_load(argument)
        if message is not None:
            assert str(excinfo.value) == message
        assert traceback_names(excinfo)[-1] == "korrin.texture.texture.Texture.c_load"
        assert gpu.untouched()

    def test_c_load_makes_no_type_test(self, gpu, native, tmp_path):
        name = tmp_path / "sprite.png"
        imagefiles.write_png(name, 3, 5, 4)

        t = native.c_load(type("Name", (str,), {})(name))

        assert type(t) is Texture and t.valid
        assert (t.width, t.height) == (3, 5)
        assert gpu.loads() == [(t.id, 3, 5, "R8G8B8A8", 1)]
        if gpu.journal is not None:
            assert gpu.journal.file_name(0) == bytes(name)

    def test_c_load_from_image(self, gpu, native):
        t = native.c_load_from_image(Image(3, 1))

        assert type(t) is Texture
        assert gpu.loads() == [(t.id, 3, 1, "R8G8B8A8", 1)]
        if gpu.journal is not None:
            assert gpu.journal.calls()[0] == ("LoadTextureFromImage", (t.id, 3, 1, 1, 7), 1, 1)

    def test_c_load_from_image_refuses_none(self, gpu, native):
        with pytest.raises(TypeError) as excinfo:
            native.c_load_from_image(None)
        assert str(excinfo.value) == (
            "Argument 'image' has incorrect type (expected korrin.image.image.Image, got NoneType)"
        )
        assert traceback_names(excinfo)[-1] == "korrin.texture.texture.Texture.c_load_from_image"
        assert gpu.untouched()

    def test_c_unload_releases_once(self, gpu, native):
        t = Texture.load_from_image(Image(2, 2))
        record = headless.record_of(t).fields()
        gpu.clear()

        assert native.c_unload(t) is None
        assert native.c_unload(t) is None
        del t

        assert gpu.releases() == [record[0]]
        if gpu.journal is None:
            return
        assert gpu.journal.calls() == [
            ("UnloadTexture", record, 0, 1),
            ("UnloadTexture", headless.ZERO_RECORD, 0, 0),
            ("IsTextureValid", headless.ZERO_RECORD, 0, 0),
        ]
