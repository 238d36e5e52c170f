#!/usr/bin/env bash
# A user's install from the source, without the Makefile: a fresh clone of
# the committed tree (so that nothing left in this one can stand in for a
# missing file), a new virtual environment, and a plain `pip install .` in
# the clone, with pip's own isolated build. Then the clone's suite against
# what that installed, or the test files named:
#
#     scripts/fresh-install.sh [TEST_FILE...]
#
# The build needs the headers of Debian's libstb-dev, as a user's would.
set -euo pipefail
cd "$(dirname "$0")/.."
python="$(scripts/find-python.sh "${PYTHON_VERSION:-3.12}")"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

git clone --quiet "$PWD" "$home/korrin"
"$python" -m venv "$home/venv"
cd "$home/korrin"
"$home/venv/bin/python" -m pip install --quiet .
"$home/venv/bin/python" -m pip install --quiet "korrin[test]"
cd tests
"$home/venv/bin/python" -m pytest -n "${PYTEST_JOBS:-auto}" -p no:cacheprovider "$@"
