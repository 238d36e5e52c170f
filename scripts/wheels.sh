#!/usr/bin/env bash
# The sdist and one manylinux wheel for each supported interpreter
# (scripts/pythons.txt, or the versions given), in DIST (default dist/):
#
#     scripts/wheels.sh [VERSION...]
#
# Each wheel comes from `make wheel` run with that interpreter and its own
# environment, which builds it from the sdist in isolation and repairs and
# checks it with auditwheel; WHEEL_JOBS of them (default 2) at once. A version whose interpreter is not found stops
# it before anything is built, with the reason. korrin's older files in
# DIST go first, so that what is left is exactly this build: the sdist and
# one wheel per interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."
dist="${DIST:-dist}"
if [ "$#" -gt 0 ]; then
    versions=("$@")
else
    mapfile -t versions < <(grep -v '^[[:space:]]*$' scripts/pythons.txt)
fi

# A wheel's tags: cp314-cp314 for 3.14, cp314-cp314t for the free-threaded
# 3.14t (the Python tag is the version, the ABI tag says free-threaded).
wheel_tag() {
    local version="${1%t}" abi=""
    [ "$1" = "$version" ] || abi=t
    echo "cp${version/./}-cp${version/./}${abi}"
}

pythons=()
for version in "${versions[@]}"; do
    if ! python="$(scripts/find-python.sh "$version")"; then
        echo "error: every supported interpreter gets a wheel, and Python $version was not found" >&2
        exit 1
    fi
    pythons+=("$python")
done

mkdir -p "$dist"
rm -f "$dist"/korrin-*.whl "$dist"/korrin-*.tar.gz

# What the builds share is made first, one build at a time: the Debian
# packages, the raylib the wheels bundle, the musl build's zig and wheel
# folder, and the default environment, where that zig lives and the 3.12
# wheel is built from.
if musl_python="$(scripts/third-party.sh python "${MUSL_PYTHON:-3.12.14-musl}" 2>/dev/null)"; then
    make musl-setup LIBC=musl EXTRAS=packaging
else
    echo "== no musl interpreter (${MUSL_PYTHON:-3.12.14-musl}): no musllinux wheel"
    musl_python=""
fi
make wheel-env
case "${WHEEL_RAYLIB:-desktop}" in
# Where it cannot be built, each build says why.
memory | desktop) scripts/raylib.sh "${WHEEL_RAYLIB:-desktop}" >/dev/null || true ;;
esac

# Then WHEEL_JOBS builds at once (default 2, the cores CI may have: much of
# a build is one process at a time, its environment, link and repair), each
# into a folder of its own with its own log, printed in order once all have
# finished.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
build_one() {
    local name="$1" python="$2" start=$SECONDS status=0 log="$stage/$1.log"
    mkdir -p "$stage/$name"
    echo "== wheel for Python $name ($python)" >"$log"
    if [ "$name" = musl ]; then
        scripts/wheel-musl.sh build "$stage/$name" >>"$log" 2>&1 || status=$?
    else
        make wheel PYTHON_VERSION="$name" PYTHON="$python" DIST="$stage/$name" >>"$log" 2>&1 || status=$?
    fi
    echo "== wheel for Python $name: $((SECONDS - start)) s" >>"$log"
    [ "$status" = 0 ] || touch "$stage/$name.failed"
}
export -f build_one
export stage
names=("${versions[@]}")
paths=("${pythons[@]}")
queue=()
if [ -n "$musl_python" ]; then
    names+=(musl)
    # The longest build (zig's) goes first, so that it is not left alone at
    # the end.
    queue+=(musl "$musl_python")
fi
for i in "${!versions[@]}"; do
    queue+=("${versions[$i]}" "${pythons[$i]}")
done
printf '%s\0' "${queue[@]}" | xargs -0 -n 2 -P "${WHEEL_JOBS:-2}" bash -c 'build_one "$@"' build_one
failed=0
for name in "${names[@]}"; do
    cat "$stage/$name.log"
    if [ -e "$stage/$name.failed" ]; then
        echo "error: the wheel for Python $name failed to build" >&2
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 1
# One sdist (each build made the same one from this tree) and every wheel.
mv -f "$stage/${names[0]}"/korrin-*.tar.gz "$dist"/
for name in "${names[@]}"; do
    mv -f "$stage/$name"/korrin-*.whl "$dist"/
done
musl=0
[ -z "$musl_python" ] || musl=1

# One wheel per interpreter, with a manylinux tag, the musllinux one, and
# nothing else.
status=0
for version in "${versions[@]}"; do
    tag="$(wheel_tag "$version")"
    found=("$dist"/korrin-*-"$tag"-manylinux*.whl)
    if [ "${#found[@]}" -ne 1 ] || [ ! -e "${found[0]}" ]; then
        echo "error: expected one manylinux wheel for $tag in $dist, found: ${found[*]}" >&2
        status=1
    fi
done
wheels=("$dist"/korrin-*.whl)
if [ "${#wheels[@]}" -ne $((${#versions[@]} + musl)) ]; then
    echo "error: expected $((${#versions[@]} + musl)) wheels in $dist, found ${#wheels[@]}: ${wheels[*]}" >&2
    status=1
fi
[ "$status" = 0 ] && echo "wheels:" && ls -l "$dist"
exit "$status"
