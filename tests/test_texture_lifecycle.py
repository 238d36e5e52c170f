"""Texture handles from making to release: calling the class, load,
load_from_image, valid, unload and deallocation, and which record reaches
which raylib function on the way: read back from raylib's own log of the
textures it loads and releases on every backend, and from the headless
stand-in's call journal where a test needs every call."""

import abc
import enum
import gc
import os
import subprocess
import sys
import textwrap
import types

import pytest

import headless
import imagefiles
import korrin.enums
from conftest import traceback_names
from headless import ZERO_RECORD
from korrin.image.image import Image
from korrin.texture import texture as texture_module
from korrin.texture.texture import Texture, TextureFilter, TextureWrap
from texts import TEXTS

# Every test here calls into raylib.
pytestmark = pytest.mark.usefixtures("release_guard")

BILINEAR = int(korrin.enums.TextureFilter.Bilinear)
REPEAT = int(korrin.enums.TextureWrap.Repeat)


def fields(handle):
    return (handle.id, handle.width, handle.height, handle.mipmaps, handle.format)


@pytest.fixture
def png(tmp_path):
    """A 3 x 2 RGBA image file: raylib format 7."""
    path = tmp_path / "sprite.png"
    imagefiles.write_png(path, 3, 2, 4)
    return path


@pytest.fixture
def adopt(gpu):
    """Puts a fresh texture that raylib loaded into a handle's record, as a
    native caller could, and releases at the end whatever the handle left
    live."""
    records = []

    def adopt(handle):
        record = gpu.load_texture()
        headless.record_of(handle).__init__(*record.fields())
        records.append(record)
        gpu.clear()
        return record.fields()

    yield adopt
    for record in records:
        if gpu.is_live(record.id):
            gpu.lib.UnloadTexture(record)


class Sprite(Texture):
    pass


class TestCallingTheClass:
    @pytest.mark.parametrize(
        "cls, args, kwargs",
        [
            pytest.param(Texture, (), {}, id="no-arguments"),
            pytest.param(Texture, (1, "two", None), {}, id="positional"),
            pytest.param(Texture, (), {"id": 5, "file_name": "a.png"}, id="keywords"),
            pytest.param(Texture, (Image(2, 2),), {"filter": 3}, id="mixed"),
            pytest.param(Sprite, (1,), {"wrap": 2}, id="subclass"),
        ],
    )
    def test_gives_an_empty_handle(self, gpu, cls, args, kwargs):
        t = cls(*args, **kwargs)

        assert type(t) is cls
        assert fields(t) == ZERO_RECORD
        assert (t.filter, t.wrap) == (0, 0)
        assert t.valid is False
        assert (gpu.loads(), gpu.releases()) == ([], [])
        if gpu.journal is not None:
            assert gpu.journal.calls() == [("IsTextureValid", ZERO_RECORD, 0, 0)]

    def test_abstract_subclass_is_refused_by_object(self):
        class Abstract(Texture, metaclass=abc.ABCMeta):
            @abc.abstractmethod
            def draw(self): ...

        with pytest.raises(TypeError, match="Can't instantiate abstract class Abstract"):
            Abstract()


