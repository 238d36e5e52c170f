"""What one fuzz input does: bytes become a short program of constructor
calls, method calls, attribute writes and index operations on Rects and
Textures, with arguments drawn from numbers, sequences, the companion types
and the hostile zoo.

Every Rect operation runs on the rectangle and on its model
(tests/oracle/model.py) and must agree with it: the same result or the same
exception type (and message, where the contract words one), the same
rectangle afterwards, and no change at all when the operation failed. Every
Texture operation must give a result or the documented exception, leave the
handle unchanged unless it succeeded, and never pass a released texture to
raylib again (the headless backend counts such releases). Every batch call
of korrin.collide must answer, or refuse with the error led by the item's
place, as the per-item Rect method does on fresh copies of its arguments.

Nothing here needs atheris: fuzz_korrin.py feeds it under the fuzzer, and
tests/test_fuzz_regressions.py replays the kept inputs with plain pytest.
"""

import math
import os
import pathlib
import struct
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))

import headless  # noqa: E402
import korrin.collide.collide as collide  # noqa: E402
import imagefiles  # noqa: E402
from korrin.image.image import Image  # noqa: E402
from korrin.rect.rect import Rect  # noqa: E402
from korrin.texture.texture import Texture  # noqa: E402
from korrin.vector2.vector2 import Vector2  # noqa: E402
from korrin.vector4.vector4 import Vector4  # noqa: E402
from oracle import harness, zoo  # noqa: E402
from oracle.harness import Hostile, Lit, Op, RectR, Seq, Vec  # noqa: E402
from oracle.model import RectModel, as_int32, expect_load, expect_load_from_image  # noqa: E402


class Source:
    """Reads choices off the input; past its end every read gives zeros."""

    def __init__(self, data: bytes):
        self.data, self.pos = data, 0

    def remaining(self):
        return len(self.data) - self.pos

    def take(self, n):
        chunk = self.data[self.pos : self.pos + n]
        self.pos += n
        return chunk.ljust(n, b"\0")

    def below(self, n):
        """A choice among n (n <= 65536)."""
        size = 1 if n <= 256 else 2
        return int.from_bytes(self.take(size), "little") % n

    def pick(self, options):
        return options[self.below(len(options))]

    def float64(self):
        return struct.unpack("<d", self.take(8))[0]

    def float32(self):
        return struct.unpack("<f", self.take(4))[0]

    def big_int(self):
        size = self.below(160)
        value = int.from_bytes(self.take(size), "little")
        return -value if self.below(2) else value


HARD = [
    0.0, -0.0, math.nan, math.inf, -math.inf, 5e-324, 2.0**-149, 2.0**-150, 2.0**-126,
    3.4028234663852886e38, 3.4028235677973362e38, 3.4028235677973366e38, 2.0**128,
    2.0**24, 2.0**24 + 1, 2.0**24 + 3, 2.0**24 - 1, 0.1, 0.5, 1.0, 1.5, -1.0, 10.0, 1e39,
]
INTS = [0, 1, -1, 2, 3, 4, 9, 2**24 + 1, 2**31 - 1, 2**31, -(2**31), 2**53 + 1, 2**60 + 2**36 + 1, 2**1024, True, False]
OTHERS = ["", "1", "ab", None, b"1", 1j]
ZOO_NAMES = sorted(zoo.ZOO)


class TupleSub(tuple):
    pass


class ListSub(list):
    pass


class Vector2Sub(Vector2):
    pass


class Vector4Sub(Vector4):
    pass


SEQUENCE_KINDS = [tuple, list, tuple, list, TupleSub, ListSub]


def number(src):
    kind = src.below(6)
    if kind == 0:
        return src.pick(HARD)
    if kind == 1:
        return src.float64()
    if kind == 2:
        return src.float32()
    if kind == 3:
        return src.pick(INTS)
    if kind == 4:
        return src.big_int()
    return src.below(16) - 4


def recipe(src, depth=0):
    kind = src.below(9 if depth < 2 else 5)
    if kind <= 1:
        return Lit(number(src))
    if kind == 2:
        return Lit(src.pick(OTHERS))
    if kind == 3:
        return Hostile(src.pick(ZOO_NAMES))
    if kind == 4:
        return RectR([src.pick(HARD) if src.below(2) else src.float32() for _ in range(4)])
    if kind == 5:
        return Vec(src.pick([Vector2, Vector2Sub]), [src.float64() for _ in range(2)])
    if kind == 6:
        return Vec(src.pick([Vector4, Vector4Sub]), [src.float64() for _ in range(4)])
    length = src.pick([2, 4, 2, 4, 0, 1, 3, 5])
    return Seq(src.pick(SEQUENCE_KINDS), [recipe(src, depth + 1) for _ in range(length)])


