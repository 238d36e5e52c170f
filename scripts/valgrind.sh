#!/bin/sh
# valgrind memcheck over test files, in the environment of PYTHON: no
# invalid access and no definite leak, and (tests/conftest.py) no texture
# left live and none released twice when the session ends:
#
#     scripts/valgrind.sh PYTHON test files... [pytest arguments...]
#
# Every object is a malloc block (PYTHONMALLOC=malloc), so that memcheck sees
# each one. hypothesis's pytest plugin alone takes a minute and a half to
# load under valgrind, and no texture test uses it.
set -eu

python="$1"
shift
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here/tests"
PYTHONMALLOC=malloc exec valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --num-callers=40 \
    --suppressions="$here/tests/sanitizers/valgrind-python.supp" \
    "$python" -m pytest -p no:hypothesispytest "$@"