class TestLoad:
    def test_loads_the_file_and_records_the_defaults(self, gpu, png):
        t = Texture.load(str(png))

        # The id is the one raylib gave the texture it loaded.
        assert gpu.loads() == [(t.id, 3, 2, "R8G8B8A8", 1)]
        assert t.id > 0 and fields(t)[1:] == (3, 2, 1, 7)
        # Recorded only: raylib was not asked to apply either mode, so the
        # texture samples as raylib made it, point-filtered.
        assert (t.filter, t.wrap) == (BILINEAR, REPEAT)
        assert type(t.filter) is int and type(t.wrap) is int
        assert gpu.sampling(t.id) in (None, (0, 0))
        assert t.valid is True
        if gpu.journal is not None:
            (load,) = gpu.journal.calls()[:1]
            assert load == ("LoadTexture", (t.id, 3, 2, 1, 7), 0, 1)
            assert gpu.journal.file_name(0) == os.fsencode(png)
            assert gpu.journal.functions() == ["LoadTexture", "IsTextureValid"]

    @pytest.mark.parametrize(
        "call",
        [
            pytest.param(lambda name: Texture.load(file_name=name), id="keyword"),
            pytest.param(lambda name: Sprite.load(name), id="through-subclass"),
            pytest.param(lambda name: Sprite().load(name), id="through-instance"),
        ],
    )
    def test_always_makes_a_plain_texture(self, png, call):
        t = call(str(png))
        assert type(t) is Texture
        assert t.valid

    def test_unreadable_file_gives_a_handle_without_texture(self, gpu, tmp_path):
        t = Texture.load(str(tmp_path / "missing.png"))

        assert fields(t) == ZERO_RECORD
        assert (t.filter, t.wrap) == (BILINEAR, REPEAT)
        del t
        assert (gpu.loads(), gpu.releases()) == ([], [])
        if gpu.journal is not None:
            assert gpu.journal.functions() == ["LoadTexture", "IsTextureValid"]

    @pytest.mark.parametrize(
        "name",
        [
            pytest.param("caf\u00e9.png", id="latin"),
            pytest.param("\u30c6\u30af\u30b9\u30c1\u30e3.png", id="japanese"),
            pytest.param("\U0001f3a8.png", id="astral"),
        ],
    )
    def test_name_reaches_raylib_as_utf8(self, gpu, tmp_path, name):
        # The file exists under its UTF-8 name only: raylib opens it only if
        # it is given those bytes.
        path = tmp_path / name
        imagefiles.write_png(path, 2, 2, 3)

        t = Texture.load(str(path))

        assert t.valid and t.format == 4
        assert gpu.loads() == [(t.id, 2, 2, "R8G8B8", 1)]
        if gpu.journal is not None:
            assert gpu.journal.file_name(0) == str(path).encode("utf-8")

    def test_name_cut_at_a_nul_is_not_opened(self, gpu, png):
        # The part before the NUL names a loadable file; the name given
        # does not.
        live = gpu.live

        with pytest.raises(ValueError, match="^embedded null character$"):
            Texture.load(str(png) + "\0.txt")

        assert gpu.untouched()
        assert gpu.live == live

    @pytest.mark.parametrize(
        "argument, error, message",
        [
            pytest.param(None, AttributeError, "'NoneType' object has no attribute 'encode'", id="none"),
            pytest.param(type("Name", (str,), {})("a.png"), TypeError,
                         "Argument 'file_name' has incorrect type (expected str, got Name)", id="str-subclass"),
            pytest.param(3, TypeError, "Argument 'file_name' has incorrect type (expected str, got int)", id="int"),
            pytest.param("\udc80.png", UnicodeEncodeError,
                         "'utf-8' codec can't encode character '\\udc80' in position 0: surrogates not allowed",
                         id="lone-surrogate"),
            # raylib would read the name up to the NUL and open another file.
            pytest.param("sprite.png\0.txt", ValueError, TEXTS["EMBEDDED_NULL"], id="nul-inside"),
            pytest.param("sprite.png\0", ValueError, TEXTS["EMBEDDED_NULL"], id="nul-at-end"),
            pytest.param("\0", ValueError, TEXTS["EMBEDDED_NULL"], id="nul-alone"),
        ],
    )
    def test_refused_before_raylib_is_called(self, gpu, argument, error, message):
        with pytest.raises(error) as excinfo:
            Texture.load(argument)

        assert str(excinfo.value) == message
        assert traceback_names(excinfo)[-1] == "korrin.texture.texture.Texture.load"
        assert gpu.untouched()


class TestLoadFromImage:
    def test_copies_the_image_into_a_texture(self, gpu):
        pixels = imagefiles.pattern(2, 3, 4)
        image = Image(2, 3, pixels)

        t = Texture.load_from_image(image)

        assert gpu.loads() == [(t.id, 2, 3, "R8G8B8A8", 1)]
        assert gpu.pixels(headless.record_of(t)) in (None, pixels)
        if gpu.journal is not None:
            assert gpu.journal.calls() == [("LoadTextureFromImage", (t.id, 2, 3, 1, 7), 1, 1)]
            assert gpu.pixels(headless.record_of(t)) == pixels
        assert (t.filter, t.wrap) == (BILINEAR, REPEAT)
        # The image is only borrowed.
        assert (image.width, image.height, image.mipmaps, image.format) == (2, 3, 1, 7)
        del image
        assert t.valid

    @pytest.mark.parametrize(
        "call",
        [
            pytest.param(lambda image: Texture.load_from_image(image=image), id="keyword"),
            pytest.param(lambda image: Sprite.load_from_image(image), id="through-subclass"),
            pytest.param(lambda image: Texture.load_from_image(type("Picture", (Image,), {})(1, 1)),
                         id="image-subclass"),
        ],
    )
    def test_accepted_forms(self, call):
        t = call(Image(1, 1))
        assert type(t) is Texture
        assert t.valid

    def test_empty_image_gives_a_handle_without_texture(self, gpu):
        t = Texture.load_from_image(Image())

        assert fields(t) == (0, 0, 0, 1, 7)
        assert t.valid is False
        assert gpu.loads() == []
        assert ("warning", "IMAGE: Data is not valid to load texture") in gpu.events()
        if gpu.journal is not None:
            assert gpu.journal.calls()[0] == ("LoadTextureFromImage", (0, 0, 0, 1, 7), 0, 0)

    @pytest.mark.parametrize(
        "argument, type_name",
        [pytest.param(None, "NoneType", id="none"), pytest.param(3, "int", id="int")],
    )
    def test_refused_before_raylib_is_called(self, gpu, argument, type_name):
        with pytest.raises(TypeError) as excinfo:
            Texture.load_from_image(argument)

        assert str(excinfo.value) == (
            f"Argument 'image' has incorrect type (expected korrin.image.image.Image, got {type_name})"
        )
        assert traceback_names(excinfo)[-1] == "korrin.texture.texture.Texture.load_from_image"
        assert gpu.untouched()


