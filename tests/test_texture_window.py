"""Textures and the window: raylib's texture calls reach the GPU through the
graphics context of the window open at the time. With no window open
(before InitWindow, after CloseWindow) a handle still records what is
assigned and gives up its record, but hands nothing to raylib: its desktop
platform would call GL functions that are not loaded. A window opened after
another starts a new context whose ids start from 1 again, so a handle of
the first window never releases or changes a texture of the second.

Each case runs in a process of its own, which opens and closes windows as a
program does (the stand-in's window is open from the start, and the case
closes it first), and reports what raylib's own log tells of the textures
loaded and released. A crash of that process fails the case."""

import json
import textwrap

import pytest

import backend
import imagefiles
from conftest import run_python

PRELUDE = """
import json, sys, time
import backend
from korrin.image.image import Image
from korrin.texture.texture import Texture, TextureFilter, TextureWrap

raylib = backend.start(window=False)
lib = raylib.lib
if lib.IsWindowReady():
    lib.CloseWindow()
raylib.clear()
png = sys.argv[1]
facts = {}

def fields(handle):
    return [handle.id, handle.width, handle.height, handle.mipmaps, handle.format]

def open_window():
    raylib.open_window()

def close_window():
    lib.CloseWindow()

def log(name):
    # What raylib's log told since the last one, and the stand-in's calls.
    facts[name] = [event for event in raylib.events() if event[0] != "init"]
    if raylib.journal is not None:
        facts[name + " calls"] = sorted(set(raylib.journal.functions()) - {"IsTextureValid"})
    raylib.clear()

def sampling(handle):
    return raylib.sampling(handle.id)
"""

EPILOGUE = """
if raylib.journal is not None:
    facts["windowless calls"] = raylib.journal.windowless_calls
print(json.dumps(facts))
"""


@pytest.fixture
def png(tmp_path):
    path = tmp_path / "sprite.png"
    imagefiles.write_png(path, 3, 2, 4)
    return path


def run_case(body, png):
    """What the case noted, after it ran to its end without a crash."""
    result = run_python(PRELUDE + textwrap.dedent(body) + EPILOGUE, str(png))
    facts = json.loads(backend.own_lines(result.stdout)[-1])
    # No call that would reach the GPU was made with no window open.
    assert facts.pop("windowless calls", 0) == 0
    return facts


def released(events):
    return [event[1] for event in events if event[0] == "unload"]


def loaded(events):
    return [event[1] for event in events if event[0] == "load"]


ZERO = [0, 0, 0, 0, 0]
GPU_CALLS = ["LoadTexture", "LoadTextureFromImage", "SetTextureFilter", "SetTextureWrap", "UnloadTexture"]


def no_gpu_calls(facts, name):
    """Nothing reached raylib's loaders, setters or release."""
    assert facts[name] == []
    assert not set(facts.get(name + " calls", [])) & set(GPU_CALLS)


class TestNoWindowYet:
    def test_handles_record_and_raylib_is_not_called(self, png):
        facts = run_case(
            """
            empty = Texture()
            empty.filter = TextureFilter.Point
            empty.wrap = TextureWrap.Clamp
            facts["empty"] = [empty.filter, empty.wrap, empty.valid]
            empty.unload()
            loaded = Texture.load(png)
            from_image = Texture.load_from_image(Image(2, 2))
            facts["loaded"] = [fields(loaded), loaded.valid, loaded.filter, loaded.wrap]
            facts["from image"] = [fields(from_image), from_image.valid]
            loaded.filter = TextureFilter.Trilinear
            facts["assigned"] = loaded.filter
            loaded.unload()
            del from_image, empty
            log("no window")
            """,
            png,
        )

        assert facts["empty"] == [0, 1, False]
        # What a failed load gives: nothing was loaded, and no loader called.
        assert facts["loaded"] == [ZERO, False, 1, 0]
        assert facts["from image"] == [ZERO, False]
        assert facts["assigned"] == 2
        no_gpu_calls(facts, "no window")

    def test_a_window_opened_afterwards_loads_as_usual(self, png):
        facts = run_case(
            """
            early = Texture()
            early.filter = TextureFilter.Bilinear
            open_window()
            raylib.clear()
            t = Texture.load(png)
            t.wrap = TextureWrap.Clamp
            facts["texture"] = [t.valid, t.id, sampling(t)]
            t.unload()
            log("window")
            """,
            png,
        )

        valid, id, state = facts["texture"]
        assert valid and id != 0
        assert state in (None, [0, 1])
        assert loaded(facts["window"]) == released(facts["window"]) == [id]


