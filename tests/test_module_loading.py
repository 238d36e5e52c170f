"""Importing a module again: the create step hands back the module object the
first import made, and what that relies on in the interpreter
(src/korrin/runtime/module.cpp names the details). These tests fail when an
interpreter stops behaving that way, which is the moment to revisit it."""

import json
import os
import subprocess
import sys

import pytest

from conftest import HERE

MODULES = ["korrin.rect.rect", "korrin.collide.collide", "korrin.texture.texture"]

# In a fresh interpreter whose allocator checks every block's owner and
# catches a block freed twice (PYTHONMALLOC=debug: a fatal error ends the
# process). The type attribute cache is emptied before every count: it keeps
# the names of recent lookups alive, some made afresh on every import.
REIMPORTS = """
import ctypes, gc, importlib, json, sys
name, times = sys.argv[1], int(sys.argv[2])
state_of = ctypes.pythonapi.PyModule_GetState
state_of.restype = ctypes.c_void_p
state_of.argtypes = [ctypes.py_object]
module = importlib.import_module(name)

def import_again():
    del sys.modules[name]
    again = importlib.import_module(name)
    assert again is module, (again, module)

def blocks():
    gc.collect()
    sys._clear_type_cache()
    return sys.getallocatedblocks()

for _ in range(20):
    import_again()
states = [state_of(module)]
for _ in range(times):
    import_again()
    states.append(state_of(module))
before = blocks()
for _ in range(times):
    import_again()
grown = blocks() - before
reloaded = importlib.reload(module) is module
print(json.dumps({"states": states, "grown": grown, "reloaded": reloaded}))
"""

TIMES = 200


@pytest.fixture(scope="module", params=MODULES)
def reimports(request):
    result = subprocess.run(
        [sys.executable, "-c", REIMPORTS, request.param, str(TIMES)],
        capture_output=True,
        text=True,
        cwd=HERE,
        env={**os.environ, "PYTHONMALLOC": "debug"},
    )
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def test_each_import_gives_the_module_a_new_state_block(reimports):
    # The interpreter drops the state pointer of the module a create step
    # hands back, and the exec step allocates another while the old one is
    # still allocated, at another address; were the old one kept, the
    # address would stay the same.
    states = reimports["states"]
    assert None not in states
    assert all(before != after for before, after in zip(states, states[1:])), states


def test_importing_again_keeps_no_block(reimports):
    # A block lost per import would be TIMES blocks; the interpreter's own
    # caches move the count by a few.
    assert reimports["grown"] < TIMES // 2, reimports["grown"]


def test_reload_hands_back_the_module(reimports):
    assert reimports["reloaded"]