RECT_OPS = harness.UNARY
READS = harness.READS
BETWEEN = [
    ("a == b", lambda a, b: a == b),
    ("a.collide_rect(b)", lambda a, b: a.collide_rect(b)),
    ("a.collide_rect_rect(b)", lambda a, b: a.collide_rect_rect(b)),
    ("a.center = b", lambda a, b: setattr(a, "center", b)),
    ("a.__init__(b)", lambda a, b: a.__init__(b)),
]


class Between(harness.BoundOp):
    def __init__(self, text, function, other):
        self.text, self.function, self.other = text, function, other

    def run(self, target, side):
        return self.function(target, self.other[0 if side == harness.REAL else 1])

    def __repr__(self):
        return self.text


# -- The batch calls -------------------------------------------------------------


class ItemError(Exception):
    """The per-item method refused item `index`."""

    def __init__(self, index, error):
        super().__init__(index, error)
        self.index, self.error = index, error


def hits(rect, items, first_only=False):
    found = []
    for i, item in enumerate(items):
        try:
            hit = rect.collide_rect(item)
        except Exception as error:  # noqa: BLE001 - compared with the batch call's
            raise ItemError(i, error) from None
        if hit:
            found.append(i)
            if first_only:
                break
    return found


# name, the batch call, what the per-item methods give for it (on a copy of
# the rectangle, which the batch call reads once), and the name of the list
# its errors name.
BATCH = [
    ("collide_list_all", collide.collide_list_all, hits, "rects"),
    ("collide_list", collide.collide_list, lambda r, items: next(iter(hits(r, items, True)), -1), "rects"),
    ("collide_pairs", lambda r, items: collide.collide_pairs([r], items), lambda r, items: [(0, j) for j in hits(r, items)], "b"),
]


def check_batch(text, call, expect, where):
    try:
        expected, expected_error = expect(), None
    except ItemError as refused:
        expected, expected_error = None, refused
    except Exception as error:  # noqa: BLE001 - compared with the batch call's
        expected, expected_error = None, error
    try:
        got, error = call(), None
    except Exception as caught:  # noqa: BLE001 - compared with the method's
        got, error = None, caught
    if expected_error is None:
        assert error is None and got == expected, f"{text}: {got!r} or {error!r}, not {expected!r}"
        return
    if isinstance(expected_error, ItemError):
        place, expected_error = f"{where}[{expected_error.index}]", expected_error.error
        words = (f"{place}: {expected_error}",)
    else:
        place, words = None, (str(expected_error),)
    assert type(error) is type(expected_error), f"{text}: {error!r}, not {expected_error!r}"
    assert str(error) in words or getattr(error, "__notes__", None) == [place], f"{text}: {error!r}, not {words}"


# -- Textures ------------------------------------------------------------------

_files = {}


def image_file():
    """A small PNG raylib can load, written once per process."""
    if "png" not in _files:
        folder = pathlib.Path(tempfile.mkdtemp(prefix="korrin-fuzz-"))
        _files["png"] = str(folder / "t.png")
        imagefiles.write_png(_files["png"], 3, 2, 4)
    return _files["png"]


class TextureSub(Texture):
    pass


def contract_outcome(function, argument):
    """What the contract's function gives for the argument, judged as the
    real call is (every warning an error)."""
    return harness.run(Op("", lambda _, value: function(value), 1).bind(argument), None, harness.MODEL)


ATTRIBUTES = ("valid", "id", "width", "height", "mipmaps", "format", "filter", "wrap")


def attributes(texture):
    return {name: getattr(texture, name) for name in ATTRIBUTES}


def file_names(src):
    return src.pick([Lit(image_file()), Lit("missing.png"), Lit("\u00e9t\u00e9.png"), Lit("\ud800"), Lit("a\0b")])


