#!/bin/sh
# Prints the path of a working Python interpreter of the version given
# (default 3.12; a trailing t, as in 3.14t, asks for the free-threaded
# build):
#
#   1. python<version> on PATH, if it runs;
#   2. the newest pyenv-installed <version>.* ;
#   3. the newest install of that version in the third-party folder
#      (scripts/third-party.sh), unpacked on first use.
#
# Every candidate is run, not just found: a pyenv shim whose version is not
# selected fails to run, and a candidate must be of the version asked for,
# free-threaded exactly when asked. Exits 1 having said on stderr where it
# looked when none fits.
version="${1:-3.12}"
case "$version" in
*t) minor="${version%t}" free=1 ;;
*) minor="$version" free=0 ;;
esac
here="$(cd "$(dirname "$0")" && pwd)"

try() {
    [ -n "$1" ] && [ -x "$1" ] || return 0
    "$1" -c "
import sys, sysconfig
free = bool(sysconfig.get_config_var('Py_GIL_DISABLED'))
sys.exit(not ('%d.%d' % sys.version_info[:2] == '$minor' and free == bool($free)))
" >/dev/null 2>&1 && { echo "$1"; exit 0; }
}

try "$(command -v "python$version" 2>/dev/null)"
if command -v pyenv >/dev/null 2>&1; then
    root="$(pyenv root)"
    for candidate in $(ls -d "$root"/versions/"$minor".*/bin/"python$version" 2>/dev/null | sort -V -r); do
        try "$candidate"
    done
fi

# Installs are named <version>[t] (3.14.7, 3.15.0rc1t): the newest of this
# minor version and build.
if dir="$("$here/third-party.sh" dir 2>/dev/null)"; then
    names="$(ls "$dir/python" 2>/dev/null |
        sed -n 's/^cpython-\(3\.[0-9]*\.[0-9][0-9a-z]*\)-x86_64-linux-gnu\.tar\.xz$/\1/p' |
        while read -r name; do
            case "$name" in
            "$minor".*t) [ "$free" = 1 ] && echo "$name" ;;
            "$minor".*) [ "$free" = 0 ] && echo "$name" ;;
            esac
        done | sort -V -r)"
    for name in $names; do
        if exe="$("$here/third-party.sh" python "$name")"; then
            try "$exe"
        fi
    done
    third_party="the third-party folder $dir"
else
    third_party="no third-party folder"
fi
echo "no Python $version: none on PATH (python$version), none under pyenv, and $third_party has none" >&2
exit 1
