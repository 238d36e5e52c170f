#!/usr/bin/env bash
# The musllinux wheel for CPython 3.12, beside the manylinux ones in DIST
# (default dist/):
#
#     scripts/wheel-musl.sh build [DIST]   build it, replacing an older one
#     scripts/wheel-musl.sh test [DIST]    install it alone into a fresh musl
#                                          environment and run the whole suite
#
# It is `make wheel LIBC=musl`: the musl interpreter's own build frontend
# makes the sdist and the wheel from it in isolation, with zig's compilers,
# and auditwheel tags it musllinux_1_2_x86_64 (it needs no library but musl's
# libc.so). It bundles raylib 6.0's memory platform built for musl: the real
# library, which renders in software with no display, since musllinux has no
# X11 or GL of its own to link the desktop platform against.
#
# Where the third-party folder has no musl interpreter (a user's machine),
# it says so and exits with 3.
set -euo pipefail
cd "$(dirname "$0")/.."
command="$1"
dist="${2:-${DIST:-dist}}"
musl_python="${MUSL_PYTHON:-3.12.14-musl}"

if ! python="$(scripts/third-party.sh python "$musl_python")"; then
    echo "no musl interpreter ($musl_python): no musllinux wheel" >&2
    exit 3
fi

case "$command" in
build)
    mkdir -p "$dist"
    rm -f "$dist"/korrin-*-musllinux_*.whl
    make wheel LIBC=musl RAYLIB=memory MUSL_PYTHON="$musl_python" DIST="$dist"
    found=("$dist"/korrin-*-cp312-cp312-musllinux_1_2_x86_64.whl)
    if [ "${#found[@]}" -ne 1 ] || [ ! -e "${found[0]}" ]; then
        echo "error: expected one musllinux_1_2_x86_64 wheel for cp312 in $dist, found: ${found[*]}" >&2
        exit 1
    fi
    ;;
test)
    # zig, for the test-only modules, and the test extra's wheels.
    make musl-setup LIBC=musl MUSL_PYTHON="$musl_python"
    echo "== the musllinux wheel, installed alone ($python)"
    WHEEL_RAYLIB=memory scripts/musl/env scripts/wheel-test.sh "$python" "$dist" -p no:cacheprovider
    ;;
*)
    echo "usage: $0 build|test [DIST]" >&2
    exit 2
    ;;
esac
