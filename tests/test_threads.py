"""Threads sharing rectangles and textures. Without the GIL (a free-threaded
Python) they really run at once: every rectangle is read and written whole,
and every texture is released once, whichever threads race for it. With the
GIL the same holds and these tests check it too.

Each thread has its own seeded random choice of operations, so a run does the
same work every time; the threads meet at barriers and nothing is timed: an
answer is checked, never how long it took. KORRIN_STRESS_ROUNDS scales the
work (`make stress` runs many more rounds on the free-threaded interpreter)."""

import os
import random
import threading

import pytest

import imagefiles
from conftest import FREE_THREADED, run_python
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture, TextureFilter

pytestmark = pytest.mark.usefixtures("release_guard")

THREADS = 8
ROUNDS = int(os.environ.get("KORRIN_STRESS_ROUNDS", "200"))


@pytest.mark.skipif(not FREE_THREADED, reason="needs a free-threaded interpreter")
def test_the_import_leaves_a_free_threaded_interpreter_without_the_gil(rect_consumer):
    # Every module the package builds, and a test-only one: a module that
    # needed the GIL would turn it back on, with a RuntimeWarning (an error
    # here). The suite's own guard (conftest) checks the rest after each
    # test, the examples' modules included.
    result = run_python(
        f"""
        import sys, warnings
        warnings.simplefilter("error")
        sys.path.insert(0, {os.path.dirname(rect_consumer.__file__)!r})
        import korrin.rect.rect, korrin.texture.texture, korrin.vector2.vector2
        import korrin.vector4.vector4, korrin.image.image, korrin.enums
        import rect_consumer
        print(sys._is_gil_enabled())
        """
    )
    assert result.stdout.split() == ["False"], result.stderr


def run_threads(work):
    """Runs work(index, barrier) on THREADS threads started together, and
    raises the first failure any of them met."""
    barrier = threading.Barrier(THREADS)
    failures = []

    def run(index):
        try:
            work(index, barrier)
        except BaseException as error:  # a failed assertion included
            failures.append(error)
            barrier.abort()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    real = [f for f in failures if not isinstance(f, threading.BrokenBarrierError)]
    if real or failures:
        raise (real or failures)[0]


# -- Rectangles ---------------------------------------------------------------
# Whole rectangles are (k, k, 20 + k, 20 + k): a reader that saw one half
# of a write and half of another would find x != y or a size that does not
# match. Each contains the point (10, 10), overlaps every other one and
# misses (50, 50) and the rectangle at (40, 40).
WHOLE = [(float(k), float(k), 20.0 + k, 20.0 + k) for k in range(4)]

# Moved rectangles have a size of 8 and any position on a grid of four: a
# move writes one coordinate (x, right, centerx, an index) or both (center).
XS = [0.0, 1.0, 2.0, 3.0]
YS = [0.0, 2.0, 4.0, 6.0]


def is_whole(values):
    x, y, w, h = values
    return x == y and w == h == 20.0 + x and x in range(4)


def is_moved(values):
    x, y, w, h = values
    return x in XS and y in YS and (w, h) == (8.0, 8.0)


def write_whole(r, rng):
    values = rng.choice(WHOLE)
    form = rng.randrange(3)
    if form == 0:
        r.__init__(*values)
    elif form == 1:
        r.__init__(values)
    else:
        r.__init__(values[:2], values[2:])


def move(r, rng):
    x, y = rng.choice(XS), rng.choice(YS)
    form = rng.randrange(5)
    if form == 0:
        r.x = x
    elif form == 1:
        r.right = x + 8
    elif form == 2:
        r.centery = y + 4
    elif form == 3:
        r[1] = y
    else:
        r.center = (x + 4, y + 4)


def check_whole(r, other):
    values = r.get_tuple()
    assert is_whole(values), values
    # Iteration reads one item at a time, so each is from some whole write.
    x, y, w, h = r
    assert {x, y} <= {0.0, 1.0, 2.0, 3.0} and {w, h} <= {20.0, 21.0, 22.0, 23.0}, (x, y, w, h)
    assert r.collide_point((10, 10)) and r.collide_point([10.0, 10.0])
    assert not r.collide_point((50, 50))
    assert r.collide_rect(other) and r.collide_rect_rect(other)
    assert not r.collide_rect((40, 40, 5, 5)) and not r.collide_rect_list([40, 40, 5, 5])
    copy = Rect(r)
    assert is_whole(copy.get_tuple()), copy
    assert repr(copy) == repr(Rect(*copy.get_tuple()))


