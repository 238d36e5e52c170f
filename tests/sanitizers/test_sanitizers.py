"""The sanitizer run checks what it claims to: the native code is
instrumented, and a report anywhere, even in a subprocess, is caught."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import headless
from test_build import LIBS, MODULES, module_file

pytestmark = pytest.mark.skipif(
    not os.environ.get("KORRIN_SANITIZED"), reason="only under tests/sanitizers/run (make test SANITIZE=1)"
)

NATIVE = [*MODULES, "libraylib.so.600"]


def native_file(name):
    return LIBS / name if name.endswith(".600") else module_file(name)


@pytest.mark.skipif(not shutil.which("nm"), reason="needs binutils (nm)")
@pytest.mark.parametrize("name", NATIVE)
def test_native_code_is_instrumented(name):
    undefined = subprocess.run(
        ["nm", "-D", "--undefined-only", str(native_file(name))], check=True, capture_output=True, text=True
    ).stdout
    assert re.search(r"\b__asan_(report|load|store)", undefined), "not built with AddressSanitizer"
    assert "__ubsan_handle_" in undefined, "not built with UndefinedBehaviorSanitizer"


@pytest.mark.skipif(not shutil.which("readelf"), reason="needs binutils (readelf)")
@pytest.mark.parametrize("name", NATIVE)
def test_float_to_integer_conversions_are_checked(name):
    # `undefined` does not include the check, and code with no conversion
    # left to check imports no handler for it: the compiler's record of
    # each unit's options says what the build asked for. Units without any
    # sanitizer are the static C++ runtime's.
    info = subprocess.run(
        ["readelf", "--debug-dump=info", str(native_file(name))], check=True, capture_output=True, text=True
    ).stdout
    producers = [line for line in info.splitlines() if "DW_AT_producer" in line and "-fsanitize=" in line]
    assert producers, "no unit built with a sanitizer"
    assert all(re.search(r"-fsanitize=\S*float-cast-overflow", line) for line in producers), producers[0]


# The backend copies width * height * 4 bytes out of an Image record, so one
# that claims more pixels than its buffer holds makes it read past the end.
OVERREAD = """
import ctypes, sys
sys.path.insert(0, sys.argv[1])
import headless
lib = headless.open_backend(headless.library_path())
pixels = ctypes.create_string_buffer(64)
lib.LoadTextureFromImage(headless.Image(ctypes.cast(pixels, ctypes.c_void_p), 8, 8, 1, 7))
print("read past the end unnoticed")
"""


@pytest.mark.skipif(headless.shared_journal() is None, reason=headless.skip_reason())
def test_a_report_in_a_subprocess_is_caught(tmp_path):
    # Its report goes to this test's own directory, not to the run's, which
    # would fail the whole run as it should for any other report.
    options = re.sub(r"log_path=[^:]*", f"log_path={tmp_path}/asan", os.environ["ASAN_OPTIONS"])
    result = subprocess.run(
        [sys.executable, "-c", OVERREAD, str(pathlib.Path(headless.__file__).parent)],
        capture_output=True,
        text=True,
        env={**os.environ, "ASAN_OPTIONS": options},
    )
    reports = [path.read_text() for path in tmp_path.iterdir()]
    assert result.returncode != 0 and "unnoticed" not in result.stdout
    assert len(reports) == 1
    assert "heap-buffer-overflow" in reports[0] and "LoadTextureFromImage" in reports[0]