# Ways to spoil the defaults that `new` reads from the module's globals.
def _no_bilinear(monkeypatch):
    monkeypatch.setattr(texture_module, "TextureFilter", object())


def _no_repeat(monkeypatch):
    monkeypatch.setattr(texture_module, "TextureWrap", types.SimpleNamespace(Clamp=1))


def _text_bilinear(monkeypatch):
    monkeypatch.setattr(texture_module, "TextureFilter", types.SimpleNamespace(Bilinear="1"))


def _huge_repeat(monkeypatch):
    monkeypatch.setattr(texture_module, "TextureWrap", types.SimpleNamespace(Repeat=2**31))


def _no_global(monkeypatch):
    monkeypatch.delattr(texture_module, "TextureFilter")


SPOILED = [
    pytest.param(_no_bilinear, AttributeError, "'object' object has no attribute 'Bilinear'", id="no-bilinear"),
    pytest.param(_no_repeat, AttributeError, "'types.SimpleNamespace' object has no attribute 'Repeat'", id="no-repeat"),
    pytest.param(_text_bilinear, TypeError, TEXTS["INTEGER_REQUIRED"], id="text-bilinear"),
    pytest.param(_huge_repeat, OverflowError, TEXTS["INT_OVERFLOW"], id="huge-repeat"),
    pytest.param(_no_global, NameError, "name 'TextureFilter' is not defined", id="no-global"),
]

LOADERS = [
    pytest.param(lambda path: Texture.load(str(path)), "load", id="load"),
    pytest.param(lambda path: Texture.load_from_image(Image(2, 2)), "load_from_image", id="load_from_image"),
]


class TestDefaultModes:
    @pytest.mark.parametrize("spoil, error, message", SPOILED)
    @pytest.mark.parametrize("loader, name", LOADERS)
    def test_failure_releases_the_fresh_texture_first(
        self, gpu, png, monkeypatch, spoil, error, message, loader, name
    ):
        spoil(monkeypatch)
        live = gpu.live

        with pytest.raises(error) as excinfo:
            loader(png)

        assert str(excinfo.value) == message
        ((id, *_),) = gpu.loads()
        assert gpu.releases() == [id]
        assert gpu.live == live
        if gpu.journal is not None:
            load, check, release = gpu.journal.calls()
            assert check == ("IsTextureValid", load.record, 0, 1)
            assert release == ("UnloadTexture", load.record, 0, 1)
        assert traceback_names(excinfo)[-2:] == [
            f"korrin.texture.texture.Texture.{name}",
            "korrin.texture.texture.Texture.new",
        ]

    def test_every_later_load_fails_and_releases(self, gpu, png, monkeypatch):
        _no_bilinear(monkeypatch)
        released = []
        for _ in range(3):
            gpu.clear()
            with pytest.raises(AttributeError):
                Texture.load(str(png))
            ((id, *_),) = gpu.loads()
            released.append(gpu.releases() == [id])
            if gpu.journal is not None:
                assert gpu.journal.functions() == ["LoadTexture", "IsTextureValid", "UnloadTexture"]
        assert released == [True] * 3

    def test_unloadable_file_with_spoiled_defaults_releases_nothing(self, gpu, tmp_path, monkeypatch):
        _no_bilinear(monkeypatch)
        with pytest.raises(AttributeError):
            Texture.load(str(tmp_path / "missing.png"))
        assert (gpu.loads(), gpu.releases()) == ([], [])
        if gpu.journal is not None:
            assert gpu.journal.functions() == ["LoadTexture", "IsTextureValid"]

    class Filters(enum.IntEnum):
        Bilinear = 4

    class Number:
        def __int__(self):
            return 3

    @pytest.mark.parametrize(
        "bilinear, repeat, expected",
        [
            pytest.param(Filters.Bilinear, None, (4, REPEAT), id="int-enum-member"),
            pytest.param(2.9, None, (2, REPEAT), id="float"),
            pytest.param(Number(), None, (3, REPEAT), id="own-int"),
            pytest.param(True, -(2**31), (1, -(2**31)), id="bool-and-lowest"),
        ],
    )
    def test_members_are_read_at_each_load(self, png, monkeypatch, bilinear, repeat, expected):
        monkeypatch.setattr(texture_module, "TextureFilter", types.SimpleNamespace(Bilinear=bilinear))
        if repeat is not None:
            monkeypatch.setattr(texture_module, "TextureWrap", types.SimpleNamespace(Repeat=repeat))

        t = Texture.load(str(png))

        assert (t.filter, t.wrap) == expected
        assert type(t.filter) is int

    def test_builtins_stand_in_for_a_missing_global(self, png, monkeypatch):
        monkeypatch.delattr(texture_module, "TextureFilter")
        monkeypatch.setattr("builtins.TextureFilter", types.SimpleNamespace(Bilinear=5), raising=False)

        assert Texture.load(str(png)).filter == 5