def check_moved(r):
    values = r.get_tuple()
    assert is_moved(values), values
    center = r.center
    assert (center.x - 4, center.y - 4) in [(x, y) for x in XS for y in YS], center
    # Every position on the grid lies inside the rectangle (0, 0, 11, 14).
    assert r.collide_rect((0, 0, 11, 14)) and Rect(0, 0, 11, 14).collide_rect(r)
    assert not r.collide_rect((20, 20, 5, 5))


def test_threads_share_rectangles_and_see_every_write_whole():
    whole = [Rect(*WHOLE[0]) for _ in range(3)]
    moved = [Rect(0, 0, 8, 8) for _ in range(3)]

    def work(index, barrier):
        rng = random.Random(index)
        barrier.wait()
        for _ in range(ROUNDS):
            for _ in range(4):
                r = rng.choice(whole)
                if rng.random() < 0.3:
                    write_whole(r, rng)
                else:
                    check_whole(r, rng.choice(whole))
                m = rng.choice(moved)
                if rng.random() < 0.3:
                    move(m, rng)
                else:
                    check_moved(m)

    run_threads(work)
    assert all(is_whole(r.get_tuple()) for r in whole)
    assert all(is_moved(r.get_tuple()) for r in moved)


# -- Textures -----------------------------------------------------------------


@pytest.fixture
def sprite(tmp_path):
    path = tmp_path / "sprite.png"
    imagefiles.write_png(path, 2, 2, 4)
    return str(path)


def test_textures_that_threads_race_to_unload_are_released_once(calls, sprite):
    # Every round, all threads go through the same textures in the same
    # order, unloading each and reading it, so that they keep meeting on
    # one; exactly one of them releases it. A second release would show as
    # a stale one, or take the id raylib has meanwhile handed to the next
    # texture loaded, which then reads as not valid.
    batch = 32
    shared = []
    live_before = calls.live

    def work(index, barrier):
        for round_ in range(max(1, ROUNDS // 8)):
            if index == 0:
                shared[:] = [Texture.load(sprite) if i % 2 else Texture.load_from_image(Image(2, 2))
                             for i in range(batch)]
            barrier.wait()
            for texture in shared:
                texture.unload()
                assert not texture.valid and texture.id == 0
                texture.filter = TextureFilter.Point
                fresh = Texture.load_from_image(Image(1, 1))
                assert fresh.valid
                fresh.unload()
            barrier.wait()
            if index == 0:
                assert calls.live == live_before
                shared.clear()

    run_threads(work)


def test_threads_share_textures_that_they_load_unload_and_drop(calls, sprite):
    pool = [None] * 16
    lock = threading.Lock()  # only for choosing a pool entry, never around korrin
    image = Image(2, 2, b"\x80" * 16)

    def work(index, barrier):
        rng = random.Random(100 + index)
        barrier.wait()
        for _ in range(ROUNDS):
            # A texture of its own: valid until this thread lets it go,
            # whatever the others release meanwhile (a second release of
            # a reused id would take it).
            if rng.random() < 0.1:
                # New pixels for the image the others are loading from: the
                # old ones are freed once no load is reading them.
                image.__init__(2, 2, bytes([index]) * 16)
            own = Texture.load(sprite) if rng.random() < 0.5 else Texture.load_from_image(image)
            assert own.valid and (own.width, own.height) == (2, 2)
            slot = rng.randrange(len(pool))
            shared = rng.random() < 0.5
            with lock:
                theirs = pool[slot]
                pool[slot] = own if shared else None
            if theirs is not None:
                action = rng.randrange(4)
                if action == 0:
                    theirs.unload()
                    assert not theirs.valid
                elif action == 1:
                    theirs.wrap = rng.randrange(4)
                elif action == 2:
                    # Each read is of the texture or of the emptied handle.
                    assert theirs.width in (0, 2) and theirs.height in (0, 2) and theirs.format in (0, 7)
                del theirs  # maybe the last reference: released by its deallocation
            if not shared:
                assert own.valid
                if rng.random() < 0.5:
                    own.unload()
            del own

    run_threads(work)
    pool.clear()
    # The guard checks the rest once the handles are gone: nothing left
    # behind, and nothing released twice.
