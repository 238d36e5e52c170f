#!/bin/sh
# Prints the path of a working Python interpreter of the version given
# (default 3.12): python<version> on PATH if it runs, else the newest
# pyenv-installed <version>.* . A pyenv shim on PATH whose version is not
# selected fails to run, so every candidate is tried, not just found.
version="${1:-3.12}"
try() {
    [ -n "$1" ] && [ -x "$1" ] && "$1" -c 'import sys' >/dev/null 2>&1 && { echo "$1"; exit 0; }
}
try "$(command -v "python$version" 2>/dev/null)"
if command -v pyenv >/dev/null 2>&1; then
    root="$(pyenv root)"
    for candidate in $(ls -d "$root"/versions/"$version".*/bin/"python$version" 2>/dev/null | sort -V -r); do
        try "$candidate"
    done
fi
exit 1
