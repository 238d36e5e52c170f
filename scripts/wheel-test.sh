#!/usr/bin/env bash
# The wheel as a user gets it: installed from DIST with no index into a
# fresh environment outside the source tree (the test tools come
# afterwards, from the index), then the whole suite against it:
#
#     scripts/wheel-test.sh PYTHON DIST [pytest arguments...]
set -euo pipefail

python="$1"
dist="$(cd "$2" && pwd)"
shift 2

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
"$python" -m venv "$home/venv"
"$home/venv/bin/python" -m pip install --quiet --no-index --only-binary=:all: --find-links "$dist" korrin
"$home/venv/bin/python" -m pip install --quiet "korrin[test]"
cd "$(dirname "$0")/../tests"
"$home/venv/bin/python" -m pytest -n "${PYTEST_JOBS:-auto}" "$@"
