#!/usr/bin/env bash
# The sdist and one manylinux wheel for each supported interpreter, in
# DIST (default dist/). Each wheel comes from `make wheel` run with that
# interpreter and its own environment (the ones `.ci/run` tests it in),
# which builds it from the sdist in isolation and repairs and checks it with
# auditwheel. korrin's older files in DIST go first, so that what is left is
# exactly this build: the sdist and one wheel per interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."
dist="${DIST:-dist}"
versions=(3.11 3.12 3.13)

pythons=()
for version in "${versions[@]}"; do
    if ! python="$(scripts/find-python.sh "$version")"; then
        echo "error: no Python $version found on PATH or under pyenv; every supported interpreter gets a wheel" >&2
        exit 1
    fi
    pythons+=("$python")
done

mkdir -p "$dist"
rm -f "$dist"/korrin-*.whl "$dist"/korrin-*.tar.gz
for i in "${!versions[@]}"; do
    version="${versions[$i]}"
    echo "== wheel for Python $version (${pythons[$i]})"
    if [ "$version" = 3.12 ]; then
        make wheel PYTHON="${pythons[$i]}" DIST="$dist"
    else
        make wheel PYTHON="${pythons[$i]}" VENV=".venv-$version" BUILD_DIR="build/py$version" DIST="$dist"
    fi
done

# And the musllinux wheel, where the musl interpreter is at hand.
musl=0
scripts/wheel-musl.sh build "$dist" && musl=1 || [ $? = 3 ]

# One wheel per interpreter, with a manylinux tag, the musllinux one, and
# nothing else.
status=0
for version in "${versions[@]}"; do
    tag="cp${version/./}"
    found=("$dist"/korrin-*-"$tag"-"$tag"-manylinux*.whl)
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
