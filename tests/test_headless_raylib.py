"""The headless raylib backend on its own, driven through ctypes.

The library is the one named by KORRIN_RAYLIB_LIB, or else the one installed
beside the korrin package. The tests share the process, and so the backend's
textures, with every other test: they reset the journal, compare live counts
before and after, and unload what they load.
"""

import ctypes
import json
import os
import subprocess
import sys

import pytest

import imagefiles
from headless import (
    LIBRARY_ENV,
    Call,
    Image,
    Texture,
    journal,
    library_path,
    open_backend,
    shared_journal,
)

INT_MAX = 2**31 - 1

# The stand-in itself: nothing here is about a real raylib.
pytestmark = pytest.mark.journal


@pytest.fixture(scope="module")
def path():
    found = library_path()
    if found is None or not found.exists():
        if os.environ.get(LIBRARY_ENV):
            pytest.fail(f"{LIBRARY_ENV}={found} does not exist")
        pytest.skip("no headless libraylib.so.600 installed")
    return found


@pytest.fixture(scope="module")
def lib(path):
    library = open_backend(path)
    if library is None:
        pytest.skip(f"{path} is a real raylib, not the headless backend")
    return library


@pytest.fixture(autouse=True)
def fresh_journal(lib):
    # The same library and journal korrin's tests use (both come from
    # library_path()). Stale releases made before this test still count
    # against the session; the ones these tests make on purpose do not.
    shared = shared_journal()
    shared.clear()
    live = lib.korrin_headless_live_count()
    yield
    assert lib.korrin_headless_live_count() == live, "the test left textures behind"
    shared.discard_stale()


def last_call(lib):
    return journal(lib)[-1]


def pixels_of(lib, texture):
    size = lib.korrin_headless_texture_pixel_bytes(texture.id)
    address = lib.korrin_headless_texture_pixels(texture.id)
    return b"" if address is None else ctypes.string_at(address, size)


def image_of(buffer, width, height, format, mipmaps=1):
    data = None if buffer is None else ctypes.cast(buffer, ctypes.c_void_p)
    return Image(data, width, height, mipmaps, format)


# -- LoadTexture ------------------------------------------------------------


@pytest.mark.parametrize("channels, format", [(1, 1), (2, 2), (3, 4), (4, 7)])
def test_png_keeps_its_channels_as_the_matching_format(lib, tmp_path, channels, format):
    file = tmp_path / f"c{channels}.png"
    written = imagefiles.write_png(file, 3, 2, channels)
    live = lib.korrin_headless_live_count()

    texture = lib.LoadTexture(os.fsencode(file))

    assert texture.id > 0
    assert texture.fields()[1:] == (3, 2, 1, format)
    assert lib.korrin_headless_live_count() == live + 1
    assert pixels_of(lib, texture) == written
    lib.UnloadTexture(texture)
    assert lib.korrin_headless_texture_pixel_bytes(texture.id) == -1


def test_bmp_decodes_to_rgb_rows_top_first(lib, tmp_path):
    file = tmp_path / "picture.bmp"
    # Three pixels a row: each row is padded, which a wrong stride would show.
    written = imagefiles.write_bmp(file, 3, 2)

    texture = lib.LoadTexture(os.fsencode(file))

    assert texture.fields()[1:] == (3, 2, 1, 4)
    assert pixels_of(lib, texture) == written
    lib.UnloadTexture(texture)


def _garbage(path):
    path.write_bytes(b"not an image at all" * 10)


def _empty(path):
    path.write_bytes(b"")


def _truncated_png(path):
    imagefiles.write_png(path, 16, 16, 4)
    path.write_bytes(path.read_bytes()[:40])


def _directory(path):
    path.mkdir()


@pytest.mark.parametrize(
    "make",
    [None, _garbage, _empty, _truncated_png, _directory],
    ids=lambda make: getattr(make, "__name__", "_missing").lstrip("_"),
)
def test_unreadable_file_gives_the_zero_record(lib, tmp_path, make):
    file = tmp_path / "image.png"
    if make is not None:
        make(file)
    live = lib.korrin_headless_live_count()

    texture = lib.LoadTexture(os.fsencode(file))

    assert texture.fields() == (0, 0, 0, 0, 0)
    assert lib.korrin_headless_live_count() == live
    assert last_call(lib) == ("LoadTexture", (0, 0, 0, 0, 0), 0, 0)
    assert lib.korrin_headless_last_file_name() == os.fsencode(file)