class TestAfterTheWindowCloses:
    def test_handles_give_up_their_records_without_raylib(self, png):
        facts = run_case(
            """
            open_window()
            t = Texture.load(png)
            kept = Texture.load_from_image(Image(2, 2))
            t.filter = TextureFilter.Bilinear
            facts["ids"] = [t.id, kept.id]
            close_window()
            raylib.clear()
            t.filter = TextureFilter.Point
            t.wrap = TextureWrap.MirrorRepeat
            # The record is still the one raylib gave: valid reads it.
            facts["after close"] = [t.valid, t.filter, t.wrap, fields(t)[1:]]
            t.unload()
            facts["unloaded"] = [fields(t), t.valid]
            del kept
            late = Texture.load(png)
            facts["late"] = [fields(late), late.valid]
            del late
            log("closed")
            """,
            png,
        )

        assert all(facts["ids"])
        assert facts["after close"] == [True, 0, 2, [3, 2, 1, 7]]
        assert facts["unloaded"] == [ZERO, False]
        assert facts["late"] == [ZERO, False]
        no_gpu_calls(facts, "closed")

    @pytest.mark.parametrize("closed", [True, False], ids=["closed-first", "left-open"])
    def test_at_interpreter_exit(self, png, closed):
        # Handles kept to the end die as the interpreter finishes: released
        # while their window is open, given up once it has closed. The log
        # of what happened then is printed after the interpreter is gone.
        body = f"""
            open_window()
            t = Texture.load(png)
            kept = [Texture.load_from_image(Image(2, 2)), t]
            facts["ids"] = [t.id, kept[0].id]
            if {closed}:
                close_window()
            raylib.clear()
            raylib.log.print_at_exit()
            """
        result = run_python(PRELUDE + textwrap.dedent(body) + EPILOGUE, str(png))
        lines = backend.own_lines(result.stdout)
        facts = json.loads(lines[0])
        at_exit = [line for line in lines[1:] if not line.startswith("warning")]

        if closed:
            assert at_exit == []
        else:
            # raylib's own textures die with the process, not through the log.
            assert sorted(at_exit) == sorted(f"unload {id} live" for id in facts["ids"])


class TestAnotherWindow:
    @pytest.mark.parametrize(
        "between",
        [
            pytest.param("", id="nothing-between"),
            # Any operation that finds no window open ends the window's epoch.
            pytest.param("Texture()", id="an-operation-between"),
        ],
    )
    def test_old_handle_spares_the_texture_that_took_its_id(self, png, between):
        facts = run_case(
            f"""
            open_window()
            old = Texture.load(png)
            old_id = old.id
            close_window()
            {between}
            open_window()
            new = Texture.load(png)
            facts["ids"] = [old_id, new.id]
            raylib.clear()
            old.filter = TextureFilter.Bilinear
            old.wrap = TextureWrap.Clamp
            old.unload()
            facts["old"] = [fields(old), old.filter]
            del old
            facts["new"] = [new.valid, raylib.is_live(new.id), sampling(new)]
            log("old handle")
            new.unload()
            log("new handle")
            """,
            png,
        )

        old_id, new_id = facts["ids"]
        # The second window's context hands the same id out again.
        assert new_id == old_id
        assert facts["old"] == [ZERO, 1]
        no_gpu_calls(facts, "old handle")
        valid, live, state = facts["new"]
        assert valid and live
        assert state in (None, [0, 0])
        assert released(facts["new handle"]) == [new_id]

    def test_the_window_clock_tells_a_reopened_window(self, png):
        # The first thing done in the new window is the old handle's
        # release, before anything loads there: the new window's clock
        # (GetTime, the seconds since InitWindow) reads less than the old
        # one last did.
        facts = run_case(
            """
            open_window()
            old = Texture.load(png)
            if raylib.journal is not None:
                raylib.journal.lib.korrin_headless_advance_clock(5.0)
            else:
                time.sleep(1.5)
            old.filter = TextureFilter.Point
            facts["old clock"] = lib.GetTime()
            close_window()
            open_window()
            raylib.clear()
            old.unload()
            facts["new clock"] = lib.GetTime()
            log("old handle")
            """,
            png,
        )

        if facts["new clock"] >= facts["old clock"]:
            pytest.skip("the new window was older than the old one when it closed: its clock tells nothing")
        no_gpu_calls(facts, "old handle")

    def test_a_texture_loaded_before_the_windows_are_told_apart_is_left_to_its_window(self, png):
        # The old window's textures hold ids 2 and 1 of the first ones
        # raylib hands out; 1 is released, so the new window's first load
        # takes it again without meeting a live handle: korrin cannot tell
        # the windows apart yet, and the texture counts as the old window's.
        # The next load takes the id the old handle holds, which tells.
        # From then on nothing of the old window, nor that first texture,
        # reaches raylib: it stays until its window closes.
        facts = run_case(
            """
            open_window()
            first = Texture.load(png)
            old = Texture.load(png)
            first_id, old_id = first.id, old.id
            first.unload()
            facts["old clock"] = lib.GetTime()
            close_window()
            open_window()
            # Older by now than the old window was when it closed, so that
            # its clock tells nothing.
            if raylib.real:
                time.sleep(1.0)
            facts["new clock"] = lib.GetTime()
            early = Texture.load(png)
            told = Texture.load(png)
            facts["ids"] = [first_id, old_id, early.id, told.id]
            raylib.clear()
            early.filter = TextureFilter.Bilinear
            old.unload()
            early.unload()
            log("old window")
            told.unload()
            log("told")
            """,
            png,
        )

        if facts["new clock"] < facts["old clock"]:
            pytest.skip("the new window was younger than the old one when it closed: its clock told them apart")
        first_id, old_id, early_id, told_id = facts["ids"]
        assert (early_id, told_id) == (first_id, old_id)
        no_gpu_calls(facts, "old window")
        assert released(facts["told"]) == [told_id]
