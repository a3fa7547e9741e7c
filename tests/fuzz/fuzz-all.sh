#!/usr/bin/env bash
# fuzz-all.sh BUILD SECONDS: runs every fuzzer of BUILD at once for SECONDS, each from
# its checked-in seeds, keeping what it learns in BUILD/work/<fuzzer>/corpus (so a
# later run goes on from there) and its log in BUILD/work/<fuzzer>.log. An input that
# breaks a fuzzer lands in BUILD/work/<fuzzer>/crashes/. Fails when any fuzzer does.
set -uo pipefail
build=$1 seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
fuzzers=(fuzz_state fuzz_process fuzz_sequence)
mkdir -p "$build/work"
pids=()
for f in "${fuzzers[@]}"; do
  bash "$here/run.sh" "$build/tests/fuzz/$f" "$here/corpus/$f" "$build/work/$f" \
    -max_total_time="$seconds" >"$build/work/$f.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!fuzzers[@]}"; do
  f=${fuzzers[$i]}
  if wait "${pids[$i]}"; then
    echo "$f: $(grep -E '^Done' "$build/work/$f.log" | tail -1)," \
         "$(grep -E 'average_exec_per_sec' "$build/work/$f.log" | awk '{print $2}') per second"
  else
    failed=1
    echo "$f FAILED; input in $build/work/$f/crashes/, log in $build/work/$f.log:" >&2
    grep -E -m3 'invariant broken|ERROR:|runtime error' "$build/work/$f.log" >&2
  fi
done
exit $failed