def under_failing_allocations(call, measure):
    """Calls `call` with the n-th allocation from the interpreter's
    allocators failing, for n = 0, 1, 2, ... until a call succeeds. Returns
    what `measure()` read after each MemoryError, and the result."""
    testcapi = pytest.importorskip("_testcapi")
    after_failures = []
    for start in range(100):
        testcapi.set_nomemory(start, start + 1)
        try:
            result = call()
        except MemoryError:
            result = None
        finally:
            testcapi.remove_mem_hooks()
        if result is not None:
            return after_failures, result
        after_failures.append(measure())
    raise AssertionError("no call succeeded")


class TestFailedAllocation:
    @pytest.mark.parametrize("loader, name", LOADERS)
    def test_no_texture_is_loaded_for_a_handle_that_cannot_be_made(self, gpu, png, loader, name):
        live = gpu.live

        after_failures, handle = under_failing_allocations(lambda: loader(png), lambda: gpu.live - live)

        # Each allocation that can fail was made to, and none kept a texture.
        assert after_failures and after_failures == [0] * len(after_failures)
        assert handle.valid and gpu.live == live + 1


class TestValid:
    def test_asks_raylib_about_the_record_each_time(self, calls, png):
        t = Texture.load(str(png))
        record = fields(t)
        calls.clear()

        assert t.valid is True
        assert t.valid is True
        assert calls.calls() == [("IsTextureValid", record, 0, 1)] * 2


class TestUnload:
    def test_empty_handle_passes_the_zero_record(self, gpu):
        t = Texture()

        assert t.unload() is None
        assert gpu.releases() == []
        if gpu.journal is not None:
            assert gpu.journal.calls() == [("UnloadTexture", ZERO_RECORD, 0, 0)]

    def test_releases_and_clears_the_record(self, gpu, png):
        t = Texture.load(str(png))
        t.filter = 3
        record = fields(t)
        gpu.clear()

        t.unload()

        assert gpu.releases() == [record[0]]
        assert not gpu.is_live(record[0])
        if gpu.journal is not None:
            assert gpu.journal.calls() == [("UnloadTexture", record, 0, 1)]
        assert fields(t) == ZERO_RECORD
        assert t.valid is False
        # The modes are the handle's record of what was set, not the GPU's.
        assert (t.filter, t.wrap) == (3, REPEAT)

    def test_released_texture_reaches_raylib_at_most_once(self, gpu, png):
        t = Texture.load(str(png))
        record = fields(t)
        gpu.clear()

        t.unload()
        t.unload()
        t.filter = 2
        t.wrap = 1
        del t

        assert gpu.releases() == [record[0]]
        if gpu.journal is None:
            return
        assert gpu.journal.calls() == [
            ("UnloadTexture", record, 0, 1),
            ("UnloadTexture", ZERO_RECORD, 0, 0),
            ("SetTextureFilter", ZERO_RECORD, 2, 0),
            ("SetTextureWrap", ZERO_RECORD, 1, 0),
            ("IsTextureValid", ZERO_RECORD, 0, 0),
        ]

    def test_released_handle_spares_the_texture_that_took_its_id(self, gpu, png):
        # raylib's software renderer and the stand-in hand a released id out
        # again, so a stale record would name the new texture; Mesa's GL
        # gives fresh ids within one context.
        old = Texture.load(str(png))
        old_id = old.id
        old.unload()
        new = Texture.load(str(png))
        if gpu.platform != "desktop":
            assert new.id == old_id
        gpu.clear()

        old.unload()
        old.filter = TextureFilter.Bilinear
        old.wrap = TextureWrap.Clamp
        del old

        assert gpu.releases() == []
        assert gpu.is_live(new.id) and new.valid
        assert gpu.sampling(new.id) in (None, (0, 0))

    def test_through_the_class(self, gpu, png):
        t = Texture.load(str(png))
        Texture.unload(t)
        ((id, *_),) = gpu.loads()
        assert gpu.releases() == [id]
        if gpu.journal is not None:
            assert gpu.journal.functions() == ["LoadTexture", "UnloadTexture"]


