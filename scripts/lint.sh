#!/bin/sh
# The tree's layout and lint checks, with the pinned tools of the `lint`
# extra: clang-format over the C and C++ sources git tracks (.clang-format),
# ruff's check over the Python ones (pyproject.toml). Prints what differs
# and exits 1 on any finding. With --fix, rewrites the files instead.
#
#     scripts/lint.sh PYTHON [--fix]
set -eu
python="$1"
fix="${2:-}"
bin="$(dirname "$python")"
cd "$(dirname "$0")/.."

files="$(git ls-files '*.c' '*.cpp' '*.h')"
status=0
if [ "$fix" = "--fix" ]; then
    echo "$files" | xargs "$bin/clang-format" -i --style=file
    "$bin/ruff" check --fix .
    exit 0
fi
echo "$files" | xargs "$bin/clang-format" --dry-run --Werror --style=file || status=1
"$bin/ruff" check . || status=1
if [ "$status" -ne 0 ]; then
    echo "lint: findings above; scripts/lint.sh $python --fix rewrites the layout" >&2
fi
exit "$status"