def test_null_file_name_gives_the_zero_record(lib):
    texture = lib.LoadTexture(None)

    assert texture.fields() == (0, 0, 0, 0, 0)
    assert last_call(lib) == ("LoadTexture", (0, 0, 0, 0, 0), 0, 0)
    assert lib.korrin_headless_call_file_name(-1) is None
    assert lib.korrin_headless_last_file_name() is None


# -- LoadTextureFromImage ---------------------------------------------------

# raylib's uncompressed formats and their bytes per pixel.
BYTES_PER_PIXEL = {
    1: 1, 2: 2, 3: 2, 4: 3, 5: 2, 6: 2, 7: 4,
    8: 4, 9: 12, 10: 16,  # 32-bit float channels
    11: 2, 12: 6, 13: 8,  # 16-bit float channels
}


@pytest.mark.parametrize("format, size", BYTES_PER_PIXEL.items())
def test_image_pixels_are_copied_by_format_size(lib, format, size):
    source = imagefiles.pattern(5, 3, size)
    buffer = ctypes.create_string_buffer(source, len(source))

    texture = lib.LoadTextureFromImage(image_of(buffer, 5, 3, format))
    ctypes.memset(buffer, 0, len(source))

    assert texture.id > 0
    assert texture.fields()[1:] == (5, 3, 1, format)
    assert pixels_of(lib, texture) == source
    assert last_call(lib) == ("LoadTextureFromImage", texture.fields(), 1, 1)
    lib.UnloadTexture(texture)


def test_image_without_data_makes_a_texture_without_pixels(lib):
    texture = lib.LoadTextureFromImage(image_of(None, 8, 8, 7))

    assert texture.id > 0
    assert lib.korrin_headless_texture_pixel_bytes(texture.id) == 0
    assert lib.korrin_headless_texture_pixels(texture.id) is None
    assert last_call(lib) == ("LoadTextureFromImage", texture.fields(), 0, 1)
    lib.UnloadTexture(texture)


@pytest.mark.parametrize("width, height", [(0, 4), (4, 0), (0, 0), (-2, 4), (4, -1)])
@pytest.mark.parametrize("with_data", [True, False])
def test_empty_image_gives_id_zero_with_its_fields(lib, width, height, with_data):
    buffer = ctypes.create_string_buffer(4) if with_data else None
    live = lib.korrin_headless_live_count()

    texture = lib.LoadTextureFromImage(image_of(buffer, width, height, 7, mipmaps=3))

    assert texture.fields() == (0, width, height, 3, 7)
    assert lib.korrin_headless_live_count() == live
    assert last_call(lib) == ("LoadTextureFromImage", texture.fields(), int(with_data), 0)


def test_unrepresentable_size_is_refused_without_reading(lib):
    # A size that overflows must not turn into a small copy of the buffer.
    buffer = ctypes.create_string_buffer(16)

    texture = lib.LoadTextureFromImage(image_of(buffer, INT_MAX, INT_MAX, 10))

    assert texture.fields() == (0, INT_MAX, INT_MAX, 1, 10)


# -- UnloadTexture and ids --------------------------------------------------

ID_SEQUENCE_SCRIPT = """
import ctypes, json, sys

class Texture(ctypes.Structure):
    _fields_ = [(n, ctypes.c_uint if n == "id" else ctypes.c_int)
                for n in ("id", "width", "height", "mipmaps", "format")]

class Image(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p)] + [
        (n, ctypes.c_int) for n in ("width", "height", "mipmaps", "format")]

lib = ctypes.CDLL(sys.argv[1])
lib.LoadTextureFromImage.restype = Texture
lib.LoadTextureFromImage.argtypes = [Image]
lib.UnloadTexture.argtypes = [Texture]

def load():
    return lib.LoadTextureFromImage(Image(None, 1, 1, 1, 7))

first = [load() for _ in range(3)]
lib.UnloadTexture(first[0])
lib.UnloadTexture(first[2])
again = [load() for _ in range(3)]
print(json.dumps([[t.id for t in first], [t.id for t in again]]))
"""


