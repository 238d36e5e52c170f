#!/usr/bin/env bash
# The sdist and one manylinux wheel for each supported interpreter
# (scripts/pythons.txt, or the versions given), in DIST (default dist/):
#
#     scripts/wheels.sh [VERSION...]
#
# Each wheel comes from `make wheel` run with that interpreter and its own
# environment, which builds it from the sdist in isolation and repairs and
# checks it with auditwheel. A version whose interpreter is not found stops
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
for i in "${!versions[@]}"; do
    version="${versions[$i]}"
    echo "== wheel for Python $version (${pythons[$i]})"
    start=$SECONDS
    make wheel PYTHON_VERSION="$version" PYTHON="${pythons[$i]}" DIST="$dist"
    echo "== wheel for Python $version: $((SECONDS - start)) s"
done

# And the musllinux wheel, where the musl interpreter is at hand.
musl=0
scripts/wheel-musl.sh build "$dist" && musl=1 || [ $? = 3 ]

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
