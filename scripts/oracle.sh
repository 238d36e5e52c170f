#!/usr/bin/env bash
# The differential oracle (tests/oracle) with a long hypothesis profile,
# shared among JOBS processes, each taking every JOBS-th test; then every
# process's log and the number of examples that passed:
#
#     scripts/oracle.sh PYTHON PROFILE [JOBS] [pytest arguments...]
#
# JOBS defaults to the number of cores, at most 8. TEST_WRAPPER, when set,
# runs each process (tests/sanitizers/run, for a sanitizer build).
set -u

python="$1"
profile="$2"
jobs="${3:-}"
shift 3 || shift $#
if [ -z "$jobs" ]; then
    jobs="$(nproc 2>/dev/null || echo 2)"
    [ "$jobs" -gt 8 ] && jobs=8
fi

cd "$(dirname "$0")/../tests" || exit 1
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
pids=()
for ((shard = 0; shard < jobs; shard++)); do
    ORACLE_SHARD="$shard/$jobs" HYPOTHESIS_PROFILE="$profile" \
        ${TEST_WRAPPER:+"$TEST_WRAPPER"} "$python" -m pytest -p no:cacheprovider --hypothesis-show-statistics \
        oracle "$@" > "$logs/$shard.log" 2>&1 &
    pids+=("$!")
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
cat "$logs"/*.log
passed="$(cat "$logs"/*.log | grep -o '[0-9]* passing' | awk '{n += $1} END {print n + 0}')"
echo "oracle: $passed examples passed in $jobs processes"
exit "$status"