def test_ids_start_at_one_and_reuse_the_latest_released_first(path):
    # A fresh process: the shared one has handed out ids already.
    result = subprocess.run(
        [sys.executable, "-c", ID_SEQUENCE_SCRIPT, str(path)],
        capture_output=True,
        text=True,
        check=True,
    )

    first, again = json.loads(result.stdout)

    assert first == [1, 2, 3]
    assert again == [3, 1, 4]


def test_releasing_twice_counts_one_stale_release(lib):
    texture = lib.LoadTextureFromImage(image_of(None, 2, 2, 7))

    lib.UnloadTexture(texture)
    lib.UnloadTexture(texture)

    assert lib.korrin_headless_stale_releases() == 1
    assert [entry[3] for entry in journal(lib)[1:]] == [1, 0]


@pytest.mark.parametrize("id, stale", [(0, 0), (INT_MAX, 1)])
def test_releasing_an_id_that_is_not_live(lib, id, stale):
    lib.UnloadTexture(Texture(id, 2, 2, 1, 7))

    assert lib.korrin_headless_stale_releases() == stale
    assert last_call(lib) == ("UnloadTexture", (id, 2, 2, 1, 7), 0, 0)


def test_stale_record_destroys_the_texture_that_took_its_id(lib):
    old = lib.LoadTextureFromImage(image_of(None, 2, 2, 7))
    lib.UnloadTexture(old)
    new = lib.LoadTextureFromImage(image_of(None, 4, 4, 1))
    assert new.id == old.id

    lib.UnloadTexture(old)

    assert lib.korrin_headless_texture_filter(new.id) == -1
    assert lib.korrin_headless_stale_releases() == 0
    lib.UnloadTexture(new)
    assert lib.korrin_headless_stale_releases() == 1


# -- IsTextureValid ---------------------------------------------------------


@pytest.mark.parametrize(
    "fields, valid",
    [
        ((1, 1, 1, 1, 1), True),
        # Only the record counts: this id was never handed out.
        ((INT_MAX, 640, 480, 1, 7), True),
        ((0, 640, 480, 1, 7), False),
        ((5, 0, 480, 1, 7), False),
        ((5, 640, 0, 1, 7), False),
        ((5, 640, 480, 0, 7), False),
        ((5, 640, 480, 1, 0), False),
        ((5, -640, 480, 1, 7), False),
        ((5, 640, -480, 1, 7), False),
        ((5, 640, 480, -1, 7), False),
        ((5, 640, 480, 1, -7), False),
    ],
)
def test_is_texture_valid_checks_the_record(lib, fields, valid):
    assert lib.IsTextureValid(Texture(*fields)) is valid
    assert last_call(lib) == ("IsTextureValid", fields, 0, int(valid))


# -- SetTextureFilter and SetTextureWrap ------------------------------------


@pytest.mark.parametrize(
    "setter, getter, last_mode",
    [
        ("SetTextureFilter", "korrin_headless_texture_filter", 5),
        ("SetTextureWrap", "korrin_headless_texture_wrap", 3),
    ],
)
def test_modes_are_recorded_on_the_live_texture(lib, setter, getter, last_mode):
    set_mode, get_mode = getattr(lib, setter), getattr(lib, getter)
    texture = lib.LoadTextureFromImage(image_of(None, 2, 2, 7))
    other = lib.LoadTextureFromImage(image_of(None, 2, 2, 7))
    assert get_mode(texture.id) == 0

    for mode in range(last_mode, -1, -1):
        set_mode(texture, mode)
        assert get_mode(texture.id) == mode
    set_mode(texture, 2)
    # raylib ignores modes it doesn't know.
    for unknown in (-1, last_mode + 1):
        set_mode(texture, unknown)
        assert last_call(lib) == (setter, texture.fields(), unknown, 0)
    assert get_mode(texture.id) == 2
    assert get_mode(other.id) == 0

    lib.UnloadTexture(texture)
    set_mode(texture, 1)
    assert last_call(lib) == (setter, texture.fields(), 1, 0)
    assert get_mode(texture.id) == -1
    lib.UnloadTexture(other)


# -- The journal ------------------------------------------------------------


