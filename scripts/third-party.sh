#!/bin/sh
# What these machines cannot fetch (the raylib source, interpreters pyenv
# does not have) lies in a folder beside the project, which a user's machine
# does not have. This finds it and the things in it:
#
#     scripts/third-party.sh dir               the folder
#     scripts/third-party.sh file PATTERN      the one file in it matching PATTERN
#     scripts/third-party.sh python NAME       the interpreter of install NAME
#                                              (3.14.7, 3.15.0rc1t, 3.12.14-musl, ...),
#                                              unpacked under /opt/korrin-python first
#
# The folder is KORRIN_THIRD_PARTY, else ../shared/third-party beside the
# source tree. Each command prints its answer, or says on stderr what is
# missing and exits with 3, so that a caller can skip with that reason.
set -eu

here="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${KORRIN_PYTHON_PREFIX:-/opt/korrin-python}"

missing() {
    echo "$*" >&2
    exit 3
}

folder() {
    if [ -n "${KORRIN_THIRD_PARTY:-}" ]; then
        [ -d "$KORRIN_THIRD_PARTY" ] || missing "KORRIN_THIRD_PARTY=$KORRIN_THIRD_PARTY is not a folder"
        (cd "$KORRIN_THIRD_PARTY" && pwd)
        return
    fi
    [ -d "$here/../shared/third-party" ] ||
        missing "no third-party folder: set KORRIN_THIRD_PARTY, or put it at $(cd "$here/.." && pwd)/shared/third-party"
    (cd "$here/../shared/third-party" && pwd)
}

one_file() {
    dir="$(folder)"
    found=""
    for candidate in "$dir"/$1; do
        [ -e "$candidate" ] || continue
        [ -z "$found" ] || missing "more than one file matches $1 in $dir"
        found="$candidate"
    done
    [ -n "$found" ] || missing "no file matching $1 in $dir"
    echo "$found"
}

# The interpreter an install unpacks to: python3.X, or python3.Xt for a
# free-threaded one.
interpreter() {
    name="$1"
    minor="$(echo "$name" | sed -n 's/^\(3\.[0-9]*\)\..*/\1/p')"
    case "$name" in
    *t) echo "$prefix/$name/bin/python${minor}t" ;;
    *) echo "$prefix/$name/bin/python$minor" ;;
    esac
}

python() {
    name="$1"
    exe="$(interpreter "$name")"
    if [ ! -x "$exe" ]; then
        archive="$(one_file "python/cpython-$name-x86_64-linux-*.tar.xz")"
        mkdir -p "$prefix" 2>/dev/null || missing "cannot create $prefix to unpack $archive"
        # Unpacked beside its place and moved there in one step, under a
        # lock: two builds may want the same interpreter at once.
        (
            flock 9
            if [ ! -x "$exe" ]; then
                scratch="$(mktemp -d "$prefix/.unpack.XXXXXX")"
                tar -xJf "$archive" -C "$scratch"
                rm -rf "${prefix:?}/$name"
                mv "$scratch/$name" "$prefix/$name"
                rmdir "$scratch"
            fi
        ) 9>"$prefix/.lock"
    fi
    [ -x "$exe" ] || missing "unpacking $name gave no $exe"
    echo "$exe"
}

case "${1:-}" in
dir) folder ;;
file) one_file "$2" ;;
python) python "$2" ;;
*)
    echo "usage: $0 dir | file PATTERN | python NAME" >&2
    exit 2
    ;;
esac
