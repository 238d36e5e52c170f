#!/bin/sh
# Makes the virtual environment the build installs into, with the given
# interpreter, pip and the build backend (the package is installed without
# build isolation, so the backend must be there):
#
#     scripts/venv.sh PYTHON VENV [PYTHON_VERSION]
#
# The environment remembers which interpreter made it, so that asking for
# another one makes it again instead of silently testing the old one.
# PYTHON_VERSION only names what was looked for when PYTHON is empty.
set -eu

python="$1"
venv="$2"
version="${3:-}"
if [ -z "$python" ]; then
    echo "error: no Python $version found (scripts/find-python.sh says where it looked); pass PYTHON=/path/to/python" >&2
    exit 1
fi
want="$(cd / && "$python" -c 'import sys; print(sys.executable, sys.version)')"
stamp="$venv/.korrin-python"
if [ -x "$venv/bin/python" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
    exit 0
fi
echo "creating $venv with $python"
rm -rf "$venv"
"$python" -m venv "$venv"
"$venv/bin/python" -m pip install --quiet --upgrade pip
"$venv/bin/python" -m pip install --quiet "scikit-build-core>=0.11"
echo "$want" > "$stamp"