def test_journal_logs_every_call_with_its_record(lib, tmp_path):
    file = tmp_path / "sprite.png"
    imagefiles.write_png(file, 4, 3, 4)

    texture = lib.LoadTexture(os.fsencode(file))
    lib.SetTextureFilter(texture, 1)
    lib.SetTextureWrap(texture, 2)
    valid = lib.IsTextureValid(texture)
    lib.UnloadTexture(texture)

    record = (texture.id, 4, 3, 1, 7)
    assert valid
    assert journal(lib) == [
        ("LoadTexture", record, 0, 1),
        ("SetTextureFilter", record, 1, 1),
        ("SetTextureWrap", record, 2, 1),
        ("IsTextureValid", record, 0, 1),
        ("UnloadTexture", record, 0, 1),
    ]
    assert lib.korrin_headless_call_file_name(0) == os.fsencode(file)
    assert lib.korrin_headless_call_file_name(1) is None


def test_file_names_are_kept_as_bytes(lib, tmp_path):
    first = os.fsencode(tmp_path / "caf\u00e9.png")
    second = os.fsencode(tmp_path) + b"/\xff\xfe.png"

    lib.LoadTexture(first)
    lib.LoadTexture(second)

    assert lib.korrin_headless_call_file_name(0) == first
    assert lib.korrin_headless_call_file_name(-1) == second
    assert lib.korrin_headless_last_file_name() == second


def test_reset_clears_the_log_but_keeps_textures(lib, tmp_path):
    file = tmp_path / "kept.png"
    imagefiles.write_png(file, 2, 2, 3)
    texture = lib.LoadTexture(os.fsencode(file))
    lib.SetTextureWrap(texture, 1)
    lib.UnloadTexture(Texture(INT_MAX, 1, 1, 1, 1))
    assert lib.korrin_headless_stale_releases() == 1

    lib.korrin_headless_reset()

    assert lib.korrin_headless_call_count() == 0
    assert lib.korrin_headless_call(0, ctypes.byref(Call())) == 0
    assert lib.korrin_headless_call_file_name(0) is None
    assert lib.korrin_headless_last_file_name() is None
    assert lib.korrin_headless_stale_releases() == 0
    assert lib.korrin_headless_texture_wrap(texture.id) == 1
    lib.UnloadTexture(texture)
    assert journal(lib) == [("UnloadTexture", texture.fields(), 0, 1)]


def test_journal_keeps_only_the_latest_calls(lib, tmp_path):
    capacity = lib.korrin_headless_journal_capacity()
    lib.LoadTexture(os.fsencode(tmp_path / "dropped.png"))
    for width in range(1, capacity + 5):
        lib.IsTextureValid(Texture(1, width, 1, 1, 1))

    assert lib.korrin_headless_call_count() == capacity
    call = Call()
    assert lib.korrin_headless_call(0, ctypes.byref(call)) == 1
    assert call.width == 5
    assert lib.korrin_headless_call(-1, ctypes.byref(call)) == 1
    assert call.width == capacity + 4
    for outside in (capacity, -capacity - 1):
        assert lib.korrin_headless_call(outside, ctypes.byref(call)) == 0
    # The latest file name outlives the dropped entry that carried it.
    assert lib.korrin_headless_last_file_name() == os.fsencode(tmp_path / "dropped.png")



# -- The window ---------------------------------------------------------------
# Closing the window takes every texture with it, so these run in processes
# of their own.

WINDOW_SCRIPT = """
import ctypes, json, sys
import headless

lib = headless.open_backend(sys.argv[1])
facts = {"ready at first": lib.IsWindowReady()}

def load():
    return lib.LoadTextureFromImage(headless.Image(None, 2, 2, 1, 7))

textures = [load(), load()]
lib.korrin_headless_advance_clock(2.5)
facts["clock"] = lib.GetTime()
lib.korrin_headless_reset()
lib.CloseWindow()
facts["closed"] = [lib.IsWindowReady(), lib.korrin_headless_live_count(),
                   lib.korrin_headless_texture_filter(textures[0].id)]
# Every call that would reach the GPU, made with no window: raylib's desktop
# platform crashes on the setters and the release.
lib.SetTextureFilter(textures[0], 1)
lib.SetTextureWrap(headless.Texture(), 2)
lib.SetTextureFilter(textures[0], 99)
lib.UnloadTexture(textures[1])
lib.UnloadTexture(headless.Texture())
windowless = load()
facts["windowless"] = [lib.korrin_headless_windowless_calls(), windowless.fields(),
                       lib.korrin_headless_stale_releases()]
lib.CloseWindow()
lib.InitWindow(320, 240, b"again")
lib.InitWindow(320, 240, b"once more")
facts["reopened"] = [lib.IsWindowReady(), lib.GetTime(), [load().id for _ in range(2)]]
facts["journal"] = [(e.function, e.argument, e.outcome) for e in headless.journal(lib)
                    if e.function in ("InitWindow", "CloseWindow")]
print(json.dumps(facts))
"""