class TestDeallocation:
    def test_releases_a_valid_texture(self, gpu, png):
        t = Texture.load(str(png))
        record = fields(t)
        live = gpu.live
        gpu.clear()

        del t

        assert gpu.releases() == [record[0]]
        assert gpu.live == live - 1
        if gpu.journal is not None:
            assert gpu.journal.calls() == [("IsTextureValid", record, 0, 1), ("UnloadTexture", record, 0, 1)]

    def test_subclass_uses_the_inherited_valid(self, gpu, adopt):
        s = Sprite()
        record = adopt(s)

        del s

        assert gpu.releases() == [record[0]]
        if gpu.journal is not None:
            assert gpu.journal.calls() == [("IsTextureValid", record, 0, 1), ("UnloadTexture", record, 0, 1)]

    class Truth:
        def __init__(self, value):
            self.value = value

        def __bool__(self):
            return self.value

    @pytest.mark.parametrize(
        "valid, released",
        [
            pytest.param(False, False, id="false"),
            pytest.param(None, False, id="none"),
            pytest.param(0, False, id="zero"),
            pytest.param([], False, id="empty-list"),
            pytest.param(Truth(False), False, id="own-false"),
            pytest.param(True, True, id="true"),
            pytest.param("yes", True, id="text"),
            pytest.param(Truth(True), True, id="own-true"),
        ],
    )
    def test_subclass_valid_decides(self, gpu, adopt, valid, released):
        class Held(Texture):
            pass

        Held.valid = property(lambda self: valid)
        s = Held()
        record = adopt(s)
        live = gpu.live

        del s

        assert gpu.releases() == ([record[0]] if released else [])
        assert gpu.live == live - released
        if gpu.journal is not None:
            assert gpu.journal.calls() == ([("UnloadTexture", record, 0, 1)] if released else [])

    class Owned(Texture):
        """Released only when its owner says so, on the handle itself."""

        @property
        def valid(self):
            return self.owns

    @pytest.mark.parametrize("owns", [True, False], ids=["owns", "does-not-own"])
    @pytest.mark.parametrize("in_cycle", [False, True], ids=["freed", "in-a-cycle"])
    def test_subclass_valid_reads_the_instance(self, gpu, adopt, monkeypatch, owns, in_cycle):
        seen = []
        monkeypatch.setattr(sys, "unraisablehook", seen.append)
        s = self.Owned()
        record = adopt(s)
        s.owns = owns
        if in_cycle:
            s.me = s
        live = gpu.live

        del s
        gc.collect()

        assert seen == []
        assert gpu.releases() == ([record[0]] if owns else [])
        assert gpu.live == live - owns
        if gpu.journal is not None:
            assert gpu.journal.calls() == ([("UnloadTexture", record, 0, 1)] if owns else [])

    @pytest.mark.parametrize(
        "chains, valid, released",
        [
            pytest.param(False, None, True, id="inherited-valid"),
            pytest.param(True, None, True, id="inherited-valid-del-calls-texture-del"),
            pytest.param(True, True, True, id="own-valid-true-del-calls-texture-del"),
            pytest.param(True, False, False, id="own-valid-false-del-calls-texture-del"),
            pytest.param(False, Texture.valid, True, id="texture-valid-named-again"),
            # The check runs after the subclass's own __del__ whether or
            # not that calls Texture.__del__, and its own valid decides.
            pytest.param(False, True, True, id="own-valid-del-skips-texture-del"),
            pytest.param(False, False, False, id="own-valid-false-del-skips-texture-del"),
        ],
    )
    def test_subclass_with_its_own_del_is_still_checked(self, gpu, adopt, monkeypatch, chains, valid, released):
        seen = []
        monkeypatch.setattr(sys, "unraisablehook", seen.append)
        said = []

        def __del__(self):
            said.append(self.name)
            if chains:
                super(Farewell, self).__del__()

        namespace = {"__del__": __del__}
        if valid is Texture.valid:
            namespace["valid"] = valid
        elif valid is not None:
            namespace["valid"] = property(lambda self: valid)
        Farewell = type("Farewell", (Texture,), namespace)
        s = Farewell()
        s.name = "hero"
        record = adopt(s)
        live = gpu.live

        del s

        assert said == ["hero"]
        assert seen == []
        assert gpu.releases() == ([record[0]] if released else [])
        assert gpu.live == live - released
        if gpu.journal is not None:
            unloads = [call for call in gpu.journal.calls() if call.function == "UnloadTexture"]
            assert unloads == ([("UnloadTexture", record, 0, 1)] if released else [])

    class Failing(Texture):
        @property
        def valid(self):
            raise LookupError("no validity")

    class BadTruth:
        def __bool__(self):
            raise LookupError("no truth")

    @pytest.mark.parametrize(
        "cls, message",
        [
            pytest.param(Failing, "no validity", id="valid-raises"),
            pytest.param(type("Odd", (Texture,), {"valid": BadTruth()}), "no truth", id="truth-raises"),
        ],
    )
    def test_error_goes_to_the_unraisable_hook(self, gpu, adopt, monkeypatch, capsys, cls, message):
        seen = []
        monkeypatch.setattr(
            sys, "unraisablehook", lambda u: seen.append((type(u.exc_value), str(u.exc_value), u.object))
        )
        s = cls()
        adopt(s)
        live = gpu.live

        del s

        assert seen == [(LookupError, message, "korrin.texture.texture.Texture.__dealloc__")]
        assert gpu.releases() == []
        assert gpu.live == live
        if gpu.journal is not None:
            assert "UnloadTexture" not in gpu.journal.functions()
        # Shown as an uncaught exception would be, before the hook runs.
        err = capsys.readouterr().err
        assert "Traceback (most recent call last)" in err
        assert f"LookupError: {message}" in err

    @staticmethod
    def failing(error):
        def valid(self):
            raise error("no validity")

        return type("Failing", (Texture,), {"valid": property(valid)})

    @pytest.mark.parametrize(
        "error",
        [
            pytest.param(LookupError, id="error"),
            pytest.param(SystemExit, id="system-exit"),
            pytest.param(KeyboardInterrupt, id="keyboard-interrupt"),
        ],
    )
    def test_error_is_shown_through_sys_excepthook(self, gpu, adopt, monkeypatch, capsys, error):
        # A program's own hook (a logger, a crash reporter) sees the error
        # as it sees an uncaught one, then the unraisable hook does.
        events = []

        def excepthook(kind, value, tb):
            events.append(("excepthook", kind, str(value), tb is value.__traceback__, tb.tb_frame.f_code.co_name))

        monkeypatch.setattr(sys, "excepthook", excepthook)
        monkeypatch.setattr(sys, "unraisablehook", lambda u: events.append(("unraisablehook", u.exc_type, u.object)))
        s = self.failing(error)()
        adopt(s)
        live = gpu.live

        del s

        # The frame of the traceback's last entry is the one that raised.
        assert events[0][:4] == ("excepthook", error, "no validity", True)
        assert events[1:] == [("unraisablehook", error, "korrin.texture.texture.Texture.__dealloc__")]
        assert capsys.readouterr().err == ""
        assert gpu.live == live

    def _raising_hook(*args):
        raise RuntimeError("the hook failed")

    def _exiting_hook(*args):
        raise SystemExit("the hook exits")

    @pytest.mark.parametrize(
        "setup, shown",
        [
            pytest.param(
                lambda mp: mp.delattr(sys, "excepthook"),
                ["sys.excepthook is missing\nTraceback (most recent call last)", "LookupError: no validity"],
                id="hook-missing",
            ),
            pytest.param(
                lambda mp: mp.setattr(sys, "excepthook", TestDeallocation._raising_hook),
                ["Error in sys.excepthook:\nTraceback", "RuntimeError: the hook failed",
                 "\nOriginal exception was:\nTraceback", "LookupError: no validity"],
                id="hook-raises",
            ),
            pytest.param(
                lambda mp: mp.setattr(sys, "excepthook", TestDeallocation._exiting_hook),
                ["Error in sys.excepthook:\nTraceback", "SystemExit: the hook exits",
                 "\nOriginal exception was:\nTraceback", "LookupError: no validity"],
                id="hook-exits",
            ),
            pytest.param(
                lambda mp: mp.setattr(sys, "excepthook", None),
                [TEXTS["EXCEPTHOOK_FAILED"], "TypeError: 'NoneType' object is not callable",
                 "\nOriginal exception was:\nTraceback", "LookupError: no validity"],
                id="hook-none",
            ),
        ],
    )
    def test_display_falls_back_to_the_interpreters_own(self, gpu, adopt, monkeypatch, capsys, setup, shown):
        seen = []
        monkeypatch.setattr(sys, "unraisablehook", lambda u: seen.append(u.exc_type))
        s = self.failing(LookupError)()
        adopt(s)
        setup(monkeypatch)

        del s

        err = capsys.readouterr().err
        assert all(text in err for text in shown), err
        assert [err.index(text) for text in shown] == sorted(err.index(text) for text in shown), err
        assert seen == [LookupError]

    @pytest.mark.parametrize(
        "keeper",
        [
            pytest.param(
                """
                class Keeper(Texture):
                    @property
                    def valid(self):
                        if not kept:
                            kept.append(self)
                        return True
                """,
                id="valid-stores-self",
            ),
            pytest.param(
                """
                sys.unraisablehook = lambda report: kept.append(report.exc_traceback.tb_frame.f_locals["self"])
                class Keeper(Texture):
                    @property
                    def valid(self):
                        if not kept:
                            raise LookupError("kept by the traceback")
                        return False
                """,
                id="hook-keeps-the-error",
            ),
        ],
    )
    def test_handle_kept_while_dying_stays_alive(self, keeper):
        # Freeing it anyway would leave `kept` dangling; the debug allocator
        # makes any use of freed memory fail loudly.
        code = "import gc, sys\nfrom korrin.texture.texture import Texture\nkept = []\n"
        code += textwrap.dedent(keeper) + textwrap.dedent(
            """
            # A free-threaded build counts an instance's reference to its
            # class per thread, and adds it to the class's count when the
            # collector runs.
            gc.collect()
            before = sys.getrefcount(Keeper)
            Keeper().unload()
            survivor = kept[0]
            gc.collect()
            # It holds its class like any other instance.
            print(type(survivor).__name__, survivor.id, survivor.filter, sys.getrefcount(Keeper) - before)
            survivor.tag = "alive"
            print(vars(survivor))
            """
        )
        result = subprocess.run(
            [sys.executable, "-c", code],
            capture_output=True,
            text=True,
            env={**os.environ, "PYTHONMALLOC": "debug"},
        )
        assert (result.returncode, result.stdout.splitlines()) == (0, ["Keeper 0 0 1", "{'tag': 'alive'}"]), result.stderr

    class Checked(Texture):
        @property
        def valid(self):
            return True

    @pytest.mark.parametrize(
        "cls, released, reported",
        [
            pytest.param(Checked, True, [], id="valid"),
            pytest.param(Failing, False, [LookupError], id="valid-raises"),
            pytest.param(type("Farewell", (Texture,), {"__del__": lambda self: None}), True, [], id="own-del"),
        ],
    )
    def test_pending_exception_survives(self, gpu, adopt, monkeypatch, cls, released, reported):
        # list.sort drops the keys made so far while the key function's
        # error is pending, so the handle dies with an exception set.
        seen = []
        monkeypatch.setattr(sys, "unraisablehook", lambda u: seen.append(type(u.exc_value)))
        error = KeyError("from the key function")

        def key(item):
            if item:
                raise error
            handle = cls()
            adopt(handle)
            return handle

        with pytest.raises(KeyError) as excinfo:
            sorted([0, 1], key=key)

        assert excinfo.value is error
        assert seen == reported
        assert (gpu.releases() != []) is released
        if gpu.journal is not None:
            assert ("UnloadTexture" in gpu.journal.functions()) is released


