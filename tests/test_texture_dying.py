"""A Texture subclass's `valid` is Python code that runs while the handle
dies. Whatever that code does to the dying handle (gives it attributes or
weak references, keeps it, assigns its class) must leave the interpreter
sound: what it gave goes with the handle, and a handle kept alive is an
ordinary object again."""

import gc
import os
import re
import subprocess
import sys
import textwrap
import weakref

import pytest

from korrin.texture.texture import Texture

class Marker:
    pass


def test_attributes_given_while_dying_die_with_the_handle():
    markers = []

    class Tagging(Texture):
        @property
        def valid(self):
            marker = Marker()
            markers.append(weakref.ref(marker))
            self.tag = marker
            return False

    Tagging()
    gc.collect()

    assert markers[0]() is None


# A weak reference left pointing at the freed handle reads freed memory; the
# debug allocator overwrites freed memory, so using it fails loudly.
WEAK_REFERENCE = """
import gc, weakref
from korrin.texture.texture import Texture

refs = []

class Watched(Texture):
    @property
    def valid(self):
        refs.append(weakref.ref(self))
        return False

Watched()
gc.collect()
print(refs[0]() is None)
refs.clear()
print("survived")
"""


def own_sanitizer_logs(env, folder):
    """Under the sanitizer run a crash of the subprocess is this test's to
    judge, so its report goes to the test's folder, not to the run's."""
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in env:
            env[name] = re.sub(r"log_path=[^:]*", f"log_path={folder}/{name}", env[name])
    return env


def test_weak_reference_made_while_dying_is_cleared(tmp_path):
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(WEAK_REFERENCE)],
        capture_output=True,
        text=True,
        env=own_sanitizer_logs({**os.environ, "PYTHONMALLOC": "debug"}, tmp_path),
    )

    assert (result.returncode, result.stdout.split()) == (0, ["True", "survived"]), result.stderr


# The class is settled before the handle's own code runs: the interpreter
# releases the class the handle has when it is freed. Each instance freed
# with the wrong one takes a reference from the class it left, which is
# then freed while still in use; the debug allocator makes that fail loudly.
CLASS_ASSIGNED = """
import gc, sys
from korrin.texture.texture import Texture

class Other(Texture):
    pass

class Changing(Texture):
    @property
    def valid(self):
        self.__class__ = Other
        return False

# A free-threaded build keeps the references instances hold to their class
# per thread, and adds them to the class's count when the collector runs.
gc.collect()
before = sys.getrefcount(Changing), sys.getrefcount(Other)
for _ in range(20):
    Changing()
gc.collect()
print(sys.getrefcount(Changing) - before[0], sys.getrefcount(Other) - before[1])
del Changing
gc.collect()
print("survived")
"""


def test_class_assigned_while_dying_is_the_one_released(tmp_path):
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(CLASS_ASSIGNED)],
        capture_output=True,
        text=True,
        env=own_sanitizer_logs({**os.environ, "PYTHONMALLOC": "debug"}, tmp_path),
    )

    assert (result.returncode, result.stdout.split()) == (0, ["0", "0", "survived"]), result.stderr


class TestKeptWhileDying:
    """A handle whose `valid` keeps it is revived, as by a `__del__`: the
    interpreter's cycle collector tracks it again, so a cycle it joins
    later is freed."""

    @pytest.fixture
    def kept(self):
        kept = []

        class Keeper(Texture):
            @property
            def valid(self):
                kept.append(self)
                return False

        Keeper()
        assert len(kept) == 1
        return kept

    def test_is_tracked_by_the_collector(self, kept):
        assert gc.is_tracked(kept[0])

    def test_cycle_it_joins_is_freed(self, kept):
        survivor = kept.pop()
        survivor.me = survivor
        gone = weakref.ref(survivor)
        del survivor

        gc.collect()

        assert gone() is None
