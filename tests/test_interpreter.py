"""The interpreter details korrin relies on, each named where the code uses
it (src/korrin/runtime/compat.h, function.h, module.cpp): these tests fail
when an interpreter changes one of them. The module state block's reliance
is tested in test_module_loading.py, the immortal booleans' in
test_rect_collide.py."""

import ctypes
import dis
import sys

import pytest

from conftest import FREE_THREADED, OBJECT_HEADER, run_python
from korrin.rect.rect import Rect


def call_get_width(r):
    return r.get_width()


@pytest.mark.skipif(sys.version_info < (3, 11), reason="the interpreter specialises calls from 3.11 on")
def test_a_method_call_loads_the_function_without_binding_it():
    # The method-descriptor flag on korrin's function objects lets the
    # interpreter call `r.get_width()` with `r` as the first argument,
    # making no bound method; the specialised load says it did so.
    if FREE_THREADED:
        pytest.skip("a free-threaded build specialises the load only of a descriptor whose references "
                    "are deferred, which needs one the collector tracks")
    r = Rect(0, 0, 3, 4)
    for _ in range(200):
        assert call_get_width(r) == 3.0
    loads = [i.opname for i in dis.get_instructions(call_get_width, adaptive=True) if "ATTR" in i.opname
             or "METHOD" in i.opname]
    assert loads in (["LOAD_ATTR_METHOD_NO_DICT"], ["LOAD_METHOD_NO_DICT"]), loads


@pytest.mark.skipif(sys.version_info < (3, 12), reason="compact ints are new in 3.12")
@pytest.mark.parametrize("value, compact", [(0, True), (2**30 - 1, True), (-(2**30 - 1), True),
                                            (2**30, False), (-(2**30), False), (2**52, False)],
                         ids=["zero", "largest", "most-negative", "two-digits", "negative-two-digits", "2**52"])
def test_compact_ints_are_the_one_digit_ones(value, compact):
    # The conversions read an exact int through PyUnstable_Long_IsCompact
    # and PyUnstable_Long_CompactValue, and rely on a compact int being
    # below 2**52 in magnitude, so that two of them add exactly as doubles.
    # A compact int has at most one digit: its tag (after the object
    # header) counts the digits from its third bit.
    assert sys.int_info.bits_per_digit == 30
    tag = ctypes.c_size_t.from_address(id(value) + OBJECT_HEADER).value
    assert (tag >> 3 <= 1) == compact


def test_the_modules_see_the_version_they_were_built_for():
    # The import compares the version the module was built for with the
    # running interpreter's (Py_Version, from 3.11 on; before, the version
    # text) and warns when they differ: here they are the same.
    result = run_python(
        """
        import warnings
        warnings.simplefilter("error")
        import korrin.rect.rect, korrin.texture.texture
        print("imported")
        """
    )
    assert result.stdout.split() == ["imported"], result.stderr