def test_closing_the_window_takes_its_textures_and_ids_restart(path):
    result = subprocess.run(
        [sys.executable, "-c", WINDOW_SCRIPT, str(path)], capture_output=True, text=True, check=True,
        cwd=os.path.dirname(__file__),
    )

    facts = json.loads(result.stdout)

    assert facts["ready at first"] is True
    assert facts["clock"] == 2.5
    assert facts["closed"] == [False, 0, -1]
    # The first filter call and the nonzero release; nothing is loaded.
    # An unknown mode reaches nothing, nor does the release of id 0.
    assert facts["windowless"] == [4, [0, 2, 2, 1, 7], 0]
    assert facts["reopened"] == [True, 0.0, [1, 2]]
    assert facts["journal"] == [
        ["CloseWindow", 2, 1],
        ["CloseWindow", 0, 0],
        ["InitWindow", 0, 1],
        ["InitWindow", 0, 0],
    ]


TRACE_SCRIPT = """
import ctypes, json, os, sys
import headless

lib = headless.open_backend(sys.argv[1])
libc = ctypes.CDLL(None)
libc.vsnprintf.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_void_p]
lines = []

@ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p)
def heard(level, text, args):
    buffer = ctypes.create_string_buffer(512)
    libc.vsnprintf(buffer, 512, text, args)
    lines.append([level, buffer.value.decode()])

lib.LoadTextureFromImage(headless.Image(None, 1, 1, 1, 7))  # before anyone listens
lib.SetTraceLogCallback(heard)
file = os.path.join(sys.argv[2], "sprite.png")
with open(file, "wb") as out:
    out.write(bytes.fromhex(sys.argv[3]))
texture = lib.LoadTexture(file.encode())
lib.UnloadTexture(texture)
lib.UnloadTexture(texture)
lib.UnloadTexture(headless.Texture())
lib.LoadTextureFromImage(headless.Image(None, 0, 4, 1, 7))
lib.CloseWindow()
lib.LoadTextureFromImage(headless.Image(None, 4, 4, 1, 7))
lib.InitWindow(1, 1, b"")
lib.SetTraceLogLevel(4)
lib.UnloadTexture(texture)
lib.LoadTextureFromImage(headless.Image(None, 0, 4, 1, 7))
lib.SetTraceLogCallback(None)
lib.LoadTextureFromImage(headless.Image(None, 0, 4, 1, 7))
print(json.dumps([texture.id, lines]))
"""


def test_trace_log_tells_what_raylib_does_in_its_words(path, tmp_path):
    png = tmp_path / "source.png"
    imagefiles.write_png(png, 3, 2, 3)
    result = subprocess.run(
        [sys.executable, "-c", TRACE_SCRIPT, str(path), str(tmp_path), png.read_bytes().hex()],
        capture_output=True, text=True, check=True, cwd=os.path.dirname(__file__),
    )

    id, lines = json.loads(result.stdout)

    assert result.stderr == ""
    assert lines == [
        [3, f"TEXTURE: [ID {id}] Texture loaded successfully (3x2 | R8G8B8 | 1 mipmaps)"],
        # raylib logs every release of a nonzero id, live or not.
        [3, f"TEXTURE: [ID {id}] Unloaded texture data from VRAM (GPU)"],
        [3, f"TEXTURE: [ID {id}] Unloaded texture data from VRAM (GPU)"],
        [4, "IMAGE: Data is not valid to load texture"],
        [3, "Window closed successfully"],
        [4, "GL: GPU is not ready to load data, trying to load before InitWindow()?"],
        [3, "Initializing raylib 6.0"],
        # The threshold keeps the information out, the warning in.
        [4, "IMAGE: Data is not valid to load texture"],
    ]