class World:
    def __init__(self, src):
        self.src = src
        self.rects = [(Rect(*v), RectModel.of(*v)) for v in ([src.float32() for _ in range(4)] for _ in range(2))]
        self.textures = []
        self.journal = headless.shared_journal()
        self.stale = self.journal.stale_releases if self.journal is not None else 0

    def check_journal(self, what):
        if self.journal is not None:
            assert self.journal.stale_releases == self.stale, f"{what}: a texture reached UnloadTexture after its release"

    def step(self):
        src = self.src
        choice = src.below(10)
        if choice <= 4:
            subject = src.pick(self.rects)
            harness.check(src.pick(RECT_OPS).bind(recipe(src)), *subject)
        elif choice == 5:
            harness.check(src.pick(READS).bind(), *src.pick(self.rects))
        elif choice == 6:
            text, function = src.pick(BETWEEN)
            a, b = src.pick(self.rects), src.pick(self.rects)
            harness.check(Between(text, function, b), *a)
        elif choice == 7:
            self.batch_step()
        else:
            self.texture_step()

    def batch_step(self):
        src = self.src
        rect = src.pick(self.rects)[0]
        before = struct.pack("<4f", *rect.get_tuple())
        if src.below(4) == 0:
            point = recipe(src)
            # One rectangle, so that the method reads the point once too.
            check_batch(
                f"collide_point_all({point!r}, [rect])",
                lambda: collide.collide_point_all(point.build(harness.REAL), [rect]),
                lambda: [0] if Rect(rect).collide_point(point.build(harness.REAL)) else [],
                None,
            )
        else:
            items = [
                RectR([src.float32() for _ in range(4)]) if src.below(2) else recipe(src) for _ in range(src.below(5))
            ]
            name, call, expect, where = src.pick(BATCH)
            check_batch(
                f"{name}(rect, {items!r})",
                lambda: call(rect, [item.build(harness.REAL) for item in items]),
                lambda: expect(Rect(rect), [item.build(harness.REAL) for item in items]),
                where,
            )
        assert struct.pack("<4f", *rect.get_tuple()) == before, "a batch call changed its rectangle"

    def texture_step(self):
        src = self.src
        kind = src.below(8)
        if kind <= 1 or not self.textures:
            made = self.make_texture(kind)
            if made is not None and len(self.textures) < 4:
                self.textures.append(made)
            return
        texture = src.pick(self.textures)
        before = attributes(texture)
        if kind in (2, 3):
            name = "filter" if kind == 2 else "wrap"
            argument = recipe(src)
            expected = contract_outcome(as_int32, argument)
            expected = expected.error if expected.error is not None else expected.value
            outcome = harness.run(Op("", lambda t, v: setattr(t, name, v), 1).bind(argument), texture, harness.REAL)
            if isinstance(expected, Exception):
                assert type(outcome.error) is type(expected), f"t.{name} = {argument!r}: {outcome!r}, not {expected!r}"
                assert attributes(texture) == before, f"failed t.{name} = {argument!r} changed the texture"
            else:
                assert outcome.error is None, f"t.{name} = {argument!r}: {outcome!r}"
                assert attributes(texture) == {**before, name: expected}, f"t.{name} = {argument!r}"
        elif kind == 4:
            texture.unload()
            after = attributes(texture)
            assert not after["valid"], "a texture is still valid after unload"
            assert (after["filter"], after["wrap"]) == (before["filter"], before["wrap"])
        elif kind == 5:
            self.textures.remove(texture)
            del texture
        elif kind == 6:
            for operation in (lambda t: t.__reduce__(), lambda t: t.__setstate__(None)):
                outcome = harness.run(Op("", lambda t: operation(t), 0).bind(), texture, harness.REAL)
                assert type(outcome.error) is TypeError and attributes(texture) == before
        else:
            outcome = harness.run(Op("", lambda t: Texture.unload(t if src.below(2) else Rect()), 0).bind(), texture, harness.REAL)
            assert outcome.error is None or type(outcome.error) is TypeError
        self.check_journal("texture step")

    def make_texture(self, kind):
        src = self.src
        how = src.below(4)
        if how == 0:
            argument = file_names(src) if src.below(2) else recipe(src)
            expect, call = expect_load, lambda t, a: Texture.load(a)
        elif how == 1:
            argument = Lit(Image(src.below(4), src.below(4))) if src.below(2) else recipe(src)
            expect, call = expect_load_from_image, lambda t, a: Texture.load_from_image(a)
        elif how == 2:
            return TextureSub.load_from_image(Image(1 + src.below(3), 1 + src.below(3)))
        else:
            return (TextureSub if src.below(2) else Texture)()
        expected = contract_outcome(expect, argument)
        expected = expected.error if expected.error is not None else expected.value
        outcome = harness.run(Op("", call, 1).bind(argument), None, harness.REAL)
        if isinstance(expected, Exception):
            why = harness.mismatch(outcome, harness.Outcome(error=expected))
            assert why is None, f"load({argument!r}): {why}: {outcome!r}"
            return None
        assert outcome.error is None and type(outcome.value) is Texture, f"load({argument!r}): {outcome!r}"
        self.check_journal("load")
        return outcome.value


MAX_STEPS = 24


def one_input(data: bytes):
    """Runs one input; an AssertionError is a finding."""
    journal = headless.shared_journal()
    live = journal.live if journal is not None else 0
    src = Source(data)
    world = World(src)
    steps = 0
    while src.remaining() > 0 and steps < MAX_STEPS:
        world.step()
        steps += 1
    world.textures.clear()
    world.check_journal("end of input")
    if journal is not None:
        assert journal.live == live, "an input left textures behind"


def replay(path: os.PathLike):
    one_input(pathlib.Path(path).read_bytes())
