#!/bin/sh
# Runs the libFuzzer build of the fuzz target for a bounded time.
# Usage: run_fuzzer.sh FUZZER SEED_CORPUS WORK_DIR SECONDS
# New inputs go to WORK_DIR/corpus (the checked-in seeds stay as they are);
# an input that fails is saved in WORK_DIR/artifacts. Prints libFuzzer's
# closing statistics, or its whole report when it finds a fault.
set -eu
fuzzer=$1
seeds=$2
work=$3
seconds=$4

mkdir -p "$work/corpus" "$work/artifacts"
log="$work/fuzz.log"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?

if [ "$status" -ne 0 ]; then
  echo "fuzzing failed with status $status; the fuzzer's report:"
  tail -n 200 "$log"
  exit "$status"
fi
grep -E '^(#[0-9]+[[:space:]]+DONE|Done|stat::)' "$log"
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzzed for $seconds s: ${executions:-?} executions, no fault found"
[ -n "$executions" ] && [ "$executions" -gt 0 ]