def unloads(gpu):
    """The releases since the log was last cleared: on the stand-in, each
    UnloadTexture call with the record it was handed; on a real raylib, the
    id its log tells of."""
    if gpu.journal is not None:
        return [call for call in gpu.journal.calls() if call.function == "UnloadTexture"]
    return gpu.releases()


def unload_of(gpu, record):
    """What unloads() shows for the one release of `record`."""
    return ("UnloadTexture", record, 0, 1) if gpu.journal is not None else record[0]


def collect_all():
    """Collects until a collection finds nothing. A finalizer that assigns
    `__class__` can make the interpreter (3.14) give the object a new
    dictionary, which it counts as a reference from outside the garbage: the
    cycle goes only in the next collection."""
    while gc.collect():
        pass


def _moves_in_del(valid):
    class Sibling(Texture):
        pass

    if valid is not None:
        Sibling.valid = property(lambda self: valid)

    class Mover(Texture):
        def __del__(self):
            self.__class__ = Sibling

    return Mover


def _moves_in_valid(valid):
    class Farewell(Texture):
        def __del__(self):
            raise AssertionError("not this handle's finalizer")

    class Mover(Texture):
        @property
        def valid(self):
            self.__class__ = Farewell
            return valid

    return Mover


def _del_decides(owns_after):
    class Owner(Texture):
        owns = not owns_after

        def __del__(self):
            self.owns = owns_after

        @property
        def valid(self):
            return self.owns

    return Owner


