#!/usr/bin/env bash
# Each wheel `make wheels` left in DIST (default dist/), as a user gets it:
# for every supported interpreter (scripts/pythons.txt, or the versions
# given), a fresh virtual environment of that interpreter outside the
# source tree, korrin installed into it with no index (so its wheel is the
# only place it can come from), the test tools from the index, then the
# whole suite against it, on an Xvfb of its own (the wheels bundle raylib's
# desktop platform). On a free-threaded interpreter the thread stress test
# then runs again, long (KORRIN_STRESS_ROUNDS, default 20000). Last, the
# musllinux wheel, where `make wheels` made one.
#
#     scripts/wheels-test.sh [VERSION...]
#
# This is each interpreter's one suite run in CI; every step says how long
# it took.
set -euo pipefail
cd "$(dirname "$0")/.."
dist="$(cd "${DIST:-dist}" && pwd)"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
if [ "$#" -gt 0 ]; then
    versions=("$@")
else
    mapfile -t versions < <(grep -v '^[[:space:]]*$' scripts/pythons.txt)
fi

for version in "${versions[@]}"; do
    python="$(scripts/find-python.sh "$version")"
    bare="${version%t}"
    tag="cp${bare/./}-cp${bare/./}$([ "$bare" = "$version" ] || echo t)"
    echo "== the $tag wheel, installed alone ($python)"
    start=$SECONDS
    rm -rf "$home/venv"
    "$python" -m venv "$home/venv"
    "$home/venv/bin/python" -m pip install --quiet --no-index --only-binary=:all: --find-links "$dist" korrin
    # The wheel pip chose must be this interpreter's.
    "$home/venv/bin/python" - "$tag" <<'PY'
import importlib.metadata
import sys

tags = [line.split(":", 1)[1].strip() for line in importlib.metadata.distribution("korrin").read_text("WHEEL").splitlines() if line.startswith("Tag:")]
if not tags or not all(t.startswith(f"{sys.argv[1]}-manylinux") for t in tags):
    sys.exit(f"installed a wheel tagged {tags}, not {sys.argv[1]}")
PY
    "$home/venv/bin/python" -m pip install --quiet "korrin[test]"
    # The wheels bundle raylib's desktop platform, which draws on a display.
    (cd tests && ../scripts/xvfb.sh "$home/venv/bin/python" -m pytest -n "${PYTEST_JOBS:-auto}" -p no:cacheprovider)
    echo "== the $tag wheel's suite: $((SECONDS - start)) s"
    if "$home/venv/bin/python" -c 'import sys, sysconfig; sys.exit(not sysconfig.get_config_var("Py_GIL_DISABLED"))'; then
        start=$SECONDS
        # On the stand-in the wheel carries: raylib's GL calls belong to the
        # one thread that owns the window, and the stand-in's journal shows
        # every release.
        (cd tests && KORRIN_BACKEND=headless KORRIN_EXPECTED_RAYLIB=headless \
            KORRIN_STRESS_ROUNDS="${KORRIN_STRESS_ROUNDS:-20000}" \
            "$home/venv/bin/python" -m pytest -p no:cacheprovider test_threads.py)
        echo "== the $tag wheel's thread stress test: $((SECONDS - start)) s"
    fi
done
# The musllinux wheel, where `make wheels` made one: the musl suite's run.
if compgen -G "$dist/korrin-*-musllinux_*.whl" >/dev/null; then
    scripts/wheel-musl.sh test "$dist"
fi
