#!/usr/bin/env bash
# Each wheel `make wheels` left in DIST (default dist/), as a user gets it:
# for every supported interpreter, a fresh virtual environment of that
# interpreter outside the source tree, korrin installed into it with no
# index (so its wheel is the only place it can come from), the test tools
# from the index, then the whole suite against it, on an Xvfb of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
dist="$(cd "${DIST:-dist}" && pwd)"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

for version in 3.11 3.12 3.13; do
    python="$(scripts/find-python.sh "$version")"
    tag="cp${version/./}"
    echo "== the $tag wheel, installed alone ($python)"
    rm -rf "$home/venv"
    "$python" -m venv "$home/venv"
    "$home/venv/bin/python" -m pip install --quiet --no-index --only-binary=:all: --find-links "$dist" korrin
    # The wheel pip chose must be this interpreter's.
    "$home/venv/bin/python" - "$tag" <<'PY'
import importlib.metadata
import sys

tags = [line.split(":", 1)[1].strip() for line in importlib.metadata.distribution("korrin").read_text("WHEEL").splitlines() if line.startswith("Tag:")]
if not tags or not all(t.startswith(f"{sys.argv[1]}-{sys.argv[1]}-manylinux") for t in tags):
    sys.exit(f"installed a wheel tagged {tags}, not {sys.argv[1]}")
PY
    "$home/venv/bin/python" -m pip install --quiet "korrin[test]"
    # The wheels bundle raylib's desktop platform, which draws on a display.
    (cd tests && ../scripts/xvfb.sh "$home/venv/bin/python" -m pytest -n "${PYTEST_JOBS:-auto}" -p no:cacheprovider)
done
# The musllinux wheel, where `make wheels` made one: the musl suite's run.
if compgen -G "$dist/korrin-*-musllinux_*.whl" >/dev/null; then
    scripts/wheel-musl.sh test "$dist"
fi