def _del_assigned_later(valid):
    cls = type("Later", (Texture,), {"valid": property(lambda self: valid)})
    cls.__del__ = lambda self: None
    return cls


def _init_subclass_does_not_chain(valid):
    class Base(Texture):
        def __init_subclass__(cls, **kwargs):
            pass

    class Child(Base):
        def __del__(self):
            pass

        @property
        def valid(self):
            return valid

    return Child


class TestCheckedOnceFinalizationIsOver:
    """Deallocation releases the texture exactly when `valid`, read as the
    handle stands once its own finalization has run, holds, and only when
    that finalization did not revive it: whatever the class defines, and
    whichever class the handle has by then. Each case fails if the
    interpreter stops calling the finalizer the module gives a class with a
    __del__ of its own."""

    @pytest.fixture
    def reports(self, monkeypatch):
        # What each report says, without its traceback, whose frames would
        # keep the handle alive.
        seen = []
        monkeypatch.setattr(
            sys, "unraisablehook", lambda r: seen.append((type(r.exc_value), str(r.exc_value), r.object))
        )
        return seen

    @pytest.mark.parametrize(
        "make, released",
        [
            pytest.param(lambda: _moves_in_del(None), True, id="del-moves-it-to-a-plain-sibling"),
            pytest.param(lambda: _moves_in_del(False), False, id="del-moves-it-to-a-sibling-whose-valid-says-no"),
            pytest.param(lambda: _moves_in_valid(False), False, id="valid-says-no-and-moves-it-to-a-class-with-own-del"),
            pytest.param(lambda: _moves_in_valid(True), True, id="valid-says-yes-and-moves-it-to-a-class-with-own-del"),
            pytest.param(lambda: _del_decides(False), False, id="del-makes-valid-say-no"),
            pytest.param(lambda: _del_decides(True), True, id="del-makes-valid-say-yes"),
            pytest.param(lambda: _del_assigned_later(True), True, id="del-assigned-to-the-class-later"),
            pytest.param(lambda: _del_assigned_later(False), False, id="del-assigned-later-valid-says-no"),
            pytest.param(lambda: _init_subclass_does_not_chain(True), True, id="init-subclass-does-not-chain"),
            pytest.param(lambda: _init_subclass_does_not_chain(False), False, id="init-subclass-does-not-chain-valid-says-no"),
        ],
    )
    @pytest.mark.parametrize("in_cycle", [False, True], ids=["freed", "in-a-cycle"])
    def test_valid_after_finalization_decides(self, gpu, adopt, reports, make, released, in_cycle):
        s = make()()
        record = adopt(s)
        if in_cycle:
            s.me = s
        live = gpu.live
        gpu.clear()

        del s
        collect_all()

        assert reports == []
        assert unloads(gpu) == ([unload_of(gpu, record)] if released else [])
        assert gpu.live == live - released

    @pytest.mark.parametrize("in_cycle", [False, True], ids=["freed", "in-a-cycle"])
    def test_pool_that_keeps_its_handles_keeps_their_textures(self, gpu, adopt, reports, in_cycle):
        pool = []

        class Pooled(Texture):
            def __del__(self):
                pool.append(self)

        s = Pooled()
        record = adopt(s)
        if in_cycle:
            s.me = s
        live = gpu.live

        del s
        collect_all()

        (kept,) = pool
        assert kept.valid and fields(kept) == record
        kept.filter = 3
        assert unloads(gpu) == [] and gpu.live == live
        gpu.clear()

        # Freed for good: Python finalizes an object once, so nothing runs
        # again, and the texture goes with it, once.
        vars(kept).pop("me", None)
        pool.clear()
        del kept
        collect_all()

        assert reports == []
        assert unloads(gpu) == [unload_of(gpu, record)]
        assert gpu.live == live - 1

    @pytest.mark.parametrize(
        "valid, released",
        [
            pytest.param(None, True, id="inherited-valid"),
            # Its valid can no longer be asked once the handle's own
            # finalizer is done: kept rather than released against it.
            pytest.param(True, False, id="own-valid"),
        ],
    )
    def test_del_assigned_while_the_handle_lives(self, gpu, adopt, reports, valid, released):
        said = []
        namespace = {} if valid is None else {"valid": property(lambda self: valid)}
        Late = type("Late", (Texture,), namespace)
        s = Late()
        record = adopt(s)
        Late.__del__ = lambda self: said.append("bye")
        live = gpu.live
        gpu.clear()

        del s

        assert said == ["bye"] and reports == []
        assert unloads(gpu) == ([unload_of(gpu, record)] if released else [])
        assert gpu.live == live - released

    @pytest.mark.parametrize("cls", [Texture, Sprite], ids=["texture", "subclass"])
    def test_calling_del_directly_releases_nothing(self, gpu, adopt, reports, cls):
        # Only the handle's deallocation releases: a handle still in use
        # keeps its texture, which then goes once, with the handle.
        s = cls()
        record = adopt(s)

        s.__del__()
        Texture.__del__(s)

        assert unloads(gpu) == [] and s.valid
        del s
        collect_all()
        assert unloads(gpu) == [unload_of(gpu, record)]

    def test_own_del_that_raises_is_reported_and_the_check_still_runs(self, gpu, adopt, reports):
        class Clumsy(Texture):
            def __del__(self):
                raise LookupError("dropped the tray")

        s = Clumsy()
        record = adopt(s)
        gpu.clear()

        del s

        assert reports == [(LookupError, "dropped the tray", vars(Clumsy)["__del__"])]
        assert unloads(gpu) == [unload_of(gpu, record)]


class TestRevivedByANativeFinalizer:
    """A Texture subclass that a native module defines statically: its
    finalizer runs from Texture's own deallocation, which must let a handle
    that finalizer revives live on, usable, and release its texture once,
    when the handle is freed for good."""

    @pytest.mark.parametrize("chains", [False, True], ids=["own-finalizer", "calls-texture-finalizer"])
    def test_lives_on_and_releases_once_later(self, gpu, adopt, texture_revenant, chains):
        texture_revenant.configure(1, chains)
        h = texture_revenant.Revenant()
        record = adopt(h)
        live = gpu.live

        del h

        (survivor,) = texture_revenant.kept
        assert type(survivor) is texture_revenant.Revenant
        assert survivor.valid and fields(survivor) == record
        survivor.filter = 1
        sampling = gpu.sampling(record[0])
        assert gpu.is_live(record[0]) and (sampling is None or sampling[0] == 1)
        assert unloads(gpu) == [] and gpu.live == live

        texture_revenant.kept.clear()
        del survivor

        assert unloads(gpu) == [unload_of(gpu, record)]
        assert gpu.live == live - 1
