#!/bin/sh
# raylib 6.0's memory platform (its software renderer, no display), built as
# a shared library with the C compiler given, into OUT; prints the path of
# OUT/raylib/libraylib.so.600. A second run with the library in place builds
# nothing.
#
#     scripts/raylib-memory.sh CC OUT [SOURCE]
#
# SOURCE is a raylib 6.0 source tree or its tarball; by default the tarball
# in the third-party folder (scripts/third-party.sh). The build needs CMake.
# Its output goes to stderr, so that stdout is the library's path alone.
set -eu

here="$(cd "$(dirname "$0")" && pwd)"
cc="$1"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
source="${3:-}"
library="$out/raylib/libraylib.so.600"
if [ -e "$library" ]; then
    echo "$library"
    exit 0
fi

if [ -z "$source" ]; then
    source="$("$here/third-party.sh" file raylib-6.0.tar.xz)" || {
        echo "error: no raylib 6.0 source: pass its tree or tarball, or set KORRIN_THIRD_PARTY" >&2
        exit 1
    }
fi
if [ -f "$source" ]; then
    tar -xJf "$source" -C "$out"
    source="$out/raylib-6.0"
fi
[ -f "$source/CMakeLists.txt" ] || {
    echo "error: $source is not a raylib source tree" >&2
    exit 1
}

# Without -lm the library is linked without libm, and works only in a
# process that has it already (under musl it is libc itself).
CC="$cc" cmake -S "$source" -B "$out" -DPLATFORM=Memory -DBUILD_SHARED_LIBS=ON \
    -DBUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_STANDARD_LIBRARIES=-lm >&2
# One job per core this process may use (nproc honours taskset), unless
# CMAKE_BUILD_PARALLEL_LEVEL says otherwise.
cmake --build "$out" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
[ -e "$library" ] || {
    echo "error: the raylib build gave no $library" >&2
    exit 1
}
echo "$library"
