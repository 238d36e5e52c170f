#!/bin/sh
# atheris over fuzz/fuzz_korrin.py for SECONDS, from the kept corpus
# (fuzz/corpus, read only) and a working one in WORK, where findings land
# too (crash-*; move one into fuzz/regressions/ to keep it):
#
#     scripts/fuzz.sh PYTHON SECONDS WORK [libFuzzer arguments...]
#
# TEST_WRAPPER, when set, runs the harness (tests/sanitizers/run, for a
# sanitizer build).
set -eu

python="$1"
seconds="$2"
shift 2
mkdir -p "$1/corpus"
work="$(cd "$1" && pwd)"
shift
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
exec ${TEST_WRAPPER:+"$TEST_WRAPPER"} "$python" "$here/fuzz/fuzz_korrin.py" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" "$here/fuzz/corpus"
