"""A Texture subclass's `valid` is Python code that runs while the handle
dies, after the interpreter has already cleared the instance's attributes
and weak references. Whatever that code gives the dying handle again must
go with it."""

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
