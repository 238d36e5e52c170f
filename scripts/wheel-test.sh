#!/usr/bin/env bash
# The wheel as a user gets it: installed from DIST with no index into a
# fresh environment outside the source tree (the test tools come
# afterwards, from the index), then:
#
#   - python -m korrin names the raylib the wheel bundles (WHEEL_RAYLIB, as
#     for scripts/wheel.sh: desktop unless it says otherwise);
#   - a program opens a window, loads a PNG file into a texture and finds
#     it on the GPU;
#   - the whole suite runs against it;
#   - the stand-in it carries, chosen with KORRIN_BACKEND=headless, runs
#     the texture tests and the stand-in's own.
#
# A wheel that bundles the desktop platform runs on an Xvfb of its own.
# WHEEL_TEST_SUITE=no leaves the whole suite out, for a run that tests the
# wheel's suite elsewhere (CI, with scripts/wheels-test.sh).
#
#     scripts/wheel-test.sh PYTHON DIST [pytest arguments...]
set -euo pipefail

python="$1"
dist="$(cd "$2" && pwd)"
shift 2
here="$(cd "$(dirname "$0")/.." && pwd)"

choice="${WHEEL_RAYLIB:-desktop}"
case "$choice" in
headless) expected=headless kind="the headless stand-in" ;;
memory) expected=memory kind="raylib's memory platform" ;;
desktop) expected=desktop kind="raylib's desktop platform" ;;
*) expected="" kind="" ;;
esac
display=()
[ "$choice" = headless ] || [ "$choice" = memory ] || display=("$here/scripts/xvfb.sh")

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
"$python" -m venv "$home/venv"
"$home/venv/bin/python" -m pip install --quiet --no-index --only-binary=:all: --find-links "$dist" korrin

echo "== python -m korrin"
(cd "$home" && "${display[@]}" "$home/venv/bin/python" -m korrin) | tee "$home/korrin.txt"
if [ -n "$kind" ] && ! grep -qF "  $kind" "$home/korrin.txt"; then
    echo "error: the wheel does not run on $kind" >&2
    exit 1
fi

echo "== a PNG file loaded into a texture on the GPU"
(cd "$home" && "${display[@]}" "$home/venv/bin/python" - "$here/tests" <<'PY'
import ctypes, sys

sys.path.insert(0, sys.argv[1])
import imagefiles
from korrin import _raylib
from korrin.texture.texture import Texture

raylib = _raylib.active()
lib = ctypes.CDLL(str(raylib.path))
lib.IsWindowReady.restype = ctypes.c_bool
lib.InitWindow.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_char_p]
if not lib.IsWindowReady():
    lib.InitWindow(64, 64, b"korrin wheel")
assert lib.IsWindowReady(), "no window"
imagefiles.write_png("sprite.png", 5, 3, 4)
texture = Texture.load("sprite.png")
assert texture.valid and texture.id > 0, (texture.id, texture.width)
assert (texture.width, texture.height, texture.format) == (5, 3, 7)
if raylib.backend == "desktop":
    gl = ctypes.CDLL("libGL.so.1")
    gl.glIsTexture.restype = ctypes.c_ubyte
    assert gl.glIsTexture(texture.id), f"GL has no texture {texture.id}"
print(f"texture {texture.id}, {texture.width}x{texture.height}, on {raylib.backend}")
texture.unload()
PY
)

"$home/venv/bin/python" -m pip install --quiet "korrin[test]"
cd "$here/tests"
if [ "${WHEEL_TEST_SUITE:-yes}" != no ]; then
    echo "== the suite"
    KORRIN_EXPECTED_RAYLIB="$expected" "${display[@]}" \
        "$home/venv/bin/python" -m pytest -n "${PYTEST_JOBS:-auto}" -p no:cacheprovider "$@"
fi
if [ "$choice" != headless ]; then
    echo "== the suite's texture tests on the stand-in the wheel carries"
    KORRIN_BACKEND=headless KORRIN_EXPECTED_RAYLIB=headless \
        "$home/venv/bin/python" -m pytest -n "${PYTEST_JOBS:-auto}" -p no:cacheprovider \
        test_main.py test_headless_raylib.py test_texture_*.py "$@"
fi
