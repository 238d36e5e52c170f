#!/usr/bin/env bash
# Builds raylib 6.0 as a shared library for one platform, and prints the
# path of its libraylib.so.600:
#
#     scripts/raylib.sh memory|desktop [SOURCE]
#
#   memory    the software renderer, drawing into memory: no display needed
#   desktop   GLFW on X11 with OpenGL 3.3, as a game uses it (it runs under
#             Xvfb with Mesa's software GL where there is no display)
#
# SOURCE is a raylib source tree or a tarball of one (RAYLIB_SOURCE
# otherwise; by default the raylib-6.0.tar.xz of the third-party folder,
# scripts/third-party.sh). Each platform is built once, in the folder
# build/raylib/<platform> (build/raylib/musl-<platform> in the musl build's
# environment; RAYLIB_OUT chooses another), which then holds
# raylib/libraylib.so.600 like any raylib build folder: a second run
# with the same source, compiler and settings builds nothing and prints the
# same path. CC chooses the C compiler (a cross compiler such as zig's
# `cc -target x86_64-linux-musl`, through a wrapper script), and
# RAYLIB_CMAKE_ARGS adds settings to raylib's configure.
#
# Without a source it says what to pass and exits with 3, as
# scripts/third-party.sh does, so that callers can skip.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
    echo "usage: $0 memory|desktop [SOURCE]" >&2
    exit 2
}

[ $# -ge 1 ] && [ $# -le 2 ] || usage
platform="$1"
case "$platform" in
memory) cmake_platform=Memory ;;
desktop) cmake_platform=Desktop ;;
*) usage ;;
esac

source="${2:-${RAYLIB_SOURCE:-}}"
if [ -z "$source" ]; then
    if ! source="$("$here/scripts/third-party.sh" file raylib-6.0.tar.xz 2>/dev/null)"; then
        echo "no raylib 6.0 source found: pass one, as a source tree or a tarball" \
            "(scripts/raylib.sh $platform /path/to/raylib-6.0[.tar.xz], or RAYLIB_SOURCE=...)," \
            "or set KORRIN_THIRD_PARTY to the folder holding raylib-6.0.tar.xz" >&2
        exit 3
    fi
fi
[ -e "$source" ] || { echo "raylib source $source does not exist" >&2; exit 3; }
source="$(cd "$(dirname "$source")" && pwd)/$(basename "$source")"

# A build for another C library (KORRIN_LIBC, which scripts/musl/env sets)
# keeps a folder of its own, so that it never replaces the host's.
out="${RAYLIB_OUT:-$here/build/raylib/${KORRIN_LIBC:+$KORRIN_LIBC-}$platform}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
library="$out/raylib/libraylib.so.600"
# A tarball is unpacked beside the build.
unpacked="$out.source"

# What the build depends on besides the source's own files: a change to any
# of it builds again from scratch, in the same folder.
if [ -f "$source" ]; then
    identity="$(stat -c '%s %Y' "$source")"
else
    identity="tree"
fi
stamp="platform=$cmake_platform
source=$source $identity
cc=${CC:-}
args=${RAYLIB_CMAKE_ARGS:-}"

# The build links against the X11 and GL headers' libraries.
if [ "$platform" = desktop ]; then
    "$here/scripts/debian-packages.sh" \
        libx11-dev=/usr/include/X11/Xlib.h \
        libxrandr-dev=/usr/include/X11/extensions/Xrandr.h \
        libxinerama-dev=/usr/include/X11/extensions/Xinerama.h \
        libxcursor-dev=/usr/include/X11/Xcursor/Xcursor.h \
        libxi-dev=/usr/include/X11/extensions/XInput2.h \
        libgl-dev=/usr/include/GL/gl.h >&2
fi

# Two builds may ask for the same platform at once; the second waits and
# then finds the first one's library.
exec 9>"$out.lock"
flock 9

if [ -e "$library" ] && [ "$(cat "$out/korrin-stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "$library"
    exit 0
fi

rm -rf "${out:?}" "$unpacked"
mkdir -p "$out"
if [ -f "$source" ]; then
    mkdir "$unpacked"
    tar -xf "$source" -C "$unpacked"
    # The release tarball holds one folder, raylib-6.0/.
    tree="$(find "$unpacked" -mindepth 1 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' | sort | head -n 1)"
    [ -n "$tree" ] || { echo "$source holds no CMakeLists.txt" >&2; exit 1; }
else
    tree="$source"
fi
for file in CMakeLists.txt src/raylib.h README.md raylib.pc.in; do
    # CMake's configure reads README.md (CPack's description) and raylib.pc.in.
    [ -e "$tree/$file" ] || { echo "$tree is not a raylib source tree: it has no $file" >&2; exit 1; }
done

echo "building raylib ($platform) from $source in $out" >&2
# -lm: raylib's own link line omits libm, which leaves sincosf, roundf and
# others undefined in the library, found only in a process that happens to
# have libm already. The bundled GLFW, for X11 alone, is built in: a wheel
# then needs no libglfw.
# shellcheck disable=SC2086 # RAYLIB_CMAKE_ARGS is a list of settings
cmake -S "$tree" -B "$out" \
    -DPLATFORM="$cmake_platform" \
    -DBUILD_SHARED_LIBS=ON \
    -DBUILD_EXAMPLES=OFF \
    -DCMAKE_BUILD_TYPE=Release \
    -DUSE_EXTERNAL_GLFW=OFF \
    -DGLFW_BUILD_WAYLAND=OFF \
    ${RAYLIB_CMAKE_ARGS:-} \
    -DCMAKE_C_STANDARD_LIBRARIES=-lm >&2
cmake --build "$out" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >&2
[ -e "$library" ] || { echo "the build gave no $library" >&2; exit 1; }
echo "$stamp" >"$out/korrin-stamp"
echo "$library"
